/*
 * Tests the main window's commands, toolbar and journal popup menu against a demo base. The Window
 * fixture builds a TfmMainVestora in a fresh program folder and passes a TestPrompter, whose
 * record of shown prompts the tests check. shownItems flattens a toolbar's or menu's actions into
 * a list of captions. inOrder then checks that the expected captions appear in that order, so
 * items added by other features do not break the check. The tests cover when theme icons are
 * looked up, each command's caption, hint, shortcut and icon, and what the navigator and exit
 * commands do to the card table.
 */
#include "basedata.h"
#include "field.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "testprompter.h"
#include "themeicon.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QtTest>

namespace {

// Members are destroyed in reverse order of declaration, so the window goes before the prompter
// and the folder it was built with.
struct Window {
    ProgramFolder pf;
    TestPrompter prompter;
    std::unique_ptr<TfmMainVestora> w;

    Window() {
        // The window gets the prompter's address, which is how its questions end up in
        // prompter.shown for the tests to check.
        w = std::make_unique<TfmMainVestora>(pf.folder(), pf.demoBase("base.cloth"), &prompter);
    }
    ~Window() { w->hide(); }
};

// What a menu shows: captions, "|" for a separator (leading, trailing and repeated ones are not
// drawn), "<caption> ▸" for a submenu followed by its items and "◂".
QStringList shownItems(const QList<QAction *> &actions) {
    QStringList out;
    for (QAction *a : actions) {
        // Hidden actions are skipped entirely, separators included, so they cannot leave a
        // separator behind.
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            // A separator is written only after a real item: not at the start, not twice in a row
            // and not right after a submenu's opening "<caption> ▸".
            if (!out.isEmpty() && out.last() != "|" && !out.last().endsWith(" ▸"))
                out << "|";
            continue;
        }
        if (a->menu()) {
            // Recursion puts a submenu's items inline between its caption and "◂", so one list
            // describes the whole nested menu.
            out << a->text() + " ▸" << shownItems(a->menu()->actions()) << "◂";
            continue;
        }
        out << a->text();
    }
    // Drops separators left at the end of the top-level list.
    while (!out.isEmpty() && out.last() == "|")
        out.removeLast();
    // Drops a separator just before a "◂", which would be the last item of a submenu; for example
    // "Печать ▸", "A", "|", "◂" becomes "Печать ▸", "A", "◂". Walking backwards keeps the indices
    // still to be checked valid after a removal.
    for (qsizetype i = out.size() - 1; i > 0; --i)
        if (out[i] == "◂" && out[i - 1] == "|")
            out.removeAt(i - 1);
    return out;
}

// Whether expected appears in actual in the same order, items added by other features aside.
bool inOrder(const QStringList &expected, const QStringList &actual) {
    // Greedy subsequence match: at moves on only when the next expected item turns up. Expected
    // {A, C} against actual {A, B, C} ends with at == 2, so it passes, while {C, A} would not. An
    // empty expected list always passes.
    qsizetype at = 0;
    for (const QString &item : actual)
        if (at < expected.size() && item == expected[at])
            ++at;
    return at == expected.size();
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void iconsLookedUpWhenShown();
    void commandsAndMenus_data();
    void commandsAndMenus();
    void commandsRunTheirHandlers_data();
    void commandsRunTheirHandlers();
};

