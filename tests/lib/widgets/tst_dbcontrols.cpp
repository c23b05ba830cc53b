/*
 * Exercises the data-aware widgets, the lookup combo, the record navigator, the reference grid and
 * the edit-action set against a fresh TestBase holding three items and three makers. Each test
 * places its widget in a Window and shows it active so that focus and key events land. It then
 * drives the widget with simulated keys and clicks, or calls the Table directly. It checks both
 * sides: what the widget shows, and the table's state and field values. Edits made through a
 * widget are expected to leave the table in Edit until something posts.
 */
#include "dataerror.h"
#include "dbcontrols.h"
#include "dbnavigator.h"
#include "editactions.h"
#include "fieldlink.h"
#include "lookupcombobox.h"
#include "refgrid.h"
#include "testbase.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Table order is by id: 1 Бант (maker 2, Альфа), 2 Вельвет (no maker), 3 Атлас (maker 1, Восток).
// Each test starts on record 1.
QList<TestBase::Item> items() {
    return {{"Платья", "Бант", 100, 1, 2},
            {"Брюки", "Вельвет", 20.5, 2, QVariant()},
            {"Юбки", "Атлас", 3, 3, 1}};
}
const QStringList makers = {"Восток", "Альфа", "Беркут"};

// A window holding the widget under test, shown and active so focus and shortcuts work.
struct Window : QWidget {
    Window() {
        // The layout is parented to the window; add() appends a widget to it and hands it back
        // with its own type.
        new QVBoxLayout(this);
        resize(500, 300);
    }
    template <typename W> W *add(W *widget) {
        layout()->addWidget(widget);
        return widget;
    }
    void showActive() {
        show();
        activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(this));
    }
};

void typeText(QWidget *widget, const QString &text) {
    // Each character travels as the event's text, which is what text widgets insert; the key code
    // is the same for every character, so Cyrillic can be typed.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(c), Qt::NoModifier);
}
} // namespace

class TestDbControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void boundControls_data();
    void boundControls();
    void refusedValueRestoresText();
    void lookupChoiceWritesKey();
    void navigatorEnabling_data();
    void navigatorEnabling();
    void navigatorCommands();
    void refGridSortsAndEdits();
    void refGridLeavesInsDelToWindow();
    void editActionsFollowFocus();
};

void TestDbControls::boundControls_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("edit") << "edit";
    QTest::newRow("memo") << "memo";
    QTest::newRow("combo") << "combo";
    QTest::newRow("text") << "text";
}

