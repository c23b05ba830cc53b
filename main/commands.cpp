/*
 * Builds the window's command actions from one table and runs their handlers through
 * CommandRunner, which shows an escaping error in the error box so the program carries on. Each
 * table row names a MainActions field by member pointer, along with the object name, caption,
 * hint, shortcut, icon names and an optional handler. The MainActions constructor turns each row
 * into a QAction, stores it in that field and in the list, adds it to the window and connects its
 * trigger. The seven rows without a handler are the edit commands, which are handed to
 * EditActions. The navigator rows call a Table method on the card table through onCard.
 */
#include "commands.h"

#include "basedata.h"
#include "dataerror.h"
#include "editactions.h"
#include "inifile.h"
#include "mainwindow.h"
#include "prompter.h"
#include "themeicon.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include <optional>
#include <stdexcept>

CommandRunner::CommandRunner(QWidget *window, Prompter *prompter)
    : m_window(window)
    , m_prompter(prompter) {}

// DataError and IniWriteError are checked first because their message is already a QString. Any
// other std::exception shows what() read as UTF-8. Exceptions of any other type are not caught
// here.
void CommandRunner::run(const std::function<void()> &command) const {
    try {
        command();
    } catch (const DataError &e) {
        m_prompter->errorBox(m_window, e.message());
    } catch (const IniWriteError &e) {
        m_prompter->errorBox(m_window, e.message());
    } catch (const std::exception &e) {
        m_prompter->errorBox(m_window, QString::fromUtf8(e.what()));
    }
}

// The lambda captures this, so the runner must outlive the action. Passing m_window as the context
// object drops the connection when the window is destroyed. The command is moved in and copied
// only once.
void CommandRunner::connect(QAction *action, std::function<void()> command) const {
    QObject::connect(action, &QAction::triggered, m_window,
                     [this, command = std::move(command)] { run(command); });
}

namespace {

using SP = QStyle::StandardPixmap;
using Handler = std::function<void(TfmMainVestora &)>;

// A row of the command table.
struct Command {
    // A pointer to a MainActions field: the constructor writes the newly made action into that
    // field through it.
    QAction *MainActions::*action;
    const char *name;
    const char *caption;
    const char *hint;
    QKeySequence shortcut;
    // Freedesktop icon names, space-separated, the first found wins; the style's icon only where
    // it means the same.
    const char *icons;
    std::optional<SP> fallback;
    Handler handler; // none for the edit commands: EditActions runs them
};

// A navigator command on the journal's table.
Handler onCard(void (Table::*op)()) {
    // tblCard is looked up on each trigger, not when the table is built, so the handler acts on
    // whichever card table the data holds at that moment.
    return [op](TfmMainVestora &window) { (window.data()->tblCard->*op)(); };
}

} // namespace

