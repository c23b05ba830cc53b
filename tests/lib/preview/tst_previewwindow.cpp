/*
 * Drives PreviewWindow over the three fake pages of FakePages, finding its toolbar actions, status
 * label, zoom box, search field and scroll area by type and text rather than through accessors.
 * Printing, errors and the start-label question go through hooks the tests replace: setPrintDialog
 * gets the QPrinter to aim at a PDF file or to cancel, setErrorBox collects messages, and
 * setStartDialog with setStartLabel answers where a sheet begins and rebuilds the pages.
 * Data-driven slots feed zoom levels and key sequences. showPreview is checked through a
 * zero-delay timer that closes whatever modal window opens.
 */
#include "fakepages.h"
#include "pdftext.h"
#include "previewwindow.h"
#include "startlabeldialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <QtTest>

// Needed so the Zoom enum can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(PreviewWindow::Zoom)

namespace {

// Text of the first label in the status bar, the page counter.
QString pageCounter(const PreviewWindow &w) {
    return w.findChild<QStatusBar *>()->findChild<QLabel *>()->text();
}

// Toolbar action with exactly this text, or null when no action has it.
QAction *toolAction(const PreviewWindow &w, const QString &text) {
    for (QAction *a : w.findChild<QToolBar *>()->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Types into the window's only line edit, then triggers the named toolbar action to run the
// search.
void search(PreviewWindow *w, const QString &text, const QString &button) {
    w->findChild<QLineEdit *>()->setText(text);
    toolAction(*w, button)->trigger();
}

} // namespace

class TestPreviewWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captionAndTools();
    void zoomSetsPageSize_data();
    void zoomSetsPageSize();
    void findGoesToTheMatch();
    void printWritesThePages();
    void printErrorIsShown();
    void printAsksTheStartLabel();
    void startBeyondTheSheetIsRefused();
    void keysMovePages_data();
    void keysMovePages();
    void wheelScrollsThroughPages();
    void showPreviewOpensOnlyWithPages();

private:
    // Shared three-page source; pages[0].texts[0] and pages[1].texts[1] are the search slot's
    // expected matches.
    FakePages m_pages;
};

void TestPreviewWindow::captionAndTools() {
    PreviewWindow w(m_pages);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("Предварительный просмотр - Веснота"));
    QVERIFY(w.isModal());

    QStringList buttons;
    // Only visible buttons with text, sorted, so the check ignores layout order and hidden or
    // icon-only buttons.
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>()) {
        if (b->isVisible() && !b->text().isEmpty())
            buttons.append(b->text());
    }
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Далее", "Закрыть", "Найти", "Печать"}));

    const QList<QComboBox *> combos = w.findChildren<QComboBox *>();
    QCOMPARE(combos.size(), 1);
    QStringList zooms;
    for (int i = 0; i < combos[0]->count(); ++i)
        zooms.append(combos[0]->itemText(i));
    // zoomSetsPageSize relies on this order, since it sets the combo's index straight from a Zoom
    // value.
    QCOMPARE(zooms, QStringList({"Целая страница", "По ширине", "50 %", "75 %", "100 %", "150 %",
                                 "200 %"}));
    QCOMPARE(combos[0]->currentText(), QStringLiteral("По ширине"));
    QCOMPARE(w.zoom(), PreviewWindow::PageWidth);
    QCOMPARE(w.findChildren<QLineEdit *>().size(), 1);
    QCOMPARE(pageCounter(w), QStringLiteral("Страница 1 из 3"));

    toolAction(w, QStringLiteral("Закрыть"))->trigger();
    QVERIFY(!w.isVisible());
    // Closing rejects the dialog.
    QCOMPARE(w.result(), int(QDialog::Rejected));
}

void TestPreviewWindow::zoomSetsPageSize_data() {
    QTest::addColumn<PreviewWindow::Zoom>("zoom");
    QTest::addColumn<int>("percent"); // 0: fitted to the window

    QTest::newRow("50 %") << PreviewWindow::Percent50 << 50;
    QTest::newRow("75 %") << PreviewWindow::Percent75 << 75;
    QTest::newRow("150 %") << PreviewWindow::Percent150 << 150;
    QTest::newRow("200 %") << PreviewWindow::Percent200 << 200;
    QTest::newRow("page width") << PreviewWindow::PageWidth << 0;
    QTest::newRow("whole page") << PreviewWindow::WholePage << 0;
}

