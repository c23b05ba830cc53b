/*
 * Tests how the main window's journal of cards behaves: defaults for new cards and reference rows,
 * what posting stamps and remembers, delete questions for one or many cards, multi-select,
 * shortcuts, save conflicts, the counterparty lookup and which navigator commands are enabled.
 * Window builds the window on a demo base or a fresh one, and reopen rebuilds it on the same base
 * and folder. clickRow clicks a grid row found by the card's bookmark. SmallShop seeds five cards
 * in two groups, copies the small tag template and captures the text of every print preview
 * through the prompter's onExec hook. Questions are answered from prompter.answers, and No is
 * expected when nothing is queued.
 */
#include "basedata.h"
#include "datagridview.h"
#include "filterpopup.h"
#include "gridproxy.h"
#include "inifile.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "previewtext.h"
#include "programfolder.h"
#include "sqlfixture.h"
#include "tablemodel.h"
#include "testprompter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

namespace {

// reopen destroys the current window before building a new one on the same base and folder, so the
// second window starts from whatever the first one saved.
struct Window {
    ProgramFolder pf;
    TestPrompter prompter;
    QString base;
    std::unique_ptr<TfmMainVestora> w;

    // demo = false gives a base whose tables start empty, which the default and reference tests
    // rely on, for example a record count of 1 after one post.
    explicit Window(bool demo = true) {
        base = demo ? pf.demoBase("base.cloth") : pf.makeBase("base.cloth");
        open();
    }
    void open() { w = std::make_unique<TfmMainVestora>(pf.folder(), base, &prompter); }
    void reopen() {
        w.reset();
        open();
    }
    Table *card() const { return w->data()->tblCard; }
    Field *field(const char *name) const { return card()->fieldByName(name); }
    // Card names in the journal's record order.
    QStringList names() const {
        QStringList out;
        // Reads the table's own rows rather than the grid's, so a grid filter does not shorten the
        // list. The filter rows rely on this and expect all five names to be left while a filter
        // is on.
        const int column = field("Card_Name")->index();
        for (int i = 0; i < card()->recordCount(); ++i)
            out << card()->rowText(i, column);
        return out;
    }
    void show() {
        w->show();
        // Activating the window and waiting for it gives mouse clicks and key presses a focused
        // window to land on.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
};

// Clicks the grid row that shows the card with that bookmark.
void clickRow(JournalGrid *grid, Table::Bookmark bookmark, Qt::KeyboardModifiers modifiers) {
    // Searches the view's own model, which holds only the rows the grid shows, and reads each
    // row's bookmark from column 1 through BookmarkRole. scrollTo makes the row's visualRect fall
    // inside the viewport before the click. A card hidden by a filter fails with "row not shown".
    QAbstractItemView *view = grid->view();
    QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 1);
        if (model->data(index, TableModel::BookmarkRole).toLongLong() == bookmark) {
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                              view->visualRect(index).center());
            return;
        }
    }
    QFAIL("row not shown");
}

// A base with cards of two groups, one tag each; the small tag template beside the program.
struct SmallShop {
    // The cards are inserted with SQL after the window is built, so reopen is needed for the
    // window to load them.
    Window win{false};
    QStringList previews;

    SmallShop() {
        execOn(win.base, {"INSERT INTO tblCard (Card_Group, Card_Name, Tag) VALUES "
                          "('Платья', 'Альфа', 1), ('Юбки', 'Бета', 1), ('Платья', 'Вега', 1), "
                          "('Юбки', 'Гамма', 1), ('Платья', 'Дельта', 1)"});
        // The template is copied into a Template subfolder of the program folder.
        QDir(win.pf.folder()).mkpath("Template");
        QVERIFY(QFile::copy(VESTORA_PROGRAM_DIR "/Template/Маленькие ценники.frf",
                            win.pf.path("Template/Маленькие ценники.frf")));
        win.reopen();
        // Every dialog the window runs goes through here. A PreviewWindow's printed text is
        // captured, with shown.pdf in the program folder passed for the output. Rejected is
        // returned for every dialog, so none stays open.
        win.prompter.onExec = [this](QDialog *dialog) {
            if (auto *preview = qobject_cast<PreviewWindow *>(dialog))
                previews.append(printedText(preview, win.pf.path("shown.pdf")));
            return int(QDialog::Rejected);
        };
        win.show();
    }
    ~SmallShop() { win.w->hide(); }

