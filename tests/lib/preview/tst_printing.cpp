/*
 * Prints the fake page set to PDF files with printPages and reads them back with the poppler
 * command-line tools to check paper sizes, word positions, page ranges, copies and failures. Each
 * test builds a high-resolution QPrinter, points it at a file in the shared temporary directory
 * through toPdf, prints m_pages, then parses the tool output. Sizes and positions come back in
 * points and are divided by pointsPerMm so they can be compared with the pages' millimetre
 * figures.
 */
#include "fakepages.h"
#include "pdftext.h"
#include "printing.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const qreal pointsPerMm = 72 / 25.4;

// Both settings are needed before printing, because the tests read the named file back afterwards.
void toPdf(QPrinter *printer, const QString &path) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pagesOnTheirOwnPaper();
    void textStandsWhereThePageSays();
    void rangeAndCopies_data();
    void rangeAndCopies();
    void unwritableOutputFails();

private:
    // Lives for the whole test case, so every test writes its PDF here and the files go away with
    // the directory.
    QTemporaryDir m_dir;
    // The same page set is printed by every test; unwritableOutputFails builds its own empty set
    // rather than clearing this one.
    FakePages m_pages;
};

// Later tests need both tools, so the whole case is skipped when either is missing instead of
// failing test by test.
void TestPrinting::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("poppler-utils are not installed");
    QVERIFY(m_dir.isValid());
}

// A label, an A4 and an A5 page: each printed page has its page's paper, the label landscape.
void TestPrinting::pagesOnTheirOwnPaper() {
    const QString path = m_dir.filePath(QStringLiteral("paper.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    toPdf(&printer, path);
    QString error;
    QVERIFY2(printPages(m_pages, &printer, &error), qPrintable(error));

    // Pages 1 to 9 is a range wide enough to give a size line for each printed page.
    const QString info =
        runPoppler(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("9"), path});
    const QRegularExpression sizeLine(
        QStringLiteral("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    QList<QSizeF> sizes;
    for (auto it = sizeLine.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        // Points back to millimetres; the 0.5 mm tolerance below absorbs rounding in the reported
        // sizes.
        sizes.append(QSizeF(m.captured(2).toDouble(), m.captured(3).toDouble()) / pointsPerMm);
    }
    // One size line per printed page, so a dropped or extra page fails here before any size is
    // compared.
    QCOMPARE(sizes.size(), m_pages.pageCount());
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF want = m_pages.pageSizeMm(i);
        QVERIFY2(qAbs(sizes[i].width() - want.width()) < 0.5 &&
                     qAbs(sizes[i].height() - want.height()) < 0.5,
                 qPrintable(QStringLiteral("page %1 is %2 x %3 mm")
                                .arg(i + 1)
                                .arg(sizes[i].width())
                                .arg(sizes[i].height())));
    }
    // Words come in reading order across all pages, so this also checks page order and that the
    // Cyrillic text reaches the PDF.
    QCOMPARE(pdfWords(path), QStringList({"Alpha", "label", "Юбка", "летняя", "Bravo", "sheet",
                                          "second", "alpha", "Charlie", "end"}));
}

// Full page, no margins, no scaling: a word placed 10 mm from the paper's corner is printed
// 10 mm from it.
void TestPrinting::textStandsWhereThePageSays() {
    const QString path = m_dir.filePath(QStringLiteral("place.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    toPdf(&printer, path);
    QVERIFY(printPages(m_pages, &printer));
    const QString html = runPoppler(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // Finds the first bbox entry whose text is exactly the word and returns its top-left corner in
    // mm; a missing word yields (-1, -1), which fails every check below.
    const auto wordAt = [&](const QString &word) {
        const QRegularExpression re(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                   "xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">%1</word>")
                                        .arg(word));
        const auto m = re.match(html);
        return m.hasMatch()
                   ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) / pointsPerMm
                   : QPointF(-1, -1);
    };
    const struct {
        const char *word;
        QPointF mm;
    } words[] = {{"Alpha", {10, 10}}, {"Bravo", {20, 20}}, {"Charlie", {30, 100}}};
    for (const auto &w : words) {
        const QPointF at = wordAt(QString::fromUtf8(w.word));
        // x must be within 1 mm, while y may sit 0.5 mm above or up to 2 mm below the placed
        // point; for Charlie at (30, 100) the box top must fall in [99.5, 102).
        QVERIFY2(qAbs(at.x() - w.mm.x()) < 1 && at.y() >= w.mm.y() - 0.5 && at.y() < w.mm.y() + 2,
                 qPrintable(QStringLiteral("%1 at %2, %3 mm").arg(w.word).arg(at.x()).arg(at.y())));
    }
}

void TestPrinting::rangeAndCopies_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QStringList>("firstWords");

    // from 0 means no range is set on the printer, so every page prints.
    QTest::newRow("all, one copy")
        << 0 << 0 << 1 << true << QStringList{"Alpha", "Bravo", "Charlie"};
    QTest::newRow("pages 2-3") << 2 << 3 << 1 << true << QStringList{"Bravo", "Charlie"};
    // The range runs past the last page; only the page that exists is expected.
    QTest::newRow("page 3 of a range past the end")
        << 3 << 9 << 1 << true << QStringList{"Charlie"};
    QTest::newRow("two copies collated")
        << 1 << 2 << 2 << true << QStringList{"Alpha", "Bravo", "Alpha", "Bravo"};
    QTest::newRow("two copies not collated")
        << 1 << 2 << 2 << false << QStringList{"Alpha", "Alpha", "Bravo", "Bravo"};
}

void TestPrinting::rangeAndCopies() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QStringList, firstWords);
    const QString path = m_dir.filePath(QStringLiteral("range.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    toPdf(&printer, path);
    // Only with PageRange set do from and to act as a range; the "all" row leaves the printer's
    // default range.
    if (from > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(from, to);
    }
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    QVERIFY(printPages(m_pages, &printer));
    QStringList got;
    // Only each page's first word is kept, giving one entry per printed page in order; the
    // case-sensitive match skips the lowercase "alpha" in page two's text.
    const QStringList starts = {"Alpha", "Bravo", "Charlie"};
    for (const QString &word : pdfWords(path)) {
        if (starts.contains(word))
            got.append(word);
    }
    QCOMPARE(got, firstWords);
}

void TestPrinting::unwritableOutputFails() {
    QPrinter printer(QPrinter::HighResolution);
    // The folder does not exist, so the printer cannot open its output.
    toPdf(&printer, m_dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    QString error;
    QVERIFY(!printPages(m_pages, &printer, &error));
    // Only the prefix is compared, leaving room for detail appended after it.
    QVERIFY(error.startsWith(QStringLiteral("Не удалось начать печать")));

    FakePages none;
    // An empty page set must be refused, and the check that no file exists shows printing never
    // started.
    none.pages.clear();
    QPrinter other(QPrinter::HighResolution);
    toPdf(&other, m_dir.filePath(QStringLiteral("none.pdf")));
    QVERIFY(!printPages(none, &other, &error));
    QCOMPARE(error, QStringLiteral("Нет страниц для печати"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.pdf"))));
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