void TestPreviewWindow::zoomSetsPageSize() {
    QFETCH(PreviewWindow::Zoom, zoom);
    QFETCH(int, percent);
    PreviewWindow w(m_pages);
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setZoom(PreviewWindow::Percent100);
    const QSize full = w.pagePixmap(1).deviceIndependentSize().toSize();
    // At 100 % the page is drawn at its real size: A4's 210 mm at 96 logical dpi is 210 × 96 /
    // 25.4 ≈ 793.7, so 794 px.
    QCOMPARE(full.width(), qRound(210 * w.logicalDpiX() / 25.4));

    // Deep inside page 2, where a smaller zoom has nothing left to scroll to.
    w.setZoom(PreviewWindow::Percent200);
    w.goToPage(1);
    QScrollBar *bar = w.findChild<QScrollArea *>()->verticalScrollBar();
    // 1500 px below the start of page 2 at 200 % is still within page 2, so the zoom change must
    // keep that page current.
    bar->setValue(bar->value() + 1500);
    QCOMPARE(w.currentPage(), 1);
    // Selected through the combo, as a user would, with the index equal to the Zoom value.
    w.findChild<QComboBox *>()->setCurrentIndex(zoom);
    QCOMPARE(w.currentPage(), 1);
    QCOMPARE(pageCounter(w), QStringLiteral("Страница 2 из 3"));
    const QSize size = w.pagePixmap(1).deviceIndependentSize().toSize();
    const QSize room = w.findChild<QScrollArea *>()->viewport()->size();
    if (percent > 0) {
        // Fixed zooms scale the 100 % width to within a pixel: at 50 % a 794 px page becomes 397
        // px.
        QVERIFY(qAbs(size.width() - full.width() * percent / 100) <= 1);
    } else if (zoom == PreviewWindow::PageWidth) {
        // Fitted zooms must fill between 90 % and 100 % of the viewport in the fitted direction.
        QVERIFY(size.width() <= room.width());
        QVERIFY(size.width() > room.width() * 9 / 10);
    } else {
        QVERIFY(size.height() <= room.height());
        QVERIFY(size.height() > room.height() * 9 / 10);
    }
    // Fitted zooms follow the window.
    w.resize(700, 900);
    // Lets the resize's events run so the pages are laid out again.
    QTest::qWait(0);
    const QSize resized = w.pagePixmap(1).deviceIndependentSize().toSize();
    // Sizes stay equal only for fixed percentages; a fitted zoom must change with the window's new
    // shape.
    QCOMPARE(resized == size, percent > 0);
}

void TestPreviewWindow::findGoesToTheMatch() {
    PreviewWindow w(m_pages);
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStatusBar *status = w.findChild<QStatusBar *>();

    // Matching ignores case: ALPHA finds the first page's text.
    search(&w, QStringLiteral("ALPHA"), QStringLiteral("Найти"));
    QCOMPARE(w.matchPage(), 0);
    QCOMPARE(w.matchRectMm(), m_pages.pages[0].texts[0].rectMm);

    toolAction(w, QStringLiteral("Далее"))->trigger();
    QCOMPARE(w.matchPage(), 1);
    QCOMPARE(w.matchRectMm(), m_pages.pages[1].texts[1].rectMm);
    QCOMPARE(w.currentPage(), 1);
    QCOMPARE(pageCounter(w), QStringLiteral("Страница 2 из 3"));

    // The match is on screen and highlighted.
    const QRectF mm = w.matchRectMm();
    const QImage shot = w.findChild<QScrollArea *>()->viewport()->grab().toImage();
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Counts yellowish pixels: strong red and green, little blue.
            if (c.red() > 200 && c.green() > 180 && c.blue() < 150)
                ++highlighted;
        }
    }
    // The match's area in mm² serves as a low bar for the highlighted pixel count, since at screen
    // dpi each mm spans several pixels each way.
    QVERIFY2(highlighted > mm.width() * mm.height(), "no highlight on screen");

    toolAction(w, QStringLiteral("Далее"))->trigger();
    QCOMPARE(w.matchPage(), 0); // from the last match round to the first

    // Case folding holds for Cyrillic too, and a found match leaves no status message.
    search(&w, QStringLiteral("юБКА"), QStringLiteral("Найти"));
    QCOMPARE(w.matchPage(), 0);
    QVERIFY(status->currentMessage().isEmpty());

    search(&w, QStringLiteral("charlie"), QStringLiteral("Найти"));
    // A match on another page moves the view there.
    QCOMPARE(w.currentPage(), 2);

    search(&w, QStringLiteral("нет такого"), QStringLiteral("Найти"));
    QCOMPARE(status->currentMessage(), QStringLiteral("Текст не найден"));
    // A failed search clears the match but leaves the view on its current page.
    QCOMPARE(w.matchPage(), -1);
    QCOMPARE(w.currentPage(), 2);
}

