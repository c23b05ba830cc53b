/*
 * Drives the journal grid over the six-record items table and checks what it shows, selects,
 * sorts, filters, totals and edits. The Fixture builds a TestBase and a grid on it, shows the grid
 * active and focuses its view. Its helpers turn record ids into display rows through the bookmark
 * role, so tests can name records while the displayed order changes underneath them. Data-driven
 * tests spell gestures as short step strings that the test body parses. Checks compare the view
 * with the Table: display order against table order, the grid's current row against the table's
 * bookmark, and the selection as bookmarks in table order.
 */
#include "datagridview.h"
#include "filterpopup.h"
#include "gridfooter.h"
#include "gridheader.h"
#include "gridproxy.h"
#include "journalgrid.h"
#include "rowindicator.h"
#include "tablemodel.h"
#include "testbase.h"

#include "dataerror.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QtTest>

using Ids = QList<Table::Bookmark>;

namespace {
// The values match the positions in columns(), so they serve as column indices for the view,
// header and footer.
enum Column { Group, Name, Price, Qty, Changed };

// Table order is by id; the grid shows them by group, then name:
// 2 Брюки/Вельвет, 4 Брюки/Джинсы, 1 Платья/Бант, 5 Платья/ёлочка, 3 Юбки/Атлас, 6 Юбки/Жакет.
QList<TestBase::Item> sixItems() {
    // Ids 1 to 6 follow this order. qty runs 1..6, so its sum is 21, and record 6 has no price.
    return {{"Платья", "Бант", 100, 1},   {"Брюки", "Вельвет", 20.5, 2},
            {"Юбки", "Атлас", 3, 3},      {"Брюки", "Джинсы", 1000, 4},
            {"Платья", "ёлочка", 0.5, 5}, {"Юбки", "Жакет", QVariant(), 6}};
}

// QTest::keyClicks() types Latin-1 only.
void typeText(QWidget *widget, const QString &text) {
    // Each character goes as event text with one fixed key code, which lets Cyrillic reach the
    // widget.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(c), Qt::NoModifier);
}

// Return in a cell editor commits and closes it through a queued call.
void submit(QWidget *editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the queued commit and close run before the caller checks anything.
    QCoreApplication::processEvents();
}

QList<GridColumn> columns() {
    // The pick list entries come only from this provider, not from the column's data.
    GridColumn group("grp", 100, GridColumn::PickList);
    group.pickListProvider = [] { return QStringList{"Альфа", "Бета"}; };
    // sortIndex 0 and 1 give the initial group-then-name order.
    group.sortIndex = 0;
    group.footer = GridColumn::Count;
    GridColumn name("name", 120);
    name.sortIndex = 1;
    GridColumn price("price", 80, GridColumn::Money);
    GridColumn qty("qty", 60, GridColumn::Spin);
    // The Count on group and the Sum on qty are the footer cells the tests read.
    qty.footer = GridColumn::Sum;
    GridColumn changed("changed", 110, GridColumn::Date);
    return {group, name, price, qty, changed};
}

struct Fixture {
    // base is declared before grid, so it is built first, and items exists when the grid takes it.
    explicit Fixture(QList<GridColumn> cols = columns())
        : base(sixItems())
        , grid(base.items.get(), cols) {
        // errors is already constructed when the body runs; each message the grid reports is
        // appended to it.
        grid.setErrorHandler([this](const QString &message) { errors.append(message); });
        grid.resize(800, 400);
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        // Keys sent to the view need it to have focus.
        grid.view()->setFocus();
    }

    Table *table() const { return base.items.get(); }
    DataGridView *view() const { return grid.view(); }

    Ids shown() const {
        Ids ids;
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            ids.append(view()->model()->index(row, 0).data(TableModel::BookmarkRole).toLongLong());
        return ids;
    }
    // The display row of a record, or -1 when a filter hides it.
    int rowOf(Table::Bookmark id) const { return int(shown().indexOf(id)); }

    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int column = Name,
                  Qt::MouseButton button = Qt::LeftButton) {
        const QRect cell = view()->visualRect(view()->model()->index(row, column));
        QTest::mouseClick(view()->viewport(), button, modifiers, cell.center());
    }
    void clickHeader(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        GridHeader *header = grid.header();
        // 8 pixels into the section lands on the caption side; the filter button is the rightmost
        // part of a section.
        const QPoint p(header->sectionViewportPosition(column) + 8, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, p);
    }
    FilterPopup *openFilter(int column) {
        GridHeader *header = grid.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          header->filterButtonRect(column).center());
        // Returns null if the click opened no popup; the callers check for that.
        return qobject_cast<FilterPopup *>(QApplication::activePopupWidget());
    }
    void choose(FilterPopup *popup, const QString &text) {
        QVERIFY(popup);
        // A text that is not in the list gives a negative row, which fails here with the text
        // shown.
        const int row = popup->rowOf(text);
        QVERIFY2(row >= 0, qPrintable(text));
        QListView *list = popup->list();
        const QModelIndex index = list->model()->index(row, 0);
        // The entry may lie below the visible part of a long list; scrolling to it first makes its
        // rect clickable.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(index).center());
    }
    QString cell(Table::Bookmark id, int column) const {
        return view()->model()->index(rowOf(id), column).data().toString();
    }

    TestBase base;
    JournalGrid grid;
    QStringList errors;
};
} // namespace

class TestJournalGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionGestures_data();
    void selectionGestures();
    void switchingMode();
    void selectionFollowsRecordsNotDisplay();
    void deleteSelection();
    void headerSorting_data();
    void headerSorting();
    void orderFollowsEdits_data();
    void orderFollowsEdits();
    void columnFilters();
    void filterValuesByType();
    void filterListCloses();
    void filterMarkAndCount();
    void filterDropsHiddenRows_data();
    void filterDropsHiddenRows();
    void headerPartsDoNotOverlap();
    void sortKeepsCurrentInView();
    void footerFollowsData();
    void keyboardEditing();
    void escapeCancelsRecord();
    void pickListEditor();
    void refusedValueGoesToErrorHandler();
    void failedPostKeepsEditedRow();
    void tableMoveMovesGrid();
    void rowIndicator();
};

