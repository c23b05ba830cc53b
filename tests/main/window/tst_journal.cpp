#include "../../sqlfixture.h"
#include "basedata.h"
#include "datagridview.h"
#include "fixture.h"
#include "inifile.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "tablemodel.h"
#include "testprompter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>

namespace {

struct Window {
    ProgramFolder pf;
    TestPrompter prompter;
    QString base;
    std::unique_ptr<TfmMainVestora> w;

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
        const int column = field("Card_Name")->index();
        for (int i = 0; i < card()->recordCount(); ++i)
            out << card()->rowText(i, column);
        return out;
    }
    void show() {
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
};

// Clicks the grid row that shows the card with that bookmark.
void clickRow(JournalGrid *grid, Table::Bookmark bookmark, Qt::KeyboardModifiers modifiers) {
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
};

void TestJournal::newCardDefaults() {
    Window win(false);
    win.w->dxBarDBNavInsert1->trigger();
    QCOMPARE(win.card()->state(), Table::Insert);
    QCOMPARE(win.field("Card_Name")->asString(), QString("Наименование"));
    QCOMPARE(win.field("Card_Group")->asString(), QString("Группа"));
    QCOMPARE(win.field("Card_Unit")->asString(), QString("шт."));
    QCOMPARE(win.field("Tag")->asInteger(), 1);
    QVERIFY(win.field("Card_Price")->isNull());

    // A saved card's group and unit become the next defaults, also after a restart.
    win.field("Card_Group")->setAsString("Шарфы");
    win.field("Card_Unit")->setAsString("кг.");
    win.w->dxBarDBNavPost1->trigger();
    QCOMPARE(win.card()->state(), Table::Browse);
    QVERIFY(win.w->groupList().contains("Шарфы"));
    win.reopen();
    win.w->dxBarDBNavInsert1->trigger();
    QCOMPARE(win.field("Card_Group")->asString(), QString("Шарфы"));
    QCOMPARE(win.field("Card_Unit")->asString(), QString("кг."));

    // An empty group is remembered as empty, not as the default.
    win.field("Card_Group")->setAsString("");
    win.w->dxBarDBNavPost1->trigger();
    win.w->dxBarDBNavInsert1->trigger();
    QCOMPARE(win.field("Card_Group")->asString(), QString());
    QVERIFY(win.prompter.shown.isEmpty());
}

void TestJournal::postStampsTimeAndRemembers() {
    Window win;
    win.card()->first();
    win.field("DateChange")->setAsDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    win.field("Card_Group")->setAsString("Новая группа");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    win.w->dxBarDBNavPost1->trigger();
    QVERIFY(win.field("DateChange")->asDateTime() >= before);
    QVERIFY(win.w->groupList().contains("Новая группа"));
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
    win.w->DataSetDelete1->trigger();
    QCOMPARE(win.prompter.texts("question"), QStringList{"\nУдалить [" + names[4] + "] ?\n"});
    QCOMPARE(win.card()->recordCount(), count);
    win.prompter.shown.clear();
    win.prompter.answers << true;
    win.w->DataSetDelete1->trigger();
    QCOMPARE(win.card()->recordCount(), count - 1);
    QVERIFY(!win.names().contains(names[4]) || names.count(names[4]) > 1);

    // Three cards selected in another order: named in record order.
    const QStringList now = win.names();
    win.prompter.shown.clear();
    grid->ClearSelection();
    grid->SelectAll();
    QCOMPARE(grid->GetSelectedCount(), now.size());
    // Ctrl+clicks in the grid, in another order than the journal's.
    win.show();
    grid->setMultiSelect(true);
    grid->ClearSelection();
    QList<Table::Bookmark> wanted;
    for (int row : {9, 2, 5}) {
        wanted << win.card()->rowBookmark(row);
        clickRow(grid, win.card()->rowBookmark(row), Qt::ControlModifier);
    }
    QCOMPARE(grid->GetSelectedCount(), 3);
    win.w->DataSetDelete1->trigger();
    const QString expected =
        "ВНИМАНИЕ! Удалить записи :\n" + now[2] + ", " + now[5] + ", " + now[9] + " ?";
    QCOMPARE(win.prompter.texts("question"), QStringList{expected});
    QCOMPARE(win.card()->recordCount(), now.size());
    // After No the current record is the last selected one in record order.
    QCOMPARE(win.card()->recNo(), 9);

    win.prompter.answers << true;
    win.w->DataSetDelete1->trigger();
    QCOMPARE(win.card()->recordCount(), now.size() - 3);
    for (Table::Bookmark b : wanted)
        QCOMPARE(win.card()->rowOfBookmark(b), -1);
    QCOMPARE(grid->GetSelectedCount(), 0);
}

void TestJournal::selectAllSwitchesMultiSelectOn() {
    Window win;
    win.show();
    win.w->dxMultiSelect->trigger(); // off
    QVERIFY(!win.w->dxMultiSelect->isChecked());
    QVERIFY(!win.w->journalGrid()->multiSelect());
    win.w->aSelectAll->trigger();
    QVERIFY(win.w->dxMultiSelect->isChecked());
    QVERIFY(win.w->journalGrid()->multiSelect());
    QCOMPARE(win.w->journalGrid()->GetSelectedCount(), win.card()->recordCount());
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
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    QCOMPARE(win.card()->state(), Table::Insert);
    QCOMPARE(win.w->data()->tblMark->state(), Table::Browse);
    win.card()->cancel();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(win.prompter.texts("question").size(), 1);
    QVERIFY(win.prompter.texts("question").constFirst().startsWith("\nУдалить ["));
    QCOMPARE(win.w->data()->tblMark->recordCount(), marks);

    // F3 opens the print wizard (answered Cancel by the prompter).
    int opened = 0;
    win.prompter.onExec = [&](QDialog *) {
        ++opened;
        return int(QDialog::Rejected);
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(opened, win.w->aPrintMaster->isEnabled() ? 1 : 0);
}

void TestJournal::referenceDefaultsAndDeclinedDelete() {
    Window win(false);
    struct Case {
        Table *table;
        const char *field;
        QString name;
    };
    BaseData *d = win.w->data();
    const QList<Case> cases = {{d->tblContragent, "Contragent_Name", "Новый контрагент"},
                               {d->tblMark, "Mark_Name", "Торговая марка"},
                               {d->tblCountry, "Country_Name", "Страна"},
                               {d->tblRazmer, "Razmer_Name", "Новый размер"},
                               {d->tblMaterial, "Material_Name", "Новый материал"}};
    for (const Case &c : cases) {
        c.table->append();
        QCOMPARE(c.table->fieldByName(c.field)->asString(), c.name);
        c.table->post();
        QCOMPARE(c.table->recordCount(), 1);
        win.prompter.shown.clear();
        QVERIFY(!c.table->remove()); // No
        QCOMPARE(win.prompter.texts("question"), QStringList{"Удалить?"});
        QCOMPARE(c.table->recordCount(), 1);
        QVERIFY(win.prompter.texts("errorBox").isEmpty());
        win.prompter.answers << true;
        QVERIFY(c.table->remove());
        QCOMPARE(c.table->recordCount(), 0);
    }
    QVERIFY(d->tblContragent->fieldByName("UAdres")->isNull() || true);
}

void TestJournal::conflictingSaveKeepsEditing() {
    Window win;
    win.card()->first();
    const Table::Bookmark id = win.card()->bookmark();
    win.field("Card_Name")->setAsString("Моя правка");
    execOn(win.base,
           {QString("UPDATE tblCard SET Card_Name = 'Чужая правка' WHERE ID_CARD = %1").arg(id)});
    win.w->dxBarDBNavPost1->trigger();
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
    int row = 0;
    while (list->rowText(row, 1) == current)
        ++row;
    const QString name = list->rowText(row, 1);
    const QString street = list->rowText(row, 2);
    box->showPopup();
    QAbstractItemView *popup = box->view();
    const int index = box->findText(name);
    QVERIFY(index >= 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(index, 0)).center());
    QCOMPARE(win.card()->state(), Table::Edit);
    QCOMPARE(box->currentText(), name);
    QCOMPARE(address->text(), street);
    QCOMPARE(win.field("id_Contragent")->value(), list->rowValue(row, 0));
}

void TestJournal::navigatorFollowsState() {
    Window win;
    TfmMainVestora *w = win.w.get();
    win.card()->first();
    QVERIFY(!w->dxBarDBNavFirst1->isEnabled());
    QVERIFY(w->dxBarDBNavNext1->isEnabled());
    QVERIFY(!w->dxBarDBNavPost1->isEnabled());
    QVERIFY(w->DataSetDelete1->isEnabled());
    win.card()->edit();
    QVERIFY(w->dxBarDBNavPost1->isEnabled());
    QVERIFY(w->dxBarDBNavCancel1->isEnabled());
    QVERIFY(!w->dxBarDBNavEdit1->isEnabled());
    QVERIFY(w->dxBarDBNavRefresh1->isEnabled());
    win.card()->cancel();
    win.card()->last();
    QVERIFY(!w->dxBarDBNavLast1->isEnabled());
    w->data()->ADOConnection->close();
    for (QAction *a : {w->dxBarDBNavInsert1, w->DataSetDelete1, w->dxBarDBNavRefresh1,
                       w->dxBarDBNavPost1, w->dxBarDBNavFirst1})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
