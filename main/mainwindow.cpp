// The window itself: construction, the command table, the layout and the close sequence.
#include "mainwindow.h"

#include "basedata.h"
#include "baselifecycle.h"
#include "commands.h"
#include "prompter.h"
#include "servis.h"
#include "settingsbinding.h"
#include "tagprinting.h"
#include "themeicon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QToolBar>

#include <stdexcept>

TfmMainVestora::TfmMainVestora(const QString &programFolder, const QString &commandLineBase,
                               Prompter *prompter, QWidget *parent)
    : QMainWindow(parent)
    , m_files(ProgramFiles::locate(programFolder))
    , m_prompter(prompter)
    , m_data(new BaseData(this))
    , m_commands(std::make_unique<CommandRunner>(this, prompter))
    , m_base(std::make_unique<BaseLifecycle>(this, commandLineBase)) {
    try {
        setObjectName("fmMainVestora");
        setWindowTitle("Веснота");
        createActions();
        createLayout();
        bindData();
        initPrinting();
        initDesigner();
        initPriceCommands();
        initMarkCodes();
        QString error;
        if (!m_files.prepare(&error))
            throw std::runtime_error(error.toStdString());
        initSettings();
        try {
            OpenBase(ReadLastBasePath());
        } catch (const std::exception &) {
            // After the answer No the program ends; the data layer's error need not be shown.
            if (!m_base->terminationRequested())
                throw;
        }
    } catch (...) {
        // No destructor runs for a window whose construction failed: its parts go here, the
        // settings stay as stored.
        m_settings.reset();
        tearDown(false);
        throw;
    }
}

TfmMainVestora::~TfmMainVestora() {
    // A window going without a close query keeps its placement; every control is still there.
    if (m_settings)
        m_settings->saveWithoutCloseQuery();
    m_settings.reset();
    tearDown(true);
}

void TfmMainVestora::tearDown(bool whole) {
    // The data layer goes silent before any part of the window goes, so none of its signals
    // reaches a slot of a half-built or half-destroyed window. A whole window hears the
    // connection close first, so the widgets bound to the data let go of its rows.
    const auto silence = [this] {
        m_data->blockSignals(true);
        for (QObject *part : m_data->findChildren<QObject *>())
            part->blockSignals(true);
    };
    if (!whole)
        silence();
    m_data->ADOConnection->close();
    silence();
    delete takeCentralWidget();
    delete m_data;
    m_data = nullptr;
}

void TfmMainVestora::runCommand(const std::function<void()> &command) {
    m_commands->run(command);
}

void TfmMainVestora::connectCommand(QAction *action, void (TfmMainVestora::*handler)()) {
    m_commands->connect(action, [this, handler] { (this->*handler)(); });
}

static QAction *makeAction(QObject *owner, const char *objectName, const QString &caption,
                           const QString &hint, const QKeySequence &shortcut, const QIcon &icon) {
    auto *a = new QAction(icon, caption, owner);
    a->setObjectName(QString::fromLatin1(objectName));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // Shortcuts of the window as a whole, whichever control has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
}