// Steps: "c<row>" click, "C<row>" Ctrl+click, "S<row>" Shift+click, "r<row>" right-click,
// "m<row>" middle click, "d"/"u" arrow down/up, "D"/"U" Shift+arrow down/up, "H"/"E"
// Ctrl+Home/Ctrl+End. Rows are display rows.
void TestJournalGrid::selectionGestures_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Ids>("selected"); // in table order

    // Display rows are 0→2, 1→4, 2→1, 3→5, 4→3, 5→6, so "c2" clicks record 1.
    QTest::newRow("click") << true << QStringList{"c2"} << Ids{1};
    QTest::newRow("click replaces") << true << QStringList{"c2", "c0"} << Ids{2};
    // Clicked 3, 2, 1; shown 2, 1, 3; handed out in table order.
    QTest::newRow("ctrl adds, table order")
        << true << QStringList{"c4", "C0", "C2"} << Ids{1, 2, 3};
    QTest::newRow("ctrl removes") << true << QStringList{"c2", "C0", "C2"} << Ids{2};
    QTest::newRow("ctrl removes last") << true << QStringList{"c2", "C2"} << Ids{};
    // Rows 1 to 3 hold 4, 1, 5, handed out as {1, 4, 5}. Going upwards, rows 2 to 4 hold 1, 5, 3.
    QTest::newRow("shift range") << true << QStringList{"c1", "S3"} << Ids{1, 4, 5};
    QTest::newRow("shift range upwards") << true << QStringList{"c4", "S2"} << Ids{1, 3, 5};
    QTest::newRow("arrow moves selection") << true << QStringList{"c0", "d", "d"} << Ids{1};
    QTest::newRow("shift arrows") << true << QStringList{"c1", "D", "D"} << Ids{1, 4, 5};
    QTest::newRow("shift arrows shrink") << true << QStringList{"c1", "D", "D", "U"} << Ids{1, 4};
    // A plain arrow from row 3 goes to row 2 and replaces the Ctrl-built selection with record 1
    // alone.
    QTest::newRow("arrow after ctrl") << true << QStringList{"c0", "C3", "u"} << Ids{1};
    QTest::newRow("right-click on a selected row keeps the selection")
        << true << QStringList{"c0", "C2", "C4", "r2"} << Ids{1, 2, 3};
    QTest::newRow("right-click elsewhere selects that row")
        << true << QStringList{"c0", "C2", "r5"} << Ids{6};
    // The middle click leaves the earlier selection of record 2 untouched.
    QTest::newRow("middle click selects nothing") << true << QStringList{"c0", "m3"} << Ids{2};
    QTest::newRow("ctrl+end: the highlight follows") << true << QStringList{"c1", "E"} << Ids{6};
    QTest::newRow("ctrl+home: the highlight follows") << true << QStringList{"c3", "H"} << Ids{2};
    // With multi-select off, the selection is the focused row whatever the modifier: Ctrl on row 2
    // gives record 1, and Shift on row 3 gives record 5.
    QTest::newRow("single: ctrl selects focused only")
        << false << QStringList{"c0", "C2"} << Ids{1};
    QTest::newRow("single: follows arrows") << false << QStringList{"c0", "d"} << Ids{4};
    QTest::newRow("single: shift selects focused only")
        << false << QStringList{"c0", "S3"} << Ids{5};
}

