/*
 * Tests that a report template and an in-memory record source come out as the expected pages, text
 * positions, barcodes and problem lists. Each test builds its own template, either from the shared
 * tag sheet or by hand, then sets it on a Report, adds data sources and calls prepare(). It then
 * checks the PreparedReport through its page texts and items. Where the printed result matters,
 * the prepared report is also written to PDF or painted into an image and read back with the
 * external tools pdftotext, pdfinfo, pdftoppm or zbarimg. Positions are compared in millimetres,
 * and pixel checks use fixed dot densities.
 */
#include "pdfwriter.h"
#include "report.h"
#include "reportdocs.h"
#include "textlayout.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Each private slot is one test, and each slot ending in _data supplies the rows for the test of
// the same name, which QTest runs once per row. The static helpers below keep no state between
// tests.
class TestReportBuild : public QObject {
    Q_OBJECT

private:
    // Builds the print table with count records. Record i carries tagName(i), a price of 100 + i,
    // the same unit and two empty trailing fields, so a test can recompute any expected name from
    // its record index alone.
    static MemoryDataSource tags(int count) {
        MemoryDataSource source = printTable();
        for (int i = 0; i < count; ++i)
            source.addRecord({tagName(i), 100.0 + i, QStringLiteral("шт"), QString(), QString()});
        return source;
    }

