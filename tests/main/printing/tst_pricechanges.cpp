/*
 * Tests how price changes are tracked against printed tags, driven through the main window. The
 * tests cover printed prices being recorded, the "changed prices" selection, the bulk price-change
 * dialog, price history, discount tags and base versions. Window builds a program folder with two
 * copied templates and a base, then answers every modal dialog through the prompter's onExec hook.
 * Tests trigger window actions and then read the base file with SQL, so each check sees what was
 * stored, not only what the grid shows.
 */
#include "basedata.h"
#include "cardbase.h"
#include "gridfooter.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "previewtext.h"
#include "previewwindow.h"
#include "pricedialogs.h"
#include "printmaster.h"
#include "programfolder.h"
#include "sqlfixture.h"
#include "testprompter.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

using Ids = QList<qint64>;

// Cards by id: Альфа, Бета, Вега (one copy each), Гамма (group Носки).
const QList<TestCard> kCards = {
    {"Альфа", 1000, "шт.", 1, {}, {}, {}, "Платья"},
    {"Бета", 12.05, "пара", 1, {}, {}, {}, "Платья"},
    {"Вега", 1512, "шт.", 1, {}, {}, {}, "Платья"},
    {"Гамма", 99, "шт.", 1, {}, {}, {}, "Носки"},
};

// The main window on a base of kCards with the built templates. Previews are printed to PDF
// when print is set, closed otherwise; the price dialogs are handled by the test's functions.
struct Window {
    // An empty baseFile creates cards.cloth seeded with kCards; a given file is opened as it is,
    // without seeding.
    explicit Window(const QString &baseFile = {}) {
        QDir(folder.dir.path()).mkdir(QStringLiteral("Template"));
        for (const char *name : {"Средние ценники.frf", "Ценники со скидкой.frf"})
            QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Template/") + QString::fromUtf8(name),
                        folder.path(QStringLiteral("Template/") + QString::fromUtf8(name)));
        base = baseFile.isEmpty() ? folder.path(QStringLiteral("cards.cloth")) : baseFile;
        if (baseFile.isEmpty())
            QVERIFY(makeCardBase(base, kCards));
        // Set before the window is built, so any dialog it executes, from the first one on, is
        // routed to exec.
        prompter.onExec = [this](QDialog *dialog) { return exec(dialog); };
        window = std::make_unique<TfmMainVestora>(folder.folder(), base, &prompter);
        window->resize(1000, 700);
        window->show();
        // A failing QVERIFY here returns only from the constructor; the failure is still recorded,
        // and window stays null if it happened before make_unique.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The null check covers a constructor that failed before the window was created.
    ~Window() {
        if (window)
            window->hide();
    }

    // Dispatches on the dialog's type; the first matching cast decides the answer, and unknown
    // dialogs are rejected.
    int exec(QDialog *dialog) {
        if (auto *preview = qobject_cast<PreviewWindow *>(dialog)) {
            // Every preview goes to the same PDF path, so printed.size() counts the previews that
            // were printed.
            if (print)
                printed.append(printedText(preview, folder.path(QStringLiteral("tags.pdf"))));
            // Previews are always rejected; only the print flag decides whether one counts as
            // sent.
            return QDialog::Rejected;
        }
        if (auto *wizard = qobject_cast<TfmPrintMaster *>(dialog)) {
            // The wizard always picks discount tags, whichever print command opened it.
            wizard->setItemIndex(TfmPrintMaster::DiscountTags);
            return QDialog::Accepted;
        }
        if (auto *changed = qobject_cast<ChangedPricesDialog *>(dialog)) {
            // since stays a null QDate until a test sets it.
            changed->setSince(since);
            return QDialog::Accepted;
        }
        if (auto *change = qobject_cast<PriceChangeDialog *>(dialog))
            return onPriceChange ? onPriceChange(change) : QDialog::Rejected;
        if (auto *history = qobject_cast<PriceHistoryDialog *>(dialog)) {
            // Cleared on each history dialog, so historyRows holds only the last one shown, with
            // columns 1 and 2 joined as "old → new".
            historyRows.clear();
            QTableWidget *table = history->table();
            for (int row = 0; row < table->rowCount(); ++row)
                historyRows.append(table->item(row, 1)->text() + QStringLiteral(" → ") +
                                   table->item(row, 2)->text());
            return QDialog::Rejected;
        }
        return QDialog::Rejected;
    }