void TestJournalGrid::selectionGestures() {
    QFETCH(bool, multi);
    QFETCH(QStringList, steps);
    QFETCH(Ids, selected);
    Fixture f;
    // The starting display order that the step rows refer to.
    QCOMPARE(f.shown(), (Ids{2, 4, 1, 5, 3, 6}));
    f.grid.setMultiSelect(multi);
    for (const QString &step : steps) {
        const QChar kind = step.at(0);
        const int row = step.mid(1).toInt();
        if (kind == 'c')
            f.clickRow(row);
        else if (kind == 'C')
            f.clickRow(row, Qt::ControlModifier);
        else if (kind == 'S')
            f.clickRow(row, Qt::ShiftModifier);
        else if (kind == 'r')
            f.clickRow(row, Qt::NoModifier, Name, Qt::RightButton);
        else if (kind == 'm')
            f.clickRow(row, Qt::NoModifier, Name, Qt::MiddleButton);
        else if (kind == 'H' || kind == 'E')
            QTest::keyClick(f.view(), kind == 'H' ? Qt::Key_Home : Qt::Key_End,
                            Qt::ControlModifier);
        else
            QTest::keyClick(f.view(), kind.toLower() == 'd' ? Qt::Key_Down : Qt::Key_Up,
                            kind.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    }
    // Checked three ways: the list, the count, and indexed access, which yields NoBookmark one
    // past the end.
    QCOMPARE(f.grid.selectedBookmarks(), selected);
    QCOMPARE(f.grid.selectedCount(), selected.size());
    for (int i = 0; i < selected.size(); ++i)
        QCOMPARE(f.grid.selectedRow(i), selected[i]);
    QCOMPARE(f.grid.selectedRow(int(selected.size())), Table::NoBookmark);
    // Whatever the gestures, the table's current record is the one under the view's current row.
    QCOMPARE(f.table()->bookmark(), f.shown().at(f.view()->currentIndex().row()));
    if (steps.constLast() == "H" || steps.constLast() == "E")
        QCOMPARE(f.view()->currentIndex().column(), int(Name)); // the column stays
}

void TestJournalGrid::switchingMode() {
    Fixture f;
    f.grid.setMultiSelect(true);
    QCOMPARE(f.grid.selectedCount(), 0); // the focused row is not selected by itself
    f.clickRow(0);
    f.clickRow(2, Qt::ControlModifier); // focus on id 1
    QCOMPARE(f.grid.selectedBookmarks(), (Ids{1, 2}));

    // Off: the focused row is the selection; on again: nothing until a click or key.
    f.grid.setMultiSelect(false);
    QCOMPARE(f.grid.selectedBookmarks(), Ids{1});
    f.grid.setMultiSelect(true);
    QCOMPARE(f.grid.selectedCount(), 0);
    // Down from row 2 (record 1) reaches row 3, record 5, and selects it alone.
    QTest::keyClick(f.view(), Qt::Key_Down);
    QCOMPARE(f.grid.selectedBookmarks(), Ids{5});

    // With multi-select on, a move of the table alone (a command walking the records) leaves
    // the selection as it is.
    f.table()->gotoBookmark(6);
    QCOMPARE(f.grid.selectedBookmarks(), Ids{5});
    f.grid.setMultiSelect(false);
    // Turning multi-select off makes the focused record, now 6, the selection.
    QCOMPARE(f.grid.selectedBookmarks(), Ids{6});
}

void TestJournalGrid::selectionFollowsRecordsNotDisplay() {
    Fixture f;
    f.grid.setMultiSelect(true);
    f.clickRow(f.rowOf(5));
    f.clickRow(f.rowOf(3), Qt::ControlModifier);
    f.clickHeader(Price); // re-sorting keeps the selected records
    QCOMPARE(f.grid.selectedBookmarks(), (Ids{3, 5}));
    QVERIFY(f.grid.isSelected(5));

    f.table()->refresh();
    QCOMPARE(f.grid.selectedBookmarks(), (Ids{3, 5}));

    f.grid.selectAll();
    QCOMPARE(f.grid.selectedBookmarks(), (Ids{1, 2, 3, 4, 5, 6}));
    f.grid.clearSelection();
    QCOMPARE(f.grid.selectedCount(), 0);

    f.clickRow(0);
    // Closing the table empties the selection, and reopening does not bring it back.
    f.table()->close();
    QCOMPARE(f.grid.selectedCount(), 0);
    f.table()->open();
    QCOMPARE(f.grid.selectedCount(), 0);
}

void TestJournalGrid::deleteSelection() {
    Fixture f;
    Ids deletedOrder;
    // Logs the order in which records are deleted.
    f.table()->beforeDelete = [&](Table &t) {
        deletedOrder.append(t.bookmark());
        return true;
    };
    f.grid.setMultiSelect(true);
    // Click order and display order both differ from the table's order.
    f.clickRow(f.rowOf(3));
    f.clickRow(f.rowOf(1), Qt::ControlModifier);
    f.clickRow(f.rowOf(4), Qt::ControlModifier);
    f.grid.deleteSelection();

    // The clicks went 3, 1, 4; the display shows 4, 1, 3; table order is 1, 3, 4. Deletion runs
    // backwards through table order: 4, 3, 1.
    QCOMPARE(deletedOrder, (Ids{4, 3, 1}));
    QCOMPARE(f.base.storedIds(), (QList<qint64>{2, 5, 6}));
    QCOMPARE(f.base.tableOrder(), (Ids{2, 5, 6}));
    QCOMPARE(f.shown(), (Ids{2, 5, 6}));
    QCOMPARE(f.grid.selectedCount(), 0);

    // A refused deletion ends the run: what was deleted stays deleted, the rest stays selected.
    f.table()->beforeDelete = [](Table &t) {
        if (t.bookmark() == 5)
            throw DataError("Запись занята");
        return true;
    };
    f.grid.selectAll();
    // Deleting {2, 5, 6} starts with 6 and throws on 5, so 2 is never reached; the DataError
    // reaches this caller.
    QVERIFY_THROWS_EXCEPTION(DataError, f.grid.deleteSelection());
    QCOMPARE(f.base.storedIds(), (QList<qint64>{2, 5}));
    QCOMPARE(f.grid.selectedBookmarks(), (Ids{2, 5}));
    QCOMPARE(f.shown(), (Ids{2, 5}));
}

// Header clicks: "n" click, "s" Shift+click, "c" Ctrl+click, followed by the column.
void TestJournalGrid::headerSorting_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<Ids>("shown");

    // Names sort case-folded, with ё as е: Атлас 3, Бант 1, Вельвет 2, Джинсы 4, ёлочка 5, Жакет
    // 6.
    QTest::newRow("initial group, name") << QStringList{} << Ids{2, 4, 1, 5, 3, 6};
    QTest::newRow("name, collation (ё before Ж)") << QStringList{"n1"} << Ids{3, 1, 2, 4, 5, 6};
    QTest::newRow("name twice: descending") << QStringList{"n1", "n1"} << Ids{6, 5, 4, 2, 1, 3};
    // Prices ascending: none (6), 0.5 (5), 3 (3), 20.5 (2), 100 (1), 1000 (4).
    QTest::newRow("price by value, empty first") << QStringList{"n2"} << Ids{6, 5, 3, 2, 1, 4};
    QTest::newRow("group alone: ties in table order") << QStringList{"n0"} << Ids{2, 4, 1, 5, 3, 6};
    // Descending groups still keep ties in table order: Юбки 3, 6 before Платья 1, 5 before Брюки
    // 2, 4.
    QTest::newRow("group descending") << QStringList{"n0", "n0"} << Ids{3, 6, 1, 5, 2, 4};
    // Group descending, then name descending within each group: Жакет 6 before Атлас 3, ёлочка 5
    // before Бант 1, Джинсы 4 before Вельвет 2.
    QTest::newRow("shift adds name descending")
        << QStringList{"n0", "n0", "s1", "s1"} << Ids{6, 3, 5, 1, 4, 2};
    // Ctrl adds a key too: group, then price. So Платья gives 5 (0.5) before 1 (100), and Юбки
    // gives 6 (no price) before 3.
    QTest::newRow("ctrl adds a key too") << QStringList{"n0", "c2"} << Ids{2, 4, 5, 1, 6, 3};
    QTest::newRow("ctrl key reversed") << QStringList{"n0", "c2", "c2"} << Ids{4, 2, 1, 5, 3, 6};
}

