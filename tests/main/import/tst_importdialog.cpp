/*
 * Drives the goods import command of the main window and checks what reaches the base. Each test
 * builds a Window on a fresh base, queues file names in the TestPrompter and sets onExec, which
 * runs synchronously when the action opens TfmImportGoods. There it reads the guessed column
 * drop-downs and the preview, presses Next to reach the summary and Import to write, and returns
 * the dialog's result. Afterwards the test checks the card count straight from the base file, or
 * the window's tables and journal.
 */
#include "basedata.h"
#include "importdialog.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "sqlfixture.h"
#include "testprompter.h"
#include "toolbarcustomizedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Spreadsheet files kept with the sheet library's tests, found through the source directory.
QString fixture(const QString &name) {
    return QStringLiteral(VESTORA_SOURCE_DIR "/tests/lib/sheet/fixtures/") + name;
}

// pf and prompter are declared before w, so they are destroyed after it and outlive the window
// that uses them; base is made before w is built on it.
struct Window {
    ProgramFolder pf;
    TestPrompter prompter;
    QString base;
    std::unique_ptr<TfmMainVestora> w;

    Window() {
        base = pf.makeBase("base.cloth");
        w = std::make_unique<TfmMainVestora>(pf.folder(), base, &prompter);
        w->show();
    }
    // Found by object name, so a renamed action yields null, which the first test checks for.
    QAction *action() const { return w->findChild<QAction *>("aImportGoods"); }
    // Writes the bytes as given, with no encoding, so a test can hand over a CSV in any encoding;
    // the file closes when f leaves scope, before the caller passes the path on.
    QString write(const QString &name, const QByteArray &bytes) const {
        QFile f(pf.path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return pf.path(name);
    }
    // Counts rows through a query on the base file, not through the window's tables, so it shows
    // only what the import committed.
    int cards() const { return scalar(base, "SELECT COUNT(*) FROM tblCard").toInt(); }
};

// The mapping as the dialog stands, one text per source column in column order, for example "не
// загружать" for a column that will not be loaded.
QStringList boxTexts(const TfmImportGoods *d) {
    QStringList out;
    for (const QComboBox *b : d->fieldBoxes)
        out.append(b->currentText());
    return out;
}

} // namespace

class TestImportDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandIsOfferedInFileMenuAndToolbarList() {
        Window win;
        QVERIFY(win.action());
        QCOMPARE(win.action()->text(), QStringLiteral("Импорт товаров…"));
        // The toolbar customizing list offers only commands registered in the default category.
        auto *manager = win.w->findChild<BarManager *>();
        QVERIFY(manager->commands(BarManager::defaultCategory).contains("aImportGoods"));
        // The "Файл" drop-down of the toolbar holds it.
        bool inFileMenu = false;
        // Any menu titled "Файл" counts if it holds this very QAction object.
        for (QMenu *menu : win.w->findChildren<QMenu *>())
            if (menu->title() == QStringLiteral("Файл") && menu->actions().contains(win.action()))
                inFileMenu = true;
        QVERIFY(inFileMenu);
    }

    void importsAndSelectsTheCards() {
        Window win;
        win.prompter.openFiles.enqueue(fixture("goods-lo.xlsx"));
        QString summary, notes;
        QStringList guessed;
        int previewRows = 0;
        // Other dialogs are refused; the mapping and the preview are read before Next, the summary
        // and the notes on the page Next shows, and Import's own result is returned.
        win.prompter.onExec = [&](QDialog *d) {
            auto *dialog = qobject_cast<TfmImportGoods *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            guessed = boxTexts(dialog);
            previewRows = dialog->preview->rowCount();
            dialog->nextButton->click();
            summary = dialog->summaryLabel->text();
            notes = dialog->notesLabel->text();
            dialog->importButton->click();
            return dialog->result();
        };
        win.action()->trigger();
        QCOMPARE(guessed, QStringList({"Артикул", "Наименование", "Группа товаров", "Цена",
                                       "Количество копий", "Штрихкод", "Размер", "Страна",
                                       "Торговая марка", "Состав сырья"}));
        QCOMPARE(previewRows, 5); // the drop-downs, then four goods
        QCOMPARE(summary, QStringLiteral("Будет добавлено 4, обновлено 0 (цена изменится у 0), "
                                         "пропущено 0."));
        QVERIFY2(notes.contains("Страна: «Россия», «Китай», «Турция»;"), qPrintable(notes));
        // A successful import shows no message box.
        QCOMPARE(win.prompter.shown.size(), 0);
        // The journal shows them, selected for a print run; the lists know the new names.
        Table *card = win.w->data()->tblCard;
        QCOMPARE(card->recordCount(), 4);
        JournalGrid *grid = win.w->journalGrid();
        QCOMPARE(grid->selectedCount(), 4);
        QCOMPARE(win.w->data()->tblCountry->recordCount(), 3);
        QVERIFY(win.w->groupList().contains(QStringLiteral("Куртки")));
    }

    // Two files with the same unknown headers: the first run's guess comes from the values, the
    // test overrides the third column, and the second run must offer that choice again. "1 200,00"
    // is read as a price, while "abc" rejects its row.
    void mappingChosenIsRememberedAndRejectsSaved() {
        Window win;
        const QString first =
            win.write("supplier1.csv", "Модель;Сумма;Код\nПлатье;1 200,00;A-1\nБрюки;abc;A-2\n");
        const QString second = win.write("supplier2.csv", "Модель;Сумма;Код\nЮбка;900;A-3\n");
        const QString rejected = win.pf.path("rejected.csv");
        // Each trigger takes the next open name; the one save name is used for the rejected rows.
        win.prompter.openFiles << first << second;
        win.prompter.saveFiles << rejected;
        QStringList firstGuess, secondGuess;
        QString reason;
        // firstGuess is empty only on the first run, which tells the runs apart.
        win.prompter.onExec = [&](QDialog *d) {
            auto *dialog = qobject_cast<TfmImportGoods *>(d);
            if (firstGuess.isEmpty()) {
                firstGuess = boxTexts(dialog);
                dialog->fieldBoxes[0]->setCurrentText("Наименование");
                dialog->fieldBoxes[1]->setCurrentText("Цена");
                dialog->fieldBoxes[2]->setCurrentText("Артикул");
            } else {
                secondGuess = boxTexts(dialog);
            }
            dialog->nextButton->click();
            // Only the first file has a rejected row; column 3 of the rejected table gives its
            // reason.
            if (dialog->rejectedTable->rowCount() > 0) {
                reason = dialog->rejectedTable->item(0, 3)->text();
                dialog->saveRejectedButton->click();
            }
            dialog->importButton->click();
            return dialog->result();
        };
        win.action()->trigger();
        // Unknown headers over numbers: the values guessed the name and the price.
        QCOMPARE(firstGuess, QStringList({"Наименование", "Цена", "не загружать"}));
        QCOMPARE(reason, QStringLiteral("цена «abc» не число"));
        QVERIFY(QFile::exists(rejected));
        // Only Платье of the first file is loaded, as Брюки was rejected.
        QCOMPARE(win.cards(), 1);
        win.action()->trigger();
        QCOMPARE(secondGuess, QStringList({"Наименование", "Цена", "Артикул"}));
        QCOMPARE(win.cards(), 2);
        QCOMPARE(
            scalar(win.base, "SELECT Articul FROM tblCard WHERE Card_Name = 'Юбка'").toString(),
            QStringLiteral("A-3"));
    }

    void encodingAndSheetChoicesReadTheFileAgain() {
        Window win;
        win.prompter.openFiles << fixture("goods-cp1251.csv") << fixture("goods-openpyxl.xlsx");
        QString detected, separator, asCp1251, asUtf8;
        QStringList sheets, secondSheet;
        int secondSheetRows = 0;
        win.prompter.onExec = [&](QDialog *d) {
            auto *dialog = qobject_cast<TfmImportGoods *>(d);
            // The CSV has an encoding box and the workbook does not, which tells the two runs
            // apart.
            if (dialog->encodingBox) {
                detected = dialog->encodingBox->currentText();
                separator = dialog->separatorBox->currentData().toString();
                // Row 1, below the row of drop-downs, column 1: the first good's name as decoded.
                asCp1251 = dialog->preview->item(1, 1)->text();
                dialog->encodingBox->setCurrentIndex(0);
                // setCurrentIndex does not emit activated, which is the signal the dialog reads
                // again on, so the test emits it by hand.
                Q_EMIT dialog->encodingBox->activated(0);
                asUtf8 = dialog->preview->item(1, 1)->text();
            } else {
                for (int i = 0; i < dialog->sheetBox->count(); ++i)
                    sheets.append(dialog->sheetBox->itemText(i));
                dialog->sheetBox->setCurrentIndex(1);
                Q_EMIT dialog->sheetBox->activated(1);
                secondSheet = boxTexts(dialog);
                // Two rows: the drop-downs and the one good of the second sheet.
                secondSheetRows = dialog->preview->rowCount();
            }
            // Both runs are refused, so nothing may be written.
            return int(QDialog::Rejected);
        };
        win.action()->trigger();
        QCOMPARE(detected, QStringLiteral("Windows-1251"));
        QCOMPARE(separator, QStringLiteral(";"));
        QCOMPARE(asCp1251, QStringLiteral("Платье летнее"));
        QVERIFY(asUtf8 != asCp1251);
        win.action()->trigger();
        QCOMPARE(sheets, QStringList({"Товары", "Остатки"}));
        QCOMPARE(secondSheet, QStringList({"Наименование", "Цена"}));
        QCOMPARE(secondSheetRows, 2);
        QCOMPARE(win.cards(), 0);
    }

    // A file named as a workbook but not one: the error is shown and the dialog never opens.
    void unreadableFileIsToldAndNothingWritten() {
        Window win;
        win.prompter.openFiles.enqueue(fixture("text-named.xlsx"));
        bool opened = false;
        win.prompter.onExec = [&](QDialog *) {
            opened = true;
            return int(QDialog::Rejected);
        };
        win.action()->trigger();
        QVERIFY(!opened);
        const QStringList errors = win.prompter.texts("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains("не является книгой Excel"), qPrintable(errors.first()));
        QCOMPARE(win.cards(), 0);
    }

    // A long file, so that the import shows its progress window, which is then cancelled.
    void cancelledLongImportWritesNothing() {
        Window win;
        QByteArray csv = "Наименование;Цена\n";
        for (int i = 0; i < 1500; ++i)
            csv += "Товар " + QByteArray::number(i) + ";10\n";
        win.prompter.openFiles.enqueue(win.write("long.csv", csv));
        QString after;
        bool progressShown = false;
        win.prompter.onExec = [&](QDialog *d) {
            auto *dialog = qobject_cast<TfmImportGoods *>(d);
            dialog->nextButton->click();
            // The progress window's Cancel, pressed as soon as it shows.
            QTimer::singleShot(0, dialog, [&, dialog] {
                if (auto *progress = dialog->findChild<QProgressDialog *>("importProgress")) {
                    progressShown = true;
                    progress->cancel();
                }
            });
            dialog->importButton->click();
            // Read after the click returns, once the import has handled the cancel.
            after = dialog->summaryLabel->text();
            return int(QDialog::Rejected);
        };
        win.action()->trigger();
        QVERIFY(progressShown);
        QCOMPARE(after, QStringLiteral("Загрузка отменена, база не изменена."));
        QCOMPARE(win.cards(), 0);
    }
};

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