void TfmMainVestora::createActions() {
    // Icons: freedesktop names, first found wins; a style icon only where it means the same.
    using SP = QStyle::StandardPixmap;
    using Fallback = std::optional<SP>;
    const auto act = [this](const char *name, const QString &caption, const QString &hint,
                            const QKeySequence &key, const QStringList &icons,
                            Fallback fallback = std::nullopt) {
        QAction *a = makeAction(this, name, caption, hint, key, themeIcon(icons, fallback));
        addAction(a);
        return a;
    };
    dxEditCut1 = act("dxEditCut1", "Вырезать", "Вырезать", QKeySequence::Cut, {"edit-cut"});
    dxEditCopy1 = act("dxEditCopy1", "Копировать", "Копировать", QKeySequence::Copy, {"edit-copy"});
    dxEditPaste1 = act("dxEditPaste1", "Вставить", "Вставить", QKeySequence::Paste, {"edit-paste"});
    dxEditUndo1 = act("dxEditUndo1", "Отменить", "Отменить", QKeySequence::Undo, {"edit-undo"},
                      SP::SP_ArrowBack);
    dxEditRedo1 = act("dxEditRedo1", "Повторно выполнять", "Повторно выполнять",
                      QKeySequence(Qt::CTRL | Qt::Key_Y), {"edit-redo"}, SP::SP_ArrowForward);
    dxEditClear1 = act("dxEditClear1", "Очистить", "Очистить", QKeySequence(Qt::Key_Delete),
                       {"edit-clear", "edit-delete"}, SP::SP_LineEditClearButton);
    dxEditSelectAll1 = act("dxEditSelectAll1", "Выделить все", "Выделить все",
                           QKeySequence::SelectAll, {"edit-select-all"});
    aPrintMaster = act("aPrintMaster", "мастер Печати", "мастер Печати", QKeySequence(Qt::Key_F3),
                       {"document-print-preview", "document-print"});
    aFirmName = act("aFirmName", "Наименование организации", "Наименование организации", {},
                    {"go-home", "user-home"}, SP::SP_DirHomeIcon);
    aBaseNew = act("aBaseNew", "Новая база данных", "Новая база данных", {}, {"document-new"},
                   SP::SP_FileIcon);
    aBaseSaveAs = act("aBaseSaveAs", "Сохранить базу как...", "Сохранить базу как...", {},
                      {"document-save-as"}, SP::SP_DialogSaveButton);
    aBaseOpen = act("aBaseOpen", "Открыть базу данных", "Открыть базу данных", {},
                    {"document-open"}, SP::SP_DialogOpenButton);
    aExit = act("aExit", "Выход", "Выход из программы", {}, {"application-exit"},
                SP::SP_DialogCloseButton);
    DataSetDelete1 =
        act("DataSetDelete1", "Удалить", "Удалить выделенные записи",
            QKeySequence(Qt::CTRL | Qt::Key_Delete), {"edit-delete"}, SP::SP_TrashIcon);
    aPrintSmall =
        act("aPrintSmall", "Печать (маленькие)", "Печать (маленькие)", {}, {"document-print"});
    aPrintMidle =
        act("aPrintMidle", "Печать (средние)", "Печать (средние)", {}, {"document-print"});
    aPrintLagre =
        act("aPrintLagre", "Печать (большие)", "Печать (большие)", {}, {"document-print"});
    aPrintMahual =
        act("aPrintMahual", "Печать (из файла)", "Печать (из файла)", {}, {"document-print"});
    aDesignerReport =
        act("aDesignerReport", "Дизайнер шаблонов ценников", "Дизайнер шаблонов ценников", {},
            {"applications-graphics", "document-page-setup"});
    aAbout = act("aAbout", "О программе...", "О программе...", {}, {"help-about"},
                 SP::SP_MessageBoxInformation);
    aSelectChangedPrices =
        act("aSelectChangedPrices", "Выделить изменённые цены",
            "Выделить карточки, цена которых изменилась после печати ценника", {}, {"edit-find"});
    aChangePrices = act("aChangePrices", "Изменить цены…", "Изменить цены выделенных карточек", {},
                        {"accessories-calculator"});
    aPriceHistory =
        act("aPriceHistory", "История цен", "История цен карточки", {}, {"document-open-recent"});
    aImportMarkCodes = act("aImportMarkCodes", "Загрузить коды маркировки…",
                           "Загрузить коды маркировки из файла", {}, {"document-import"});
    aPrintMarkCodes =
        act("aPrintMarkCodes", "Печать кодов маркировки",
            "Печать этикеток с кодами маркировки выделенных карточек", {}, {"document-print"});
    aSelectAll =
        act("aSelectAll", "Выделить все записи", "Выделить все записи", {}, {"edit-select-all"});

    dxMultiSelect = act("dxMultiSelect", "Мульти выделение",
                        "Многострочное выделение\r\nИспользуйте клавиши:\r\nCtrl или Shift", {},
                        {"view-list-details", "format-justify-fill"});
    dxMultiSelect->setCheckable(true);
    dxMultiSelect->setChecked(true);

    dxBarDBNavInsert1 = act("dxBarDBNavInsert1", "Вставить", "Вставить (Ins)",
                            QKeySequence(Qt::Key_Insert), {"list-add"});
    dxBarDBNavEdit1 = act("dxBarDBNavEdit1", "Править", "Править", {},
                          {"document-edit", "accessories-text-editor"});
    dxBarDBNavPost1 = act("dxBarDBNavPost1", "Сохранить", "Сохранить", {}, {"document-save"},
                          SP::SP_DialogSaveButton);
    dxBarDBNavCancel1 = act("dxBarDBNavCancel1", "Отменить изменения", "Отменить изменения", {},
                            {"document-revert", "edit-undo"}, SP::SP_DialogCancelButton);
    dxBarDBNavRefresh1 = act("dxBarDBNavRefresh1", "Обновить", "Обновить", {}, {"view-refresh"},
                             SP::SP_BrowserReload);
    dxBarDBNavFirst1 = act("dxBarDBNavFirst1", "Первая запись", "Первая запись", {}, {"go-first"},
                           SP::SP_MediaSkipBackward);
    dxBarDBNavPrev1 = act("dxBarDBNavPrev1", "Преведущая запись", "Преведущая запись", {},
                          {"go-previous"}, SP::SP_MediaSeekBackward);
    dxBarDBNavNext1 = act("dxBarDBNavNext1", "Следующая запись", "Следующая запись", {},
                          {"go-next"}, SP::SP_MediaSeekForward);
    dxBarDBNavLast1 = act("dxBarDBNavLast1", "Последняя запись", "Последняя запись", {},
                          {"go-last"}, SP::SP_MediaSkipForward);

    connectCommand(aBaseOpen, &TfmMainVestora::dxBaseOpenClick);
    connectCommand(aBaseNew, &TfmMainVestora::dxBaseNewClick);
    connectCommand(aBaseSaveAs, &TfmMainVestora::aBaseSaveAsExecute);
    connect(aExit, &QAction::triggered, this, &TfmMainVestora::dxCloseClick);
}