void TestJournalGrid::headerSorting() {
    QFETCH(QStringList, clicks);
    QFETCH(Ids, shown);
    Fixture f;
    // A current record away from the first one, to see it survive each sort.
    f.table()->gotoBookmark(5);
    for (const QString &click : clicks) {
        const Qt::KeyboardModifiers modifiers = click[0] == 's'   ? Qt::ShiftModifier
                                                : click[0] == 'c' ? Qt::ControlModifier
                                                                  : Qt::NoModifier;
        f.clickHeader(click.mid(1).toInt(), modifiers);
    }
    QCOMPARE(f.shown(), shown);
    // Sorting happens in the grid only; the table's rows stay in id order.
    QCOMPARE(f.base.tableOrder(), (Ids{1, 2, 3, 4, 5, 6}));
    // The current record stays, under its new display row.
    QCOMPARE(f.table()->bookmark(), 5);
    QCOMPARE(f.view()->currentIndex().row(), f.rowOf(5));
}

// Rows are "group/name"; steps: "<id>=<name>" renames and posts, "+<group>/<name>" inserts
// and posts, "-<id>" deletes. After each step the grid shows the records by group, then
// name (letters case-folded, ё as е), then id, as a plain sort of the table's rows does.
void TestJournalGrid::orderFollowsEdits_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("steps");

    // Folded, the groups are а (ids 2, 4, 7) and б (1, 3, 5, 6). Names compare as text, character
    // by character, so the starting order is 4, 7, 2, 1, 3, 6, 5, with the two identical "А/Товар
    // номер 1" rows split by id.
    const QStringList pattern = {"Б/Товар номер 10", "а/товар номер 9",  "Б/ТОВАР НОМЕР 100",
                                 "А/Товар номер 1",  "б/Товар номер ё2", "Б/Товар номер е1",
                                 "А/Товар номер 1"};
    QTest::newRow("names of one pattern") << pattern << QStringList{};
    QTest::newRow("renamed rows move")
        << pattern << QStringList{"3=Товар номер 0", "1=яблоко", "4=Товар номер 1", "7=А"};
    QTest::newRow("new texts and deletions")
        << pattern << QStringList{"+Б/Товар номер 55", "-1", "+А/Ёж", "2=ёж", "+А/ж", "-6"};
    QTest::newRow("letters beyond Russian and Latin")
        << QStringList{"x/Äpfel", "x/apfel", "x/№ 5",  "x/Zeta", "x/zebra",
                       "x/",      "x/Ёлка",  "x/елка", "x/ÄPFEL"}
        << QStringList{"2=Ärger", "+x/äpfel", "5=Ёлка"};
    QTest::newRow("no shared letters")
        << QStringList{"a/b", "a/a", "a/ba", "a/ab"} << QStringList{"1=", "+a/a"};
}

void TestJournalGrid::orderFollowsEdits() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, steps);
    QList<TestBase::Item> items;
    for (const QString &row : rows)
        items.append({row.section('/', 0, 0), row.section('/', 1), 1.0, 1});
    TestBase base(items);
    Table *table = base.items.get();
    JournalGrid grid(table, columns());
    // The comparison key: case-folded, with ё replaced by е.
    const auto fold = [](const QString &text) {
        return text.toCaseFolded().replace(QStringLiteral("ё"), QStringLiteral("е"));
    };
    const auto check = [&] {
        using Key = std::tuple<QString, QString, Table::Bookmark>;
        QList<Key> keys;
        // rowText columns 1 and 2 are grp and name; column 0 is id.
        for (int row = 0; row < table->recordCount(); ++row)
            keys.append({fold(table->rowText(row, 1)), fold(table->rowText(row, 2)),
                         table->rowBookmark(row)});
        // Tuples compare group, then name, then bookmark. QString's operator< compares UTF-16 code
        // units, so this is the plain sort the grid has to match.
        std::sort(keys.begin(), keys.end());
        Ids expected;
        for (const Key &key : keys)
            expected.append(std::get<2>(key));
        Ids shown;
        QAbstractItemModel *model = grid.view()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown.append(model->index(row, 0).data(TableModel::BookmarkRole).toLongLong());
        QCOMPARE(shown, expected);
        // After every step the current row must also follow the table's bookmark, and the footer
        // count must match the record count.
        QCOMPARE(grid.view()->currentIndex().row(), int(shown.indexOf(table->bookmark())));
        QCOMPARE(grid.footer()->text(Group), QString::number(table->recordCount()));
    };
    check();
    for (const QString &step : steps) {
        if (step.startsWith('+')) {
            table->append();
            // The group is taken after the '+', and the name after the first '/'.
            table->fieldByName("grp")->setAsString(step.mid(1).section('/', 0, 0));
            table->fieldByName("name")->setAsString(step.section('/', 1));
        } else if (step.startsWith('-')) {
            // A deletion posts nothing, so the check runs here and the post below is skipped.
            QVERIFY(table->gotoBookmark(step.mid(1).toLongLong()));
            table->remove();
            check();
            continue;
        } else {
            QVERIFY(table->gotoBookmark(step.section('=', 0, 0).toLongLong()));
            table->fieldByName("name")->setAsString(step.section('=', 1));
        }
        table->post();
        check();
    }
}