void TestDbControls::boundControls() {
    QFETCH(QString, kind);
    TestBase base(items(), makers);
    Table *t = base.items.get();
    Window w;
    QWidget *control = nullptr;
    std::function<QString()> shown;
    if (kind == "edit") {
        auto *edit = w.add(new DbEdit(t, "name"));
        // 30 is the width given to items.name in TestBase.
        QCOMPARE(edit->maxLength(), 30);
        shown = [edit] { return edit->text(); };
        control = edit;
    } else if (kind == "memo") {
        auto *memo = w.add(new DbMemo(t, "name"));
        shown = [memo] { return memo->toPlainText(); };
        control = memo;
    } else if (kind == "combo") {
        // The two fixed entries fill the drop-down; the record's text does not have to be among
        // them.
        auto *combo = w.add(new DbComboBox(t, "name", {"Один", "Два"}));
        QCOMPARE(combo->lineEdit()->maxLength(), 30);
        QCOMPARE(combo->count(), 2);
        shown = [combo] { return combo->currentText(); };
        control = combo;
    } else {
        auto *text = w.add(new DbText(t, "name"));
        QVERIFY(text->minimumHeight() >= 2 * text->fontMetrics().lineSpacing());
        shown = [text] { return text->text(); };
        control = text;
    }
    w.showActive();
    QCOMPARE(shown(), "Бант");
    // Moving the record updates the control: Бант is record 1 and Вельвет is record 2.
    t->next();
    QCOMPARE(shown(), "Вельвет");
    t->fieldByName("name")->setAsString("Замша"); // changed elsewhere
    QCOMPARE(shown(), "Замша");
    // cancel drops the unposted change, so the control goes back to the stored value.
    t->cancel();
    QCOMPARE(shown(), "Вельвет");

    if (kind != "text") {
        control->setFocus();
        // End goes where each widget handles keys: the combo's line edit, the memo's viewport, or
        // the edit itself. For the memo, the typed text goes to the widget itself.
        QWidget *typing = kind == "combo"  ? static_cast<QComboBox *>(control)->lineEdit()
                          : kind == "memo" ? static_cast<QPlainTextEdit *>(control)->viewport()
                                           : control;
        QTest::keyClick(typing, Qt::Key_End);
        // End and then "ы" append to the text: Вельвет becomes Вельветы. The first keystroke
        // switches the table to Edit.
        typeText(kind == "memo" ? control : typing, "ы");
        QCOMPARE(t->state(), Table::Edit);
        QCOMPARE(t->fieldByName("name")->asString(), "Вельветы");
        QCOMPARE(shown(), "Вельветы");
        t->post();
        // Row 1 in table order is record 2, so the posted text is read from the table's rows
        // rather than from the control.
        QCOMPARE(base.items->rowText(1, t->fieldByName("name")->index()), "Вельветы");
    }

    // Closing disables and blanks the control; reopening puts the table back on record 1.
    t->close();
    QVERIFY(!control->isEnabled());
    QCOMPARE(shown(), QString());
    t->open();
    QVERIFY(control->isEnabled());
    QCOMPARE(shown(), "Бант");
}

void TestDbControls::refusedValueRestoresText() {
    TestBase base(items(), makers);
    Table *t = base.items.get();
    Window w;
    auto *edit = w.add(new DbEdit(t, "qty"));
    QStringList errors;
    edit->setErrorHandler([&](const QString &m) { errors.append(m); });
    w.showActive();
    edit->setFocus();
    // Record 1 has qty 1.
    QCOMPARE(edit->text(), "1");
    edit->selectAll();
    QTest::keyClicks(edit, "1a");
    QCOMPARE(t->state(), Table::Browse); // numbers are taken when complete
    // Return commits the text. The refusal of "1a" goes to the handler set above, and the edit
    // shows the stored value again.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(errors, QStringList{"'1a' is not a valid integer value for field 'Кол-во'"});
    QCOMPARE(edit->text(), "1");
    QCOMPARE(t->fieldByName("qty")->asInteger(), 1);

    edit->selectAll();
    // 42 lies inside the field's range 1..99, so it is taken. The table stays in Edit because
    // nothing posts it.
    QTest::keyClicks(edit, "42");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(t->fieldByName("qty")->asInteger(), 42);
    QCOMPARE(t->state(), Table::Edit);
}

