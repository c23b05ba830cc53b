#include "basedata.h"
#include "cardbase.h"
#include "datagridview.h"
#include "gridproxy.h"
#include "journalgrid.h"
#include "labelsheet.h"
#include "mainwindow.h"
#include "previewtext.h"
#include "previewwindow.h"
#include "printmaster.h"
#include "programfolder.h"
#include "report.h"
#include "sqlfixture.h"
#include "tablemodel.h"
#include "templatefile.h"
#include "testprompter.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

using Ids = QList<Table::Bookmark>;

const QString kLarge = QStringLiteral("Большие ценники.frf");
const QString kMiddle = QStringLiteral("Средние ценники.frf");
const QString kSmall = QStringLiteral("Маленькие ценники.frf");

// Cards by id: Альфа 2 copies, Бета 1, Вега 0, Гамма none, Дельта 1.
const QList<TestCard> kCards = {
    {"Альфа", 150.5, "шт.", 2, "А-1", 1, "4610181590830"},
    {"Бета", 12.05, "пара", 1, "Б-2"},
    {"Вега", 99, "шт.", 0},
    {"Гамма", 10, "шт."},
    {"Дельта", 1234.99, "шт.", 1},
};

// What a print run showed: one entry per preview window, its pages' text in drawing order.
struct Shown {
    QStringList previews;
    bool busyCursorThroughout = true;
};

// The main window on a program folder with the built templates (all but those left out) and a
// base of kCards. Previews are printed to PDF and their text kept.
struct PrintingWindow {
    explicit PrintingWindow(const QStringList &leaveOut = {},
                            const QList<TestCard> &cards = kCards) {
        QDir(folder.dir.path()).mkdir(QStringLiteral("Template"));
        for (const QString &name : {kLarge, kMiddle, kSmall}) {
            if (!leaveOut.contains(name))
                installTemplate(name);
        }
        const QString base = folder.path(QStringLiteral("cards.cloth"));
        QVERIFY(makeCardBase(base, cards));
        prompter.onExec = [this](QDialog *dialog) { return exec(dialog); };
        window = std::make_unique<TfmMainVestora>(folder.folder(), base, &prompter);
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        grid()->setMultiSelect(true);
    }

    // Hidden before it goes: a window destroyed while shown repaints its grid over tables
    // already deleted.
    ~PrintingWindow() {
        if (window)
            window->hide();
    }