    JournalGrid *grid() const { return win.w->journalGrid(); }
    // Looks the name up in record order and returns that row's bookmark; the five names are
    // distinct, so each one maps to a single card.
    Table::Bookmark idOf(const QString &name) const {
        const QStringList names = win.names();
        return win.card()->rowBookmark(int(names.indexOf(name)));
    }
    // Card names on the last preview, in order.
    QStringList printed() const {
        // The order of matches in the last preview's text gives the printing order. With no
        // preview the result is empty.
        static const QRegularExpression names("Альфа|Бета|Вега|Гамма|Дельта");
        QStringList found;
        if (!previews.isEmpty())
            for (auto it = names.globalMatch(previews.last()); it.hasNext();)
                found.append(it.next().captured());
        return found;
    }
};

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newCardDefaults();
    void postStampsTimeAndRemembers();
    void deleteOneAndSeveral();
    void selectAllSwitchesMultiSelectOn();
    void windowShortcutsActOnJournal();
    void referenceDefaultsAndDeclinedDelete();
    void conflictingSaveKeepsEditing();
    void lookupChoiceShowsAddressBeforePost();
    void navigatorFollowsState();
    void filterSelectionPrintDelete_data();
    void filterSelectionPrintDelete();
    void nothingSelectedAfterOpenPrintsNothing();
    void longDeleteQuestion_data();
    void longDeleteQuestion();
};

void TestJournal::newCardDefaults() {
    Window win(false);
    // Starts on the empty base, so the defaults come from the window and not from earlier cards.
    win.w->actions().dxBarDBNavInsert1->trigger();
    QCOMPARE(win.card()->state(), Table::Insert);
    QCOMPARE(win.field("Card_Name")->asString(), QString("Наименование"));
    QCOMPARE(win.field("Card_Group")->asString(), QString("Группа"));
    QCOMPARE(win.field("Card_Unit")->asString(), QString("шт."));
    QCOMPARE(win.field("Tag")->asInteger(), 1);
    QVERIFY(win.field("Card_Price")->isNull());

    // A saved card's group and unit become the next defaults, also after a restart.
    win.field("Card_Group")->setAsString("Шарфы");
    win.field("Card_Unit")->setAsString("кг.");
    // Posting adds the new group to the window's group list.
    win.w->actions().dxBarDBNavPost1->trigger();
    QCOMPARE(win.card()->state(), Table::Browse);
    QVERIFY(win.w->groupList().contains("Шарфы"));
    // After a restart, the group and unit of the last saved card are still the defaults.
    win.reopen();
    win.w->actions().dxBarDBNavInsert1->trigger();
    QCOMPARE(win.field("Card_Group")->asString(), QString("Шарфы"));
    QCOMPARE(win.field("Card_Unit")->asString(), QString("кг."));

    // An empty group is remembered as empty, not as the default.
    win.field("Card_Group")->setAsString("");
    // Posts a card with an empty group, then starts another one to check that the remembered group
    // is empty.
    win.w->actions().dxBarDBNavPost1->trigger();
    win.w->actions().dxBarDBNavInsert1->trigger();
    QCOMPARE(win.field("Card_Group")->asString(), QString());
    // Nothing in the whole sequence asks or reports anything.
    QVERIFY(win.prompter.shown.isEmpty());
}

void TestJournal::postStampsTimeAndRemembers() {
    Window win;
    win.card()->first();
    // An old stamp is set first, so the check proves that the post wrote a new one.
    win.field("DateChange")->setAsDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    win.field("Card_Group")->setAsString("Новая группа");
    // A second of slack, so a stamp taken during the post passes even if it is stored without
    // fractions of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    win.w->actions().dxBarDBNavPost1->trigger();
    QVERIFY(win.field("DateChange")->asDateTime() >= before);
    QVERIFY(win.w->groupList().contains("Новая группа"));
    // The remembered group goes to DefParametrs.ini, in section TfmMainVestora under key DEFAULT
    // GROUP.
    QCOMPARE(IniFile(win.pf.path("DefParametrs.ini"))
                 .readString("TfmMainVestora", "DEFAULT GROUP", QString()),
             QString("Новая группа"));
}