void TestDbControls::lookupChoiceWritesKey() {
    TestBase base(items(), makers);
    Table *t = base.items.get();
    Table *list = base.makersTable.get();
    Window w;
    // The combo shows txt_maker and writes the chosen maker_id from list back into the record's
    // maker_id.
    auto *combo =
        w.add(new LookupComboBox(t, "txt_maker", "maker_id", list, "maker_id", "maker_name"));
    // A second lookup on the same key shows whether a new choice reaches the record's other lookup
    // fields.
    auto *address = w.add(new DbText(t, "txt_address"));
    w.showActive();
    QCOMPARE(combo->maxVisibleItems(), 16);
    QCOMPARE(combo->currentText(), "Альфа"); // card 1 names maker 2
    QCOMPARE(address->text(), "Адрес Альфа");
    t->next(); // no maker
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(address->text(), QString());

    // A maker added on its own list is offered at once, in the list's order.
    list->append();
    // Maker ids 1 to 3 are taken, so Гамма is saved as maker 4.
    list->fieldByName("maker_name")->setAsString("Гамма");
    list->fieldByName("address")->setAsString("Москва");
    list->post();
    combo->showPopup();
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered.append(combo->itemText(i));
    // The expected order is the makers table's own row order, by maker_name: Альфа, Беркут,
    // Восток, Гамма.
    QStringList expected;
    for (int row = 0; row < list->recordCount(); ++row)
        expected.append(list->rowText(row, list->fieldByName("maker_name")->index()));
    QCOMPARE(offered, expected);
    QVERIFY(offered.contains("Гамма"));

    const int gamma = int(offered.indexOf("Гамма"));
    QAbstractItemView *popup = combo->view();
    // Clicking the row in the popup view chooses the item the way a user would.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier,
                      popup->visualRect(popup->model()->index(gamma, 0)).center());
    QCOMPARE(t->state(), Table::Edit);
    // The key is written, not the text: 4 is Гамма's maker_id.
    QCOMPARE(t->fieldByName("maker_id")->asInteger(), 4);
    QCOMPARE(combo->currentText(), "Гамма");
    QCOMPARE(address->text(), "Москва"); // before the post
    t->post();
    QCOMPARE(address->text(), "Москва");
    QCOMPARE(combo->currentText(), "Гамма");
}

void TestDbControls::navigatorEnabling_data() {
    // Buttons: First Prior Next Last Insert Delete Edit Post Cancel Refresh.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("enabled");
    // One character per button in the listed order, 1 meaning enabled. For example, "first" reads
    // First and Prior off, Next through Edit on, Post and Cancel off, and Refresh on.
    QTest::newRow("closed") << "closed"
                            << "0000000000";
    QTest::newRow("first record") << "first"
                                  << "0011111001";
    QTest::newRow("middle record") << "middle"
                                   << "1111111001";
    QTest::newRow("last record") << "last"
                                 << "1100111001";
    QTest::newRow("editing") << "editing"
                             << "1111110111";
    // Appending puts the new record after the last one, so Next and Last are off while First and
    // Prior are on.
    QTest::newRow("inserting") << "inserting"
                               << "1100110111";
    // An empty table leaves only Insert, Edit and Refresh on.
    QTest::newRow("empty") << "empty"
                           << "0000101001";
}

void TestDbControls::navigatorEnabling() {
    QFETCH(QString, situation);
    QFETCH(QString, enabled);
    // The empty case needs a base with no items at all; the makers are still added.
    TestBase base(situation == "empty" ? QList<TestBase::Item>{} : items(), makers);
    Table *t = base.items.get();
    const QList<DbNavigator::Button> shown = {DbNavigator::Insert, DbNavigator::Delete};
    // Only Insert and Delete get visible buttons. Actions exist for every button, which is why
    // Edit has an action but no button.
    DbNavigator nav(t, shown, {});
    if (situation == "closed")
        t->close();
    else if (situation == "middle")
        t->next();
    else if (situation == "last")
        t->last();
    else if (situation == "editing")
        t->next(), t->edit();
    else if (situation == "inserting")
        t->append();
    QString actual;
    // Collects one character per action in enum order, to compare with the data string.
    for (int b = 0; b < DbNavigator::ButtonCount; ++b)
        actual += nav.action(DbNavigator::Button(b))->isEnabled() ? '1' : '0';
    QCOMPARE(actual, enabled);
    QVERIFY(nav.button(DbNavigator::Insert));
    QVERIFY(!nav.button(DbNavigator::Edit));
}