// Building the window looks up no icon; showing it looks up those of what is shown, each once.
void TestCommands::iconsLookedUpWhenShown() {
    // The lookup counter is cumulative for the process, so the test compares counts before and
    // after a step.
    const int before = themeIconLookups();
    Window win;
    // Constructing the window must not add any lookup; icons are looked up only once something is
    // shown.
    QCOMPARE(themeIconLookups(), before);
    win.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
    // QTRY_VERIFY retries because the lookup happens when the toolbar is drawn, which can come
    // after the window is exposed.
    QTRY_VERIFY(themeIconLookedUp("document-open")); // the toolbar's open button
    QVERIFY(themeIconLookedUp("list-add"));
    // Neither in a closed menu nor on a hidden tab.
    for (const char *name : {"go-first", "edit-cut", "help-about", "application-exit"})
        QVERIFY2(!themeIconLookedUp(name), name);
    // Count after the first show, before any menu is opened.
    const int shown = themeIconLookups();
    // Opening the popup menu is what makes its items' icons get looked up.
    win.w->popupMenu()->popup(win.w->geometry().center());
    QTRY_VERIFY(themeIconLookedUp("edit-cut"));
    win.w->popupMenu()->close();
    // A second window finds them all looked up already.
    const int afterPopup = themeIconLookups();
    // The popup must have added at least one lookup.
    QVERIFY(afterPopup > shown);
    Window second;
    second.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.w.get()));
    // The second window shows the same items and the count does not grow, so icons already looked
    // up are reused rather than looked up again.
    QCOMPARE(themeIconLookups(), afterPopup);
}

// Every command: caption, hint, shortcut and the theme icon it shows (the icon theme the
// install script brings has them all). Every menu: its items in order ("|" a separator).
void TestCommands::commandsAndMenus_data() {
    // "what" is an action's object name, or "toolbar" or "popup" for the menu rows. "expected"
    // holds either caption, hint, shortcut and icon, or the flattened menu.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("expected");

    // Each command row is named after the action and carries its four expected properties. An
    // empty shortcut column means the action has no shortcut.
    const auto command = [](const char *name, const char *caption, const char *hint,
                            const char *shortcut, const char *icon) {
        QTest::newRow(name) << QString(name) << QStringList{caption, hint, shortcut, icon};
    };
    command("dxEditCut1", "Вырезать", "Вырезать", "Ctrl+X", "edit-cut");
    command("dxEditCopy1", "Копировать", "Копировать", "Ctrl+C", "edit-copy");
    command("dxEditPaste1", "Вставить", "Вставить", "Ctrl+V", "edit-paste");
    command("dxEditUndo1", "Отменить", "Отменить", "Ctrl+Z", "edit-undo");
    command("dxEditRedo1", "Повторно выполнять", "Повторно выполнять", "Ctrl+Y", "edit-redo");
    command("dxEditClear1", "Очистить", "Очистить", "Del", "edit-clear");
    command("dxEditSelectAll1", "Выделить все", "Выделить все", "Ctrl+A", "edit-select-all");
    command("aPrintMaster", "мастер Печати", "мастер Печати", "F3", "document-print-preview");
    command("aFirmName", "Наименование организации", "Наименование организации", "", "go-home");
    command("aBaseNew", "Новая база данных", "Новая база данных", "", "document-new");
    command("aBaseSaveAs", "Сохранить базу как...", "Сохранить базу как...", "",
            "document-save-as");
    command("aBaseOpen", "Открыть базу данных", "Открыть базу данных", "", "document-open");
    command("aExit", "Выход", "Выход из программы", "", "application-exit");
    command("DataSetDelete1", "Удалить", "Удалить выделенные записи", "Ctrl+Del", "edit-delete");
    command("aPrintSmall", "Печать (маленькие)", "Печать (маленькие)", "", "document-print");
    command("aPrintMidle", "Печать (средние)", "Печать (средние)", "", "document-print");
    command("aPrintLagre", "Печать (большие)", "Печать (большие)", "", "document-print");
    command("aPrintMahual", "Печать (из файла)", "Печать (из файла)", "", "document-print");
    command("aDesignerReport", "Дизайнер шаблонов ценников", "Дизайнер шаблонов ценников", "",
            "applications-graphics");
    command("aAbout", "О программе...", "О программе...", "", "help-about");
    command("aSelectAll", "Выделить все записи", "Выделить все записи", "", "edit-select-all");
    command("dxMultiSelect", "Мульти выделение",
            "Многострочное выделение\r\nИспользуйте клавиши:\r\nCtrl или Shift", "",
            "format-justify-fill");
    command("dxBarDBNavInsert1", "Вставить", "Вставить (Ins)", "Ins", "list-add");
    command("dxBarDBNavEdit1", "Править", "Править", "", "accessories-text-editor");
    command("dxBarDBNavPost1", "Сохранить", "Сохранить", "", "document-save");
    command("dxBarDBNavCancel1", "Отменить изменения", "Отменить изменения", "", "document-revert");
    command("dxBarDBNavRefresh1", "Обновить", "Обновить", "", "view-refresh");
    command("dxBarDBNavFirst1", "Первая запись", "Первая запись", "", "go-first");
    command("dxBarDBNavPrev1", "Преведущая запись", "Преведущая запись", "", "go-previous");
    command("dxBarDBNavNext1", "Следующая запись", "Следующая запись", "", "go-next");
    command("dxBarDBNavLast1", "Последняя запись", "Последняя запись", "", "go-last");

    // Submenus shared by the toolbar rows. The toolbar list has printing twice: once nested inside
    // "Файл ▸" and once as a top-level toolbar submenu.
    const QStringList editing = {"Редактирование ▸", "Вставить",           "Сохранить", "|",
                                 "Удалить",          "Отменить изменения", "Обновить",  "◂"};
    const QStringList printing = {"Печать ▸",
                                  "Печать (большие)",
                                  "Печать (средние)",
                                  "Печать (маленькие)",
                                  "Печать (из файла)",
                                  "|",
                                  "Дизайнер шаблонов ценников",
                                  "мастер Печати",
                                  "◂"};
    // Compared with inOrder, so these items must appear in this order, but other toolbar items may
    // sit between them.
    QTest::newRow("toolbar") << "toolbar"
                             << (QStringList{"Файл ▸"} + QStringList{editing} + printing +
                                 QStringList{"мастер Печати", "Наименование организации", "|",
                                             "Открыть базу данных", "Новая база данных",
                                             "Сохранить базу как...", "|", "Мульти выделение", "|",
                                             "О программе...", "Выход", "◂"} +
                                 printing +
                                 QStringList{"мастер Печати", "|", "Открыть базу данных", "|",
                                             "Вставить", "Править", "Удалить", "Сохранить",
                                             "Отменить изменения", "Обновить", "|",
                                             "Мульти выделение"});
    // The popup's print submenu has a separator after "Печать (маленькие)" and lacks the designer
    // and wizard entries, which follow it as a top-level item.
    QTest::newRow("journal popup menu") << "popup"
                                        << QStringList{"Печать ▸",
                                                       "Печать (большие)",
                                                       "Печать (средние)",
                                                       "Печать (маленькие)",
                                                       "|",
                                                       "Печать (из файла)",
                                                       "◂",
                                                       "мастер Печати",
                                                       "|",
                                                       "Вырезать",
                                                       "Копировать",
                                                       "Вставить",
                                                       "Отменить",
                                                       "Повторно выполнять",
                                                       "Выделить все",
                                                       "Очистить",
                                                       "Выделить все записи",
                                                       "|",
                                                       "Удалить"};
}

