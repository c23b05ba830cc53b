/*
 * Compares PDF output from two paths: reports prepared whole, and reports whose pages a PageFlow
 * hands over one at a time; it also compares the own writer against the QPdfWriter painter path.
 * Each test fills a Report with a generated tbl_Print source and a value callback, writes PDFs
 * into a temporary directory, and compares them with external tools: pdftotext word boxes,
 * pdftoppm renders, zbarimg barcodes, qpdf checks and pdffonts listings. Each test follows the
 * same order: set or load a document, add the data source, set values, then prepare or flow, write
 * with writePdf and call finish. The later tests cover taking pages one by one, stops by progress
 * and by size limits, and the keep callback that decides whether a file remains.
 */
#include "pdfwriter.h"
#include "report.h"
#include "reportdocs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Pages that flow to the writer one at a time, built on a second thread, give the same pages
// as the pages built in full for the preview: same texts at the same places, same checks, same
// budget.
class TestPageFlow : public QObject {
    Q_OBJECT

private:
    // Every word of every page with its box, as pdftotext reads it; the creation time left out.
    static QString wordBoxes(const QString &pdf) {
        // pdftotext is given -bbox, so each word comes out with its box, and "-" sends the output
        // to standard output rather than a file.
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        // The tool gets at most one minute; if it does not finish, the result is an empty string.
        if (!pdftotext.waitForFinished(60000))
            return {};
        QStringList lines = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n');
        // The creation date differs between two writes of the same report, so its line is dropped
        // before whole outputs are compared as strings.
        lines.removeIf([](const QString &line) { return line.contains("CreationDate"); });
        return lines.join('\n');
    }

    // One word from pdftotext: the page it sits on, its text, and box holding xMin, yMin, xMax,
    // yMax in that order, in points.
    struct Word {
        int page = 0;
        QString text;
        double box[4] = {0, 0, 0, 0};
    };