void TestJournalGrid::columnFilters() {
    Fixture f;
    FilterPopup *list = f.openFilter(Group);
    QVERIFY(list);
    // The list starts with "(Все)" and then gives each distinct group once, sorted.
    QCOMPARE(list->shownTexts(), (QStringList{"(Все)", "Брюки", "Платья", "Юбки"}));
    f.choose(list, "Платья");
    // Only the Платья records remain, in display order, and the footer count follows the filter.
    QCOMPARE(f.shown(), (Ids{1, 5}));
    QCOMPARE(f.grid.footer()->text(Group), "2");

    f.choose(f.openFilter(Name), "ёлочка"); // filters combine
    QCOMPARE(f.shown(), Ids{5});
    // Clearing one column's filter leaves the other in force.
    f.choose(f.openFilter(Group), "(Все)");
    QCOMPARE(f.shown(), Ids{5});
    f.choose(f.openFilter(Name), "(Все)");
    QCOMPARE(f.shown(), (Ids{2, 4, 1, 5, 3, 6}));
    // Filtering never touches the table's rows.
    QCOMPARE(f.base.tableOrder(), (Ids{1, 2, 3, 4, 5, 6}));
}

void TestJournalGrid::filterValuesByType() {
    Fixture f;
    // Prices by value, not as texts ("1000.00" before "20.50"); the card without one first.
    const auto values = [&](int column) { return f.grid.proxy()->distinctValues(column); };
    // The expected texts come from the grid's own cells, so the money format need not be spelled
    // out. Ids 5, 3, 2, 1, 4 are the prices 0.5 to 1000 in rising order.
    QCOMPARE(values(Price), (QStringList{"", f.cell(5, Price), f.cell(3, Price), f.cell(2, Price),
                                         f.cell(1, Price), f.cell(4, Price)}));
    // qty values 1..6, compared as numbers.
    QCOMPARE(values(Qty), (QStringList{"1", "2", "3", "4", "5", "6"}));
    // Texts alphabetically (ё as е, case folded); two spellings of one word stay apart.
    f.table()->gotoBookmark(3);
    // Record 3's group becomes "юбки", which folds equal to record 6's "Юбки".
    f.table()->fieldByName("grp")->setAsString("юбки");
    f.table()->post();
    QCOMPARE(values(Group), (QStringList{"Брюки", "Платья", "Юбки", "юбки"}));
    const QStringList names = {"Атлас", "Бант", "Вельвет", "Джинсы", "ёлочка", "Жакет"};
    QCOMPARE(values(Name), names);
    // The same when the texts are not sort keys.
    f.clickHeader(Price);
    QCOMPARE(values(Name), names);
    QCOMPARE(values(Group), (QStringList{"Брюки", "Платья", "Юбки", "юбки"}));
    // Dates by time; a number and a date sorted as texts would come out otherwise.
    const QList<std::pair<Table::Bookmark, QDateTime>> dates = {
        {1, QDateTime(QDate(2024, 2, 10), QTime(9, 0))},
        {2, QDateTime(QDate(2023, 11, 3), QTime(18, 30))},
        {4, QDateTime(QDate(2024, 2, 9), QTime(23, 59))}};
    // Records 3, 5 and 6 keep no date, which shows once as the empty value at the front.
    for (const auto &[id, when] : dates) {
        f.table()->gotoBookmark(id);
        f.table()->fieldByName("changed")->setAsDateTime(when);
        f.table()->post();
    }
    QCOMPARE(values(Changed),
             (QStringList{"", "03.11.2023 18:30", "09.02.2024 23:59", "10.02.2024 09:00"}));

    // The list shows the blank value under its own name and marks the filter on.
    f.choose(f.openFilter(Price), "(Пустые)");
    // Only record 6 has no price.
    QCOMPARE(f.shown(), Ids{6});
    FilterPopup *list = f.openFilter(Price);
    QVERIFY(list);
    QCOMPARE(list->shownTexts().at(1), "(Пустые)");
    // On reopening, the list marks the active entry as current: row 1, just after "(Все)".
    QCOMPARE(list->list()->currentIndex().row(), 1);
    list->close();
}

void TestJournalGrid::filterListCloses() {
    Fixture f;
    // Esc closes the list and changes nothing.
    FilterPopup *list = f.openFilter(Group);
    QVERIFY(list);
    // A QPointer turns null once the popup is deleted, and QTRY_VERIFY waits for that.
    QPointer<FilterPopup> guard(list);
    // Moving the highlight alone chooses nothing; Esc then closes the list without applying it.
    QTest::keyClick(list->list(), Qt::Key_Down);
    QTest::keyClick(list->list(), Qt::Key_Escape);
    QTRY_VERIFY(!guard);
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!f.grid.proxy()->hasColumnFilter(Group));

    // So does a click anywhere outside it; the grid works again at once.
    list = f.openFilter(Name);
    QVERIFY(list);
    guard = list;
    // The centre of display row 5, mapped into the popup's coordinates. The active popup receives
    // this click even though the point lies outside it.
    const QPoint outside = list->mapFromGlobal(f.view()->viewport()->mapToGlobal(
        f.view()->visualRect(f.view()->model()->index(5, 0)).center()));
    QVERIFY(!list->rect().contains(outside));
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, outside);
    QTRY_VERIFY(!guard);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(f.shown().size(), 6);
    f.grid.setMultiSelect(true);
    // One click on row 4 now selects record 3.
    f.clickRow(4);
    QCOMPARE(f.grid.selectedBookmarks(), Ids{3});

    // Enter on an entry chooses it.
    list = f.openFilter(Group);
    QVERIFY(list);
    list->list()->setCurrentIndex(list->list()->model()->index(list->rowOf("Юбки"), 0));
    QTest::keyClick(list->list(), Qt::Key_Return);
    QCOMPARE(f.shown(), (Ids{3, 6}));
}