void TestJournal::deleteOneAndSeveral() {
    Window win;
    JournalGrid *grid = win.w->journalGrid();
    const QStringList names = win.names();
    const int count = names.size();

    // One card: the current one is named; No deletes nothing.
    win.card()->setRecNo(4);
    // No answer is queued, so the question is answered No and the count stays the same.
    win.w->actions().DataSetDelete1->trigger();
    QCOMPARE(win.prompter.texts("question"), QStringList{"\nУдалить [" + names[4] + "] ?\n"});
    QCOMPARE(win.card()->recordCount(), count);
    win.prompter.shown.clear();
    // Queues Yes for the next question only.
    win.prompter.answers << true;
    win.w->actions().DataSetDelete1->trigger();
    QCOMPARE(win.card()->recordCount(), count - 1);
    // The name may still appear if another card shares it.
    QVERIFY(!win.names().contains(names[4]) || names.count(names[4]) > 1);

    // Three cards selected in another order: named in record order.
    const QStringList now = win.names();
    win.prompter.shown.clear();
    grid->clearSelection();
    // Outside multi-select mode, selectAll still selects every record.
    grid->selectAll();
    QCOMPARE(grid->selectedCount(), now.size());
    // Ctrl+clicks in the grid, in another order than the journal's.
    win.show();
    grid->setMultiSelect(true);
    grid->clearSelection();
    QList<Table::Bookmark> wanted;
    // Rows are clicked in the order 9, 2, 5; the question must list them as 2, 5, 9, the journal's
    // order.
    for (int row : {9, 2, 5}) {
        wanted << win.card()->rowBookmark(row);
        clickRow(grid, win.card()->rowBookmark(row), Qt::ControlModifier);
    }
    QCOMPARE(grid->selectedCount(), 3);
    win.w->actions().DataSetDelete1->trigger();
    const QString expected =
        "ВНИМАНИЕ! Удалить записи :\n" + now[2] + ", " + now[5] + ", " + now[9] + " ?";
    QCOMPARE(win.prompter.texts("question"), QStringList{expected});
    QCOMPARE(win.card()->recordCount(), now.size());
    // After No the current record is the last selected one in record order.
    QCOMPARE(win.card()->recNo(), 9);

    win.prompter.answers << true;
    win.w->actions().DataSetDelete1->trigger();
    QCOMPARE(win.card()->recordCount(), now.size() - 3);
    // rowOfBookmark returns -1 for a card that is no longer in the table.
    for (Table::Bookmark b : wanted)
        QCOMPARE(win.card()->rowOfBookmark(b), -1);
    // Deleting the selected cards leaves nothing selected.
    QCOMPARE(grid->selectedCount(), 0);
}

void TestJournal::selectAllSwitchesMultiSelectOn() {
    Window win;
    win.show();
    // Multi-select starts on, so a single trigger turns it off.
    win.w->actions().dxMultiSelect->trigger(); // off
    QVERIFY(!win.w->actions().dxMultiSelect->isChecked());
    QVERIFY(!win.w->journalGrid()->multiSelect());
    // "Выделить все записи" turns multi-select back on as well as selecting every record.
    win.w->actions().aSelectAll->trigger();
    QVERIFY(win.w->actions().dxMultiSelect->isChecked());
    QVERIFY(win.w->journalGrid()->multiSelect());
    QCOMPARE(win.w->journalGrid()->selectedCount(), win.card()->recordCount());
}