void TestDbControls::navigatorCommands() {
    TestBase base(items(), makers);
    Table *t = base.items.get();
    // Hints go to buttons by position, whatever they say: index 1 gives Prior the tooltip "В
    // конец", and index 8 gives Cancel "Отменить изменения".
    const QStringList hints = {"К началу",           "В конец", "Next record",   "Last record",
                               "Добавить",           "Удалить", "Редактировать", "Сохранить",
                               "Отменить изменения", "Обновить"};
    DbNavigator nav(t,
                    {DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Edit, DbNavigator::Post,
                     DbNavigator::Cancel},
                    hints);
    QStringList errors;
    nav.setErrorHandler([&](const QString &m) { errors.append(m); });
    QCOMPARE(nav.button(DbNavigator::Cancel)->toolTip(), "Отменить изменения");
    QCOMPARE(nav.action(DbNavigator::Prior)->toolTip(), "В конец");
    QVERIFY(!nav.action(DbNavigator::Post)->icon().isNull());

    // Insert starts a new record and enables Post; Cancel discards it and returns the table to
    // Browse.
    nav.action(DbNavigator::Insert)->trigger();
    QCOMPARE(t->state(), Table::Insert);
    QVERIFY(nav.action(DbNavigator::Post)->isEnabled());
    nav.action(DbNavigator::Cancel)->trigger();
    QCOMPARE(t->state(), Table::Browse);

    // A declined deletion does nothing, silently.
    t->beforeDelete = [](Table &) { return false; };
    nav.action(DbNavigator::Delete)->trigger();
    QCOMPARE(t->recordCount(), 3);
    QVERIFY(errors.isEmpty());

    // A throwing beforePost makes Post fail. The message goes to the navigator's handler, and the
    // record stays in Edit with its change.
    t->beforePost = [](Table &) { throw DataError("Нельзя"); };
    nav.action(DbNavigator::Edit)->trigger();
    t->fieldByName("name")->setAsString("Новое");
    nav.action(DbNavigator::Post)->trigger();
    QCOMPARE(errors, QStringList{"Нельзя"});
    QCOMPARE(t->state(), Table::Edit);

    // The caller's handler replaces the table operation.
    int refreshes = 0;
    nav.setHandler(DbNavigator::Refresh, [&] { ++refreshes; });
    nav.action(DbNavigator::Refresh)->trigger();
    QCOMPARE(refreshes, 1);
    QCOMPARE(t->state(), Table::Edit);
}

void TestDbControls::refGridSortsAndEdits() {
    TestBase base(items(), makers);
    Table *list = base.makersTable.get();
    Window w;
    // Two columns 200 pixels wide over the makers table.
    auto *grid =
        w.add(new RefGrid(list, {GridColumn("maker_name", 200), GridColumn("address", 200)}));
    w.showActive();
    const auto shownNames = [grid] {
        QStringList names;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            names.append(grid->model()->index(row, 0).data().toString());
        return names;
    };
    // The grid sorts by name; here that is also the table's order.
    QCOMPARE(shownNames(), (QStringList{"Альфа", "Беркут", "Восток"}));

    // Renaming re-sorts the grid; the table keeps its rows where they were.
    const int tableRow = list->rowOfBookmark(2);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Return on the current cell opens its editor, which takes focus. Its maximum length of 40 is
    // maker_name's width.
    QTest::keyClick(grid, Qt::Key_Return);
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    QCOMPARE(edit->maxLength(), 40);
    edit->selectAll();
    typeText(edit, "Яуза");
    QTest::keyClick(edit, Qt::Key_Return);
    // Closing the editor is queued, so events are processed before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(list->state(), Table::Edit);
    // Яуза sorts last, so the grid moves the row while the change is still unposted.
    QCOMPARE(shownNames(), (QStringList{"Беркут", "Восток", "Яуза"}));
    QCOMPARE(list->rowOfBookmark(2), tableRow);

    // Moving to another row posts; Esc on an edited row drops the change.
    QTest::keyClick(grid, Qt::Key_Up);
    QCOMPARE(list->state(), Table::Browse);
    // After refresh, column 1 of the table's rows is maker_name (0 is maker_id), which now reads
    // Яуза on the same row.
    list->refresh();
    QCOMPARE(list->rowText(tableRow, 1), "Яуза");
    // The current record is Восток. Renaming it to Зима re-sorts the grid without a post, and Esc
    // then cancels the change.
    list->fieldByName("maker_name")->setAsString("Зима");
    QCOMPARE(shownNames(), (QStringList{"Беркут", "Зима", "Яуза"}));
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(list->state(), Table::Browse);
    QCOMPARE(shownNames(), (QStringList{"Беркут", "Восток", "Яуза"}));
}