    // The words of every page with their boxes in points.
    static QList<Word> words(const QString &pdf) {
        QList<Word> found;
        const QStringList lines = wordBoxes(pdf).split('\n');
        // Groups 1 to 4 capture the four coordinates and group 5 the word text; any line of
        // another shape fails to match and is skipped.
        static const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*)</word>)re"));
        int page = 0;
        for (const QString &line : lines) {
            // Each page tag moves the counter on before that page's words are read, so words on
            // the first page get page 1.
            if (line.contains(QStringLiteral("<page ")))
                ++page;
            const QRegularExpressionMatch m = word.match(line);
            if (!m.hasMatch())
                continue;
            Word w;
            w.page = page;
            w.text = m.captured(5);
            // Capture i + 1 fills box[i]; for example, xMin="10.5" becomes box[0] = 10.5.
            for (int i = 0; i < 4; ++i)
                w.box[i] = m.captured(i + 1).toDouble();
            found.append(w);
        }
        return found;
    }

    // Waits up to two minutes and returns standard output followed by standard error. On a timeout
    // it returns a marker text and leaves *exitCode as it was, so callers preset it
    // (ownWriterMatchesPainter starts at -1).
    static QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(120000))
            return QStringLiteral("<%1 did not finish>").arg(program);
        if (exitCode)
            *exitCode = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }

    // The page drawn by poppler at dpi.
    static QImage render(const QString &pdf, int page, int dpi) {
        // The output base names the page and resolution; for example, page 1 at 300 dpi gives
        // "<pdf>-1-300". With -singlefile, pdftoppm only appends ".png", and the load below relies
        // on that name.
        const QString base = pdf + QStringLiteral("-%1-%2").arg(page).arg(dpi);
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, base});
        // Both renders are converted to RGB32 so pixel comparisons read one format; if the render
        // failed, the image is null.
        return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }

    // The codes zbarimg reads on a page printed at 300 dpi, sorted.
    static QStringList codes(const QString &pdf, int page) {
        // The render is saved to disk for zbarimg. Each non-empty output line is one decoded
        // symbol, and sorting makes the comparison independent of scan order.
        const QString png = pdf + QStringLiteral("-codes.png");
        render(pdf, page, 300).save(png);
        QStringList found = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), png})
                                .split('\n', Qt::SkipEmptyParts);
        found.sort();
        return found;
    }

    // A template with one of every item: texts turned, underlined, struck out, clipped, in a
    // face that lacks a character; frames, fills, lines, shapes, a picture with alpha, codes
    // turned and a matrix code.
    static ReportDocument everyItem() {
        // A 40 × 24 picture, transparent except for an opaque red top half and a blue lower-left
        // quarter with alpha 160, so a partly transparent image reaches the writer.
        QImage picture(40, 24, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(0, 0, 40, 12), QColor(200, 30, 30));
            painter.fillRect(QRect(0, 12, 20, 12), QColor(20, 90, 200, 160));
        }
        // The picture goes into PictureContent as PNG bytes encoded in memory.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");

        // Sets size 9 before the setter runs, so the setter can override any field, including the
        // size (Composite sets 20).
        const auto text = [](const QString &name, const QString &value, double x, double y,
                             double w, double h, const std::function<void(TextContent &)> &set) {
            TextContent t;
            t.text = value;
            t.fontSize = 9;
            set(t);
            return ReportObject{name, Mm(x), Mm(y), Mm(w), Mm(h), {}, {}, t};
        };
        // All shapes share one row at y 44 mm, size 12 × 8 mm and a 0.4 mm dark green pen; Round,
        // Triangle, Down and Up get a default-constructed QColor as fill.
        const auto shape = [](const QString &name, ShapeKind kind, double x, QColor fill) {
            ShapeContent s;
            s.kind = kind;
            s.penWidth = Mm(0.4);
            s.penColor = QColor(0, 100, 0);
            s.fillColor = fill;
            return ReportObject{name, Mm(x), Mm(44), Mm(12), Mm(8), {}, {}, s};
        };
        // Boxed combines underline, strike-out, a colour, a background fill, and frame lines on
        // only two sides with different widths and colours.
        ReportObject boxed =
            text(QStringLiteral("Boxed"), QStringLiteral("[tbl_Print.\"Articul\"]"), 2, 2, 40, 8,
                 [](TextContent &t) {
                     t.underline = true;
                     t.strikeOut = true;
                     t.color = QColor(0, 0, 160);
                 });
        boxed.fill = QColor(255, 250, 200);
        boxed.frame.left = {true, Mm(0.5), Qt::red};
        boxed.frame.bottom = {true, Mm(0.2), Qt::blue};
        LineContent line;
        line.penWidth = Mm(0.3);
        line.color = QColor(120, 0, 120);
        // A single master-data band, 70 mm high, bound to frDBDataSet1, the name shopTags gives
        // its source; the field references in the texts read that source's tbl_Print fields.
        ReportBand tag = band(
            BandKind::MasterData, Mm(70),
            {boxed,
             text(QStringLiteral("Turned"), QStringLiteral("[tbl_Print.\"Card_Name\"]"), 60, 2, 8,
                  40, [](TextContent &t) { t.rotated = true; }),
             text(QStringLiteral("Clipped"),
                  QStringLiteral("Очень длинная строка без переносов [tbl_Print.\"Card_Name\"]"), 2,
                  12, 30, 6, [](TextContent &t) { t.wordWrap = false; }),
             text(QStringLiteral("Fallback"), QStringLiteral("Ⴀ Грузия [tbl_Print.\"txt_Razmer\"]"),
                  2, 20, 50, 6,
                  [](TextContent &t) {
                      // This face goes with text that starts with a non-Cyrillic letter, making it
                      // the item whose face lacks a character.
                      t.fontFamily = QStringLiteral("DejaVu Sans Mono");
                      t.underline = true;
                  }),
             text(QStringLiteral("Italic"), QStringLiteral("Курсив [tbl_Print.\"txt_Material\"]"),
                  2, 27, 50, 6,
                  [](TextContent &t) {
                      // Combines bold, italic and right alignment in one item.
                      t.italic = true;
                      t.bold = true;
                      t.hAlign = HAlign::Right;
                  }),
             // Letters drawn from parts (composite glyphs) keep their parts in the font file.
             text(QStringLiteral("Composite"), QStringLiteral("ёЁйЙ ёЁйЙ"), 2, 35, 56, 9,
                  [](TextContent &t) { t.fontSize = 20; }),
             ReportObject{QStringLiteral("Line"), Mm(2), Mm(34), Mm(50), Mm(6), {}, {}, line},
             shape(QStringLiteral("Rect"), ShapeKind::Rectangle, 2, QColor(230, 230, 255)),
             shape(QStringLiteral("Round"), ShapeKind::RoundedRectangle, 16, QColor()),
             shape(QStringLiteral("Ellipse"), ShapeKind::Ellipse, 30, QColor(255, 220, 220)),
             shape(QStringLiteral("Triangle"), ShapeKind::Triangle, 44, QColor()),
             shape(QStringLiteral("Down"), ShapeKind::DiagonalDown, 58, QColor()),
             shape(QStringLiteral("Up"), ShapeKind::DiagonalUp, 72, QColor()),
             ReportObject{QStringLiteral("Picture"),
                          Mm(72),
                          Mm(2),
                          Mm(20),
                          Mm(12),
                          {},
                          {},
                          PictureContent{png}},
             ReportObject{QStringLiteral("Code"),
                          Mm(88),
                          Mm(16),
                          Mm(14),
                          Mm(34),
                          {},
                          {},
                          BarcodeContent{QStringLiteral("EAN13"),
                                         QStringLiteral("[tbl_Print.\"Barcode\"]"), true, 90,
                                         Qt::black}},
             ReportObject{QStringLiteral("Qr"),
                          Mm(104),
                          Mm(16),
                          Mm(20),
                          Mm(20),
                          {},
                          {},
                          BarcodeContent{QStringLiteral("QR"),
                                         QStringLiteral("[tbl_Print.\"Articul\"]"), false, 0,
                                         Qt::black}},
             ReportObject{QStringLiteral("Code128"),
                          Mm(2),
                          Mm(54),
                          Mm(60),
                          Mm(14),
                          {},
                          {},
                          BarcodeContent{QStringLiteral("Code128B"),
                                         QStringLiteral("[tbl_Print.\"Articul\"]"), true, 180,
                                         QColor(0, 0, 90)}}},
            QStringLiteral("frDBDataSet1"));
        // All four margins are 10 mm, and the document holds one page with the one band.
        ReportPage page;
        page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = Mm(10);
        page.bands = {tag};
        ReportDocument document;
        document.pages = {page};
        return document;
    }

    // Two names select built-in documents: "sheet" gives tagSheet(), "every item" gives
    // everyItem(). Any other name is a file under the source tree's data/Template folder. The load
    // error text is collected but not returned; failure shows only as false.
    static bool loadInto(Report &report, const QString &templateFile) {
        if (templateFile == QStringLiteral("sheet")) {
            report.setDocument(tagSheet());
            return true;
        }
        if (templateFile == QStringLiteral("every item")) {
            report.setDocument(everyItem());
            return true;
        }
        QString error;
        return report.load(QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/") + templateFile,
                           &error) == Report::LoadResult::Loaded;
    }

    // tbl_Print with every field the shipped templates read; names, prices and codes vary, and
    // some cards have no barcode or one that cannot print.
    static MemoryDataSource shopTags(int count) {
        // The source name frDBDataSet1 and table name tbl_Print are what the bands and templates
        // refer to; each record must give these thirteen fields in this order.
        MemoryDataSource source(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                                {"Card_Name", "Card_Price", "Card_Unit", "Sertificat", "Articul",
                                 "Memo", "Barcode", "txt_Country", "txt_Contragent_Name",
                                 "txt_Contragent_UAdres", "txt_Mark", "txt_Material",
                                 "txt_Razmer"});
        // Names cycle with the record index; the second one is long, to test long text.
        const QStringList names = {QStringLiteral("Платье летнее"),
                                   QStringLiteral("Куртка демисезонная с капюшоном и поясом, "
                                                  "очень длинное наименование товара"),
                                   QStringLiteral("Носки")};
        for (int i = 0; i < count; ++i) {
            // A code is 460 followed by the index padded to nine digits, so record 7 gives
            // 460000000007, twelve digits in all.
            QString code = QStringLiteral("460%1").arg(i, 9, 10, QLatin1Char('0'));
            // Records 3, 10, 17 and so on get no code; records 5, 16, 27 and so on get "ABC". At
            // index 38 both rules hold (38 % 7 == 3, 38 % 11 == 5), and the empty code wins
            // because it is tested first.
            if (i % 7 == 3)
                code.clear();
            else if (i % 11 == 5)
                code = QStringLiteral("ABC");
            // Names get a running number from 1, so record 0 reads "Платье летнее №1". The price
            // rises by 3 from 99.5, and the size cycles through 40 to 49.
            source.addRecord({QStringLiteral("%1 №%2").arg(names[i % 3]).arg(i + 1), 99.5 + i * 3,
                              QStringLiteral("шт"), QStringLiteral("РОСС RU"),
                              QStringLiteral("A-%1").arg(i), QString(), code,
                              QStringLiteral("Россия"), QStringLiteral("ООО «Швея»"),
                              QStringLiteral("г. Тверь"), QStringLiteral("Веснушка"),
                              QStringLiteral("хлопок 100%"), QString::number(40 + i % 10)});
        }
        return source;
    }

    static void setShopValues(Report &report, MemoryDataSource &source) {
        // The source is captured by reference, so it must outlive every prepare or flow that calls
        // back. The price is read from the source's current record on each call.
        report.setValueCallback([&source](const QString &name, QVariant &value) {
            // For a price of 102.5: РУБ is 102, КОП is qRound(10250) % 100 = 50 written as "50",
            // Старая цена is 128.125 and Скидка is 20.
            const double price = source.fieldValue(QStringLiteral("Card_Price")).toDouble();
            if (name == QStringLiteral("Организация"))
                value = QStringLiteral("ООО «Веснота»");
            else if (name == QStringLiteral("РУБ"))
                value = static_cast<int>(price);
            else if (name == QStringLiteral("КОП"))
                value = QStringLiteral("%1").arg(qRound(price * 100) % 100, 2, 10, QChar('0'));
            else if (name == QStringLiteral("Старая цена"))
                value = price * 1.25;
            else if (name == QStringLiteral("Скидка"))
                value = 20;
        });
    }