void TestJournal::windowShortcutsActOnJournal() {
    Window win;
    win.show();
    // Focus a reference grid: Ins and Ctrl+Del still reach the journal.
    win.w->pageControl()->setCurrentIndex(2);
    QWidget *refGrid = win.w->pageControl()->currentWidget()->findChild<QWidget *>("cxGrid2");
    QVERIFY(refGrid);
    refGrid->setFocus();
    const int marks = win.w->data()->tblMark->recordCount();
    // Keys are sent to the focused reference grid, so only window-wide shortcuts can route them to
    // the journal.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    QCOMPARE(win.card()->state(), Table::Insert);
    QCOMPARE(win.w->data()->tblMark->state(), Table::Browse);
    // Leaves the insert before trying the delete.
    win.card()->cancel();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(win.prompter.texts("question").size(), 1);
    // The single-card journal question is asked, answered No by default, so the tblMark count
    // stays unchanged.
    QVERIFY(win.prompter.texts("question").constFirst().startsWith("\nУдалить ["));
    QCOMPARE(win.w->data()->tblMark->recordCount(), marks);

    // F3 opens the print wizard (answered Cancel by the prompter).
    int opened = 0;
    win.prompter.onExec = [&](QDialog *) {
        ++opened;
        return int(QDialog::Rejected);
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    // The wizard can open only while aPrintMaster is enabled; each dialog it runs is counted
    // through onExec.
    QCOMPARE(opened, win.w->actions().aPrintMaster->isEnabled() ? 1 : 0);
}

void TestJournal::referenceDefaultsAndDeclinedDelete() {
    Window win(false);
    struct Case {
        Table *table;
        const char *field;
        QString name;
    };
    BaseData *d = win.w->data();
    // Each reference table with its name field and the name a new row gets on append.
    const QList<Case> cases = {{d->tblContragent, "Contragent_Name", "Новый контрагент"},
                               {d->tblMark, "Mark_Name", "Торговая марка"},
                               {d->tblCountry, "Country_Name", "Страна"},
                               {d->tblRazmer, "Razmer_Name", "Новый размер"},
                               {d->tblMaterial, "Material_Name", "Новый материал"}};
    for (const Case &c : cases) {
        c.table->append();
        QCOMPARE(c.table->fieldByName(c.field)->asString(), c.name);
        if (c.table == d->tblContragent) // a new counterparty's address starts empty
            QCOMPARE(c.table->fieldByName("UAdres")->asString(), QString());
        c.table->post();
        QCOMPARE(c.table->recordCount(), 1);
        win.prompter.shown.clear();
        // remove() returns false when the question is answered No; the question names the row in
        // «» and has No as its default.
        QVERIFY(!c.table->remove()); // No
        QCOMPARE(win.prompter.texts("question"), QStringList{"Удалить «" + c.name + "»?"});
        QVERIFY(win.prompter.shown.constLast().defaultNo);
        QCOMPARE(c.table->recordCount(), 1);
        QVERIFY(win.prompter.texts("errorBox").isEmpty());
        // Queues Yes, so the second remove() deletes the row.
        win.prompter.answers << true;
        QVERIFY(c.table->remove());
        QCOMPARE(c.table->recordCount(), 0);
    }
}

void TestJournal::conflictingSaveKeepsEditing() {
    Window win;
    win.card()->first();
    const Table::Bookmark id = win.card()->bookmark();
    win.field("Card_Name")->setAsString("Моя правка");
    // Changes the same card's row behind the window's back, so the window's post meets a row that
    // has already changed.
    execOn(win.base,
           {QString("UPDATE tblCard SET Card_Name = 'Чужая правка' WHERE ID_CARD = %1").arg(id)});
    win.w->actions().dxBarDBNavPost1->trigger();
    // The failed post reports one error and leaves the card in Edit with the user's own text still
    // there.
    QCOMPARE(win.prompter.texts("errorBox").size(), 1);
    QCOMPARE(win.card()->state(), Table::Edit);
    QCOMPARE(win.field("Card_Name")->asString(), QString("Моя правка"));
}

void TestJournal::lookupChoiceShowsAddressBeforePost() {
    Window win;
    win.show();
    win.card()->first();
    auto *box = win.w->findChild<QComboBox *>("cxDBLookupComboBox5");
    auto *address = win.w->findChild<QLabel *>("DBText1");
    QVERIFY(box && address);
    Table *list = win.w->data()->tblContragent;
    // Pick a counterparty the card does not have yet.
    const QString current = win.field("txt_Contragent_Name")->asString();
    // Moves past counterparties whose name equals the card's current one, starting from row 0, so
    // the choice below really changes the card.
    int row = 0;
    while (list->rowText(row, 1) == current)
        ++row;
    const QString name = list->rowText(row, 1);
    const QString street = list->rowText(row, 2);
    // The popup must be open for its item to be clicked in the list view.
    box->showPopup();
    QAbstractItemView *popup = box->view();
    const int index = box->findText(name);
    QVERIFY(index >= 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(index, 0)).center());
    // Choosing from the list puts the card in Edit. The address label shows the chosen
    // counterparty's street before any post, and id_Contragent takes the value in column 0 of the
    // chosen row.
    QCOMPARE(win.card()->state(), Table::Edit);
    QCOMPARE(box->currentText(), name);
    QCOMPARE(address->text(), street);
    QCOMPARE(win.field("id_Contragent")->value(), list->rowValue(row, 0));
}