    // Extracts the text of one 1-based PDF page with layout kept, writing to standard output.
    static QString pdfText(const QString &path, int page) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                         QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
        // On failure the error text is returned instead of the page text, so a later comparison or
        // regex search fails visibly rather than silently matching nothing.
        if (!pdftotext.waitForFinished() || pdftotext.exitCode() != 0)
            return QStringLiteral("pdftotext failed: ") + pdftotext.readAllStandardError();
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    // Reads the page count from pdfinfo's "Pages:" line. It returns -1 when the tool gives no such
    // line, which never equals a real count in a comparison.
    static int pdfPageCount(const QString &path) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        info.waitForFinished();
        const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                               .match(QString::fromUtf8(info.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // Flattens a prepared page to the plain strings of its text runs, in the order prepare() laid
    // them out, so whole pages can be compared as one joined string.
    static QStringList pageTexts(const PreparedReport &prepared, int page) {
        QStringList texts;
        for (const PageSource::TextRun &run : prepared.pageTexts(page))
            texts.append(run.text);
        return texts;
    }

    // Returns the first text item on page 0, or null when the page has no text item; callers must
    // check with QVERIFY before dereferencing.
    static const PreparedReport::TextItem *firstText(const PreparedReport &prepared) {
        for (const PreparedReport::Item &item : prepared.page(0).items) {
            if (const auto *text = std::get_if<PreparedReport::TextItem>(&item))
                return text;
        }
        return nullptr;
    }

    // A small sheet of two columns of framed tags with every kind of drawing on them.
    static ReportDocument goldenTemplate() {
        // The frame is the full 54 mm column width: (120 paper − 2 × 5 margins − 2 gap) / 2
        // columns = 54 mm, and 28 mm tall inside a 30 mm band.
        ReportObject frame{
            QStringLiteral("Frame"), Mm(0), Mm(0), Mm(54), Mm(28), {}, {}, TextContent{}};
        // All four sides get the same 0.3 mm black line.
        frame.frame.left = frame.frame.top = frame.frame.right =
            frame.frame.bottom = {true, Mm(0.3), Qt::black};
        ReportObject name =
            textObject(QStringLiteral("Name"), QStringLiteral("[tbl_Print.\"Card_Name\"]"), Mm(8),
                       Mm(1), Mm(45), Mm(9));
        // The name object needs bold, centring in both directions and shrinking so that the long
        // second record exercises shrink-to-fit in the golden picture.
        TextContent &n = *name.as<TextContent>();
        n.bold = true;
        n.fontSize = 14;
        n.hAlign = HAlign::Center;
        n.vAlign = VAlign::Center;
        n.shrinkToFit = true;
        // The price expression uses a #,##0.00 number format, so the rendered text depends on
        // number formatting as well as on the field value.
        ReportObject price = textObject(QStringLiteral("Price"),
                                        QStringLiteral("[tbl_Print.\"Card_Price\" #,##0.00] ₽"),
                                        Mm(20), Mm(11), Mm(33), Mm(8));
        price.as<TextContent>()->fontSize = 14;
        price.as<TextContent>()->hAlign = HAlign::Right;
        price.as<TextContent>()->color = QColor(0xb0, 0x00, 0x20);
        price.fill = QColor(0xff, 0xf2, 0xc0);
        // A rotated italic label down the left 6 mm strip exercises rotated text.
        ReportObject side = textObject(QStringLiteral("Side"), QStringLiteral("Веснота"), Mm(1),
                                       Mm(1), Mm(6), Mm(26));
        side.as<TextContent>()->rotated = true;
        side.as<TextContent>()->italic = true;
        side.as<TextContent>()->fontSize = 9;
        side.as<TextContent>()->hAlign = HAlign::Center;
        // Two lines in one object: a unit field and the LINE# counter, each with literal text in
        // front.
        ReportObject unit = textObject(QStringLiteral("Unit"),
                                       QStringLiteral("за [tbl_Print.\"Card_Unit\"]\n№ [LINE#]"),
                                       Mm(8), Mm(11), Mm(12), Mm(8));
        unit.as<TextContent>()->fontSize = 7;
        unit.as<TextContent>()->underline = true;
        // A line object with zero height draws a horizontal rule 45 mm long.
        const ReportObject rule{QStringLiteral("Rule"),
                                Mm(8),
                                Mm(20),
                                Mm(45),
                                Mm(0),
                                {},
                                {},
                                LineContent{Mm(0.5), Qt::darkGreen}};
        // The master data band is bound to the source named frDBDataSet1, which is the name later
        // reported as ReportProblem::source.
        ReportBand data = band(BandKind::MasterData, Mm(30), {frame, name, price, side, unit, rule},
                               QStringLiteral("frDBDataSet1"));
        const ShapeKind kinds[] = {ShapeKind::Rectangle,    ShapeKind::RoundedRectangle,
                                   ShapeKind::Ellipse,      ShapeKind::Triangle,
                                   ShapeKind::DiagonalDown, ShapeKind::DiagonalUp};
        // Six 5 mm shapes in a row at x = 8, 14, … 38 mm. Odd indexes get a cyan fill and even
        // ones an empty QColor, so filled and unfilled shapes both appear.
        for (int i = 0; i < 6; ++i) {
            data.objects.append(
                {QStringLiteral("Shape%1").arg(i),
                 Mm(8 + i * 6),
                 Mm(22),
                 Mm(5),
                 Mm(5),
                 {},
                 {},
                 ShapeContent{kinds[i], Mm(0.3), Qt::blue, i % 2 ? QColor(Qt::cyan) : QColor()}});
        }
        // An 8 × 8 checkerboard encoded as PNG in memory serves as picture content, so no image
        // file is needed.
        QImage checker(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                checker.setPixelColor(x, y, (x + y) % 2 ? Qt::black : Qt::magenta);
        }
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        checker.save(&png, "PNG");
        data.objects.append({QStringLiteral("Logo"),
                             Mm(45),
                             Mm(21),
                             Mm(8),
                             Mm(6),
                             {},
                             {},
                             PictureContent{png.data()}});
        ReportPage page;
        page.paperWidth = Mm(120);
        page.paperHeight = Mm(70);
        // With 5 mm margins the printable height is 60 mm, room for two 30 mm band rows. The two
        // columns therefore give four cells, enough for the three golden records on one page.
        page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = Mm(5);
        page.columns = 2;
        page.columnGap = Mm(2);
        page.bands = {data};
        ReportDocument document;
        document.pages = {page};
        return document;
    }

private Q_SLOTS:
    void tagsFillPagesInRecordOrder_data() {
        QTest::addColumn<int>("count");
        // Counts 0, 1, 21, 22 and 50 cover an empty run, a single tag, exactly one full sheet, one
        // tag spilling to a second sheet, and several sheets with a partly filled last one.
        for (int count : {0, 1, 21, 22, 50})
            QTest::addRow("%d tags", count) << count;
    }

    // 3 × 7 tags to an A4 sheet, across then down, each one in its own cell of the grid.
    void tagsFillPagesInRecordOrder() {
        QFETCH(int, count);
        MemoryDataSource source = tags(count);
        Report report;
        report.setTitle(QStringLiteral("Веснота"));
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        // Pages are the ceiling of count / 21 with a floor of one. For example 0 → max(1, 0) = 1,
        // 21 → 41 / 21 = 1, 22 → 42 / 21 = 2 and 50 → 70 / 21 = 3.
        const int pages = std::max(1, (count + 20) / 21); // an empty run still shows its sheet
        QCOMPARE(prepared->pageCount(), pages);

        for (int page = 0; page < pages; ++page) {
            const QList<PageSource::TextRun> runs = prepared->pageTexts(page);
            // A full sheet holds 21 runs, and the last sheet holds what is left, for example 50 −
            // 2 × 21 = 8 on the third page. An empty run gives zero runs on its one page.
            QCOMPARE(runs.size(), std::min(21, count - page * 21));
            for (int slot = 0; slot < runs.size(); ++slot) {
                QCOMPARE(runs[slot].text, tagName(page * 21 + slot));
                // Slot s is in column s % 3 and row s / 3, at a 58 mm pitch across and 38 mm down
                // from the origin (18 + 2, 15.5 + 2). Slot 4, for example, is expected at (78,
                // 55.5).
                QCOMPARE(runs[slot].rectMm.topLeft(),
                         QPointF(18 + 2 + slot % 3 * 58, 15.5 + 2 + slot / 3 * 38));
            }
        }

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
        QString error;
        QVERIFY2(writePdf(*prepared, pdf, &error), qPrintable(error));
        QCOMPARE(pdfPageCount(pdf), pages);
        // Names are matched as the fixed prefix plus three digits, so layout spacing in pdftotext
        // output does not matter, only the order in which the names appear.
        const QRegularExpression name(QStringLiteral("Товар\\d{3}"));
        for (int page = 0; page < pages; ++page) {
            QStringList found;
            // pdftotext counts pages from 1, while prepared pages count from 0.
            for (const auto &m : name.globalMatch(pdfText(pdf, page + 1)))
                found.append(m.captured());
            QStringList expected;
            for (int i = page * 21; i < std::min(count, page * 21 + 21); ++i)
                expected.append(tagName(i));
            QCOMPARE(found, expected);
        }
    }

    void bandsOnPages_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<double>("summaryTop");
        // Each expected page is built from its bands in print order: title (first page only),
        // header, data rows, then summary (last page only) and footer.
        QStringList one{"Заголовок", "Стр. 1 из 3"}, two{"Стр. 2 из 3"}, three{"Стр. 3 из 3"};
        // Records 0 to 5 go on page one, 6 to 12 on page two and 13 to 16 on page three. On a 100
        // mm page with 80 mm between margins, the first page loses 10 + 5 + 5 mm to title, header
        // and footer, leaving 60 mm for six rows. Later pages lose 10 mm, leaving 70 mm for seven.
        for (int i = 0; i < 17; ++i)
            (i < 6 ? one : i < 13 ? two : three).append(tagName(i));
        one.append("Подвал 1");
        two.append("Подвал 2");
        three += QStringList{"Итог: 17", "Подвал 3"};
        // Title, header and 6 rows on the first page; header and 7 rows on the next ones.
        QTest::newRow("three pages")
            << 17 << QStringList{one.join('|'), two.join('|'), three.join('|')} << 15.0 + 4 * 10;
        QTest::newRow("empty source")
            << 0 << QStringList{"Заголовок|Стр. 1 из 1|Итог: 0|Подвал 1"} << 25.0;
    }

    // Title on the first page, header and footer on every page, summary after the last record.
    void bandsOnPages() {
        QFETCH(int, count);
        QFETCH(QStringList, pages);
        QFETCH(double, summaryTop);
        ReportPage page;
        page.paperWidth = page.paperHeight = Mm(100);
        const auto text = [](const QString &t) {
            return textObject("T", t, Mm(0), Mm(0), Mm(80), Mm(5));
        };
        // The bands are listed out of print order on purpose; the expected page texts show that
        // prepare() orders bands by kind, not by their position in this list.
        page.bands = {band(BandKind::ReportSummary, Mm(10), {text("Итог: [TOTAL]")}),
                      band(BandKind::PageFooter, Mm(5), {text("Подвал [PAGE#]")}),
                      band(BandKind::MasterData, Mm(10), {text("[tbl_Print.\"Card_Name\"]")},
                           QStringLiteral("frDBDataSet1")),
                      band(BandKind::PageHeader, Mm(5), {text("Стр. [PAGE#] из [TOTALPAGES]")}),
                      band(BandKind::ReportTitle, Mm(10), {text("Заголовок")})};
        MemoryDataSource source = tags(count);
        Report report;
        report.document().pages = {page};
        // TOTAL is a document variable substituted into the summary text, here set to the record
        // count.
        report.document().variables = {{"TOTAL", QString::number(count)}};
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QCOMPARE(prepared->pageCount(), pages.size());
        for (int p = 0; p < pages.size(); ++p)
            QCOMPARE(pageTexts(*prepared, p).join('|'), pages[p]);
        const QList<PageSource::TextRun> last = prepared->pageTexts(prepared->pageCount() - 1);
        // The summary is the next-to-last run of the last page, because the footer is always
        // printed after it.
        QCOMPARE(last[last.size() - 2].rectMm.top(), summaryTop);
        QCOMPARE(last.back().rectMm.top(), 85.0); // footer sits on the bottom margin

        int calls = 0;
        // The progress callback returns false on its first call. With records present prepare() is
        // expected to give a null result; with none, it is expected to give a report.
        QVERIFY(!report.prepare([&](int, int) { return ++calls < 1; }) == (count > 0));
    }

    void columnOrder_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of each record
        QTest::newRow("across then down")
            << int(ColumnOrder::AcrossThenDown)
            << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 0}};
        QTest::newRow("down then across")
            << int(ColumnOrder::DownThenAcross)
            << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 0}};
    }

    // 3 columns × 2 rows of 30 × 40 mm cells; the seventh record starts the next page.
    void columnOrder() {
        QFETCH(int, order);
        QFETCH(QList<QPoint>, cells);
        ReportDocument document = tagSheet();
        ReportPage &page = document.pages[0];
        // A 100 mm square sheet with 5 mm margins leaves 90 mm each way: three 30 mm columns, and
        // with 40 mm bands two rows, so six cells per page.
        page.paperWidth = Mm(100);
        page.paperHeight = Mm(100);
        page.marginLeft = page.marginRight = page.marginTop = page.marginBottom = Mm(5);
        page.columnOrder = static_cast<ColumnOrder>(order);
        page.bands[0].height = Mm(40);
        MemoryDataSource source = tags(7);
        Report report;
        report.setDocument(document);
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QCOMPARE(prepared->pageCount(), 2);
        // Runs from both pages are joined so that record i can be checked against cells[i] in a
        // single loop.
        QList<PageSource::TextRun> runs = prepared->pageTexts(0) + prepared->pageTexts(1);
        QCOMPARE(runs.size(), cells.size());
        for (int i = 0; i < runs.size(); ++i) {
            QCOMPARE(runs[i].text, tagName(i));
            QCOMPARE(runs[i].rectMm.topLeft(),
                     QPointF(5 + 2 + cells[i].x() * 30, 5 + 2 + cells[i].y() * 40));
        }
    }

    void splittingBands_data() {
        QTest::addColumn<bool>("canSplit");
        QTest::addColumn<QStringList>("pages");
        // Kept whole, the summary moves entirely to page two. Split, the object at 0 mm stays on
        // page one and the one at 20 mm goes on.
        QTest::newRow("kept whole") << false << QStringList{"Товар001", "Итог 1|Итог 2"};
        QTest::newRow("split") << true << QStringList{"Товар001|Итог 1", "Итог 2"};
    }

    // A summary taller than the room left either moves whole to the next page or continues there
    // with the objects below the break.
    void splittingBands() {
        QFETCH(bool, canSplit);
        QFETCH(QStringList, pages);
        // The summary is 30 mm tall, with objects at 0 mm and 20 mm. After the 60 mm data band it
        // does not fit in what remains of the page, so it must be broken or moved.
        ReportBand summary = band(BandKind::ReportSummary, Mm(30),
                                  {textObject("A", "Итог 1", Mm(0), Mm(0), Mm(50), Mm(5)),
                                   textObject("B", "Итог 2", Mm(0), Mm(20), Mm(50), Mm(5))});
        summary.canSplit = canSplit;
        ReportPage page;
        page.paperWidth = page.paperHeight = Mm(100);
        page.bands = {
            band(BandKind::MasterData, Mm(60),
                 {textObject("N", "[tbl_Print.\"Card_Name\"]", Mm(0), Mm(0), Mm(50), Mm(5))},
                 QStringLiteral("frDBDataSet1")),
            summary};
        MemoryDataSource source = tags(1);
        Report report;
        report.document().pages = {page};
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QCOMPARE(prepared->pageCount(), pages.size());
        for (int p = 0; p < pages.size(); ++p)
            QCOMPARE(pageTexts(*prepared, p).join('|'), pages[p]);
        // What moves on starts at the top margin.
        QCOMPARE(prepared->pageTexts(1).front().rectMm.top(), 10.0);
    }

    // A text with characters its font lacks still prints, through font fallback.
    void charactersOutsideTheFont() {
        ReportPage page;
        // The first text mixes Cyrillic, a CJK character, a symbol and a bracketed expression that
        // evaluates to 2, so a single run needs several fonts.
        page.bands = {band(BandKind::ReportTitle, Mm(20),
                           {textObject("T", "Шёлк 中 ✓ [1 + 1]", Mm(0), Mm(0), Mm(80), Mm(10)),
                            textObject("U", "Шёлк", Mm(0), Mm(10), Mm(80), Mm(10))})};
        Report report;
        report.document().pages = {page};
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QCOMPARE(pageTexts(*prepared, 0), QStringList({"Шёлк 中 ✓ 2", "Шёлк"}));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        QVERIFY(writePdf(*prepared, pdf));
        // Only the Cyrillic start of the first line is checked in the PDF text, because how the
        // fallback glyphs are extracted is left open. The second line must read back exactly.
        const QStringList lines = pdfText(pdf, 1).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines[0].trimmed().startsWith(QStringLiteral("Шёлк")), qPrintable(lines[0]));
        QCOMPARE(lines[1].trimmed(), QStringLiteral("Шёлк"));
    }

    // Header and footer leave no room at all: every band still lands somewhere, once.
    void oversizedBandsStillFinish() {
        // The summary may split, so it has a way to be placed even when it does not fit as a
        // whole.
        ReportBand summary = band(BandKind::ReportSummary, Mm(30),
                                  {textObject("S", "Итог", Mm(0), Mm(0), Mm(50), Mm(5))});
        summary.canSplit = true;
        ReportPage page;
        page.paperWidth = page.paperHeight = Mm(100);
        // Header and footer together are 90 mm on a 100 mm sheet, more than the room between the
        // margins, so no page has space for data by the usual rules.
        page.bands = {
            band(BandKind::PageHeader, Mm(50)), band(BandKind::PageFooter, Mm(40)),
            band(BandKind::MasterData, Mm(10),
                 {textObject("N", "[tbl_Print.\"Card_Name\"]", Mm(0), Mm(0), Mm(50), Mm(5))},
                 QStringLiteral("frDBDataSet1")),
            summary};
        MemoryDataSource source = tags(3);
        Report report;
        report.document().pages = {page};
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QStringList all;
        for (int p = 0; p < prepared->pageCount(); ++p)
            all += pageTexts(*prepared, p);
        // The three names and the summary must each appear exactly once across all pages, in
        // record order, however many pages are produced.
        QCOMPARE(all, QStringList({tagName(0), tagName(1), tagName(2), "Итог"}));
    }

    // A sub-report lays its page's bands into the frame for the record being printed; that page
    // does not come out on its own.
    void subReport() {
        ReportPage sub;
        // The sub page has a 6 mm title, a 6 mm data band per record and a 6 mm summary. The 14 mm
        // sub-report frame holds 6 + 6 = 12 mm, so the summary at 18 mm does not fit and is
        // expected to be absent.
        sub.bands = {
            band(BandKind::ReportTitle, Mm(6),
                 {textObject("S1", "Состав:", Mm(0), Mm(0), Mm(30), Mm(5))}),
            band(BandKind::MasterData, Mm(6),
                 {textObject("S2", "[tbl_Print.\"Card_Unit\"]", Mm(0), Mm(0), Mm(30), Mm(5))}),
            band(BandKind::ReportSummary, Mm(6),
                 {textObject("S3", "не влезет", Mm(0), Mm(0), Mm(30), Mm(5))})};
        ReportDocument document = tagSheet();
        // SubReportContent{1} names page index 1, the sub page appended next, as the content of
        // the frame.
        document.pages[0].bands[0].objects.append(
            {QStringLiteral("Sub"), Mm(10), Mm(15), Mm(40), Mm(14), {}, {}, SubReportContent{1}});
        document.pages.append(sub);
        MemoryDataSource source = printTable();
        source.addRecord({tagName(0), 1.0, QStringLiteral("шт")});
        source.addRecord({tagName(1), 2.0, QStringLiteral("пара")});
        Report report;
        report.setDocument(document);
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        // The sub page is used only inside the frames, so the output has a single page.
        QCOMPARE(prepared->pageCount(), 1);
        QCOMPARE(pageTexts(*prepared, 0),
                 QStringList({tagName(0), "Состав:", "шт", tagName(1), "Состав:", "пара"}));
        const QList<PageSource::TextRun> runs = prepared->pageTexts(0);
        // The first unit sits at the band origin (18, 15.5), plus the frame offset (10, 15), plus
        // the 6 mm sub-report title: (28, 36.5).
        QCOMPARE(runs[2].rectMm.topLeft(), QPointF(18 + 10, 15.5 + 15 + 6));
    }

    // A report with no template page prepares zero pages even with records present, and writing it
    // must fail with a message and leave no file behind.
    void noPageBuildsNoPage() {
        Report report;
        MemoryDataSource source = tags(3);
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QCOMPARE(prepared->pageCount(), 0);
        QTemporaryDir dir;
        QString error;
        QVERIFY(!writePdf(*prepared, dir.filePath(QStringLiteral("none.pdf")), &error));
        QVERIFY(error.contains(QStringLiteral("нет ни одной страницы")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.pdf"))));
    }

    // The barcode's value comes from the record's field and reads back from the printed page;
    // a card without a barcode gets no barcode drawn.
    void barcodeFromField() {
        ReportDocument document = tagSheet();
        document.pages[0].bands[0].objects.append(
            {QStringLiteral("Code"),
             Mm(2),
             Mm(12),
             Mm(50),
             Mm(22),
             {},
             {},
             BarcodeContent{QStringLiteral("EAN13"), QStringLiteral("[tbl_Print.\"Barcode\"]"),
                            true, 0, Qt::black}});
        MemoryDataSource source = printTable();
        // The first record has a barcode value and the second has an empty one, so only one of the
        // two tags may carry a barcode item.
        source.addRecord({tagName(0), 1.0, QString(), QStringLiteral("4600000000008")});
        source.addRecord({tagName(1), 1.0, QString(), QString()});
        Report report;
        report.setDocument(document);
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        int barcodes = 0;
        for (const PreparedReport::Item &item : prepared->page(0).items) {
            if (const auto *code = std::get_if<PreparedReport::BarcodeItem>(&item)) {
                ++barcodes;
                QCOMPARE(code->data, QStringLiteral("4600000000008"));
            }
        }
        QCOMPARE(barcodes, 1);

        // The tag is rendered at 300 dpi so that zbarimg can read the bars. Only the top 80 mm of
        // an A4-sized target are rasterised, which is enough for the first tag.
        const double dotsPerMm = 300 / 25.4;
        QImage image(qRound(210 * dotsPerMm), qRound(80 * dotsPerMm), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            // The target rectangle is the full A4 size in dots, so the painter's millimetre scale
            // matches dotsPerMm even though the image is shorter.
            prepared->paintPage(0, &painter, QRectF(0, 0, 210 * dotsPerMm, 297 * dotsPerMm));
        }
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("tag.png"));
        QVERIFY(image.save(png));
        QProcess zbar;
        // zbarimg prints each code as its symbology, a colon and the data; --quiet suppresses the
        // summary line so the output trims to exactly that.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), png});
        QVERIFY(zbar.waitForFinished());
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
                 QStringLiteral("EAN-13:4600000000008"));
    }

    // A long name shrinks until every word of it fits; without shrinking the rest is cut off.
    void shrinkToFit() {
        const QString longName =
            QStringLiteral("Платье вечернее длинное с вышивкой, поясом и карманами");
        // The same object is prepared twice, once with shrinking and once without, each time in a
        // fresh report.
        for (bool shrink : {true, false}) {
            ReportObject object = textObject("Name", longName, Mm(0), Mm(0), Mm(30), Mm(8));
            object.as<TextContent>()->shrinkToFit = shrink;
            ReportPage page;
            page.bands = {band(BandKind::ReportTitle, Mm(10), {object})};
            Report report;
            report.document().pages = {page};
            const std::unique_ptr<PreparedReport> prepared = report.prepare();
            const PreparedReport::TextItem *item = firstText(*prepared);
            QVERIFY(item);
            QStringList lines;
            for (const PreparedReport::TextLine &line : item->lines) {
                lines.append(line.text);
                // Baselines are compared with the 8 mm frame height, so every line shown must sit
                // inside the frame vertically in both cases.
                QVERIFY(line.baseline.y() < 8);
            }
            const double size = prepared->style(item->style).size;
            if (shrink) {
                QCOMPARE(lines.join(' '), longName);
                // Shrinking must keep every word, at a size below the default 10 and not below 3.
                QVERIFY(size < 10 && size >= 3);
            } else {
                // Without shrinking the size stays at the default 10, and the joined lines must be
                // shorter than the value, so part of it is cut.
                QVERIFY(lines.join(' ').size() < longName.size());
                QCOMPARE(size, 10.0);
            }
        }
    }

    // A 60-character value in a 20 mm frame, every way a text can be set: nothing is drawn
    // outside the frame, the lines shown stand inside it, and whatever is cut is listed.
    void textStaysInItsFrame_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("shrink");
        QTest::addColumn<int>("align");
        QTest::addColumn<bool>("fits");
        for (const bool wrap : {true, false}) {
            for (const bool shrink : {true, false}) {
                for (const HAlign align : {HAlign::Left, HAlign::Center, HAlign::Right})
                    // Shrinking wraps at the smallest size when it must: then it all fits.
                    QTest::addRow("wrap %d shrink %d align %d", wrap, shrink, int(align))
                        << wrap << shrink << int(align) << shrink;
            }
        }
    }

    void textStaysInItsFrame() {
        QFETCH(bool, wrap);
        QFETCH(bool, shrink);
        QFETCH(int, align);
        QFETCH(bool, fits);
        const QString value =
            QStringLiteral("Платье вечернее длинное с вышивкой, поясом и карманами 48-50");
        QCOMPARE(value.size(), 60);
        // The frame is 20 × 10 mm at (5, 5) on a 30 × 20 mm sheet with no margins, so anything
        // drawn outside the frame lands on visible paper.
        const QRectF frameMm(5, 5, 20, 10);
        ReportObject object =
            textObject(QStringLiteral("Name"), value, Mm(frameMm.x()), Mm(frameMm.y()),
                       Mm(frameMm.width()), Mm(frameMm.height()));
        TextContent &text = *object.as<TextContent>();
        text.wordWrap = wrap;
        text.shrinkToFit = shrink;
        text.hAlign = HAlign(align);
        ReportPage page;
        page.paperWidth = Mm(30);
        page.paperHeight = Mm(20);
        page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = Mm(0);
        page.bands = {band(BandKind::ReportTitle, Mm(20), {object})};
        Report report;
        report.document().pages = {page};
        QList<ReportProblem> problems;
        // The problems list collects what prepare() found; a cut text is expected to add exactly
        // one TextFit error.
        const std::unique_ptr<PreparedReport> prepared = report.prepare({}, {}, &problems);
        const PreparedReport::TextItem *item = firstText(*prepared);
        QVERIFY(item);
        QVERIFY(!item->lines.isEmpty());
        const double size = prepared->style(item->style).size;
        QVERIFY(size >= 5 && size <= 10);
        QStringList shown;
        for (const PreparedReport::TextLine &line : item->lines) {
            shown.append(line.text);
            // Baselines and widths are in millimetres relative to the frame, so they are compared
            // with its height and width, not with page coordinates.
            QVERIFY2(line.baseline.y() <= frameMm.height(), qPrintable(line.text));
            // The horizontal bound is checked only when wrapping or shrinking. A single unwrapped,
            // unshrunk line may run past the frame sideways and is then expected to be clipped.
            if (wrap || shrink) {
                QVERIFY2(line.baseline.x() >= 0 &&
                             line.baseline.x() + line.width <= frameMm.width(),
                         qPrintable(line.text));
            }
        }
        // Clipping must be on exactly when the text does not fit, and off when it does.
        QCOMPARE(item->clip, !fits);
        if (fits) {
            // Every character shown, lines broken at spaces or after the hyphen.
            QCOMPARE(shown.join(QString()).remove(QLatin1Char(' ')),
                     QString(value).remove(QLatin1Char(' ')));
            QVERIFY(problems.isEmpty());
        } else {
            QCOMPARE(problems.size(), 1);
            QCOMPARE(problems[0].kind, ReportProblem::Kind::TextFit);
            QVERIFY(problems[0].isError());
            if (shrink) {
                QCOMPARE(size, 5.0);
                QVERIFY2(shown.last().endsWith(QStringLiteral("…")), qPrintable(shown.last()));
            }
        }

        // No dark pixel outside the frame.
        const double dotsPerMm = 300 / 25.4;
        // At 300 dpi the 30 × 20 mm sheet is about 354 × 236 dots. Setting the image's dots per
        // metre lets paintPage size fonts consistently with that scale.
        QImage image(qRound(30 * dotsPerMm), qRound(20 * dotsPerMm), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
        image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            prepared->paintPage(0, &painter, QRectF(QPointF(), image.size()));
        }
        const QRect inside =
            QRectF(frameMm.topLeft() * dotsPerMm, frameMm.size() * dotsPerMm).toAlignedRect();
        int outside = 0, ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel counts as ink when its grey level is below 160, which ignores light
                // anti-aliasing fringes.
                const bool dark = qGray(image.pixel(x, y)) < 160;
                ink += dark ? 1 : 0;
                outside += dark && !inside.contains(x, y) ? 1 : 0;
            }
        }
        // Requiring more than 100 ink pixels makes sure something was drawn, so zero pixels
        // outside cannot pass on an empty page.
        QVERIFY(ink > 100);
        QCOMPARE(outside, 0);
    }

    // Lines break at spaces and after hyphens; a word is cut between letters only when it
    // is longer than a whole line.
    void wrapBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widest"); // the frame is just wide enough for this
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("at spaces")
            << "Пальто демисезонное женское"
            << "демисезонное" << QStringList{"Пальто", "демисезонное", "женское"};
        QTest::newRow("after a hyphen") << "Сине-зелёный жакет"
                                        << "зелёный" << QStringList{"Сине-", "зелёный", "жакет"};
        QTest::newRow("a word longer than the line")
            << "Юбка Сверхдлинноеслово"
            << "Сверхдлин" << QStringList{"Юбка", "Сверхдлин", "ноеслово"};
    }

    void wrapBreaks() {
        QFETCH(QString, text);
        QFETCH(QString, widest);
        QFETCH(QStringList, lines);
        TextContent content;
        TextMeasurer measurer;
        // The width is the measured width of the widest expected line plus 1.05. That is just
        // enough for that line to fit, while the next word still does not join it.
        const double width = measurer.width(styleOf(content, content.fontSize), widest) + 1.05;
        // layoutText is called directly with a 100-unit height, which leaves room for all lines,
        // so only the line breaking is under test.
        const TextLayout layout = layoutText(text, content, QSizeF(width, 100), measurer);
        QStringList got;
        for (const PreparedReport::TextLine &line : layout.lines)
            got.append(line.text);
        QCOMPARE(got, lines);
        QVERIFY(layout.fits);
    }

    // Every barcode value is checked while the tags are built: empty gives no code and no word,
    // twelve digits a warning and the code with its check digit, anything else an error and,
    // for printing, a tag without the code rather than an error box.
    void barcodeValuesChecked_data() {
        QTest::addColumn<QString>("value");
        // Severity -1 expects no problem at all, 0 a warning and 1 an error; printed is the
        // corrected value the warning reports.
        QTest::addColumn<int>("severity"); // -1 none, 0 warning, 1 error
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("printed");
        QTest::newRow("empty") << "" << -1 << ""
                               << "";
        QTest::newRow("letters") << "ABC-123" << 1 << "недопустимые символы для EAN-13"
                                 << "";
        QTest::newRow("whole") << "4601234567890" << 1
                               << "неверная контрольная цифра EAN-13 (должна быть 3)"
                               << "";
        QTest::newRow("EAN-8 digits") << "46012340" << 1 << "неверная длина значения для EAN-13"
                                      << "";
        // Twelve digits produce a warning, and the printed value is the input with a computed
        // check digit appended.
        QTest::newRow("twelve digits") << "036000291452" << 0 << "добавлена контрольная цифра"
                                       << "0360002914522";
        QTest::newRow("wrong check digit")
            << "4601234567891" << 1 << "неверная контрольная цифра EAN-13 (должна быть 3)"
            << "";
        QTest::newRow("good") << "4601234567893" << -1 << ""
                              << "";
    }

    void barcodeValuesChecked() {
        QFETCH(QString, value);
        QFETCH(int, severity);
        QFETCH(QString, reason);
        QFETCH(QString, printed);
        ReportDocument document = tagSheet();
        document.pages[0].bands[0].objects.append(
            {QStringLiteral("Code"),
             Mm(2),
             Mm(12),
             Mm(44),
             Mm(20),
             {},
             {},
             BarcodeContent{QStringLiteral("EAN13"), QStringLiteral("[tbl_Print.\"Barcode\"]"),
                            true, 0, Qt::black}});
        MemoryDataSource source = printTable();
        source.addRecord({tagName(0), 1.0, QString(), value});
        Report report;
        report.setDocument(document);
        report.addDataSource(&source);
        // The same report is prepared twice, with and without omitFaulty; each pass gets a fresh
        // problems list.
        for (const bool omit : {true, false}) {
            QList<ReportProblem> problems;
            PrepareOptions options;
            options.omitFaulty = omit;
            const std::unique_ptr<PreparedReport> prepared = report.prepare({}, options, &problems);
            int codes = 0;
            for (const PreparedReport::Item &item : prepared->page(0).items)
                codes += std::holds_alternative<PreparedReport::BarcodeItem>(item) ? 1 : 0;
            // A code is drawn unless the value is empty, or unless it is an error and faulty
            // objects are omitted. For example, letters with omit true give no code, letters with
            // omit false give one, and twelve digits give one either way.
            const bool drawn = !value.isEmpty() && (severity < 1 || !omit);
            QCOMPARE(codes, drawn ? 1 : 0);
            // Without a problem there is nothing more to check for this pass.
            if (severity < 0) {
                QVERIFY(problems.isEmpty());
                continue;
            }
            QCOMPARE(problems.size(), 1);
            const ReportProblem &p = problems[0];
            QCOMPARE(p.isError(), severity == 1);
            QCOMPARE(p.reason, reason);
            QCOMPARE(p.value, value);
            QCOMPARE(p.printed, printed);
            QCOMPARE(p.record, 0);
            QCOMPARE(p.source, QStringLiteral("frDBDataSet1"));
            // The problem's expression must refer to exactly the Barcode field, so the problem can
            // be traced back to the source column.
            QCOMPARE(referencedFields(p.expression), QStringList{QStringLiteral("Barcode")});
        }
    }

    // Expression errors are listed; for printing the text is left out instead of marked.
    void expressionErrorLeavesTheTextEmpty() {
        // The expression refers to a field the print table is not expected to have, so evaluating
        // it must report an Expression problem naming that field.
        ReportObject object =
            textObject(QStringLiteral("Bad"), QStringLiteral("Цена: [tbl_Print.\"Нет\"]"), Mm(0),
                       Mm(0), Mm(40), Mm(8));
        ReportPage page;
        page.bands = {band(BandKind::ReportTitle, Mm(10), {object})};
        Report report;
        report.document().pages = {page};
        MemoryDataSource source = printTable();
        report.addDataSource(&source);
        for (const bool omit : {true, false}) {
            QList<ReportProblem> problems;
            PrepareOptions options;
            options.omitFaulty = omit;
            const std::unique_ptr<PreparedReport> prepared = report.prepare({}, options, &problems);
            QCOMPARE(problems.size(), 1);
            QCOMPARE(problems[0].kind, ReportProblem::Kind::Expression);
            QVERIFY(problems[0].reason.contains(QStringLiteral("Нет")));
            const QStringList texts = pageTexts(*prepared, 0);
            // With omitFaulty the text object produces no run at all; without it the run shows an
            // error marker in place of the value.
            if (omit)
                QVERIFY(texts.isEmpty());
            else
                QVERIFY(texts.value(0).contains(QStringLiteral("⟨ошибка")));
        }
    }

    // A screen shows the code as the PDF has it: the bars span the same width in the preview
    // (painted on a screen device) as in the written PDF read back at 1200 dpi.
    void previewCodeIsThePdfCode() {
        // The test is skipped rather than failed when the rasteriser is absent, since the PDF
        // cannot be read back without it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm is not installed");
        ReportPage page;
        page.paperWidth = Mm(40);
        page.paperHeight = Mm(20);
        page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = Mm(0);
        page.bands = {
            band(BandKind::ReportTitle, Mm(20),
                 {{QStringLiteral("Code"),
                   Mm(4),
                   Mm(3),
                   Mm(27),
                   Mm(12),
                   {},
                   {},
                   BarcodeContent{QStringLiteral("EAN13"), QStringLiteral("4601234567893"), false,
                                  0, Qt::black}}})};
        Report report;
        report.document().pages = {page};
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        // Measures the width of the bars along a row one third of the way down, from the first to
        // the last pixel with a grey level of 128 or less. On a blank row it returns 1, not 0.
        const auto barSpan = [](const QImage &image) {
            const int y = image.height() / 3;
            int first = 0, last = image.width() - 1;
            while (first < last && qGray(image.pixel(first, y)) > 128)
                ++first;
            while (last > first && qGray(image.pixel(last, y)) > 128)
                --last;
            return last - first + 1;
        };
        const double dotsPerMm = 1200 / 25.4;
        // The preview is painted on a QPixmap, which is tied to the screen, at the same 1200 dpi
        // as the PDF rasterisation, so both spans are in the same dots.
        QPixmap screen(qRound(40 * dotsPerMm), qRound(20 * dotsPerMm));
        screen.fill(Qt::white);
        {
            QPainter painter(&screen);
            prepared->paintPage(0, &painter, QRectF(QPointF(), QSizeF(screen.size())));
        }
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("code.pdf"));
        QVERIFY(writePdf(*prepared, pdf));
        // With -singlefile pdftoppm writes to the given name with .png appended, hence the suffix
        // when loading.
        const QString png = dir.filePath(QStringLiteral("code"));
        QCOMPARE(
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("1200"), QStringLiteral("-png"),
                               QStringLiteral("-singlefile"), pdf, png}),
            0);
        const QImage printed(png + QStringLiteral(".png"));
        QVERIFY(!printed.isNull());
        const int onScreen = barSpan(screen.toImage());
        const int inPdf = barSpan(printed);
        // A difference of up to two dots, under 0.05 mm at 1200 dpi, allows for rounding at the
        // edges of the bars.
        QVERIFY2(
            std::abs(onScreen - inPdf) <= 2,
            qPrintable(QStringLiteral("preview %1 dots, PDF %2 dots").arg(onScreen).arg(inPdf)));
        // The module width is multiplied by dots per millimetre, so it is used here in
        // millimetres. An EAN-13 symbol is 95 modules wide, which gives the span expected in the
        // PDF.
        const double module = Barcode::moduleWidth(
            BarcodeType::Ean13, QStringLiteral("4601234567893"), false, QSizeF(27, 12), 1200);
        QVERIFY(std::abs(inPdf - 95 * module * dotsPerMm) <= 2);
    }

    void pdfToUnwritablePlaceFails() {
        Report report;
        report.setDocument(tagSheet());
        QTemporaryDir dir;
        QString error;
        // The missing subdirectory is not created, so writing must fail and the message must name
        // the path.
        const QString path = dir.filePath(QStringLiteral("missing/t.pdf"));
        QVERIFY(!writePdf(*report.prepare(), path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
    }

    // A fixed template over fixed records renders to a known picture. Set VESTORA_UPDATE_GOLDEN=1
    // to write a new one after a deliberate change of the drawing.
    void goldenImage() {
        MemoryDataSource source = printTable();
        // These three records fill three of the four cells on the golden sheet. The second has the
        // long name, which makes the name object shrink.
        source.addRecord({QStringLiteral("Блузка"), 1234.5, QStringLiteral("шт")});
        source.addRecord({QStringLiteral("Пальто демисезонное женское с капюшоном"), 15990.0,
                          QStringLiteral("шт")});
        source.addRecord({QStringLiteral("Носки"), 99.9, QStringLiteral("пара")});
        Report report;
        report.setDocument(goldenTemplate());
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QCOMPARE(prepared->pageCount(), 1);

        // At 150 dpi the 120 × 70 mm page is about 709 × 413 pixels.
        const double dotsPerMm = 150 / 25.4;
        const QSizeF mm = prepared->pageSizeMm(0);
        QImage image(qRound(mm.width() * dotsPerMm), qRound(mm.height() * dotsPerMm),
                     QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
        image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            prepared->paintPage(0, &painter, QRectF(QPointF(), image.size()));
        }
        // The golden path is built from the source-tree macro, so the reference image is read
        // from, and written to, the source tree.
        const QString golden =
            QStringLiteral(VESTORA_SOURCE_DIR "/tests/lib/report/golden/tags.png");
        // With the update variable set, the new picture is saved first, so the comparison that
        // follows checks it against itself and passes.
        if (qEnvironmentVariableIntValue("VESTORA_UPDATE_GOLDEN") == 1)
            QVERIFY(image.save(golden));
        QImage expected(golden);
        QVERIFY2(!expected.isNull(), "no golden image; run once with VESTORA_UPDATE_GOLDEN=1");
        // The saved PNG may load in another pixel format, so it is converted before pixels are
        // compared one by one.
        expected = expected.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), expected.size());
        // Small anti-aliasing differences pass; a moved or missing element does not.
        qint64 differing = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
                // A pixel differs only when some colour channel is more than 64 levels apart;
                // smaller shifts from anti-aliasing are ignored.
                if (std::abs(qRed(a) - qRed(b)) > 64 || std::abs(qGreen(a) - qGreen(b)) > 64 ||
                    std::abs(qBlue(a) - qBlue(b)) > 64)
                    ++differing;
            }
        }
        // At 709 × 413 the allowance is 292817 / 5000 = 58 differing pixels; anything more fails
        // the test.
        if (differing > image.width() * image.height() / 5000) {
            QTemporaryDir kept; // left behind on purpose, to look at
            // Auto-removal is turned off so the failing picture stays on disk at the path given in
            // the failure message.
            kept.setAutoRemove(false);
            const QString actual = kept.filePath(QStringLiteral("tags-actual.png"));
            image.save(actual);
            QFAIL(qPrintable(QStringLiteral("%1 pixels differ from the golden image; this run's "
                                            "picture is %2")
                                 .arg(differing)
                                 .arg(actual)));
        }
    }
};

QTEST_MAIN(TestReportBuild)
#include "tst_reportbuild.moc"