    BaseData *data() const { return window->data(); }
    JournalGrid *grid() const { return window->journalGrid(); }
    // Multi-select is switched on first, so selecting several bookmarks keeps them all.
    void select(const Ids &ids) {
        grid()->setMultiSelect(true);
        grid()->selectBookmarks(ids);
    }
    Ids selected() const { return grid()->selectedBookmarks(); }
    // The cards "Выделить изменённые цены" selects.
    Ids selectChanged() {
        // The action shows ChangedPricesDialog, which exec answers with since; the result is read
        // back from the grid's selection.
        window->actions().aSelectChangedPrices->trigger();
        return selected();
    }
    void setPrice(qint64 id, const char *price) {
        // A failed goto returns from setPrice only, so nothing is written.
        QVERIFY(data()->tblCard->gotoBookmark(id));
        data()->tblCardCard_Price->setAsString(QString::fromLatin1(price));
        // post() saves the edit, which is where a price change becomes a stored change.
        data()->tblCard->post();
    }
    QVariant printedPrice(qint64 id) const {
        // Reads tblTagPrinted straight from the file; a card with no row gives a null QVariant.
        return scalar(
            base,
            QStringLiteral("SELECT Printed_Price FROM tblTagPrinted WHERE ID_CARD = %1").arg(id));
    }

    ProgramFolder folder;
    TestPrompter prompter;
    QString base;
    std::unique_ptr<TfmMainVestora> window;
    bool print = true;
    QStringList printed;
    QDate since;
    std::function<int(PriceChangeDialog *)> onPriceChange;
    QStringList historyRows;
};

} // namespace

class TestPriceChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void printingMarksTagsOnlyWhenSent_data();
    void printingMarksTagsOnlyWhenSent();
    void selectChangedAfterPrintCycles();
    void bulkChangeThroughItsDialog();
    void bulkChangeRefusalNamesCards();
    void historyViewNewestFirst();
    void discountTagsShowTheSale();
    void oldBaseThatCannotBeUpgraded();
    void newerBaseIsRefused();
};

// Runs the test once with the preview printed and once with it closed.
void TestPriceChanges::printingMarksTagsOnlyWhenSent_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("printed") << true;
    QTest::newRow("preview closed") << false;
}

void TestPriceChanges::printingMarksTagsOnlyWhenSent() {
    QFETCH(bool, print);
    Window w;
    w.print = print;
    w.select({1, 2});
    w.window->actions().aPrintMidle->trigger();
    // One preview is expected either way, but it counts only when printed.
    QCOMPARE(w.printed.size(), print ? 1 : 0);
    if (print) {
        QCOMPARE(w.printedPrice(1).toDouble(), 1000.0);
        QCOMPARE(w.printedPrice(2).toDouble(), 12.05);
    } else {
        // Closing the preview records nothing, so card 1 has no printed price.
        QVERIFY(w.printedPrice(1).isNull());
    }
    // Card 3 was not selected, so it is never marked.
    QVERIFY(w.printedPrice(3).isNull());
    QVERIFY(w.prompter.shown.isEmpty());
}

void TestPriceChanges::selectChangedAfterPrintCycles() {
    Window w;
    // Never printed: every card, and the footer says how many.
    QCOMPARE(w.selectChanged(), Ids({1, 2, 3, 4}));
    QCOMPARE(w.grid()->footer()->text(0), QStringLiteral("Изменено: 4"));

    // Printed: none.
    w.window->actions().aPrintMidle->trigger();
    QCOMPARE(w.selectChanged(), Ids());
    QCOMPARE(w.grid()->footer()->text(0), QStringLiteral("Изменено: 0"));

    // Two prices change in the grid; one goes back to what was printed.
    w.setPrice(2, "13");
    // Card 4 goes 99 → 100 → 99, back to its printed price, so only card 2 is still reported.
    w.setPrice(4, "100");
    w.setPrice(4, "99");
    QCOMPARE(w.selectChanged(), Ids({2}));
    // Clicking another row ends the note.
    w.grid()->selectBookmarks({1});
    // Once another row is clicked, the footer no longer shows the "Изменено:" note.
    QCOMPARE(w.grid()->footer()->text(0), QStringLiteral("4"));

    // The changed card printed: none again.
    w.select({2});
    w.window->actions().aPrintMidle->trigger();
    // Printing stores the new price, 13, as the printed one.
    QCOMPARE(w.printedPrice(2).toDouble(), 13.0);
    QCOMPARE(w.selectChanged(), Ids());

    // Since a day: tomorrow finds nothing, today the card changed today.
    w.setPrice(3, "1600");
    // A since date of tomorrow is later than any change, so nothing is found.
    w.since = QDate::currentDate().addDays(1);
    QCOMPARE(w.selectChanged(), Ids());
    w.since = QDate::currentDate();
    QCOMPARE(w.selectChanged(), Ids({3}));
}

