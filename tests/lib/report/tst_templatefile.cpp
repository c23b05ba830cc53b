/*
 * Checks that a report template written by templateToBytes reads back through templateFromBytes
 * into an equal document and byte-identical output, and that Report::save and Report::load use the
 * same format on disk. everyKind builds a document with text, picture, line, shape, barcode and
 * sub-report objects and many page settings away from their defaults. The helpers subReports,
 * withVariables, withObjects and withPaper each change one thing to probe a limit. refusesBadFiles
 * feeds damaged or foreign bytes, checks the message prefix, and checks that a failed load leaves
 * the report's document and file name unchanged; readsWithinLimits checks that the boundary cases
 * still read.
 */
#include "report.h"
#include "reportdocs.h"
#include "templatefile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TestTemplateFile : public QObject {
    Q_OBJECT

private:
    // One of every element kind, every setting off its default.
    static ReportDocument everyKind() {
        // The expression holds a quoted field name and a line break, so the round trip also covers
        // quoting and newlines inside expression text.
        ReportObject text = textObject(QStringLiteral("Name"),
                                       QStringLiteral("[tbl_Print.\"Card_Name\"]\nвторая строка"),
                                       Mm(1.25), Mm(2.5), Mm(55.75), Mm(12));
        // t is a reference into text's content, so the settings below change the object that goes
        // into the data band further down.
        TextContent &t = *text.as<TextContent>();
        t.fontFamily = QStringLiteral("DejaVu Serif");
        t.fontSize = 11.5;
        t.bold = t.italic = t.underline = true;
        t.color = QColor(0x12, 0x34, 0x56);
        t.hAlign = HAlign::Right;
        t.vAlign = VAlign::Bottom;
        t.wordWrap = false;
        t.rotated = true;
        t.shrinkToFit = true;
        t.minShrinkSize = 4.5;
        // Only the left and bottom edges are set. The alpha of 128 on the bottom colour checks
        // that transparency survives writing and reading.
        text.frame.left = {true, Mm(0.3), Qt::red};
        text.frame.bottom = {true, Mm(0.5), QColor(0, 0, 255, 128)};
        text.fill = QColor(255, 255, 200);

        // A 4×3 green image is encoded as PNG in memory, and those bytes become the picture
        // content. refusesBadFiles breaks them by putting "AAAA" in front of the stored data.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        const ReportObject picture{QStringLiteral("Logo"),    Mm(40), Mm(0), Mm(15), Mm(10), {}, {},
                                   PictureContent{png.data()}};
        // Height zero makes this a horizontal rule 58 mm long at y = 20 mm.
        const ReportObject line{QStringLiteral("Rule"),
                                Mm(0),
                                Mm(20),
                                Mm(58),
                                Mm(0),
                                {},
                                {},
                                LineContent{Mm(0.35), Qt::darkGray}};
        // This is the third band of sheet (title, header, data, …), which is why the expected
        // error messages in refusesBadFiles say band 3 for Name, Logo and Code.
        ReportBand data = band(BandKind::MasterData, Mm(38), {text, picture, line},
                               QStringLiteral("frDBDataSet1"));
        data.canSplit = true;
        // There is one object per shape kind. n is the object count before each append, so names
        // and x offsets differ: text, picture and line make n start at 3, giving Shape3 at 3 mm up
        // to Shape8 at 8 mm. Only the ellipse gets a fill colour; the others pass a
        // default-constructed QColor.
        for (ShapeKind kind :
             {ShapeKind::Rectangle, ShapeKind::RoundedRectangle, ShapeKind::Ellipse,
              ShapeKind::Triangle, ShapeKind::DiagonalDown, ShapeKind::DiagonalUp}) {
            const int n = static_cast<int>(data.objects.size());
            data.objects.append(
                {QStringLiteral("Shape%1").arg(n),
                 Mm(n),
                 Mm(25),
                 Mm(5),
                 Mm(5),
                 {},
                 {},
                 ShapeContent{kind, Mm(0.4), Qt::blue,
                              kind == ShapeKind::Ellipse ? QColor(Qt::yellow) : QColor()}});
        }
        // refusesBadFiles swaps this object's "kind": "barcode" in the written bytes for an
        // unknown kind and expects the error to name Code.
        data.objects.append(
            {QStringLiteral("Code"),
             Mm(2),
             Mm(28),
             Mm(40),
             Mm(9),
             {},
             {},
             BarcodeContent{QStringLiteral("CODE128B"), QStringLiteral("[tbl_Print.\"Barcode\"]"),
                            false, 180, Qt::darkBlue}});
        // Page 1 is the second page, sub. refusesBadFiles rewrites "page": 1 to 5 so that it
        // points past the two pages.
        data.objects.append(
            {QStringLiteral("Sub"), Mm(44), Mm(28), Mm(14), Mm(9), {}, {}, SubReportContent{1}});

        // Several values here (margin left 5.5, column gap 2.5, colour #123456 above, width 55.75)
        // are the exact text that refusesBadFiles finds and replaces in the bytes. If one is
        // changed, that replace matches nothing, the file stays good, and the row fails.
        ReportPage sheet;
        sheet.paperWidth = Mm(148);
        sheet.paperHeight = Mm(210);
        sheet.orientation = Orientation::Landscape;
        sheet.marginLeft = Mm(5.5);
        sheet.marginTop = Mm(6);
        sheet.marginRight = Mm(7.25);
        sheet.marginBottom = Mm(8);
        sheet.columns = 3;
        sheet.columnGap = Mm(2.5);
        sheet.columnOrder = ColumnOrder::DownThenAcross;
        sheet.bands = {band(BandKind::ReportTitle, Mm(10),
                            {textObject("Title", "Ценники", Mm(0), Mm(0), Mm(100), Mm(8))}),
                       band(BandKind::PageHeader, Mm(5)), data, band(BandKind::PageFooter, Mm(5)),
                       band(BandKind::ReportSummary, Mm(6))};
        // The second page exists only as the target of the Sub frame. Its text shows the
        // Организация variable.
        ReportPage sub;
        sub.bands = {band(BandKind::MasterData, Mm(9),
                          {textObject("SubText", "[Организация]", Mm(0), Mm(0), Mm(14), Mm(4))})};

        ReportDocument document;
        document.pages = {sheet, sub};
        // Variable values are expressions: one is a quoted string literal with inner double
        // quotes, the other uses another name in brackets.
        document.variables = {{QStringLiteral("Организация"), QStringLiteral("'ООО \"Веснота\"'")},
                              {QStringLiteral("Итого"), QStringLiteral("[РУБ] * 2")}};
        return document;
    }

    // QVERIFY in a void helper returns only from the helper on failure, and the calling test
    // carries on. write errors are not checked.
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    // Struck-out text is kept; templates without it keep their bytes (no key written).
    void strikeOutWrittenOnlyWhenSet() {
        ReportDocument document = everyKind();
        const QByteArray plain = templateToBytes(document);
        QVERIFY(!plain.contains("strikeOut"));
        // bands[0] is the title band, so this sets strikeOut on the Title text object, not on
        // Name.
        document.pages[0].bands[0].objects[0].as<TextContent>()->strikeOut = true;
        const QByteArray struck = templateToBytes(document);
        // The key appears exactly once because only one object has it set. Its absence in plain
        // means templates that never use it keep the bytes they had.
        QCOMPARE(struck.count("\"strikeOut\": true"), 1);
        ReportDocument read;
        QString error;
        QVERIFY2(templateFromBytes(struck, QStringLiteral("t.frf"), &read, &error),
                 qPrintable(error));
        QVERIFY(read == document);
        QVERIFY(read.pages[0].bands[0].objects[0].as<TextContent>()->strikeOut);
    }

    void roundTripKeepsBytesAndDocument() {
        const ReportDocument original = everyKind();
        const QByteArray first = templateToBytes(original);
        // The bytes begin with a magic line carrying format version 1. refusesBadFiles relies on
        // this: a higher version is refused and a missing magic line marks a foreign file.
        QVERIFY(first.startsWith("VESTORA-FRF 1\n"));
        ReportDocument read;
        QString error;
        QVERIFY2(templateFromBytes(first, QStringLiteral("t.frf"), &read, &error),
                 qPrintable(error));
        QVERIFY(read == original);
        // Writing the read document again gives the same bytes, so output is deterministic and
        // nothing that reading drops is written.
        QCOMPARE(templateToBytes(read), first);

        // And through files, as the designer saves and the print run loads.
        QTemporaryDir dir;
        // A Cyrillic name with a space checks that the path reaches the file system unchanged.
        const QString path = dir.filePath(QStringLiteral("Малые ценники.frf"));
        Report report;
        report.setDocument(original);
        // A successful save records the path as the report's file name, and load does the same
        // below.
        QVERIFY2(report.save(path, &error), qPrintable(error));
        QCOMPARE(report.fileName(), path);
        Report loaded;
        QCOMPARE(loaded.load(path, &error), Report::LoadResult::Loaded);
        QVERIFY(loaded.document() == original);
        QCOMPARE(loaded.fileName(), path);
        // Saving the loaded report under a second name must give a file byte-identical to the
        // first.
        const QString again = dir.filePath(QStringLiteral("again.frf"));
        QVERIFY(loaded.save(again));
        QFile a(path), b(again);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
    }

    void lengthsKeepHundredths() {
        ReportDocument document = tagSheet();
        document.pages[0].marginLeft = Mm(12.345678);
        ReportDocument read;
        QVERIFY(
            templateFromBytes(templateToBytes(document), QStringLiteral("t.frf"), &read, nullptr));
        // 12.345678 mm reads back as 12.35: lengths are kept to two decimal places.
        QCOMPARE(read.pages[0].marginLeft.value(), 12.35);
    }

    // Pages that lay each other into sub-report frames: page i shows each page in links[i].
    static ReportDocument subReports(const QList<QList<int>> &links) {
        ReportDocument document;
        for (const QList<int> &shown : links) {
            ReportPage page;
            ReportBand data = band(BandKind::MasterData, Mm(20));
            for (int target : shown)
                data.objects.append({QStringLiteral("Sub%1").arg(target),
                                     Mm(0),
                                     Mm(0),
                                     Mm(50),
                                     Mm(20),
                                     {},
                                     {},
                                     SubReportContent{target}});
            page.bands.append(data);
            document.pages.append(page);
        }
        return document;
    }

    static QByteArray withVariables(const QList<TemplateVariable> &variables) {
        ReportDocument document = tagSheet();
        document.variables = variables;
        return templateToBytes(document);
    }

    // Objects are appended to the first band of tagSheet's first page until that band holds count
    // objects. Each name uses the current size, so names stay distinct. Objects already elsewhere
    // in tagSheet are not counted here.
    static QByteArray withObjects(int count) {
        ReportDocument document = tagSheet();
        QList<ReportObject> &objects = document.pages[0].bands[0].objects;
        while (objects.size() < count)
            objects.append(textObject(QStringLiteral("T%1").arg(objects.size()), QString(), Mm(0),
                                      Mm(0), Mm(1), Mm(1)));
        return templateToBytes(document);
    }

    static QByteArray withPaper(double width, double height) {
        ReportDocument document = tagSheet();
        document.pages[0].paperWidth = Mm(width);
        document.pages[0].paperHeight = Mm(height);
        return templateToBytes(document);
    }

    // Each row pairs bytes with the start of the expected error. Most rows copy good and replace
    // one exact substring to break one field. %1 in the message is filled with the bad file's path
    // in refusesBadFiles.
    void refusesBadFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray good = templateToBytes(everyKind());
        const auto damaged = [](const QString &what) {
            return QStringLiteral("Файл шаблона «%1» повреждён: ") + what;
        };
        const QString foreign = QStringLiteral("Файл «%1» не является шаблоном ценников.");
        QTest::newRow("empty") << QByteArray() << foreign;
        // The explicit length of 20 keeps the embedded zero bytes. Without it, the QByteArray
        // would stop at the first \x00 and hold only one byte.
        QTest::newRow("other program")
            << QByteArray("\x17\x00\x00\x00TfrReport binary", 20) << foreign;
        QTest::newRow("json without magic") << QByteArray("{\"pages\": []}") << foreign;
        // Version 7 is above the 1 that templateToBytes writes, so the file gets its own message
        // instead of a damage report.
        QTest::newRow("newer version")
            << QByteArray("VESTORA-FRF 7\n{}")
            << QStringLiteral("Файл шаблона «%1» записан более новой версией");
        // Half of the good bytes cuts the JSON body off mid-value, so parsing fails and the
        // message reports an error in a line.
        QTest::newRow("cut short") << good.left(good.size() / 2) << damaged("ошибка в строке");
        QTest::newRow("not a block")
            << QByteArray("VESTORA-FRF 1\n[1, 2]") << damaged("нет описания шаблона");
        // QByteArray(good) makes a copy because replace works in place and good is const.
        QTest::newRow("text for a number")
            << QByteArray(good).replace("\"count\": 3", "\"count\": \"три\"")
            << damaged("страница 1: в поле «count» ожидалось число");
        QTest::newRow("unknown element")
            << QByteArray(good).replace("\"kind\": \"barcode\"", "\"kind\": \"chart\"")
            << damaged(
                   "страница 1, полоса 3 «Данные», объект «Code»: неизвестное значение «chart»");
        QTest::newRow("bad colour")
            << QByteArray(good).replace("#123456", "#12345z")
            << damaged("страница 1, полоса 3 «Данные», объект «Name»: неверный цвет «#12345z»");
        QTest::newRow("negative width")
            << QByteArray(good).replace("\"width\": 55.75", "\"width\": -5")
            << damaged("страница 1, полоса 3 «Данные», объект «Name»: значение поля «width» вне");
        QTest::newRow("picture not an image")
            << QByteArray(good).replace("\"data\": \"", "\"data\": \"AAAA")
            << damaged("страница 1, полоса 3 «Данные», объект «Logo»: рисунок повреждён");
        QTest::newRow("sub-report to nowhere")
            << QByteArray(good).replace("\"page\": 1", "\"page\": 5")
            << damaged("вложенный отчёт ссылается");
        QTest::newRow("columns wider than the page")
            << QByteArray(good).replace("\"gap\": 2.5", "\"gap\": 150")
            << damaged("страница 1: колонки с промежутками не помещаются");
        // links {{1}, {1}} makes page index 1 show itself. It is reported as page 2.
        QTest::newRow("sub-report of its own page")
            << templateToBytes(subReports({{1}, {1}}))
            << damaged("подотчёт ссылается сам на себя (страница 2)");
        // Page 0 shows 1, page 1 shows 2 and 3, page 2 shows 3, and page 3 shows 1. That closes
        // the rings 1→3→1 and 1→2→3→1, and the error names page 2, which is index 1.
        QTest::newRow("sub-reports in a ring")
            << templateToBytes(subReports({{1}, {2, 3}, {3}, {1}}))
            << damaged("подотчёт ссылается сам на себя (страница 2)");
        QTest::newRow("variable of itself") << withVariables({{"Цена", "[Цена] * 2"}})
                                            << damaged("переменная «Цена» ссылается сама на себя");
        // b uses c and, inside nested brackets, a and d; c uses b. The ring b→c→b is reported at
        // b, while a, which only starts the list, is fine.
        QTest::newRow("variables in a ring")
            << withVariables({{"a", "1"}, {"b", "IF([c] > 0, [[a] + [d]], 0)"}, {"c", "[b]"}})
            << damaged("переменная «b» ссылается сама на себя");
        // The value names the variable itself in lower case and without brackets, and this is
        // still refused.
        QTest::newRow("variable names another in any case")
            << withVariables({{"Итог", "итог"}}) << damaged("переменная «Итог» ссылается");
        // Limit rows come in pairs with readsWithinLimits: 10001 objects fail while 10000 read,
        // and 2000.01 mm of paper fails while 2000 mm reads.
        QTest::newRow("too many objects")
            << withObjects(10001) << damaged("в шаблоне 10001 объектов, больше 10000");
        QTest::newRow("page over 2 m wide")
            << withPaper(2000.01, 297) << damaged("страница 1: бумага больше 2 м по стороне");
        QTest::newRow("page over 2 m high")
            << withPaper(210, 5000) << damaged("страница 1: бумага больше 2 м по стороне");
        QTest::newRow("margins eat the page")
            << QByteArray(good).replace("\"left\": 5.5", "\"left\": 500")
            << damaged("страница 1: поля страницы не оставляют места");
    }

    // A file that is not a good template is refused with a message naming it; the report keeps
    // the template and file name it had.
    void refusesBadFiles() {
        // A good file is loaded first, so the final checks can show that the failed load kept the
        // earlier document and file name rather than clearing them.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString goodPath = dir.filePath(QStringLiteral("good.frf"));
        const QString badPath = dir.filePath(QStringLiteral("bad.frf"));
        writeFile(goodPath, templateToBytes(tagSheet()));
        writeFile(badPath, bytes);
        Report report;
        QCOMPARE(report.load(goodPath), Report::LoadResult::Loaded);
        QString error;
        QCOMPARE(report.load(badPath, &error), Report::LoadResult::Failed);
        // Every message holds %1, so arg(badPath) requires the error to name the exact file that
        // was refused.
        QVERIFY2(error.startsWith(message.arg(badPath)), qPrintable(error));
        QVERIFY(report.document() == tagSheet());
        QCOMPARE(report.fileName(), goodPath);
    }

    // What the limits leave: the largest page and object count, sub-reports shown many times
    // without a ring, variables that share others.
    void readsWithinLimits_data() {
        // Sub-reports sharing a page: page 2 is reached twice, from 0 directly and through 1, with
        // no ring. Variables sharing one: a uses b and c, and b uses c, so c is shared but nothing
        // leads back to itself.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("10000 objects") << withObjects(10000);
        QTest::newRow("2 m square page") << withPaper(2000, 2000);
        QTest::newRow("sub-reports sharing a page")
            << templateToBytes(subReports({{1, 2}, {2}, {}}));
        QTest::newRow("variables sharing one")
            << withVariables({{"a", "[b] + [c]"}, {"b", "[c] * 2"}, {"c", "1"}});
    }

    void readsWithinLimits() {
        QFETCH(QByteArray, bytes);
        ReportDocument read;
        QString error;
        QVERIFY2(templateFromBytes(bytes, QStringLiteral("t.frf"), &read, &error),
                 qPrintable(error));
    }

    // Editors that save "UTF-8 with BOM" put EF BB BF before the first line.
    void byteOrderMarkIgnored() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bom.frf"));
        // The three BOM bytes go before the magic line. The load must still succeed and give a
        // document equal to the original.
        writeFile(path, "\xEF\xBB\xBF" + templateToBytes(everyKind()));
        Report report;
        QString error;
        QCOMPARE(report.load(path, &error), Report::LoadResult::Loaded);
        QVERIFY(report.document() == everyKind());
    }

    void missingFileChangesNothing() {
        QTemporaryDir dir;
        Report report;
        report.setDocument(tagSheet());
        QString error;
        // A missing file gives Missing rather than Failed, with no error text. The report keeps
        // its document, and its file name stays empty because setDocument does not set one.
        QCOMPARE(report.load(dir.filePath(QStringLiteral("none.frf")), &error),
                 Report::LoadResult::Missing);
        QVERIFY(error.isEmpty());
        QVERIFY(report.document() == tagSheet());
        QVERIFY(report.fileName().isEmpty());
    }

    void failedSaveKeepsOldFile() {
        QTemporaryDir dir;
        Report report;
        report.setDocument(tagSheet());
        QString error;
        const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/t.frf"));
        // The folder in the path does not exist, so the save fails with a message naming the path,
        // and the file name is not set.
        QVERIFY(!report.save(nowhere, &error));
        QVERIFY2(
            error.startsWith(QStringLiteral("Не удалось записать файл шаблона «%1»").arg(nowhere)),
            qPrintable(error));
        QVERIFY(report.fileName().isEmpty());
        // A folder where the file should be: nothing written, nothing lost.
        const QString folder = dir.filePath(QStringLiteral("folder.frf"));
        // A directory stands at the target name. The save must fail, and the directory must still
        // be there afterwards.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.frf")));
        QVERIFY(!report.save(folder, &error));
        QVERIFY(QFileInfo(folder).isDir());
    }
};

// QTEST_MAIN generates a main that runs each private slot in turn, with the _data slots feeding
// rows to the test of the same name.
QTEST_MAIN(TestTemplateFile)
#include "tst_templatefile.moc"