    void installTemplate(const QString &name) {
        const QString target = folder.path(QStringLiteral("Template/") + name);
        QFile::remove(target);
        QVERIFY(QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Template/") + name, target));
    }

    JournalGrid *grid() const { return window->journalGrid(); }

    void select(const Ids &ids) {
        DataGridView *view = grid()->view();
        bool first = true;
        for (Table::Bookmark id : ids) {
            int row = 0;
            while (view->model()->index(row, 0).data(TableModel::BookmarkRole).toLongLong() != id)
                ++row;
            const QRect cell = view->visualRect(view->model()->index(row, 1));
            QTest::mouseClick(view->viewport(), Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
            first = false;
        }
        QCOMPARE(grid()->selectedCount(), ids.size());
    }

    int exec(QDialog *dialog) {
        busyCheck();
        if (auto *wizard = qobject_cast<TfmPrintMaster *>(dialog)) {
            wizardOpenedOn.append(wizard->itemIndex());
            wizardStartShown.append(wizard->startLabel());
            if (wizardChoice < 0)
                return QDialog::Rejected;
            wizard->setItemIndex(wizardChoice);
            if (wizardStart > 0)
                wizard->seStartLabel->setValue(wizardStart);
            return QDialog::Accepted;
        }
        if (auto *preview = qobject_cast<PreviewWindow *>(dialog))
            previewPages.append(preview->pages().pageCount());
        if (auto *preview = qobject_cast<PreviewWindow *>(dialog))
            shown.previews.append(printedText(preview, folder.path(QStringLiteral("shown.pdf"))));
        if (dialog->objectName() == QStringLiteral("PrintProblemsDialog"))
            return answerProblems(dialog);
        return QDialog::Rejected;
    }

    // Keeps the check's list and presses the button asked for.
    int answerProblems(QDialog *dialog) {
        QStringList lines;
        if (auto *list = dialog->findChild<QListWidget *>(QStringLiteral("problems"))) {
            for (int i = 0; i < list->count(); ++i)
                lines.append(list->item(i)->text());
        }
        problemLists.append(lines);
        const QString shot = qEnvironmentVariable("VESTORA_SHOT");
        if (!shot.isEmpty()) {
            dialog->show();
            (void)QTest::qWaitForWindowExposed(dialog);
            dialog->grab().save(shot);
        }
        auto *button = dialog->findChild<QPushButton *>(printProblems ? QStringLiteral("print")
                                                                      : QStringLiteral("cancel"));
        if (!button)
            return QDialog::Rejected;
        printButtons.append(button->text());
        button->click();
        return dialog->result();
    }

    void busyCheck() {
        if (!expectBusy)
            return;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        shown.busyCursorThroughout =
            shown.busyCursorThroughout && cursor && cursor->shape() == Qt::WaitCursor;
    }

    ProgramFolder folder;
    TestPrompter prompter;
    std::unique_ptr<TfmMainVestora> window;
    Shown shown;
    int wizardChoice = -1;
    QList<int> wizardOpenedOn;
    int wizardStart = 0; // 0: left as the wizard shows it
    QList<int> wizardStartShown;
    QList<int> previewPages;
    bool expectBusy = false;
    QList<QStringList> problemLists;
    QStringList printButtons;
    bool printProblems = true;
};

// The card names of a page text, in order.
QStringList tagNames(const QString &text) {
    static const QRegularExpression names(QStringLiteral("Альфа( новая)?|Бета|Вега|Гамма|Дельта"));
    QStringList found;
    for (auto it = names.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

// Each template has its own marks: the large tag writes "Артикул" out, the small one
// abbreviates the size label, the middle one only the article label.
QString layoutOf(const QString &text) {
    if (text.contains(QStringLiteral("Артикул")))
        return kLarge;
    if (text.contains(QStringLiteral("Разм.")))
        return kSmall;
    if (text.contains(QStringLiteral("Арт.")))
        return kMiddle;
    return QStringLiteral("?");
}

} // namespace

class TestPrintTags : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionInRecordOrder_data();
    void selectionInRecordOrder();
    void pendingEditIsSavedFirst();
    void failedSaveEndsTheRun();
    void nothingSelectedRunsTheTemplate();
    void missingFixedTemplate();
    void fixedCommands_data();
    void fixedCommands();
    void wizard_data();
    void wizard();
    void printFromFile();
    void wizardStartsAtLabel();
    void checkBeforePrinting_data();
    void checkBeforePrinting();
};

void TestPrintTags::selectionInRecordOrder_data() {
    QTest::addColumn<Ids>("clicks");
    QTest::addColumn<bool>("sortDescending");
    QTest::addColumn<QStringList>("tags");

    const QStringList aab = {"Альфа", "Альфа", "Бета"};
    QTest::newRow("clicked in record order") << Ids{1, 2, 3, 4} << false << aab;
    QTest::newRow("clicked backwards") << Ids{4, 3, 2, 1} << false << aab;
    QTest::newRow("sorted by name descending") << Ids{2, 4, 1, 3} << true << aab;
    QTest::newRow("one card") << Ids{5} << false << QStringList{"Дельта"};
}

// Two cards A and B with copies 2 and 1 print A, A, B whatever the display order and the click
// order; cards with copies 0 or none print nothing. The run ends on the last selected card.
void TestPrintTags::selectionInRecordOrder() {
    QFETCH(Ids, clicks);
    QFETCH(bool, sortDescending);
    QFETCH(QStringList, tags);

    PrintingWindow w;
    if (sortDescending) {
        GridProxy *proxy = w.grid()->proxy();
        int nameColumn = 0;
        while (proxy->headerData(nameColumn, Qt::Horizontal).toString() !=
               QStringLiteral("Наименование"))
            ++nameColumn;
        proxy->setSortKeys({{nameColumn, Qt::DescendingOrder}});
    }
    w.select(clicks);
    // Templates are found beside the program, not in the working folder.
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    w.window->actions().aPrintLagre->trigger();
    QDir::setCurrent(previous);

    QCOMPARE(w.prompter.shown.size(), 0);
    QCOMPARE(w.shown.previews.size(), 1);
    QCOMPARE(tagNames(w.shown.previews[0]), tags);
    QVERIFY(w.shown.previews[0].contains(QStringLiteral("Наш магазин")));
    QCOMPARE(w.window->data()->tblCard->bookmark(),
             *std::max_element(clicks.begin(), clicks.end()));
}

void TestPrintTags::pendingEditIsSavedFirst() {
    PrintingWindow w;
    w.select({1, 2});
    BaseData *data = w.window->data();
    QVERIFY(data->tblCard->gotoBookmark(1));
    data->tblCardCard_Name->setAsString(QStringLiteral("Альфа новая"));
    QCOMPARE(data->tblCard->state(), Table::Edit);

    w.window->actions().aPrintSmall->trigger();
    QCOMPARE(data->tblCard->state(), Table::Browse);
    QCOMPARE(w.shown.previews.size(), 1);
    QCOMPARE(tagNames(w.shown.previews[0]), QStringList({"Альфа новая", "Альфа новая", "Бета"}));
    QVERIFY(data->tblCard->gotoBookmark(1));
    QCOMPARE(data->tblCardCard_Name->asString(), QStringLiteral("Альфа новая"));
}

// When the pending edit cannot be saved (another user changed the card), the run stops with the
// error: no template is loaded and no preview opens.
void TestPrintTags::failedSaveEndsTheRun() {
    PrintingWindow w;
    w.select({1, 2});
    BaseData *data = w.window->data();
    QVERIFY(data->tblCard->gotoBookmark(2));
    data->tblCardCard_Name->setAsString(QStringLiteral("Бета моя"));
    execOn(w.folder.path(QStringLiteral("cards.cloth")),
           {QStringLiteral("UPDATE tblCard SET Card_Name = 'Бета чужая' WHERE ID_CARD = 2")});

    w.window->actions().aPrintMidle->trigger();
    QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")).size(), 1);
    QCOMPARE(w.shown.previews.size(), 0);
    QVERIFY(w.window->report()->document().isEmpty());
}

// With nothing selected the template is still loaded (the designer edits it), but instead of
// an empty preview the user is told why nothing comes out.
void TestPrintTags::nothingSelectedRunsTheTemplate() {
    PrintingWindow w;
    w.select({1});
    w.window->actions().aPrintMidle->trigger();
    w.grid()->clearSelection();
    w.window->report()->setDocument(ReportDocument());
    w.window->actions().aPrintMidle->trigger();
    QCOMPARE(w.shown.previews.size(), 1);
    QCOMPARE(tagNames(w.shown.previews[0]), QStringList({"Альфа", "Альфа"}));
    QCOMPARE(w.prompter.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Не выбрано ни одной карточки для печати.")});
    QVERIFY(!w.window->report()->document().isEmpty());
}

// A missing fixed template at the first run opens nothing and says nothing; after another run
// the tags come out in the layout held.
void TestPrintTags::missingFixedTemplate() {
    PrintingWindow w({kLarge});
    w.select({2});
    w.window->actions().aPrintLagre->trigger();
    QCOMPARE(w.shown.previews.size(), 0);
    QVERIFY(w.window->report()->document().isEmpty());

    w.window->actions().aPrintMidle->trigger();
    w.select({5});
    w.window->actions().aPrintLagre->trigger();
    QCOMPARE(w.shown.previews.size(), 2);
    QCOMPARE(layoutOf(w.shown.previews[1]), kMiddle);
    QCOMPARE(tagNames(w.shown.previews[1]), QStringList({"Дельта"}));
    QCOMPARE(w.prompter.shown.size(), 0);
}

void TestPrintTags::fixedCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("layout");
    QTest::newRow("large") << "aPrintLagre" << kLarge;
    QTest::newRow("middle") << "aPrintMidle" << kMiddle;
    QTest::newRow("small") << "aPrintSmall" << kSmall;
}

void TestPrintTags::fixedCommands() {
    QFETCH(QString, command);
    QFETCH(QString, layout);
    PrintingWindow w;
    w.select({2});
    w.window->findChild<QAction *>(command)->trigger();
    QCOMPARE(w.shown.previews.size(), 1);
    QCOMPARE(layoutOf(w.shown.previews[0]), layout);
    QCOMPARE(w.window->report()->fileName(), w.folder.path(QStringLiteral("Template/") + layout));
    // The price of the card, in roubles and kopecks.
    QVERIFY2(w.shown.previews[0].contains(QStringLiteral("12")) &&
                 w.shown.previews[0].contains(QStringLiteral("05")),
             qPrintable(w.shown.previews[0]));
}

void TestPrintTags::wizard_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("layout"); // empty: nothing printed

    QTest::newRow("large") << int(TfmPrintMaster::LargeTags) << kLarge;
    QTest::newRow("middle") << int(TfmPrintMaster::MiddleTags) << kMiddle;
    QTest::newRow("small") << int(TfmPrintMaster::SmallTags) << kSmall;
    QTest::newRow("chosen file") << int(TfmPrintMaster::ChooseTemplate) << kSmall;
    QTest::newRow("cancelled") << -1 << QString();
}

// The wizard opens on item 1 every time, runs the command of the item chosen and keeps the busy
// cursor over the wizard, the open dialog and the preview.
void TestPrintTags::wizard() {
    QFETCH(int, item);
    QFETCH(QString, layout);

    PrintingWindow w;
    w.select({2});
    w.expectBusy = true;
    w.wizardChoice = item;
    w.prompter.openFiles.enqueue(w.folder.path(QStringLiteral("Template/") + kSmall));
    w.window->actions().aPrintMaster->trigger();
    w.wizardChoice = TfmPrintMaster::LargeTags;
    w.window->actions().aPrintMaster->trigger();
    w.expectBusy = false;

    QCOMPARE(w.wizardOpenedOn, QList<int>({1, 1}));
    QVERIFY(w.shown.busyCursorThroughout);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(w.shown.previews.size(), layout.isEmpty() ? 1 : 2);
    if (!layout.isEmpty())
        QCOMPARE(layoutOf(w.shown.previews[0]), layout);
    QCOMPARE(layoutOf(w.shown.previews.back()), kLarge);
    const bool chose = item == TfmPrintMaster::ChooseTemplate;
    QCOMPARE(w.prompter.dialogTitles,
             chose ? QStringList{"Выберите шаблон ценника"} : QStringList{});
}

// "Начать с этикетки №": started at a sheet's last cell, the first tag fills it and the rest go
// on to the next sheet; the number is kept for the next run; past the sheet it is refused.
void TestPrintTags::wizardStartsAtLabel() {
    ReportDocument middle;
    QVERIFY(readTemplateFile(QStringLiteral(VESTORA_PROGRAM_DIR "/Template/") + kMiddle, &middle,
                             nullptr));
    const int perSheet = labelsPerSheet(middle);
    QVERIFY(perSheet > 1);
    rememberStartLabel(1);
    PrintingWindow w;
    w.select({1, 2}); // three tags
    w.wizardChoice = TfmPrintMaster::MiddleTags;
    w.wizardStart = 1;
    w.window->actions().aPrintMaster->trigger();
    w.wizardStart = perSheet;
    w.window->actions().aPrintMaster->trigger();
    w.wizardStart = 0;
    w.window->actions().aPrintMaster->trigger();
    QCOMPARE(w.previewPages, QList<int>({1, 2, 2}));
    QCOMPARE(w.wizardStartShown, QList<int>({1, 1, perSheet}));
    QCOMPARE(tagNames(w.shown.previews[1]), QStringList({"Альфа", "Альфа", "Бета"}));

    w.wizardStart = perSheet + 1;
    w.window->actions().aPrintMaster->trigger();
    QCOMPARE(w.previewPages.size(), 3);
    QCOMPARE(w.prompter.shown.size(), 1);
    QVERIFY2(w.prompter.shown[0].text.contains(QStringLiteral("только %1").arg(perSheet)),
             qPrintable(w.prompter.shown[0].text));
    rememberStartLabel(1);
}

void TestPrintTags::printFromFile() {
    PrintingWindow w;
    w.select({2});
    const QString own = w.folder.path(QStringLiteral("own.frf"));
    QVERIFY(QFile::copy(w.folder.path(QStringLiteral("Template/") + kLarge), own));

    // A damaged template: the engine's message, then the report as it was (empty: no preview).
    const QString damaged = w.folder.path(QStringLiteral("damaged.frf"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("VESTORA-FRF 1\n{ broken");
    file.close();
    w.prompter.openFiles.enqueue(damaged);
    w.window->actions().aPrintMahual->trigger();
    QCOMPARE(w.prompter.shown.size(), 1);
    QVERIFY(w.prompter.shown[0].text.contains(QStringLiteral("damaged.frf")));
    QCOMPARE(w.shown.previews.size(), 0);
    w.prompter.shown.clear();

    // Cancelled, then a name that names no file: nothing printed, nothing said.
    w.window->actions().aPrintMahual->trigger();
    w.prompter.openFiles.enqueue(w.folder.path(QStringLiteral("typed.frf")));
    w.window->actions().aPrintMahual->trigger();
    QCOMPARE(w.shown.previews.size(), 0);

    w.prompter.openFiles.enqueue(own);
    w.window->actions().aPrintMahual->trigger();
    QCOMPARE(w.shown.previews.size(), 1);
    QCOMPARE(layoutOf(w.shown.previews[0]), kLarge);
    QCOMPARE(w.window->report()->fileName(), own);
    QCOMPARE(w.prompter.dialogTitles, QStringList(4, QStringLiteral("Выберите шаблон ценника")));
    QCOMPARE(w.prompter.shown.size(), 0);
}

void TestPrintTags::checkBeforePrinting_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("print without the faulty fields") << true;
    QTest::newRow("cancel") << false;
}

// Five faulty cards and one with a code missing its check digit: the window lists every one of
// them before anything prints; printing leaves the faulty codes off the tags, with no error
// mark, and skips the card whose copies count no journal gives; cancelling prints nothing.
void TestPrintTags::checkBeforePrinting() {
    QFETCH(bool, print);
    const QVariant null;
    const QList<TestCard> cards = {
        {"Платье летнее", 1500, "шт.", 1, null, null, "4601234567891"},
        {"Блузка", 900, "шт.", 1, null, null, "ABC-123"},
        {"Юбка", 1200, "шт.", 1, null, null, "46012340"},
        {"Брюки", 2100, "шт.", 1, null, null, "4601234567890"},
        {"Шарф", 500, "шт.", 20000, null, null, "4601234567893"},
        {"Кепка", 350, "шт.", 1, null, null, "036000291452"},
        {"Носки", 99, "пара", 1, null, null, "4601234567893"},
    };
    PrintingWindow w({}, cards);
    w.printProblems = print;
    w.select({1, 2, 3, 4, 5, 6, 7});
    w.window->actions().aPrintLagre->trigger();

    QCOMPARE(w.problemLists.size(), 1);
    const QStringList expected = {
        "ID 5 «Шарф»: число копий «20000» вне пределов 0–9999 — карточка не печатается",
        "ID 1 «Платье летнее»: штрихкод 4601234567891 — неверная контрольная цифра EAN-13 "
        "(должна быть 3)",
        "ID 2 «Блузка»: штрихкод ABC-123 — недопустимые символы для EAN-13",
        "ID 3 «Юбка»: штрихкод 46012340 — неверная длина значения для EAN-13",
        "ID 4 «Брюки»: штрихкод 4601234567890 — неверная контрольная цифра EAN-13 (должна быть 3)",
        "ID 6 «Кепка»: к штрихкоду 036000291452 добавлена контрольная цифра, напечатан "
        "0360002914522; если это код UPC-A, введите 0036000291452",
    };
    QCOMPARE(w.problemLists[0], expected);
    QCOMPARE(w.printButtons, QStringList{print ? "Печатать без ошибочных полей" : "Отмена"});
    QCOMPARE(w.prompter.shown.size(), 0);
    if (!print) {
        QCOMPARE(w.shown.previews.size(), 0);
        return;
    }
    QCOMPARE(w.shown.previews.size(), 1);
    const QString text = w.shown.previews[0];
    for (const char *name : {"Платье летнее", "Блузка", "Юбка", "Брюки", "Кепка", "Носки"})
        QVERIFY2(text.contains(QString::fromUtf8(name)), name);
    QVERIFY(!text.contains(QStringLiteral("Шарф")));
    QVERIFY2(!text.contains(QStringLiteral("ошибка")) && !text.contains(QStringLiteral("Неверн")) &&
                 !text.contains(QStringLiteral("Недопуст")),
             qPrintable(text));
}

QTEST_MAIN(TestPrintTags)
#include "tst_printtags.moc"