private Q_SLOTS:
    // The sheet row passes an empty template name, which the test body turns into tagSheet(); each
    // shipped template gets 70 tags.
    void flowingPdfMatchesKeptPdf_data() {
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<int>("tags");
        QTest::newRow("3 × 7 sheet") << QString() << 50;
        for (const char *name : {"Большие ценники.frf", "Средние ценники.frf",
                                 "Маленькие ценники.frf", "Ценники со скидкой.frf"})
            QTest::newRow(name) << QString::fromUtf8(name) << 70;
    }

    void flowingPdfMatchesKeptPdf() {
        QFETCH(QString, templateFile);
        QFETCH(int, tags);
        MemoryDataSource source = shopTags(tags);
        Report report;
        report.setTitle(QStringLiteral("Веснота"));
        if (templateFile.isEmpty()) {
            report.setDocument(tagSheet());
        } else {
            QString error;
            QCOMPARE(
                report.load(QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/") + templateFile,
                            &error),
                Report::LoadResult::Loaded);
        }
        report.addDataSource(&source);
        setShopValues(report, source);
        PrepareOptions options;
        // Both the kept report and the flow get these same options, so faulty records are treated
        // alike and the problem lists can be matched one by one.
        options.omitFaulty = true;

        QTemporaryDir dir;
        const QString keptPdf = dir.filePath(QStringLiteral("kept.pdf"));
        const QString flowPdf = dir.filePath(QStringLiteral("flow.pdf"));
        QList<ReportProblem> keptProblems;
        QList<ReportProblem> flowProblems;
        // More than one page is required, so the flow really hands over several pages rather than
        // a single one.
        const std::unique_ptr<PreparedReport> kept = report.prepare({}, options, &keptProblems);
        QVERIFY(kept && kept->pageCount() > 1);
        QVERIFY(writePdf(*kept, keptPdf));
        const std::unique_ptr<PageFlow> flow = report.flow(options, &flowProblems);
        QVERIFY(flow);
        // The flow gives its page count before any page is written, and it must already equal the
        // kept count.
        QCOMPARE(flow->pageCount(), kept->pageCount());
        QString error;
        QVERIFY2(writePdf(*flow, flowPdf, &error), qPrintable(error));
        // finish is called only after writePdf has consumed every page.
        flow->finish();

        const QString keptText = wordBoxes(keptPdf);
        QVERIFY(keptText.contains(QStringLiteral("Платье")));
        // The whole pdftotext output, less the creation date, must match word for word and box for
        // box.
        QCOMPARE(wordBoxes(flowPdf), keptText);
        // The same tags checked the same way.
        QCOMPARE(flowProblems.size(), keptProblems.size());
        // Problems are compared in order, by record and by reason.
        for (qsizetype i = 0; i < keptProblems.size(); ++i) {
            QCOMPARE(flowProblems[i].record, keptProblems[i].record);
            QCOMPARE(flowProblems[i].reason, keptProblems[i].reason);
        }
    }

    // Our own writer draws what the painter draws into QPdfWriter: the same words at the same
    // places, fonts embedded, codes that scan, the same picture; and the file is sound.
    void ownWriterMatchesPainter_data() {
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<int>("tags");
        // The sheet gets 40 tags; "every item" gets 5, since each record fills a whole 70 mm band.
        QTest::newRow("3 × 7 sheet") << QStringLiteral("sheet") << 40;
        QTest::newRow("every item") << QStringLiteral("every item") << 5;
        for (const char *name : {"Большие ценники.frf", "Средние ценники.frf",
                                 "Маленькие ценники.frf", "Ценники со скидкой.frf"})
            QTest::newRow(name) << QString::fromUtf8(name) << 40;
    }

    void ownWriterMatchesPainter() {
        QFETCH(QString, templateFile);
        QFETCH(int, tags);
        MemoryDataSource source = shopTags(tags);
        Report report;
        report.setTitle(QStringLiteral("Веснота"));
        QVERIFY(loadInto(report, templateFile));
        report.addDataSource(&source);
        setShopValues(report, source);
        PrepareOptions options;
        // Texts that do not fit are drawn all the same (clipped), not left out.
        options.omitFaulty = templateFile != QStringLiteral("every item");

        QTemporaryDir dir;
        // VESTORA_KEEP_PDF=1 leaves both files behind, to look at.
        dir.setAutoRemove(!qEnvironmentVariableIsSet("VESTORA_KEEP_PDF"));
        const QString painted = dir.filePath(QStringLiteral("painted.pdf"));
        const QString own = dir.filePath(QStringLiteral("own.pdf"));
        const std::unique_ptr<PreparedReport> kept = report.prepare({}, options);
        QVERIFY(kept);
        // The reference file is written explicitly through PdfEngine::Painter; the flow below is
        // written without naming an engine, and the checks that follow expect the own writer's
        // output.
        QVERIFY(writePdf(*kept, painted, nullptr, PdfEngine::Painter));
        const std::unique_ptr<PageFlow> flow = report.flow(options);
        QString error;
        QVERIFY2(writePdf(*flow, own, &error), qPrintable(error));
        flow->finish();

        int exitCode = -1;
        // qpdf --check must exit with 0 and also report that it found no syntax or stream encoding
        // errors.
        const QString check =
            run(QStringLiteral("qpdf"), {QStringLiteral("--check"), own}, &exitCode);
        QVERIFY2(exitCode == 0 && check.contains(QStringLiteral("No syntax or stream encoding")),
                 qPrintable(check));
        // Our own file, every font in it embedded.
        QVERIFY(!wordBoxes(own).contains(QStringLiteral("Producer")));
        // mid(2) skips the header and dash lines of pdffonts. Every remaining row must show CID
        // TrueType with Identity-H encoding and yes in the embedded, subset and unicode columns.
        const QStringList fonts =
            run(QStringLiteral("pdffonts"), {own}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString &font : fonts)
            QVERIFY2(
                font.contains(QStringLiteral("CID TrueType      Identity-H       yes yes yes")),
                qPrintable(font));

        const QList<Word> expected = words(painted);
        const QList<Word> actual = words(own);
        // More words than tags shows that the pages really carry record text.
        QVERIFY(expected.size() > tags);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QString where = QStringLiteral("word %1 «%2» on page %3")
                                      .arg(i)
                                      .arg(expected[i].text)
                                      .arg(expected[i].page);
            QCOMPARE(actual[i].text, expected[i].text);
            QCOMPARE(actual[i].page, expected[i].page);
            // Each box coordinate may differ by at most 0.01 pt from the painter's.
            for (int k = 0; k < 4; ++k)
                QVERIFY2(std::abs(actual[i].box[k] - expected[i].box[k]) <= 0.01,
                         qPrintable(where + QStringLiteral(": %1 against %2")
                                                .arg(actual[i].box[k])
                                                .arg(expected[i].box[k])));
        }

        // Only page 1 is scanned. The sheet may carry no readable code there, but every other
        // template must show at least one.
        const QStringList expectedCodes = codes(painted, 1);
        if (templateFile != QStringLiteral("sheet"))
            QVERIFY(!expectedCodes.isEmpty());
        QCOMPARE(codes(own, 1), expectedCodes);

        // The same picture, but for the edges of glyphs and lines: QPdfWriter embeds outlines
        // it has redrawn, ours are the font's own, a fraction of a pixel apart at 100 dpi. A
        // pixel counts as different when nothing within one pixel of it in the other picture
        // comes close.
        const QImage a = render(painted, 1, 100);
        const QImage b = render(own, 1, 100);
        QVERIFY(!a.isNull());
        QCOMPARE(b.size(), a.size());
        // Two pixels are close when each of red, green and blue differs by at most 64.
        const auto close = [](QRgb p, QRgb q) {
            return std::abs(qRed(p) - qRed(q)) <= 64 && std::abs(qGreen(p) - qGreen(q)) <= 64 &&
                   std::abs(qBlue(p) - qBlue(q)) <= 64;
        };
        // Searches the 3 × 3 block around (x, y) in the given image, skipping positions off the
        // edge, for a pixel close to p.
        const auto nearby = [&](const QImage &image, int x, int y, QRgb p) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (image.valid(x + dx, y + dy) && close(image.pixel(x + dx, y + dy), p))
                        return true;
            return false;
        };
        qint64 differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // A pixel counts only when the pair is not close and one image has no close match
                // around that spot in the other. A glyph edge shifted by one pixel finds its
                // colour next door in both directions and is not counted.
                if (!close(p, q) && (!nearby(b, x, y, p) || !nearby(a, x, y, q)))
                    ++differing;
            }
        }
        // At most one pixel in 5000 may differ; a 1000 × 1400 render would allow 280.
        if (differing > a.width() * a.height() / 5000) {
            dir.setAutoRemove(false); // left behind on purpose, to look at
            QFAIL(qPrintable(QStringLiteral("%1 pixels differ; the files are in %2")
                                 .arg(differing)
                                 .arg(dir.path())));
        }
    }

    // A face without TrueType outlines cannot be embedded by our writer: the whole file is
    // painted through QPdfWriter instead, with the same words.
    void fontWithoutOutlinesFallsBack() {
        // QRawFont reports the face it actually resolved, so a different family name means URW
        // Bookman is absent and the test is skipped.
        const QString family = QStringLiteral("URW Bookman");
        if (QRawFont::fromFont(QFont(family)).familyName() != family)
            QSKIP("URW Bookman is not installed");
        ReportDocument document = tagSheet();
        // Sets the face on the first object of tagSheet's first band; as<TextContent>() is
        // dereferenced directly, so that object must be a text.
        document.pages[0].bands[0].objects[0].as<TextContent>()->fontFamily = family;
        MemoryDataSource source = shopTags(25);
        Report report;
        report.setDocument(document);
        report.addDataSource(&source);
        QTemporaryDir dir;
        const QString painted = dir.filePath(QStringLiteral("painted.pdf"));
        const QString own = dir.filePath(QStringLiteral("own.pdf"));
        const std::unique_ptr<PreparedReport> kept = report.prepare();
        QVERIFY(writePdf(*kept, painted, nullptr, PdfEngine::Painter));
        // The kept report and the flow are both written without naming an engine; each must fall
        // back to the painter and match the reference file made directly with PdfEngine::Painter.
        for (const bool flowing : {false, true}) {
            if (flowing) {
                const std::unique_ptr<PageFlow> flow = report.flow();
                QVERIFY(writePdf(*flow, own));
            } else {
                QVERIFY(writePdf(*kept, own));
            }
            QVERIFY(
                wordBoxes(own).contains(QStringLiteral("<meta name=\"Producer\" content=\"Qt")));
            QCOMPARE(wordBoxes(own), wordBoxes(painted));
        }
    }

    // Pages come one at a time, in order, each holding its own page's items.
    void pagesComeOneAtATime() {
        MemoryDataSource source = shopTags(50);
        Report report;
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> kept = report.prepare();
        const std::unique_ptr<PageFlow> flow = report.flow();
        QList<int> done;
        // The callback receives records done and the total; returning true lets the flow go on,
        // and here that holds only while the total is 50.
        flow->setProgress([&](int records, int total) {
            done.append(records);
            return total == 50;
        });
        for (int page = 0; page < kept->pageCount(); ++page) {
            // Each call yields a report of exactly one page, matching the kept page of the same
            // index in size, text and text rectangles.
            const std::unique_ptr<PreparedReport> one = flow->takeNextPage();
            QVERIFY(one);
            QCOMPARE(one->pageCount(), 1);
            QCOMPARE(one->pageSizeMm(0), kept->pageSizeMm(page));
            const QList<PageSource::TextRun> runs = one->pageTexts(0);
            const QList<PageSource::TextRun> expected = kept->pageTexts(page);
            QCOMPARE(runs.size(), expected.size());
            for (qsizetype i = 0; i < runs.size(); ++i) {
                QCOMPARE(runs[i].text, expected[i].text);
                QCOMPARE(runs[i].rectMm, expected[i].rectMm);
            }
        }
        // After the last page, takeNextPage returns null.
        QVERIFY(!flow->takeNextPage());
        // One call per page, with the records done so far: 21 per page, the last page holding the
        // remaining 8.
        QCOMPARE(done, QList<int>({21, 42, 50}));
    }

    // Stopped by its progress, over its page budget, or over the objects one page may hold:
    // no file, and the reason when there is one.
    void flowStops() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
        MemoryDataSource source = shopTags(100);
        Report report;
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        std::unique_ptr<PageFlow> flow = report.flow();
        int calls = 0;
        // The first call returns true and the second returns false, which stops the flow. writePdf
        // then fails with an empty error and leaves no file.
        flow->setProgress([&](int, int) { return ++calls < 2; });
        QString error;
        QVERIFY(!writePdf(*flow, pdf, &error));
        QCOMPARE(error, QString());
        QVERIFY(!QFile::exists(pdf));
        flow->finish();

        // One band taller than the page: a page per record.
        MemoryDataSource many = shopTags(50001);
        Report pages;
        ReportPage page;
        // The band has no objects and a height of 400 mm; with 50001 records that means 50001
        // pages.
        page.bands.append(band(BandKind::MasterData, Mm(400), {}, QStringLiteral("frDBDataSet1")));
        pages.document().pages = {page};
        pages.addDataSource(&many);
        // Here the page limit is caught when the flow is created, which returns null with the
        // reason in error.
        QVERIFY(!pages.flow({}, nullptr, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Отчёт вышел бы больше 50000 страниц")),
                 qPrintable(error));

        // A sub-report showing itself twice over, 2^30 frames on one page.
        Report fanOut;
        ReportPage top;
        ReportBand data = band(BandKind::MasterData, Mm(20));
        // Both sub-report objects point at page 1, and page 1 is a copy of this page, so the
        // number of frames doubles at each level.
        for (int copy = 0; copy < 2; ++copy)
            data.objects.append({QStringLiteral("Sub%1").arg(copy),
                                 Mm(copy * 20),
                                 Mm(0),
                                 Mm(20),
                                 Mm(20),
                                 {},
                                 {},
                                 SubReportContent{1}});
        top.bands.append(data);
        ReportPage sub = top;
        fanOut.document().pages = {top, sub};
        // Assigning the new flow destroys the earlier one. This flow is created, and the object
        // limit is hit only while writePdf runs, so no file is left.
        flow = fanOut.flow();
        QVERIFY(flow);
        QVERIFY(!writePdf(*flow, pdf, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Отчёт вышел бы больше 2000000 объектов")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(pdf));
    }

    // What writePdf is told to keep: a file only when it says yes.
    void keepDecidesTheFile() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
        MemoryDataSource source = shopTags(30);
        Report report;
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        for (const bool keep : {false, true}) {
            const std::unique_ptr<PageFlow> flow = report.flow();
            QString error;
            // writePdf returns whatever the keep callback answers. The file exists only when the
            // answer is true, and the error stays empty in both cases.
            QCOMPARE(writePdf(*flow, pdf, &error, [&] { return keep; }), keep);
            QCOMPARE(QFile::exists(pdf), keep);
            QCOMPARE(error, QString());
        }
    }
};

QTEST_MAIN(TestPageFlow)
#include "tst_pageflow.moc"