void TestDbControls::refGridLeavesInsDelToWindow() {
    TestBase base(items(), makers);
    Table *list = base.makersTable.get();
    Window w;
    auto *grid = w.add(new RefGrid(list, {GridColumn("maker_name", 200)}));
    int inserts = 0;
    int deletes = 0;
    auto *insert = new QAction(&w);
    // Window-level shortcuts, Insert and Ctrl+Delete, each counting how often it fires.
    insert->setShortcut(Qt::Key_Insert);
    connect(insert, &QAction::triggered, [&] { ++inserts; });
    auto *remove = new QAction(&w);
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    connect(remove, &QAction::triggered, [&] { ++deletes; });
    w.addActions({insert, remove});
    w.showActive();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));

    // The grid must let Insert and Ctrl+Delete reach the window's actions, each exactly once.
    // Plain Delete must do nothing: no record removed, no edit started.
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(inserts, 1);
    QCOMPARE(deletes, 1);
    QCOMPARE(list->recordCount(), 3);
    QCOMPARE(list->state(), Table::Browse);
    QCOMPARE(QApplication::focusWidget(), grid); // no cell editor opened either
}

void TestDbControls::editActionsFollowFocus() {
    Window w;
    auto *line = w.add(new QLineEdit("Привет"));
    auto *readOnly = w.add(new QLineEdit("Только"));
    readOnly->setReadOnly(true);
    auto *combo = w.add(new QComboBox);
    combo->setEditable(true);
    auto *button = w.add(new QPushButton("Кнопка"));
    // This order fixes what each character of enabled() means: cut, copy, paste, undo, redo,
    // clear, select all.
    QAction cut, copy, paste, undo, redo, clear, selectAll;
    EditActions edit({&cut, &copy, &paste, &undo, &redo, &clear, &selectAll});
    const QList<QAction *> all = {&cut, &copy, &paste, &undo, &redo, &clear, &selectAll};
    const auto enabled = [&] {
        QString s;
        for (QAction *a : all)
            s += a->isEnabled() ? '1' : '0';
        return s;
    };
    // An empty clipboard keeps paste off until text is set.
    QGuiApplication::clipboard()->clear();
    w.showActive();

    button->setFocus();
    QCOMPARE(enabled(), "0000000");
    line->setFocus();
    QCOMPARE(edit.editor(), line);
    QCOMPARE(enabled(), "1101111"); // nothing to paste
    QGuiApplication::clipboard()->setText("мир");
    // Setting clipboard text turns paste on at once, without any change of focus.
    QCOMPARE(enabled(), "1111111");
    // The cursor goes to the end so the paste appends: Привет + мир.
    line->setCursorPosition(line->text().size());
    paste.trigger();
    QCOMPARE(line->text(), "Приветмир");
    selectAll.trigger();
    clear.trigger();
    QCOMPARE(line->text(), QString());
    // Undo reverses the clear, which shows that clear goes through the editor's undo history.
    undo.trigger();
    QCOMPARE(line->text(), "Приветмир");

    readOnly->setFocus();
    // A read-only edit allows only copy and select all.
    QCOMPARE(enabled(), "0100001");
    combo->setFocus();
    // An editable combo is handled through its line edit.
    QCOMPARE(edit.editor(), combo->lineEdit());
    QCOMPARE(enabled(), "1111111");
    button->setFocus();
    QCOMPARE(enabled(), "0000000");
    QCOMPARE(edit.editor(), nullptr);
}

QTEST_MAIN(TestDbControls)
#include "tst_dbcontrols.moc"