void TestPreviewWindow::printWritesThePages() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preview.pdf"));
    PreviewWindow w(m_pages);
    int asked = 0;
    w.setPrintDialog([&](QPrinter *printer, QWidget *parent) {
        ++asked;
        // QCOMPARE and QVERIFY return from their function on failure, so they sit in a void lambda
        // called at once inside the bool-returning hook.
        [&] {
            QCOMPARE(parent, &w);
            QCOMPARE(printer->copyCount(), 1);
            QVERIFY(printer->collateCopies());
            QVERIFY(printer->fullPage());
        }();
        // Sent to a PDF file so the pages can be read back without a real printer.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return true;
    });
    // Any error shown fails the test.
    w.setErrorBox([](const QString &text, QWidget *) { QFAIL(qPrintable(text)); });
    toolAction(w, QStringLiteral("Печать"))->trigger();
    QCOMPARE(asked, 1);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    // Words of all three pages in order; Alpha on the first page and alpha on the second are the
    // search slot's matches.
    QCOMPARE(pdfWords(path), QStringList({"Alpha", "label", "Юбка", "летняя", "Bravo", "sheet",
                                          "second", "alpha", "Charlie", "end"}));

    // Cancelling the dialog prints nothing.
    QFile::remove(path);
    w.setPrintDialog([&](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        return false;
    });
    w.print();
    // A rejected dialog must leave no file.
    QVERIFY(!QFile::exists(path));
}

void TestPreviewWindow::printErrorIsShown() {
    QTemporaryDir dir;
    PreviewWindow w(m_pages);
    w.setPrintDialog([&](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        // The folder missing does not exist, so the output file cannot be opened and printing must
        // fail at the start.
        printer->setOutputFileName(dir.filePath(QStringLiteral("missing/out.pdf")));
        return true;
    });
    QStringList shown;
    w.setErrorBox([&](const QString &text, QWidget *) { shown.append(text); });
    w.print();
    QCOMPARE(shown.size(), 1);
    // Exactly one message, starting with the fixed text for a print that could not begin.
    QVERIFY(shown[0].startsWith(QStringLiteral("Не удалось начать печать")));
}

void TestPreviewWindow::keysMovePages_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("page");

    // Keys and the zero-based page they must end on; moves stop at the first and last pages
    // instead of wrapping.
    QTest::newRow("PageDown") << QList<int>{Qt::Key_PageDown} << 1;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 2;
    QTest::newRow("End, PageUp") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 1;
    QTest::newRow("End, Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    QTest::newRow("past the last page")
        << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown} << 2;
    QTest::newRow("before the first page") << QList<int>{Qt::Key_PageUp} << 0;
    QTest::newRow("arrows") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Left} << 1;
    QTest::newRow("up arrow") << QList<int>{Qt::Key_End, Qt::Key_Up} << 1;
}

void TestPreviewWindow::keysMovePages() {
    QFETCH(QList<int>, keys);
    QFETCH(int, page);
    PreviewWindow w(m_pages);
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The scroll area's inner widget takes the keys and must have focus as soon as the window
    // shows.
    QWidget *view = w.findChild<QScrollArea *>()->widget();
    QCOMPARE(QApplication::focusWidget(), view);
    for (int key : keys)
        QTest::keyClick(view, Qt::Key(key));
    QCOMPARE(w.currentPage(), page);
    QCOMPARE(pageCounter(w), QStringLiteral("Страница %1 из 3").arg(page + 1));
}