void TestCommands::commandsAndMenus() {
    QFETCH(QString, what);
    QFETCH(QStringList, expected);
    Window win;
    win.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
    // Menu rows end here. On failure, the message shows the actual flattened list joined by " / ".
    if (what == "toolbar" || what == "popup") {
        const QStringList shown = shownItems(what == "toolbar" ? win.w->toolBar()->actions()
                                                               : win.w->popupMenu()->actions());
        QVERIFY2(inOrder(expected, shown), qPrintable(shown.join(" / ")));
        return;
    }
    // findChild searches the window's children recursively by object name.
    auto *action = win.w->findChild<QAction *>(what);
    QVERIFY(action);
    QCOMPARE(action->text(), expected[0]);
    QCOMPARE(action->toolTip(), expected[1]);
    // PortableText gives platform-independent text such as "Ctrl+X" or "Ctrl+Del", matching the
    // table.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), expected[2]);
    // For an icon made from a theme, QIcon::name() returns its theme name, such as "edit-cut".
    QCOMPARE(action->icon().name(), expected[3]);
}

// The commands bound in the table to the journal's navigator, and the exit: each one does what
// its caption says, from the third card (a name edited first where the command ends an edit).
void TestCommands::commandsRunTheirHandlers_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("editFirst");
    QTest::addColumn<int>("row"); // kLast, kAppended: the last card, the one after it
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name"); // the third card's name after the command

    // Sentinels resolved against the record count in the test. With 10 cards, kLast means row 9
    // and kAppended means row 10, the new row after the last.
    const int kLast = -1, kAppended = -2;
    const QString edited = "Платье правленое";
    const QString kept = "Платье вечернее атласное";
    // Every row starts on the third card (row 2), so first, prior and next expect rows 0, 1 and 3.
    QTest::newRow("first") << "dxBarDBNavFirst1" << false << 0 << int(Table::Browse) << kept;
    QTest::newRow("prior") << "dxBarDBNavPrev1" << false << 1 << int(Table::Browse) << kept;
    QTest::newRow("next") << "dxBarDBNavNext1" << false << 3 << int(Table::Browse) << kept;
    QTest::newRow("last") << "dxBarDBNavLast1" << false << kLast << int(Table::Browse) << kept;
    QTest::newRow("edit") << "dxBarDBNavEdit1" << false << 2 << int(Table::Edit) << kept;
    // Post and cancel both start from an edit. Post must keep the edited name; cancel must restore
    // the old one.
    QTest::newRow("post") << "dxBarDBNavPost1" << true << 2 << int(Table::Browse) << edited;
    QTest::newRow("cancel") << "dxBarDBNavCancel1" << true << 2 << int(Table::Browse) << kept;
    QTest::newRow("insert") << "dxBarDBNavInsert1" << false << kAppended << int(Table::Insert)
                            << kept;
    // The window closes, and with it the base.
    QTest::newRow("exit") << "aExit" << false << 2 << int(Table::Inactive) << kept;
}