void TestJournal::navigatorFollowsState() {
    Window win;
    TfmMainVestora *w = win.w.get();
    win.card()->first();
    // On the first card in Browse, First and Post are disabled while Next and Delete are enabled.
    QVERIFY(!w->actions().dxBarDBNavFirst1->isEnabled());
    QVERIFY(w->actions().dxBarDBNavNext1->isEnabled());
    QVERIFY(!w->actions().dxBarDBNavPost1->isEnabled());
    QVERIFY(w->actions().DataSetDelete1->isEnabled());
    // Editing enables Post and Cancel, disables Edit and leaves Refresh enabled.
    win.card()->edit();
    QVERIFY(w->actions().dxBarDBNavPost1->isEnabled());
    QVERIFY(w->actions().dxBarDBNavCancel1->isEnabled());
    QVERIFY(!w->actions().dxBarDBNavEdit1->isEnabled());
    QVERIFY(w->actions().dxBarDBNavRefresh1->isEnabled());
    win.card()->cancel();
    win.card()->last();
    QVERIFY(!w->actions().dxBarDBNavLast1->isEnabled());
    // With the connection closed, insert, delete, refresh, post and first must all be disabled.
    w->data()->ADOConnection->close();
    for (QAction *a : {w->actions().dxBarDBNavInsert1, w->actions().DataSetDelete1,
                       w->actions().dxBarDBNavRefresh1, w->actions().dxBarDBNavPost1,
                       w->actions().dxBarDBNavFirst1})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
}

// Steps: "f<group>" filters the group column, "x" drops the filters, "a" runs "Выделить все
// записи", "c<name>" clicks a card, "C<name>" Ctrl+clicks it, "r" refreshes the journal.
// Then "print" prints small tags, "delete" deletes answering Yes; "named" are the cards
// printed or named by the question, "left" the cards the journal keeps.
void TestJournal::filterSelectionPrintDelete_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("left");

    // Record order of the seeded cards, which is also the order the preview and the question must
    // name them in.
    const QStringList all = {"Альфа", "Бета", "Вега", "Гамма", "Дельта"};
    QTest::newRow("select all under a filter, print")
        << QStringList{"fПлатья", "a"} << "print" << QStringList{"Альфа", "Вега", "Дельта"} << all;
    QTest::newRow("select all under a filter, delete")
        << QStringList{"fПлатья", "a"} << "delete" << QStringList{"Альфа", "Вега", "Дельта"}
        << QStringList{"Бета", "Гамма"};
    QTest::newRow("select all, then a filter, print")
        << QStringList{"a", "fЮбки"} << "print" << QStringList{"Бета", "Гамма"} << all;
    QTest::newRow("select all, then a filter, delete")
        << QStringList{"a", "fЮбки"} << "delete" << QStringList{"Бета", "Гамма"}
        << QStringList{"Альфа", "Вега", "Дельта"};
    QTest::newRow("hidden rows stay out after the filter goes")
        << QStringList{"a", "fЮбки", "x"} << "print" << QStringList{"Бета", "Гамма"} << all;
    // Both clicked cards are dresses, so the filter on "Юбки" hides them and nothing is printed.
    QTest::newRow("a selected card hidden by a filter is not printed")
        << QStringList{"cАльфа", "CВега", "fЮбки"} << "print" << QStringList{} << all;
    QTest::newRow("ctrl+clicks under a filter, filter gone")
        << QStringList{"fЮбки", "cБета", "CГамма", "x"} << "print" << QStringList{"Бета", "Гамма"}
        << all;
    // A refresh clears the selection, so printing reports that nothing is selected.
    QTest::newRow("nothing selected after a refresh")
        << QStringList{"cАльфа", "CВега", "r"} << "print" << QStringList{} << all;
}

void TestJournal::filterSelectionPrintDelete() {
    QFETCH(QStringList, steps);
    QFETCH(QString, command);
    QFETCH(QStringList, named);
    QFETCH(QStringList, left);
    SmallShop shop;
    JournalGrid *grid = shop.grid();
    for (const QString &step : steps) {
        // The first character picks the step; the rest is its group or card name.
        const QChar kind = step.at(0);
        const QString rest = step.mid(1);
        if (kind == 'f') {
            // Filters column 0, the group column, on the given value.
            grid->applyFilter(0, false, rest);
        } else if (kind == 'x') {
            grid->proxy()->clearFilters();
        } else if (kind == 'a') {
            shop.win.w->actions().aSelectAll->trigger();
        } else if (kind == 'c' || kind == 'C') {
            clickRow(grid, shop.idOf(rest), kind == 'C' ? Qt::ControlModifier : Qt::NoModifier);
        } else if (kind == 'r') {
            shop.win.w->actions().dxBarDBNavRefresh1->trigger();
        }
    }
    if (command == "print") {
        shop.win.w->actions().aPrintSmall->trigger();
        // Rows that expect nothing printed also expect the error message and no preview.
        if (named.isEmpty()) {
            QVERIFY(shop.previews.isEmpty());
            QCOMPARE(shop.win.prompter.texts("error"),
                     QStringList{"Не выбрано ни одной карточки для печати."});
        } else {
            QCOMPARE(shop.previews.size(), 1);
            QCOMPARE(shop.printed(), named);
        }
    } else {
        // Queues Yes so the delete goes ahead; the question must list exactly the named cards in
        // record order.
        shop.win.prompter.answers << true;
        shop.win.w->actions().DataSetDelete1->trigger();
        QCOMPARE(shop.win.prompter.texts("question"),
                 QStringList{"ВНИМАНИЕ! Удалить записи :\n" + named.join(", ") + " ?"});
    }
    // Checked against the table, not the grid, so a filter still on does not hide kept cards.
    QCOMPARE(shop.win.names(), left);
}