MainActions::MainActions(TfmMainVestora *window, const CommandRunner &runner)
    : QObject(window) {
    setObjectName(QStringLiteral("ActionList1"));
    using W = TfmMainVestora;
    const QKeySequence none;
    const std::optional<SP> noStyleIcon;
    // The member and the action's name are spelled once.
#define COMMAND(member) &MainActions::member, #member
    // Row order is the order of all(). The hint becomes both the tooltip and the status tip. A row
    // with a null handler gets no connection.
    const Command table[] = {
        {COMMAND(dxEditCut1), "Вырезать", "Вырезать", QKeySequence::Cut, "edit-cut", noStyleIcon,
         nullptr},
        {COMMAND(dxEditCopy1), "Копировать", "Копировать", QKeySequence::Copy, "edit-copy",
         noStyleIcon, nullptr},
        {COMMAND(dxEditPaste1), "Вставить", "Вставить", QKeySequence::Paste, "edit-paste",
         noStyleIcon, nullptr},
        {COMMAND(dxEditUndo1), "Отменить", "Отменить", QKeySequence::Undo, "edit-undo",
         SP::SP_ArrowBack, nullptr},
        {COMMAND(dxEditRedo1), "Повторно выполнять", "Повторно выполнять",
         QKeySequence(Qt::CTRL | Qt::Key_Y), "edit-redo", SP::SP_ArrowForward, nullptr},
        {COMMAND(dxEditClear1), "Очистить", "Очистить", QKeySequence(Qt::Key_Delete),
         "edit-clear edit-delete", SP::SP_LineEditClearButton, nullptr},
        {COMMAND(dxEditSelectAll1), "Выделить все", "Выделить все", QKeySequence::SelectAll,
         "edit-select-all", noStyleIcon, nullptr},
        {COMMAND(aPrintMaster), "мастер Печати", "мастер Печати", QKeySequence(Qt::Key_F3),
         "document-print-preview document-print", noStyleIcon, &W::aPrintMasterExecute},
        {COMMAND(aFirmName), "Наименование организации", "Наименование организации", none,
         "go-home user-home", SP::SP_DirHomeIcon, &W::aFirmNameExecute},
        {COMMAND(aBaseNew), "Новая база данных", "Новая база данных", none, "document-new",
         SP::SP_FileIcon, &W::dxBaseNewClick},
        {COMMAND(aBaseSaveAs), "Сохранить базу как...", "Сохранить базу как...", none,
         "document-save-as", SP::SP_DialogSaveButton, &W::aBaseSaveAsExecute},
        {COMMAND(aBaseOpen), "Открыть базу данных", "Открыть базу данных", none, "document-open",
         SP::SP_DialogOpenButton, &W::dxBaseOpenClick},
        {COMMAND(aExit), "Выход", "Выход из программы", none, "application-exit",
         SP::SP_DialogCloseButton, &W::dxCloseClick},
        {COMMAND(DataSetDelete1), "Удалить", "Удалить выделенные записи",
         QKeySequence(Qt::CTRL | Qt::Key_Delete), "edit-delete", SP::SP_TrashIcon,
         &W::dxBarDBNavDelete1Click},
        {COMMAND(aPrintSmall), "Печать (маленькие)", "Печать (маленькие)", none, "document-print",
         noStyleIcon, &W::aPrintSmallExecute},
        {COMMAND(aPrintMidle), "Печать (средние)", "Печать (средние)", none, "document-print",
         noStyleIcon, &W::aPrintMidleExecute},
        {COMMAND(aPrintLagre), "Печать (большие)", "Печать (большие)", none, "document-print",
         noStyleIcon, &W::aPrintLagreExecute},
        {COMMAND(aPrintMahual), "Печать (из файла)", "Печать (из файла)", none, "document-print",
         noStyleIcon, &W::aPrintMahualExecute},
        {COMMAND(aDesignerReport), "Дизайнер шаблонов ценников", "Дизайнер шаблонов ценников", none,
         "applications-graphics document-page-setup", noStyleIcon, &W::aDesignerReportExecute},
        {COMMAND(aAbout), "О программе...", "О программе...", none, "help-about",
         SP::SP_MessageBoxInformation, &W::aAboutExecute},
        {COMMAND(aSelectChangedPrices), "Выделить изменённые цены",
         "Выделить карточки, цена которых изменилась после печати ценника", none, "edit-find",
         noStyleIcon, &W::aSelectChangedPricesExecute},
        {COMMAND(aChangePrices), "Изменить цены…", "Изменить цены выделенных карточек", none,
         "accessories-calculator", noStyleIcon, &W::aChangePricesExecute},
        {COMMAND(aPriceHistory), "История цен", "История цен карточки", none,
         "document-open-recent", noStyleIcon, &W::aPriceHistoryExecute},
        {COMMAND(aImportMarkCodes), "Загрузить коды маркировки…",
         "Загрузить коды маркировки из файла", none, "document-import", noStyleIcon,
         &W::aImportMarkCodesExecute},
        {COMMAND(aPrintMarkCodes), "Печать кодов маркировки",
         "Печать этикеток с кодами маркировки выделенных карточек", none, "document-print",
         noStyleIcon, &W::aPrintMarkCodesExecute},
        {COMMAND(aSelectAll), "Выделить все записи", "Выделить все записи", none, "edit-select-all",
         noStyleIcon, &W::aSelectAllExecute},
        {COMMAND(dxMultiSelect), "Мульти выделение",
         "Многострочное выделение\r\nИспользуйте клавиши:\r\nCtrl или Shift", none,
         "view-list-details format-justify-fill", noStyleIcon, &W::dxMultiSelectClick},
        {COMMAND(dxBarDBNavInsert1), "Вставить", "Вставить (Ins)", QKeySequence(Qt::Key_Insert),
         "list-add", noStyleIcon, &W::dxBarDBNavInsert1Click},
        {COMMAND(dxBarDBNavEdit1), "Править", "Править", none,
         "document-edit accessories-text-editor", noStyleIcon, onCard(&Table::edit)},
        {COMMAND(dxBarDBNavPost1), "Сохранить", "Сохранить", none, "document-save",
         SP::SP_DialogSaveButton, onCard(&Table::post)},
        {COMMAND(dxBarDBNavCancel1), "Отменить изменения", "Отменить изменения", none,
         "document-revert edit-undo", SP::SP_DialogCancelButton, onCard(&Table::cancel)},
        {COMMAND(dxBarDBNavRefresh1), "Обновить", "Обновить", none, "view-refresh",
         SP::SP_BrowserReload, &W::dxBarDBNavRefresh1Click},
        {COMMAND(dxBarDBNavFirst1), "Первая запись", "Первая запись", none, "go-first",
         SP::SP_MediaSkipBackward, onCard(&Table::first)},
        {COMMAND(dxBarDBNavPrev1), "Преведущая запись", "Преведущая запись", none, "go-previous",
         SP::SP_MediaSeekBackward, onCard(&Table::prior)},
        {COMMAND(dxBarDBNavNext1), "Следующая запись", "Следующая запись", none, "go-next",
         SP::SP_MediaSeekForward, onCard(&Table::next)},
        {COMMAND(dxBarDBNavLast1), "Последняя запись", "Последняя запись", none, "go-last",
         SP::SP_MediaSkipForward, onCard(&Table::last)},
    };
#undef COMMAND

    for (const Command &c : table) {
        // The icon names are split at spaces and tried in order. For example, "edit-clear
        // edit-delete" tries edit-clear first, and the style pixmap is used only when neither name
        // is found and a fallback is given.
        const QStringList icons = QString::fromLatin1(c.icons).split(u' ');
        auto *a = new QAction(themeIcon(icons, c.fallback), QString::fromUtf8(c.caption), this);
        a->setObjectName(QString::fromLatin1(c.name));
        a->setToolTip(QString::fromUtf8(c.hint));
        a->setStatusTip(QString::fromUtf8(c.hint));
        // The rows that pass the empty sequence none get no shortcut and keep the default context.
        if (!c.shortcut.isEmpty()) {
            a->setShortcut(c.shortcut);
            // Shortcuts of the window as a whole, whichever control has the focus.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        window->addAction(a);
        // Stores the action through the row's member pointer, so each named field points at its
        // own action.
        this->*c.action = a;
        m_all.append(a);
        // The lambda holds the window pointer and its own copy of the handler. The runner catches
        // anything the handler throws.
        if (c.handler)
            runner.connect(a, [window, handler = c.handler] { handler(*window); });
    }
    // A two-state button, down as designed.
    dxMultiSelect->setCheckable(true);
    dxMultiSelect->setChecked(true);

    // The seven edit actions are passed in this order. EditActions is a child of this object, so
    // it is destroyed along with it.
    m_editActions = new EditActions({dxEditCut1, dxEditCopy1, dxEditPaste1, dxEditUndo1,
                                     dxEditRedo1, dxEditClear1, dxEditSelectAll1},
                                    this);
}