void TestJournalGrid::filterMarkAndCount() {
    Fixture f;
    // The bar is found by object name; it stays hidden while no filter is set.
    QWidget *bar = f.grid.findChild<QWidget *>("filterBar");
    QVERIFY(bar);
    QVERIFY(bar->isHidden());
    QCOMPARE(f.grid.filterStatus(), QString());

    // The marked column's button is filled with the highlight; the others are not.
    const auto buttonColour = [&](int column) {
        GridHeader *header = f.grid.header();
        const QImage image = header->viewport()->grab().toImage();
        const QRect button = header->filterButtonRect(column);
        const qreal ratio = image.devicePixelRatio();
        // Samples a pixel 2 pixels inside the button's top-left corner, scaled by the grab's
        // device pixel ratio so it lands correctly on high-density screens.
        return image.pixelColor(
            QPoint(int((button.left() + 2) * ratio), int((button.top() + 2) * ratio)));
    };
    const QColor highlight = f.grid.header()->palette().color(QPalette::Highlight);
    QVERIFY(buttonColour(Group) != highlight);
    f.choose(f.openFilter(Group), "Платья");
    QCOMPARE(buttonColour(Group), highlight);
    QVERIFY(buttonColour(Name) != highlight);
    QVERIFY(!bar->isHidden());
    QCOMPARE(f.grid.filterStatus(), "Показано 2 из 6 карточек");

    // The count follows edits that take a card out of the filter.
    f.table()->gotoBookmark(1);
    f.table()->fieldByName("grp")->setAsString("Юбки");
    f.table()->post();
    QCOMPARE(f.grid.filterStatus(), "Показано 1 из 6 карточек");
    f.table()->append();
    f.table()->fieldByName("grp")->setAsString("Платья");
    f.table()->post();
    QCOMPARE(f.grid.filterStatus(), "Показано 2 из 7 карточек");

    // "Снять фильтр" drops every filter.
    auto *clear = bar->findChild<QAbstractButton *>("clearFilters");
    QVERIFY(clear);
    clear->click();
    QVERIFY(bar->isHidden());
    QCOMPARE(f.shown().size(), 7);
    QVERIFY(buttonColour(Group) != highlight);
}

// Steps: "f<column>=<value>" filters a column, "a" selects all, "c<id>" clicks, "C<id>"
// Ctrl+clicks, "x" drops the filters, "g<id>=<group>" renames a card's group and saves it.
void TestJournalGrid::filterDropsHiddenRows_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Ids>("selected");

    // Select all under the Брюки filter takes only the shown records 2 and 4.
    QTest::newRow("select all under a filter") << QStringList{"f0=Брюки", "a"} << Ids{2, 4};
    QTest::newRow("select all, then a filter") << QStringList{"a", "f0=Юбки"} << Ids{3, 6};
    // Records hidden by the filter leave the selection and stay out after the filters are dropped.
    QTest::newRow("hidden rows do not come back") << QStringList{"a", "f0=Юбки", "x"} << Ids{3, 6};
    QTest::newRow("a second filter narrows") << QStringList{"f0=Платья", "a", "f1=Бант"} << Ids{1};
    // Record 4's group becomes Юбки, so it leaves the Брюки filter and the selection with it.
    QTest::newRow("an edited row leaves the filter and the selection")
        << QStringList{"f0=Брюки", "a", "g4=Юбки"} << Ids{2};
    // Record 5 is Платья, hidden by the Брюки filter, so nothing stays selected.
    QTest::newRow("the only selected row hidden") << QStringList{"c5", "f0=Брюки"} << Ids{};
    QTest::newRow("clicks after a filter") << QStringList{"f0=Юбки", "c3", "C6", "x"} << Ids{3, 6};
}

void TestJournalGrid::filterDropsHiddenRows() {
    QFETCH(QStringList, steps);
    QFETCH(Ids, selected);
    Fixture f;
    f.grid.setMultiSelect(true);
    for (const QString &step : steps) {
        const QChar kind = step.at(0);
        const QString rest = step.mid(1);
        if (kind == 'f') {
            f.choose(f.openFilter(rest.section('=', 0, 0).toInt()), rest.section('=', 1));
        } else if (kind == 'a') {
            f.grid.selectAll();
        } else if (kind == 'x') {
            // Drops every column filter through the proxy rather than through the bar's button.
            f.grid.proxy()->clearFilters();
        } else if (kind == 'c' || kind == 'C') {
            f.clickRow(f.rowOf(rest.toLongLong()),
                       kind == 'C' ? Qt::ControlModifier : Qt::NoModifier);
        } else if (kind == 'g') {
            QVERIFY(f.table()->gotoBookmark(rest.section('=', 0, 0).toLongLong()));
            f.table()->fieldByName("grp")->setAsString(rest.section('=', 1));
            f.table()->post();
        }
    }
    QCOMPARE(f.grid.selectedBookmarks(), selected);
    QCOMPARE(f.grid.selectedCount(), selected.size());
    // What is handed out is shown.
    for (const Table::Bookmark id : f.grid.selectedBookmarks())
        QVERIFY(f.shown().contains(id));
}

void TestJournalGrid::headerPartsDoNotOverlap() {
    Fixture f;
    // Three sort keys: arrow and place number beside the caption of each.
    f.clickHeader(Price);
    f.clickHeader(Qty, Qt::ShiftModifier);
    f.clickHeader(Changed, Qt::ShiftModifier);
    GridHeader *header = f.grid.header();
    const QFontMetrics metrics(header->font());
    for (int column = Group; column <= Changed; ++column) {
        const GridHeader::SectionLayout l = header->sectionLayout(column);
        const QString caption = f.view()->model()->headerData(column, Qt::Horizontal).toString();
        // The default width fits the whole caption.
        QVERIFY2(l.caption.width() >= metrics.horizontalAdvance(caption), qPrintable(caption));
        // Pairs with a null rect are skipped, since unsorted columns have no arrow or place
        // number.
        const QList<QRect> parts = {l.caption, l.arrow, l.place, l.button};
        for (qsizetype i = 0; i < parts.size(); ++i)
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                QVERIFY2(parts[i].isNull() || parts[j].isNull() || !parts[i].intersects(parts[j]),
                         qPrintable(QString("%1: parts %2 and %3").arg(caption).arg(i).arg(j)));
        const bool key = column >= Price;
        QCOMPARE(!l.arrow.isNull(), key);
        QCOMPARE(!l.place.isNull(), key);
    }
    // A narrowed column elides its caption instead of drawing it under the marks.
    header->resizeSection(Price, 40);
    const GridHeader::SectionLayout narrow = header->sectionLayout(Price);
    QVERIFY(narrow.caption.right() < narrow.arrow.left());
    QVERIFY(narrow.arrow.right() < narrow.place.left());
    QVERIFY(narrow.place.right() < narrow.button.left());
}