void TfmMainVestora::bindData() {
    Table *card = m_data->tblCard;
    card->onNewRecord = [this](Table &t) { tblCardNewRecord(t); };
    card->beforePost = [this](Table &t) { tblCardBeforePost(t); };
    card->afterPost = [this](Table &t) { tblCardAfterPost(t); };
    connect(card, &Table::stateChanged, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::currentChanged, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::rowsReset, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::rowInserted, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::rowRemoved, this, &TfmMainVestora::updateNavigator);
    connect(m_data->ADOConnection, &Connection::connectedChanged, this,
            &TfmMainVestora::updateNavigator);

    connectCommand(dxBarDBNavInsert1, &TfmMainVestora::dxBarDBNavInsert1Click);
    connectCommand(DataSetDelete1, &TfmMainVestora::dxBarDBNavDelete1Click);
    connectCommand(dxBarDBNavRefresh1, &TfmMainVestora::dxBarDBNavRefresh1Click);
    const auto onCard = [this](QAction *action, void (Table::*op)()) {
        connect(action, &QAction::triggered, this,
                [this, op] { runCommand([this, op] { (m_data->tblCard->*op)(); }); });
    };
    onCard(dxBarDBNavEdit1, &Table::edit);
    onCard(dxBarDBNavPost1, &Table::post);
    onCard(dxBarDBNavCancel1, &Table::cancel);
    onCard(dxBarDBNavFirst1, &Table::first);
    onCard(dxBarDBNavPrev1, &Table::prior);
    onCard(dxBarDBNavNext1, &Table::next);
    onCard(dxBarDBNavLast1, &Table::last);
    connectCommand(dxMultiSelect, &TfmMainVestora::dxMultiSelectClick);
    connectCommand(aSelectAll, &TfmMainVestora::aSelectAllExecute);
    updateNavigator();
}

void TfmMainVestora::updateNavigator() {
    Table *card = m_data->tblCard;
    const bool open = card->isOpen();
    const bool editing = card->state() == Table::Edit || card->state() == Table::Insert;
    const bool canModify = open && card->canModify();
    const bool atFirst = card->isEmpty() || card->recNo() <= 0;
    const bool atLast = card->isEmpty() || card->recNo() >= card->recordCount() - 1;
    dxBarDBNavFirst1->setEnabled(open && !atFirst);
    dxBarDBNavPrev1->setEnabled(open && !atFirst);
    dxBarDBNavNext1->setEnabled(open && !atLast);
    dxBarDBNavLast1->setEnabled(open && !atLast);
    dxBarDBNavInsert1->setEnabled(canModify);
    dxBarDBNavEdit1->setEnabled(canModify && !editing);
    dxBarDBNavPost1->setEnabled(open && editing);
    dxBarDBNavCancel1->setEnabled(open && editing);
    DataSetDelete1->setEnabled(canModify && !card->isEmpty());
    dxBarDBNavRefresh1->setEnabled(open);
}

void TfmMainVestora::dxCloseClick() {
    close();
}

void TfmMainVestora::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_settings->restore();
        FormShow();
    }
}

void TfmMainVestora::FormShow() {
    m_settings->loadToolbarLayout();
}

void TfmMainVestora::closeEvent(QCloseEvent *event) {
    if (!m_closed) {
        bool close = false;
        runCommand([&] { close = confirmUnsavedCard(); });
        if (!close) {
            event->ignore();
            return;
        }
        m_closed = true;
        m_settings->save();
        FormClose();
    }
    event->accept();
}

void TfmMainVestora::FormClose() {
    m_data->ADOConnection->close();
    QApplication::processEvents();
}