void TestPriceChanges::bulkChangeThroughItsDialog() {
    Window w;
    QStringList preview;
    w.onPriceChange = [&](PriceChangeDialog *dialog) {
        // Subtract 30 percent, then round to a price ending in 9.
        dialog->setRule(PriceRule::Mode::SubtractPercent, QStringLiteral("30"),
                        PriceRule::Rounding::EndingIn9);
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("preview"));
        for (int row = 0; row < table->rowCount(); ++row)
            preview.append(table->item(row, 0)->text() + u' ' + table->item(row, 1)->text() +
                           QStringLiteral(" → ") + table->item(row, 2)->text());
        // The test accepts only when the dialog allows applying.
        return dialog->findChild<QPushButton *>(QStringLiteral("apply"))->isEnabled()
                   ? QDialog::Accepted
                   : QDialog::Rejected;
    };
    w.select({1, 3, 4});
    w.window->actions().aChangePrices->trigger();
    // 1000 - 30 % = 700 -> 709; 1512 -> 1058.4 -> 1058 -> 1059; 99 -> 69.3 -> 69.
    QCOMPARE(preview, QStringList({"Альфа 1000 р. → 709 р.", "Вега 1512 р. → 1059 р.",
                                   "Гамма 99 р. → 69 р."}));
    QVERIFY(w.prompter.shown.isEmpty());
    const auto price = [&](qint64 id) {
        return scalar(w.base,
                      QStringLiteral("SELECT Card_Price FROM tblCard WHERE ID_CARD = %1").arg(id))
            .toDouble();
    };
    QCOMPARE(price(1), 709.0);
    // Card 2 was not selected, so its price is unchanged.
    QCOMPARE(price(2), 12.05);
    QCOMPARE(price(3), 1059.0);
    QCOMPARE(price(4), 69.0);
    // One history row per changed card: 1, 3 and 4.
    QCOMPARE(scalar(w.base, QStringLiteral("SELECT count(*) FROM tblPriceHistory")).toInt(), 3);
    // The grid shows the new prices and keeps the selection.
    QCOMPARE(w.selected(), Ids({1, 3, 4}));
    QVERIFY(w.data()->tblCard->gotoBookmark(3));
    QCOMPARE(w.data()->tblCardCard_Price->asString(), QStringLiteral("1059"));

    // Cancelled: nothing written.
    w.onPriceChange = [](PriceChangeDialog *dialog) {
        dialog->setRule(PriceRule::Mode::Set, QStringLiteral("1"), PriceRule::Rounding::None);
        return QDialog::Rejected;
    };
    w.window->actions().aChangePrices->trigger();
    QCOMPARE(price(1), 709.0);
}

void TestPriceChanges::bulkChangeRefusalNamesCards() {
    Window w;
    QString message;
    bool applyEnabled = true;
    w.onPriceChange = [&](PriceChangeDialog *dialog) {
        // Taking 50 from Бета's 12.05 gives -37.95, while Альфа (950) and Вега (1462) stay
        // positive, so only Бета must be named.
        dialog->setRule(PriceRule::Mode::SubtractAmount, QStringLiteral("50"),
                        PriceRule::Rounding::None);
        message = dialog->findChild<QLabel *>(QStringLiteral("message"))->text();
        applyEnabled = dialog->findChild<QPushButton *>(QStringLiteral("apply"))->isEnabled();
        return QDialog::Rejected;
    };
    w.select({1, 2, 3});
    w.window->actions().aChangePrices->trigger();
    // A rule that goes below zero disables apply.
    QVERIFY(!applyEnabled);
    QVERIFY2(message.contains(QStringLiteral("меньше нуля")) &&
                 message.contains(QStringLiteral("Бета")) &&
                 !message.contains(QStringLiteral("Альфа")),
             qPrintable(message));
}

void TestPriceChanges::historyViewNewestFirst() {
    Window w;
    // Prices go 1000 → 900 → 950.5, giving two history rows.
    w.setPrice(1, "900");
    w.setPrice(1, "950.5");
    // The history command works on the current card, so card 1 is made current first.
    w.data()->tblCard->gotoBookmark(1);
    w.window->actions().aPriceHistory->trigger();
    // Newest change first; 950.5 is shown as roubles and kopecks.
    QCOMPARE(w.historyRows, QStringList({"900 р. → 950 р. 50 к.", "1000 р. → 900 р."}));
    // The card pane's button runs the same command.
    w.historyRows.clear();
    auto *button = w.window->findChild<QPushButton *>(QStringLiteral("btnPriceHistory"));
    QVERIFY(button);
    button->click();
    QCOMPARE(w.historyRows.size(), 2);
}

