/*
 * Checks the import of marking code lists and the printing of their labels. Window builds a base
 * with three cards, copies the marking templates and shows the main window with multi-select; exec
 * routes each modal dialog by object name, keeping the summary text, answering the column question
 * with chosenColumn and setting the print dialog through choose. Previews are printed to PDF and
 * their DataMatrix codes decoded only when print is set. Tests import lists, select cards by
 * bookmark, run aPrintMarkCodes and compare the dialog's report, the decoded labels and the codes
 * that got Printed_At.
 */
#include "basedata.h"
#include "cardbase.h"
#include "datagridview.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "pdftext.h"
#include "previewtext.h"
#include "previewwindow.h"
#include "programfolder.h"
#include "sqlfixture.h"
#include "tablemodel.h"
#include "testprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

class TestMarkCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importShowsTheSummary();
    void unknownEncodingIsRefused();
    void columnOfACsvList_data();
    void columnOfACsvList();
    void labelsMarkedOnlyWhenPrinted_data();
    void labelsMarkedOnlyWhenPrinted();
    void reprintIsAnExplicitChoice();
};

namespace {

// The label run's dialog as the user left it.
struct PrintChoices {
    // Text of the dialog's "notices" label: cards left out and why.
    QString notices;
    QString total;
    QStringList reprinted;
    // Whether the reprint check box was enabled.
    bool reprintOffered = false;
    // When false, choose refuses the dialog instead of pressing Print.
    bool printEnabled = false;
};

// The window on a base with an EAN-13 card (1), a UPC-A card (2) and a card without a
// barcode (3), with the marking templates.
struct Window {
    Window() {
        base = folder.path(QStringLiteral("cards.cloth"));
        // Codes name their card by GTIN after the leading 01: the EAN-13 4601234567893 is GTIN
        // 04601234567893 and the UPC-A 036000291452 is GTIN 00036000291452.
        QVERIFY(makeCardBase(base, {{"Платье", 1000, "шт.", 1, {}, {}, "4601234567893", "Платья"},
                                    {"Куртка", 5000, "шт.", 1, {}, {}, "036000291452", "Куртки"},
                                    {"Шарф", 700, "шт.", 1, {}, {}, {}, "Шарфы"}}));
        QDir(folder.dir.path()).mkdir(QStringLiteral("Template"));
        for (const char *name : {"Код маркировки 58×40.frf", "Коды маркировки A4.frf"})
            QVERIFY(QFile::copy(
                QStringLiteral(VESTORA_PROGRAM_DIR "/Template/") + QString::fromUtf8(name),
                folder.path(QStringLiteral("Template/") + QString::fromUtf8(name))));
        // Every modal dialog the window opens comes back here instead of running.
        prompter.onExec = [this](QDialog *dialog) { return exec(dialog); };
        window = std::make_unique<TfmMainVestora>(folder.folder(), base, &prompter);
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Needed for the Ctrl-clicks of select to add cards instead of replacing the selection.
        window->journalGrid()->setMultiSelect(true);
    }
    ~Window() {
        if (window)
            window->hide();
    }
    // Each dialog returns its result at once; anything not recognized is refused.
    int exec(QDialog *dialog) {
        const QString name = dialog->objectName();
        if (name == QStringLiteral("MarkCodeSummaryDialog")) {
            summary = dialog->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
            return QDialog::Accepted;
        }
        if (name == QStringLiteral("MarkCodeColumnDialog")) {
            auto *box = dialog->findChild<QComboBox *>(QStringLiteral("column"));
            // Kept 1-based; guessedColumn stays 0 if this dialog never opens.
            guessedColumn = box->currentIndex() + 1;
            // chosenColumn of 0 or less answers as Cancel.
            if (chosenColumn <= 0)
                return QDialog::Rejected;
            box->setCurrentIndex(chosenColumn - 1);
            return QDialog::Accepted;
        }
        if (name == QStringLiteral("MarkCodePrintDialog"))
            return choose(dialog);
        if (auto *preview = qobject_cast<PreviewWindow *>(dialog)) {
            // Counted whether printed or not; when print is false the preview is just closed, and
            // the codes must stay unmarked.
            ++previews;
            if (print) {
                printedText(preview, folder.path(QStringLiteral("labels.pdf")));
                // When VESTORA_SHOT is set, for example "run.png", the PDF is kept beside it as
                // "run-labels.pdf".
                const QString shot = qEnvironmentVariable("VESTORA_SHOT");
                if (!shot.isEmpty())
                    QFile::copy(folder.path(QStringLiteral("labels.pdf")),
                                QString(shot).replace(QStringLiteral(".png"),
                                                      QStringLiteral("-labels.pdf")));
                decoded = decodeDataMatrixPages(folder.path(QStringLiteral("labels.pdf")),
                                                folder.dir.path());
            }
        }
        return QDialog::Rejected;
    }
    // Sets the dialog as the test asks, keeps what it shows and presses Print.
    int choose(QDialog *dialog) {
        // Set before anything is read, so notices and total reflect this count.
        dialog->findChild<QSpinBox *>(QStringLiteral("perCard"))->setValue(perCard);
        auto *reprint = dialog->findChild<QCheckBox *>(QStringLiteral("reprint"));
        choices.reprintOffered = reprint->isEnabled();
        // Checked only when asked; the list and labels below are read after it, as checking it
        // changes the total.
        if (reprintAnswer)
            reprint->setChecked(true);
        const auto *list = dialog->findChild<QListWidget *>(QStringLiteral("reprinted"));
        for (int i = 0; i < list->count(); ++i)
            choices.reprinted.append(list->item(i)->text());
        choices.notices = dialog->findChild<QLabel *>(QStringLiteral("notices"))->text();
        choices.total = dialog->findChild<QLabel *>(QStringLiteral("total"))->text();
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("print"));
        choices.printEnabled = button->isEnabled();
        const QString shot = qEnvironmentVariable("VESTORA_SHOT");
        if (!shot.isEmpty()) {
            dialog->show();
            (void)QTest::qWaitForWindowExposed(dialog);
            // Shots are numbered in order, for example "run-1.png", then "run-2.png".
            dialog->grab().save(QString(shot).replace(QStringLiteral(".png"),
                                                      QStringLiteral("-%1.png").arg(++shots)));
        }
        if (!choices.printEnabled)
            return QDialog::Rejected;
        button->click();
        return dialog->result();
    }
    // Each call rewrites the same codes.txt in the program folder.
    QString list(const QByteArray &bytes) {
        const QString path = folder.path(QStringLiteral("codes.txt"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    void importCodes(const QByteArray &bytes) {
        prompter.openFiles << list(bytes);
        window->actions().aImportMarkCodes->trigger();
    }
    void select(const QList<qint64> &ids) {
        DataGridView *view = window->journalGrid()->view();
        bool first = true;
        for (qint64 id : ids) {
            // Each id must be a card in the model; the search stops only when the row's bookmark
            // matches.
            int row = 0;
            while (view->model()->index(row, 0).data(TableModel::BookmarkRole).toLongLong() != id)
                ++row;
            const QRect cell = view->visualRect(view->model()->index(row, 1));
            // The first card is clicked plainly to start a new selection, the rest with Ctrl to
            // add.
            QTest::mouseClick(view->viewport(), Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
            first = false;
        }
        QCOMPARE(window->journalGrid()->selectedCount(), ids.size());
    }
    // The printed codes, in the order they were taken.
    QStringList printedCodes() const {
        QStringList out;
        // A separate connection, named so it cannot clash with the window's own.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "printed");
        db.setDatabaseName(base);
        db.open();
        {
            QSqlQuery q(QStringLiteral("SELECT Code FROM tblMarkCode WHERE Printed_At IS NOT NULL "
                                       "ORDER BY id_MarkCode"),
                        db);
            while (q.next())
                out.append(q.value(0).toString());
        }
        db.close();
        // The handle is dropped before removeDatabase, so no copy of the connection stays in use.
        db = {};
        QSqlDatabase::removeDatabase("printed");
        return out;
    }
    ProgramFolder folder;
    TestPrompter prompter;
    QString base;
    QString summary;
    int chosenColumn = 0; // 0: the column dialog is cancelled
    int guessedColumn = 0;
    // Labels asked per card in the print dialog.
    int perCard = 0;
    bool reprintAnswer = false;
    bool print = true;
    int previews = 0;
    // Numbers the screenshots of successive print dialogs.
    int shots = 0;
    PrintChoices choices;
    QStringList decoded;
    std::unique_ptr<TfmMainVestora> window;
};

// The ASCII group separator that GS1 uses between variable-length fields.
const QString kGs = QString(QChar(0x1D));

// What a scanner reads from a label: the leading FNC1 that marks GS1 data, as 0x1D, then the
// code with its own separators.
QStringList scanned(const QStringList &codes) {
    QStringList out;
    for (const QString &code : codes)
        out.append(kGs + code);
    return out;
}

} // namespace

void TestMarkCodes::importShowsTheSummary() {
    Window w;
    w.prompter.openFiles << w.list("010460123456789321A<GS>93Zz9+\n"
                                   "0100036000291452\\x1d21B\n"
                                   "010460123456789321A\\u001d93Zz9+\n"
                                   "010460123456789021C\n");
    w.window->actions().aImportMarkCodes->trigger();
    QCOMPARE(w.summary, QStringLiteral("Загружено кодов: 2\n"
                                       "Уже были в базе: 1\n"
                                       "Без карточки (нет товара с таким GTIN): 0\n"
                                       "Отклонено строк: 1\n"
                                       "  строка 4: неверная контрольная цифра GTIN "
                                       "04601234567890"));
    QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")), QStringList());
    // The card pane counts the current card's codes.
    auto *count = w.window->findChild<QLabel *>(QStringLiteral("lblMarkCodes"));
    QVERIFY(count);
    // Moving the current card redraws the pane's count for that card.
    w.window->data()->tblCard->gotoBookmark(1);
    QCOMPARE(count->text(), QStringLiteral("Коды маркировки: 1, напечатано 0"));
    // Marks every code printed, so card 2 then shows one printed.
    execOn(w.base, {QStringLiteral("UPDATE tblMarkCode SET Printed_At = '2026-12-13 07:00:00'")});
    w.window->data()->tblCard->gotoBookmark(2);
    QCOMPARE(count->text(), QStringLiteral("Коды маркировки: 1, напечатано 1"));
    // One code per card, bound to cards 1 and 2 by GTIN.
    QCOMPARE(scalar(w.base, QStringLiteral("SELECT group_concat(ID_CARD) FROM (SELECT ID_CARD "
                                           "FROM tblMarkCode ORDER BY ID_CARD)"))
                 .toString(),
             QStringLiteral("1,2"));
}

void TestMarkCodes::unknownEncodingIsRefused() {
    Window w;
    // The first line is not UTF-8 text; the whole file is refused, before any summary.
    w.prompter.openFiles << w.list("\xCA\xEE\xE4\n010460123456789321A\n");
    w.window->actions().aImportMarkCodes->trigger();
    QCOMPARE(w.summary, QString());
    QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")).size(), 1);
    QVERIFY(w.prompter.texts(QStringLiteral("errorBox"))
                .constFirst()
                .startsWith(QStringLiteral("Неизвестная кодировка файла")));
    QCOMPARE(scalar(w.base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 0);
}

void TestMarkCodes::columnOfACsvList_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("chosen");  // 0: the column dialog is cancelled
    QTest::addColumn<int>("guessed"); // 0: no column dialog
    QTest::addColumn<QString>("codes");
    // Codes sit in the third of three columns, the one the dialog should guess; the \x1d in them
    // is literal text that the import stores as the separator.
    const QByteArray csv = "N;Артикул;Код маркировки\n"
                           "1;П-1;010460123456789321A\\x1d93Zz9+\n"
                           "2;К-1;0100036000291452216\n";
    QTest::newRow("guessed column") << csv << 3 << 3
                                    << QStringLiteral("010460123456789321A\\x1d93Zz9+|"
                                                      "0100036000291452216");
    // Column 2 holds articles, so both rows are rejected and nothing is loaded.
    QTest::newRow("wrong column chosen") << csv << 2 << 3 << QString();
    QTest::newRow("cancelled") << csv << 0 << 3 << QString();
    // Delimiters inside the codes of a one-code-a-line list ask nothing.
    QTest::newRow("one code a line") << QByteArray("010460123456789321;A,1\n"
                                                   "0100036000291452216;B\n")
                                     << 0 << 0
                                     << QStringLiteral("010460123456789321;A,1|"
                                                       "0100036000291452216;B");
    // Tab-separated with one code column guessed as the first.
    QTest::newRow("tabs") << QByteArray("Код\tШтук\n010460123456789321Z\t1\n") << 1 << 1
                          << QStringLiteral("010460123456789321Z");
}

void TestMarkCodes::columnOfACsvList() {
    QFETCH(QByteArray, file);
    QFETCH(int, chosen);
    QFETCH(int, guessed);
    QFETCH(QString, codes);
    Window w;
    w.chosenColumn = chosen;
    w.importCodes(file);
    QCOMPARE(w.guessedColumn, guessed);
    QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")), QStringList());
    // Stored separators are written back as the literal \x1d so rows compare with the data; with
    // no rows group_concat gives null, which compares as an empty string.
    QCOMPARE(scalar(w.base, QStringLiteral("SELECT group_concat(Code, '|') FROM (SELECT Code "
                                           "FROM tblMarkCode ORDER BY id_MarkCode)"))
                 .toString()
                 .replace(kGs, QStringLiteral("\\x1d")),
             codes);
    // A cancelled choice loads nothing and says nothing; a wrong column rejects its rows.
    QCOMPARE(w.summary.isEmpty(), chosen == 0 && guessed != 0);
    if (chosen == 2)
        QVERIFY2(w.summary.contains(QStringLiteral("Отклонено строк: 2")), qPrintable(w.summary));
}

void TestMarkCodes::labelsMarkedOnlyWhenPrinted_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("printed") << true;
    QTest::newRow("preview closed") << false;
}

void TestMarkCodes::labelsMarkedOnlyWhenPrinted() {
    QFETCH(bool, print);
    Window w;
    const QString a = QStringLiteral("010460123456789321A") + kGs + QStringLiteral("93Zz9+");
    // A code with printable punctuation and two further separated fields, to check that every
    // character and separator reaches the label unchanged.
    const QString b = QStringLiteral("0104601234567893215Ab!c\"D%&'(*=") + kGs +
                      QStringLiteral("91EE06") + kGs + QStringLiteral("92") +
                      QStringLiteral("dGVzdCBjcnlwdG8gdGFpbCBvZiA0NCBjaGFycyB4eHg=");
    // Also for the dress, as its GTIN is 04601234567893.
    const QString c = QStringLiteral("010460123456789321C");
    const QString d = QStringLiteral("0100036000291452215Xy");
    // Imported in the order a, b, c, d, which is the id order the print run takes codes in.
    w.importCodes((QStringList{a, b, c, d}.join(u'\n') + u'\n').toUtf8());
    QVERIFY2(w.summary.startsWith(QStringLiteral("Загружено кодов: 4")), qPrintable(w.summary));
    // Two of the dress's three codes, the jacket's one; the scarf has none.
    w.select({1, 2, 3});
    // The dress has a, b and c, so it gives a and b; the jacket gives its one code d; total 2 + 1
    // = 3.
    w.perCard = 2;
    w.print = print;
    w.window->findChild<QAction *>(QStringLiteral("aPrintMarkCodes"))->trigger();
    // The run shows no message box; the scarf's lack of codes goes to the dialog's notices.
    QCOMPARE(w.prompter.shown.size(), 0);
    QCOMPARE(w.choices.total, QStringLiteral("Будет напечатано этикеток: 3"));
    QCOMPARE(w.choices.notices,
             QStringLiteral("«Шарф»: нет кодов маркировки, карточка не печатается."));
    // Nothing was printed before, so there is nothing to reprint.
    QVERIFY(!w.choices.reprintOffered);
    QCOMPARE(w.previews, 1);
    if (print) {
        // The labels give back exactly the codes, separators included.
        QCOMPARE(w.decoded, scanned({a, b, d}));
        QCOMPARE(w.printedCodes(), (QStringList{a, b, d}));
        w.window->data()->tblCard->gotoBookmark(1);
        QCOMPARE(w.window->findChild<QLabel *>(QStringLiteral("lblMarkCodes"))->text(),
                 QStringLiteral("Коды маркировки: 3, напечатано 2"));
    } else {
        // A preview closed without printing marks no code.
        QCOMPARE(w.printedCodes(), QStringList());
    }
}

void TestMarkCodes::reprintIsAnExplicitChoice() {
    Window w;
    const QString d = QStringLiteral("0100036000291452215Xy");
    w.importCodes((d + u'\n').toUtf8());
    w.select({2});
    QAction *print = w.window->findChild<QAction *>(QStringLiteral("aPrintMarkCodes"));
    // The first run prints d and marks it printed.
    print->trigger();
    QCOMPARE(w.decoded, scanned({d}));
    // Everything printed: the run says so and prints nothing unless asked to reprint.
    w.decoded.clear();
    // Reset, as choose appends to the reprinted list.
    w.choices = {};
    print->trigger();
    QCOMPARE(w.choices.notices,
             QStringLiteral("«Куртка»: все коды маркировки уже напечатаны, карточка не "
                            "печатается."));
    QCOMPARE(w.choices.total, QStringLiteral("Будет напечатано этикеток: 0"));
    // With nothing to print the Print button is off, so choose refuses and no preview opens.
    QVERIFY(!w.choices.printEnabled);
    QVERIFY(w.choices.reprintOffered);
    QCOMPARE(w.choices.reprinted, QStringList{QStringLiteral("0100036000291452215Xy — «Куртка»")});
    QCOMPARE(w.previews, 1);
    w.choices = {};
    // Checking reprint puts d back into the run, so the total becomes 1.
    w.reprintAnswer = true;
    print->trigger();
    QCOMPARE(w.choices.total, QStringLiteral("Будет напечатано этикеток: 1"));
    QVERIFY(w.choices.printEnabled);
    QCOMPARE(w.previews, 2);
    QCOMPARE(w.decoded, scanned({d}));
    // A reprint takes the same code again, so d remains the only printed code.
    QCOMPARE(w.printedCodes(), QStringList{d});
}

QTEST_MAIN(TestMarkCodes)
#include "tst_markcodes.moc"