void TestPreviewWindow::wheelScrollsThroughPages() {
    PreviewWindow w(m_pages);
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *viewport = w.findChild<QScrollArea *>()->viewport();
    const QPointF at(viewport->width() / 2, viewport->height() / 2);
    // Up to 200 notches of one wheel step down (-120 eighths of a degree), stopping as soon as the
    // last page becomes current.
    for (int i = 0; i < 200 && w.currentPage() < 2; ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    QCOMPARE(w.currentPage(), 2);
    QCOMPARE(pageCounter(w), QStringLiteral("Страница 3 из 3"));
}

void TestPreviewWindow::showPreviewOpensOnlyWithPages() {
    QString opened;
    // Queues a zero-delay timer that runs in the next event loop, here the modal one showPreview
    // starts; the timer records the active modal window's title and closes it.
    const auto watch = [&] {
        QTimer::singleShot(0, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
    };

    FakePages none;
    none.pages.clear();
    watch();
    // With no pages, showPreview returns Rejected without opening anything.
    QCOMPARE(showPreview(none), int(QDialog::Rejected));
    // Gives the pending timer its turn, so any recorded title would prove a window did open.
    QTest::qWait(10);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));

    watch();
    // With pages the window opens, the timer closes it, and the result is Rejected.
    QCOMPARE(showPreview(m_pages), int(QDialog::Rejected));
    QCOMPARE(opened, QStringLiteral("Предварительный просмотр - Веснота"));
}

// A sheet template's print step asks where the sheet starts; another start builds the pages
// anew, and those are what the preview shows and prints.
void TestPreviewWindow::printAsksTheStartLabel() {
    QTemporaryDir dir;
    FakePages restarted;
    // The rebuilt pages have one page fewer, so the counter shows whether the preview switched to
    // them.
    restarted.pages.removeFirst();
    PreviewWindow w(m_pages);
    QList<int> rebuilt;
    // A sheet of 21, currently started at 1; the builder records each start it is asked for.
    w.setStartLabel(1, 21, [&](int start) -> const PageSource * {
        rebuilt.append(start);
        return &restarted;
    });
    QList<std::pair<int, int>> asked;
    int answer = 8;
    // Records what it is asked (current start, labels per sheet) and answers with answer,
    // accepting only when answer is positive.
    w.setStartDialog([&](int *start, int perSheet, QWidget *) {
        asked.append({*start, perSheet});
        *start = answer;
        return answer > 0;
    });
    int printed = 0;
    w.setPrintDialog([&](QPrinter *printer, QWidget *) {
        ++printed;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
        return true;
    });
    w.setErrorBox([](const QString &text, QWidget *) { QFAIL(qPrintable(text)); });
    w.print();
    QCOMPARE(asked, (QList<std::pair<int, int>>{{1, 21}}));
    QCOMPARE(rebuilt, QList<int>{8});
    // The preview now shows and prints the rebuilt pages.
    QCOMPARE(&w.pages(), &restarted);
    QCOMPARE(w.startLabel(), 8);
    QCOMPARE(printed, 1);
    QCOMPARE(pageCounter(w), QStringLiteral("Страница 1 из 2"));
    // The same start again builds nothing; cancelling the question prints nothing.
    w.print();
    QCOMPARE(rebuilt.size(), 1);
    // The second question starts from the last answer, 8.
    QCOMPARE(asked.last(), (std::pair<int, int>{8, 21}));
    QCOMPARE(printed, 2);
    answer = 0;
    w.print();
    QCOMPARE(printed, 2);

    // A template of one label a page (a roll) is not asked about.
    PreviewWindow roll(m_pages);
    // With one label per sheet the question must never be asked, so the builder never runs.
    roll.setStartLabel(1, 1, [&](int) -> const PageSource * { return nullptr; });
    roll.setStartDialog([&](int *, int, QWidget *) {
        // QFAIL returns from its function, so it runs in its own void lambda.
        [] { QFAIL("asked for a roll"); }();
        return false;
    });
    // Cancels, so nothing is printed.
    roll.setPrintDialog([&](QPrinter *, QWidget *) { return false; });
    roll.print();
}

void TestPreviewWindow::startBeyondTheSheetIsRefused() {
    // Opens at start 5 of a 21-label sheet.
    StartLabelDialog dialog(5, 21);
    QCOMPARE(dialog.startBox()->value(), 5);
    // 22 lies beyond the sheet: accept must leave the dialog rejected, with the limit of 21 named
    // in the reason.
    dialog.startBox()->setValue(22);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY2(dialog.reasonLabel()->text().contains(QStringLiteral("только 21")),
             qPrintable(dialog.reasonLabel()->text()));
    dialog.startBox()->setValue(21);
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // 21, the last label, is accepted.
    QCOMPARE(dialog.start(), 21);
}

QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