// With multi-select on, the card that merely has the focus after the base opens is not
// selected: printing at once says so instead of printing it. With it off, that card is the
// selection.
void TestJournal::nothingSelectedAfterOpenPrintsNothing() {
    SmallShop shop;
    // A freshly opened journal has multi-select on and nothing selected, even though one card has
    // the focus.
    QVERIFY(shop.win.w->actions().dxMultiSelect->isChecked());
    QCOMPARE(shop.grid()->selectedCount(), 0);
    shop.win.w->actions().aPrintSmall->trigger();
    QVERIFY(shop.previews.isEmpty());
    QCOMPARE(shop.win.prompter.texts("error"),
             QStringList{"Не выбрано ни одной карточки для печати."});

    shop.win.w->actions().dxMultiSelect->trigger(); // off
    // With multi-select off, the current card becomes the selection, so one card is printed.
    QCOMPARE(shop.grid()->selectedCount(), 1);
    shop.win.w->actions().aPrintSmall->trigger();
    QCOMPARE(shop.previews.size(), 1);
    QCOMPARE(shop.printed().size(), 1);
}

void TestJournal::longDeleteQuestion_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("tail");
    // Up to 20 cards are all named and there is no tail. Past 20 the rest are counted, with the
    // word for cards following the count: 21 gives 1 "карточку", 23 gives 3 "карточки", and 31 and
    // 45 give 11 and 25 "карточек".
    QTest::newRow("20: all named") << 20 << QString();
    QTest::newRow("21") << 21 << "\n… и ещё 1 карточку";
    QTest::newRow("23") << 23 << "\n… и ещё 3 карточки";
    QTest::newRow("31") << 31 << "\n… и ещё 11 карточек";
    QTest::newRow("45") << 45 << "\n… и ещё 25 карточек";
}

// A question over many cards names the first 20 of them and counts the rest; the walk still
// ends on the last selected card.
void TestJournal::longDeleteQuestion() {
    QFETCH(int, selected);
    QFETCH(QString, tail);
    Window win(false);
    QStringList rows;
    // Two-digit padding, "Товар 01" to "Товар 45", keeps text order the same as number order.
    for (int i = 1; i <= 45; ++i)
        rows << QString("('Группа', 'Товар %1', 1)").arg(i, 2, 10, QChar('0'));
    execOn(win.base,
           {"INSERT INTO tblCard (Card_Group, Card_Name, Tag) VALUES " + rows.join(", ")});
    win.reopen();
    win.show();
    JournalGrid *grid = win.w->journalGrid();
    grid->selectAll();
    QCOMPARE(grid->selectedCount(), 45);
    // Deselect the cards after the wanted count, from the end of the journal.
    for (int row = 44; row >= selected; --row)
        clickRow(grid, win.card()->rowBookmark(row), Qt::ControlModifier);
    QCOMPARE(grid->selectedCount(), selected);

    win.w->actions().DataSetDelete1->trigger();
    // The question names the first 20 cards in record order, whatever the selected count.
    QStringList names = win.names().mid(0, 20);
    QCOMPARE(win.prompter.texts("question"),
             QStringList{"ВНИМАНИЕ! Удалить записи :\n" + names.join(", ") + tail + " ?"});
    QVERIFY(win.prompter.shown.constLast().defaultNo); // Enter answers No
    // Even with No, the cursor ends on the last selected card, row selected - 1.
    QCOMPARE(win.card()->recNo(), selected - 1);
    // No card is deleted because the question was answered No.
    QCOMPARE(win.card()->recordCount(), 45);
    win.w->hide();
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