void TestJournalGrid::sortKeepsCurrentInView() {
    QList<TestBase::Item> items;
    // 300 records. Names are zero-padded to three digits so that text order equals number order;
    // groups cycle through 7 and qty through 1..9.
    for (int i = 0; i < 300; ++i)
        items.append({QString("Группа %1").arg(i % 7),
                      QString("Товар %1").arg(i, 3, 10, QChar('0')), double(i), 1 + i % 9});
    TestBase base(items);
    JournalGrid grid(base.items.get(), columns());
    grid.resize(600, 300);
    grid.show();
    // Being exposed is enough here, since no key goes to the window.
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    DataGridView *view = grid.view();
    // True when the view has a current cell and that cell lies inside the viewport.
    const auto currentInSight = [&] {
        const QRect cell = view->visualRect(view->currentIndex());
        return view->currentIndex().isValid() && view->viewport()->rect().contains(cell);
    };
    base.items->gotoBookmark(150);
    QVERIFY(currentInSight());
    // Name twice sorts up and then down. With 300 rows in a 300-pixel-high grid, the current row
    // would fall out of sight unless the view scrolls to it.
    for (const int column : {int(Name), int(Name), int(Price), int(Group)}) {
        const QPoint p(grid.header()->sectionViewportPosition(column) + 8,
                       grid.header()->height() / 2);
        QTest::mouseClick(grid.header()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
        QCOMPARE(base.items->bookmark(), 150);
        QVERIFY2(currentInSight(), qPrintable(QString("after sorting by %1").arg(column)));
    }
}

void TestJournalGrid::footerFollowsData() {
    Fixture f;
    GridFooter *footer = f.grid.footer();
    QCOMPARE(footer->text(Group), "6");
    // 6 records, and 1 + … + 6 = 21.
    QCOMPARE(footer->text(Qty), "21");
    // Name has no footer, so its text is null rather than empty.
    QVERIFY(footer->text(Name).isNull());
    // Footer cells sit under their columns.
    QCOMPARE(
        footer->mapToGlobal(footer->cellRect(Qty).topLeft()).x(),
        f.view()->viewport()->mapToGlobal(QPoint(f.view()->columnViewportPosition(Qty), 0)).x());

    Field *qty = f.table()->fieldByName("qty");
    f.table()->gotoBookmark(3);
    // Record 3's qty goes from 3 to 30 before posting, so the sum already reads 21 − 3 + 30 = 48.
    qty->setAsInteger(30);
    QCOMPARE(footer->text(Qty), "48");
    f.table()->post();
    QCOMPARE(footer->text(Qty), "48");

    f.table()->append();
    qty->setAsInteger(9);
    QCOMPARE(footer->text(Group), "6"); // not a record until posted
    f.table()->post();
    // After the post: 7 records and 48 + 9 = 57.
    QCOMPARE(footer->text(Group), "7");
    QCOMPARE(footer->text(Qty), "57");

    f.table()->gotoBookmark(1);
    f.table()->remove();
    // Record 1 had qty 1, leaving 6 records and a sum of 56.
    QCOMPARE(footer->text(Group), "6");
    QCOMPARE(footer->text(Qty), "56");

    f.table()->refresh();
    // Under the Брюки filter only records 2 and 4 count: qty 2 + 4 = 6.
    f.grid.proxy()->setColumnFilter(Group, "Брюки");
    QCOMPARE(footer->text(Group), "2");
    QCOMPARE(footer->text(Qty), "6");
    f.table()->close();
    f.table()->open();
    // Reopening the table keeps the filter, and with it the filtered total.
    QCOMPARE(footer->text(Qty), "6");
}

void TestJournalGrid::keyboardEditing() {
    Fixture f;
    DataGridView *view = f.view();
    f.clickRow(0, Qt::NoModifier, Name); // id 2, "Вельвет"
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(view->isEditing());
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    QCOMPARE(edit->text(), "Вельвет");
    QCOMPARE(edit->maxLength(), 30);
    edit->selectAll();
    typeText(edit, "Бархат");
    // Tab commits the name into the record, leaving it in Edit, and opens the next cell's editor.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(f.table()->fieldByName("name")->asString(), "Бархат");
    QCOMPARE(f.table()->state(), Table::Edit);
    QCOMPARE(view->currentIndex().column(), int(Price));
    QVERIFY(view->isEditing());

    // Money editor: a comma is a decimal point.
    edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "12,50");
    submit(edit);
    QVERIFY(!view->isEditing());
    QCOMPARE(f.table()->fieldByName("price")->asMoney(), Money::fromRaw(125000));

    // Typing opens the editor at once with the typed text.
    view->setCurrentIndex(view->model()->index(view->currentIndex().row(), Changed));
    QTest::keyClick(view, Qt::Key_Tab); // from the last cell on to the next row
    QCOMPARE(view->currentIndex().column(), int(Group));
    QVERIFY(!view->isEditing());
    QCOMPARE(f.table()->state(), Table::Browse); // leaving the row posted it
    QCOMPARE(f.table()->bookmark(), f.shown().at(view->currentIndex().row()));
    // Бархат still sorts before Джинсы, so record 2 stays on row 0 and Tab lands on record 4.
    QCOMPARE(f.cell(2, Name), "Бархат");
    QCOMPARE(f.base.items->fieldByName("name")->asString(), f.cell(f.table()->bookmark(), Name));

    view->setCurrentIndex(view->model()->index(view->currentIndex().row(), Name));
    typeText(view, "Ж");
    QVERIFY(view->isEditing());
    edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    QCOMPARE(edit->text(), "Ж");
}