void TestCommands::commandsRunTheirHandlers() {
    QFETCH(QString, command);
    QFETCH(bool, editFirst);
    QFETCH(int, row);
    QFETCH(int, state);
    QFETCH(QString, name);
    Window win;
    win.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.w.get()));
    Table *card = win.w->data()->tblCard;
    // More than four cards makes rows 0 to 3 exist and keeps the last row apart from rows 2 and 3,
    // so each navigation row expects a distinct position.
    QVERIFY(card->recordCount() > 4);
    card->setRecNo(2);
    // The bookmark lets the name check find the third card again wherever the command left the
    // cursor.
    const Table::Bookmark third = card->bookmark();
    QCOMPARE(card->fieldByName("Card_Name")->asString(), QString("Платье вечернее атласное"));
    if (editFirst) {
        card->edit();
        card->fieldByName("Card_Name")->setAsString("Платье правленое");
    }

    QAction *action = nullptr;
    // Looks the action up by object name in the window's action set. If two actions shared a name,
    // the last one would win.
    for (QAction *a : win.w->actions().all())
        if (a->objectName() == command)
            action = a;
    QVERIFY(action);
    action->trigger();

    // None of these commands may ask or report anything through the prompter.
    QVERIFY(win.prompter.shown.isEmpty());
    QCOMPARE(int(card->state()), state);
    // Only the exit row expects Inactive, and it also expects the window to be hidden.
    QCOMPARE(win.w->isVisible(), state != Table::Inactive);
    if (state == Table::Inactive)
        return;
    // Maps -1 to the last row and -2 to one past it; any other value is the row itself.
    QCOMPARE(card->recNo(), row == -1   ? card->recordCount() - 1
                            : row == -2 ? card->recordCount()
                                        : row);
    // Cancels an edit or insert the command left open before jumping back to the third card.
    if (card->state() != Table::Browse)
        card->cancel();
    QVERIFY(card->gotoBookmark(third));
    // The post row expects the edited name saved; every other row expects the original name.
    QCOMPARE(card->fieldByName("Card_Name")->asString(), name);
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