void TestPriceChanges::discountTagsShowTheSale() {
    Window w;
    // 1000 → 699 is a drop of 30.1 percent, shown on the tag as −30%.
    w.setPrice(1, "699");
    // A price that went up gets a plain tag.
    w.setPrice(4, "120"); // up: no old price
    w.select({1, 4});
    w.window->actions().aPrintMaster->trigger();
    QCOMPARE(w.printed.size(), 1);
    const QString text = w.printed.first();
    // Альфа's tag: the old price, the discount, the new price; Гамма's has none of them.
    const qsizetype alpha = text.indexOf(QStringLiteral("Альфа"));
    const qsizetype gamma = text.indexOf(QStringLiteral("Гамма"));
    // The split below needs Альфа's tag to come before Гамма's in the text.
    QVERIFY2(alpha >= 0 && gamma > alpha, qPrintable(text));
    const QString alphaTag = text.mid(alpha, gamma - alpha);
    const QString gammaTag = text.mid(gamma);
    QVERIFY2(alphaTag.contains(QStringLiteral("1000 р.")), qPrintable(alphaTag));
    QVERIFY2(alphaTag.contains(QStringLiteral("−30%")), qPrintable(alphaTag));
    QVERIFY2(alphaTag.contains(QStringLiteral("699")), qPrintable(alphaTag));
    QVERIFY2(!gammaTag.contains(QStringLiteral("%")), qPrintable(gammaTag));
    // Гамма's previous price, 99, must not appear as an old price.
    QVERIFY2(!gammaTag.contains(QStringLiteral("99 р.")), qPrintable(gammaTag));
    QVERIFY2(gammaTag.contains(QStringLiteral("120")), qPrintable(gammaTag));
}

void TestPriceChanges::oldBaseThatCannotBeUpgraded() {
    // A version-1 base in which the upgrade fails.
    ProgramFolder scratch;
    const QString base = scratch.path(QStringLiteral("old.cloth"));
    QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DIR "/version1.cloth"), base));
    // Owner read/write is set so the copied fixture can be opened for writing.
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
    // Creating a tblTagPrinted with only an x column ahead of time is what makes the upgrade fail
    // here.
    execOn(base, {QStringLiteral("CREATE TABLE tblTagPrinted (x TEXT)")});
    // The base is opened as given, not reseeded, so it keeps its three cards.
    Window w(base);
    const QStringList errors = w.prompter.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("Не удалось обновить базу данных")));
    // The journal works; the new commands say why they cannot.
    QCOMPARE(w.data()->tblCard->recordCount(), 3);
    w.window->actions().aSelectChangedPrices->trigger();
    w.window->actions().aPriceHistory->trigger();
    // The error from opening, then one more for each of the two new commands: three identical
    // texts.
    QCOMPARE(w.prompter.texts(QStringLiteral("error")),
             QStringList({errors[0], errors[0], errors[0]}));
    // Printing still works and marks nothing.
    w.select({1});
    w.window->actions().aPrintMidle->trigger();
    QCOMPARE(w.printed.size(), 1);
    // The failed upgrade leaves user_version at 1.
    QCOMPARE(scalar(base, QStringLiteral("PRAGMA user_version")).toInt(), 1);
}

void TestPriceChanges::newerBaseIsRefused() {
    Window w;
    const QString caption = w.window->windowTitle();
    const QString newer = w.folder.makeBase(QStringLiteral("newer.cloth"));
    // A user_version of 4 marks the base as made by a newer program.
    execOn(newer, {QStringLiteral("PRAGMA user_version = 4")});
    w.prompter.openFiles << newer;
    w.window->actions().aBaseOpen->trigger();
    // Refused like any base that fails to open: the base in use is connected again.
    const QStringList errors = w.prompter.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].contains(QStringLiteral("База создана более новой версией программы")));
    // The caption is unchanged, showing the previous base is still the one in use.
    QCOMPARE(w.window->windowTitle(), caption);
    QVERIFY(w.data()->tblCard->isOpen());
    // The refused base is not written, so its version stays 4.
    QCOMPARE(scalar(newer, QStringLiteral("PRAGMA user_version")).toInt(), 4);
}

QTEST_MAIN(TestPriceChanges)
#include "tst_pricechanges.moc"