void TestJournalGrid::escapeCancelsRecord() {
    Fixture f;
    DataGridView *view = f.view();
    f.clickRow(f.rowOf(1), Qt::NoModifier, Name);
    QTest::keyClick(view, Qt::Key_Return);
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    QTest::keyClicks(edit, "XX");
    QTest::keyClick(edit, Qt::Key_Escape); // first Esc: the editor only
    QVERIFY(!view->isEditing());
    QCOMPARE(f.table()->state(), Table::Browse);
    QCOMPARE(f.cell(1, Name), "Бант");

    QTest::keyClick(view, Qt::Key_Return);
    edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    QTest::keyClicks(edit, "XX");
    submit(edit);
    QCOMPARE(f.table()->state(), Table::Edit);
    QCOMPARE(f.cell(1, Name), "XX");       // the editor opens with its text selected
    QTest::keyClick(view, Qt::Key_Escape); // second Esc: the record's changes
    QCOMPARE(f.table()->state(), Table::Browse);
    QCOMPARE(f.cell(1, Name), "Бант");
    // Nothing was added to or removed from the file.
    QCOMPARE(f.base.storedIds().size(), 6);
}

void TestJournalGrid::pickListEditor() {
    Fixture f;
    DataGridView *view = f.view();
    f.clickRow(f.rowOf(1), Qt::NoModifier, Group);
    QTest::keyClick(view, Qt::Key_Return);
    auto *combo = qobject_cast<QComboBox *>(QApplication::focusWidget());
    // Focus may sit on the combo's own line edit, so its parent is tried as well.
    if (!combo && QApplication::focusWidget())
        combo = qobject_cast<QComboBox *>(QApplication::focusWidget()->parentWidget());
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    QCOMPARE(items, (QStringList{"Альфа", "Бета"}));
    // The record's value shows even though it is not one of the provider's entries.
    QCOMPARE(combo->currentText(), "Платья");
    // A text not in the list is taken as typed.
    combo->lineEdit()->selectAll();
    typeText(combo->lineEdit(), "Гамма");
    submit(combo->lineEdit());
    QCOMPARE(f.table()->fieldByName("grp")->asString(), "Гамма");
}

void TestJournalGrid::refusedValueGoesToErrorHandler() {
    QList<GridColumn> cols = columns();
    cols[Qty].editor = GridColumn::Text; // lets an out-of-range number be typed
    Fixture f(cols);
    f.clickRow(f.rowOf(3), Qt::NoModifier, Qty);
    QTest::keyClick(f.view(), Qt::Key_Return);
    auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, "500");
    submit(edit);
    // The range 1..99 set in TestBase rejects 500. The message reaches the fixture's handler, and
    // the cell keeps record 3's qty.
    QCOMPARE(f.errors,
             QStringList{"500 is not a valid value for field 'Кол-во'. The allowed range is 1 "
                         "to 99"});
    QCOMPARE(f.cell(3, Qty), "3");
}

void TestJournalGrid::failedPostKeepsEditedRow() {
    Fixture f;
    f.grid.setMultiSelect(true);
    f.table()->beforePost = [](Table &) { throw DataError("Сохранение запрещено"); };
    // Clicking record 4 and changing its name leaves it in Edit.
    f.clickRow(f.rowOf(4));
    f.table()->fieldByName("name")->setAsString("Новое");
    // Clicking record 6 has to post first. The throwing beforePost keeps the table, the current
    // row and the selection on record 4.
    f.clickRow(f.rowOf(6));
    QCOMPARE(f.errors, QStringList{"Сохранение запрещено"});
    QCOMPARE(f.table()->state(), Table::Edit);
    QCOMPARE(f.table()->bookmark(), 4);
    QCOMPARE(f.view()->currentIndex().row(), f.rowOf(4));
    QCOMPARE(f.grid.selectedBookmarks(), Ids{4}); // the refused click selected nothing
}

void TestJournalGrid::tableMoveMovesGrid() {
    Fixture f;
    f.table()->gotoBookmark(3);
    QCOMPARE(f.view()->currentIndex().row(), f.rowOf(3));
    // last() goes to the last record in table order, id 6.
    f.table()->last();
    QCOMPARE(f.view()->currentIndex().row(), f.rowOf(6));
    f.table()->append();
    QCOMPARE(f.view()->currentIndex().row(), 6); // the new record is shown last
    f.table()->cancel();
    // cancel drops the new record, and the grid returns to record 6.
    QCOMPARE(f.view()->currentIndex().row(), f.rowOf(6));
}

void TestJournalGrid::rowIndicator() {
    Fixture f;
    auto *indicator = qobject_cast<RowIndicator *>(f.view()->verticalHeader());
    QVERIFY(indicator);
    f.table()->gotoBookmark(1);
    const int row = f.rowOf(1);
    // The browse marker appears on the current row only.
    QCOMPARE(indicator->marker(row), "▶");
    QCOMPARE(indicator->marker(row + 1), QString());
    f.table()->edit();
    QCOMPARE(indicator->marker(row), "I");
    f.table()->cancel();
    f.table()->append();
    // Row 6 is the appended record, one past the six existing rows.
    QCOMPARE(indicator->marker(6), "*");
}

QTEST_MAIN(TestJournalGrid)
#include "tst_journalgrid.moc"
