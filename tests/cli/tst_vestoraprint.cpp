/*
 * Black-box tests of the vestora-print program, which prints price tags of a card base into a PDF
 * file. Most tests start the program through printTags() on the shared demo copy or on a small
 * base built with makeCardBase(). Their results are read back with pdfText() and with the external
 * tools pdftoppm, zbarimg, pdftotext and pdfinfo. The cases cover tag order and copies, barcode
 * checks before printing, values written by other programs, and resolution for label printers.
 * They also cover settings found beside the program, the --changed, --since and --start options,
 * exit codes for bad input, and the shipped roll templates. Template files are also read and
 * written directly through readTemplateFile and writeTemplateFile.
 */
#include "cardbase.h"
#include "inifile.h"
#include "pdftext.h"
#include "sqlfixture.h"
#ifndef Q_MOC_RUN
#include "labelsheet.h"
#include "templatefile.h"
#endif

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Folder of the built programs, templates and example base, fixed at compile time.
const QString kProgramDir = QStringLiteral(VESTORA_PROGRAM_DIR);
// A copy of the demo base: printing marks the printed tags in the base it reads.
QString demoCopy() {
    // The static folder lives until the test program exits, so every test uses the same copy.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.cloth"));
    // The copy is made only on the first call and then reused; prints made by one test stay marked
    // in it for later tests.
    if (!QFile::exists(path)) {
        QFile::copy(kProgramDir + QStringLiteral("/examples/demo.cloth"), path);
        // The installed demo may be read-only, but printing writes the printed marks into the
        // base.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    return path;
}
// Initialized before any test runs; kProgramDir is defined earlier in this file, so it is ready
// when demoCopy() reads it.
const QString kDemoBase = demoCopy();

// exitCode stays -1 when the program did not finish normally.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs any program for at most 120000 ms; a hang or crash leaves the default Result with exitCode
// -1.
Result run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs the vestora-print from the build folder; tests that need a copy elsewhere call run()
// directly.
Result printTags(const QStringList &arguments) {
    return run(kProgramDir + QStringLiteral("/vestora-print"), arguments);
}

// Barcodes zbarimg reads on page 1 of a PDF rendered at 300 dpi.
QStringList decodedBarcodes(const QString &pdf, const QTemporaryDir &dir) {
    // pdftoppm with -singlefile writes page 1 to the given name with .png added, which is the name
    // zbarimg reads below.
    const QString png = dir.filePath(QStringLiteral("page"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                       QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
    QProcess process;
    process.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                              png + QStringLiteral(".png")});
    // A zbarimg that does not finish within 60 s yields only what it had written by then, so the
    // comparison fails instead of hanging.
    process.waitForFinished(60000);
    QStringList codes = QString::fromUtf8(process.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorting makes the result independent of where the codes sit on the page; callers sort their
    // expected lists the same way.
    codes.sort();
    codes.removeDuplicates(); // zbar reports equal codes of one image once
    return codes;
}

// Values of one column of the demo base, in record order.
QStringList demoColumn(const QString &sql) {
    // The database and query live in an inner block so that both are destroyed before
    // removeDatabase, which Qt requires for a connection that is no longer in use.
    QStringList values;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
        db.setDatabaseName(kDemoBase);
        // The base is opened read-only so that reading values cannot change what the program under
        // test later prints.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        QSqlQuery q(sql, db);
        while (q.next())
            values.append(q.value(0).toString());
    }
    // The connection is named demo, so it is removed after each call for the next call to add it
    // again.
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    return values;
}

} // namespace

class TestVestoraPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCardOfTheDemoBase();
    void barcodesDecode_data();
    void barcodesDecode();
    void copiesInJournalOrder();
    void organisationFromSettingsBesideTheProgram();
    void progressForLongRuns();
    void tagsCheckedBeforePrinting();
    void valuesAnotherProgramWrote();
    void negativePriceUnderARouble();
    void codesForALabelPrinter_data();
    void codesForALabelPrinter();
    void templateWithoutPrintablePage();
    void errors_data();
    void errors();
    void help();
    void changedCardsOnly();
    void startAtLabel();
    void rollTemplatesForAThermalPrinter_data();
    void rollTemplatesForAThermalPrinter();
};

// Prints every card with copies on the small template, then checks the PDF text for each name and
// for one organisation line per copy.
void TestVestoraPrint::everyCardOfTheDemoBase() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("all.pdf"));
    // --org sets the organisation line, so its number of appearances in the text equals the number
    // of tags printed.
    const Result r = printTags({kDemoBase, QStringLiteral("--all"), QStringLiteral("--template"),
                                QStringLiteral("small"), QStringLiteral("-o"), pdf,
                                QStringLiteral("--org"), QStringLiteral("ИП Петрова")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // Long names wrap onto two lines.
    const QString text = pdfText(pdf).simplified();
    // One tag per copy: the organisation line appears once on every tag.
    const QStringList copies =
        demoColumn(QStringLiteral("SELECT SUM(Tag) FROM tblCard WHERE Tag > 0"));
    // SUM(Tag) is the total number of copies over the cards that have any; value(0) gives an empty
    // string, read as 0, if the query returns nothing.
    QCOMPARE(text.count(QStringLiteral("ИП Петрова")), copies.value(0).toInt());
    // Every card with copies must show its name somewhere in the text; simplified() joins names
    // that wrap onto two lines.
    for (const QString &name :
         demoColumn(QStringLiteral("SELECT Card_Name FROM tblCard WHERE Tag > 0")))
        QVERIFY2(text.contains(name), qPrintable(name));
}

void TestVestoraPrint::barcodesDecode_data() {
    QTest::addColumn<QString>("templateName");
    QTest::newRow("large") << "large";
    QTest::newRow("middle") << "middle";
    QTest::newRow("small") << "small";
}

// Every barcode of the first page scans as its card's code.
void TestVestoraPrint::barcodesDecode() {
    // Runs once for each of the large, middle and small templates.
    QFETCH(QString, templateName);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    // Four cards fit the first page of every template.
    const Result r =
        printTags({kDemoBase, QStringLiteral("--ids"), QStringLiteral("1,2,3"),
                   QStringLiteral("--template"), templateName, QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    // Cards without copies print no tag, so only ids with Tag > 0 are expected among the decoded
    // barcodes.
    QStringList expected = demoColumn(
        QStringLiteral("SELECT Barcode FROM tblCard WHERE ID_CARD IN (1, 2, 3) AND Tag > 0"));
    expected.sort();
    // decodedBarcodes sorts and removes duplicates, so a card printed in several copies is
    // expected once.
    QCOMPARE(decodedBarcodes(pdf, dir), expected);
}

// Cards print in the journal's record order whatever order the ids are given in, each card's
// copies together; a card with no copies prints nothing; a card without a barcode prints its
// tag without one.
void TestVestoraPrint::copiesInJournalOrder() {
    // Builds a three-card base where Альфа has 2 copies and a barcode, Бета 0 copies, and Гамма 1
    // copy and no barcode.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("cards.cloth"));
    const QVariant null;
    QVERIFY(makeCardBase(base, {{"Альфа", 150.5, "шт.", 2, null, 1, "4610181590830"},
                                {"Бета", 12.05, "пара", 0, null, null, null},
                                {"Гамма", 0.99, "шт.", 1, null, null, null}}));
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    // The ids are given as 3,2,1 to show that the order of the arguments does not set the order of
    // the tags.
    const Result r = printTags({base, QStringLiteral("--ids"), QStringLiteral("3,2,1"),
                                QStringLiteral("--template"), QStringLiteral("large"),
                                QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    const QString text = pdfText(pdf);
    const QRegularExpression names(QStringLiteral("Альфа|Бета|Гамма"));
    QStringList order;
    for (auto it = names.globalMatch(text); it.hasNext();)
        order.append(it.next().captured());
    // Record order with copies together: Альфа twice, then Гамма, and nothing for Бета's zero
    // copies.
    QCOMPARE(order, QStringList({"Альфа", "Альфа", "Гамма"}));
    QVERIFY(text.contains(QStringLiteral("ООО «Лён»")));
    // Only Альфа has a barcode, and its two tags decode to one value after duplicates are removed.
    QCOMPARE(decodedBarcodes(pdf, dir), QStringList({"4610181590830"}));
    QVERIFY2(!text.contains(QStringLiteral("штрихкод")), qPrintable(text)); // no error box
}

// The organisation comes from DefParametrs.ini beside the program, the templates from the
// Template folder beside it, whatever the working folder.
void TestVestoraPrint::organisationFromSettingsBesideTheProgram() {
    // The program is copied into an empty folder so that it can find its settings and templates
    // only beside itself.
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("vestora-print"));
    QVERIFY(QFile::copy(kProgramDir + QStringLiteral("/vestora-print"), program));
    // Only the middle template is placed in the Template folder, and the run below gives no
    // --template.
    QVERIFY(QDir(programDir.path()).mkdir(QStringLiteral("Template")));
    const QString middle = QStringLiteral("/Template/Средние ценники.frf");
    QVERIFY(QFile::copy(kProgramDir + middle, programDir.path() + middle));
    // Writes the organisation into DefParametrs.ini under the section and key the program reads.
    IniFile settings(programDir.filePath(QStringLiteral("DefParametrs.ini")));
    settings.writeString(QStringLiteral("TfmMainVestora"), QStringLiteral("DEFAULT NAME_FIRM"),
                         QStringLiteral("Ателье «Ёлка»"));

    // The working folder is another empty folder, so files found relative to it would not be the
    // ones written above.
    QTemporaryDir work;
    const QString pdf = work.filePath(QStringLiteral("tags.pdf"));
    QProcess process;
    process.setWorkingDirectory(work.path());
    process.start(program, {kDemoBase, QStringLiteral("--ids"), QStringLiteral("1"),
                            QStringLiteral("-o"), pdf});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(pdfText(pdf).contains(QStringLiteral("Ателье «Ёлка»")));

    // Given on the command line, the organisation wins over the settings.
    const Result r =
        run(program, {kDemoBase, QStringLiteral("--ids"), QStringLiteral("1"), QStringLiteral("-o"),
                      pdf, QStringLiteral("--org"), QStringLiteral("Другая")});
    // The run with --org must print that name and no trace of the one from the settings.
    QCOMPARE(r.exitCode, 0);
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QStringLiteral("Другая")));
    QVERIFY(!text.contains(QStringLiteral("Ёлка")));
}

// Checks that a long run reports progress on standard error and a short one stays silent.
void TestVestoraPrint::progressForLongRuns() {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("many.cloth"));
    // The eighth field is the card's group: 600 copies of socks in one group and a single scarf in
    // another.
    QVERIFY(makeCardBase(base, {{"Носки", 99, "пара", 600, {}, {}, {}, "Носки"},
                                {"Шарф", 500, "шт.", 1, {}, {}, {}, "Шарфы"}}));
    const QString pdf = dir.filePath(QStringLiteral("many.pdf"));
    // --group selects the socks alone; 600 tags is long enough for the progress report.
    Result r = printTags({base, QStringLiteral("--group"), QStringLiteral("Носки"),
                          QStringLiteral("--template"), QStringLiteral("small"),
                          QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    // The report ends with the full count, 600 of 600, and the scarf of the other group must not
    // be printed.
    QVERIFY2(r.err.contains(QStringLiteral("600 из 600")), qPrintable(r.err));
    QVERIFY(!pdfText(pdf).contains(QStringLiteral("Шарф")));

    // A short run says nothing.
    r = printTags(
        {base, QStringLiteral("--group"), QStringLiteral("Шарфы"), QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    // With a single tag nothing at all may appear on standard error.
    QCOMPARE(r.err, QString());
}

// Every tag is checked before the PDF is written: the list goes to standard error, faulty
// barcodes are left off their tags (never an error mark), an error makes the exit code 4 and
// --strict writes nothing; a warning alone changes nothing.
void TestVestoraPrint::tagsCheckedBeforePrinting() {
    // Six cards: one with an empty barcode, three invalid barcodes, a twelve-digit UPC code and a
    // wrong check digit.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("codes.cloth"));
    const QVariant null;
    // The empty barcode on card 1 is not an error, which is why the expected list begins with ID
    // 2.
    QVERIFY(makeCardBase(base, {{"Без кода", 10, "шт.", 1, null, null, ""},
                                {"Буквы", 11, "шт.", 1, null, null, "ABC-123"},
                                {"Чужая цифра", 12, "шт.", 1, null, null, "4601234567890"},
                                {"Восемь цифр", 13, "шт.", 1, null, null, "46012340"},
                                {"Код UPC", 14, "шт.", 2, null, null, "036000291452"},
                                {"Опечатка", 15, "шт.", 1, null, null, "4601234567891"}}));
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    const QStringList all = {base,
                             QStringLiteral("--all"),
                             QStringLiteral("--template"),
                             QStringLiteral("large"),
                             QStringLiteral("-o"),
                             pdf};
    // With errors among the tags the PDF is still written and the exit code is 4.
    Result r = printTags(all);
    QCOMPARE(r.exitCode, 4);
    // Empty lines are dropped, so each entry is one message in the order of the cards.
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected = {
        "ошибка: ID 2 «Буквы»: штрихкод ABC-123 — недопустимые символы для EAN-13",
        "ошибка: ID 3 «Чужая цифра»: штрихкод 4601234567890 — неверная контрольная цифра "
        "EAN-13 (должна быть 3)",
        "ошибка: ID 4 «Восемь цифр»: штрихкод 46012340 — неверная длина значения для EAN-13",
        "предупреждение: ID 5 «Код UPC»: к штрихкоду 036000291452 добавлена контрольная цифра, "
        "напечатан 0360002914522; если это код UPC-A, введите 0036000291452",
        "ошибка: ID 6 «Опечатка»: штрихкод 4601234567891 — неверная контрольная цифра EAN-13 "
        "(должна быть 3)",
    };
    // Only the first five lines are compared exactly; the summary line after them is checked apart
    // below.
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // The last line is the summary that the tags were printed with errors.
    QVERIFY2(lines.last().contains(QStringLiteral("напечатано с ошибками")), qPrintable(r.err));
    // Every card printed; only the code that can be drawn, and nothing that marks an error.
    const QString text = pdfText(pdf);
    for (const char *name :
         {"Без кода", "Буквы", "Чужая цифра", "Восемь цифр", "Код UPC", "Опечатка"})
        QVERIFY2(text.contains(QString::fromUtf8(name)), name);
    // The PDF must show no error text, no marker of a bad code and no word beginning with Неверн;
    // faulty barcodes are simply left off their tags.
    QVERIFY2(!text.contains(QStringLiteral("ошибка")) && !text.contains(QStringLiteral("⟨")) &&
                 !text.contains(QStringLiteral("Неверн")),
             qPrintable(text));
    // Only the UPC card's code is drawn, with a check digit appended to make 13 digits; its two
    // copies decode to one value.
    QCOMPARE(decodedBarcodes(pdf, dir), QStringList({"0360002914522"}));

    // Strict: the same list, no file.
    QVERIFY(QFile::remove(pdf));
    // --strict gives the same checks and exit code but writes no PDF.
    r = printTags(all + QStringList{QStringLiteral("--strict")});
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains(expected[0]), qPrintable(r.err));
    QVERIFY(!QFile::exists(pdf));

    // A warning alone: printed, exit 0, strict or not.
    for (const QStringList &extra : {QStringList(), QStringList{QStringLiteral("--strict")}}) {
        // Cards 1 and 5 give only the warning, so the run prints with exit code 0 whether or not
        // --strict is given.
        r = printTags(QStringList{base, QStringLiteral("--ids"), QStringLiteral("1,5"),
                                  QStringLiteral("-o"), pdf} +
                      extra);
        QCOMPARE(r.exitCode, 0);
        // Standard error holds exactly the warning, with no summary line.
        QCOMPARE(r.err.trimmed(), expected[3]);
        QCOMPARE(decodedBarcodes(pdf, dir), QStringList({"0360002914522"}));
    }
}

// Values no journal edit gives, written into the base by another program: the card is left
// out and listed, nothing is allocated for an absurd copies count, the rest prints.
void TestVestoraPrint::valuesAnotherProgramWrote() {
    // Each base value below is one the journal itself would not let a user enter.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("foreign.cloth"));
    const QVariant null;
    // Three repeats of a 27-character phrase make an 81-character name, past the 50-character
    // limit.
    const QString longName = QStringLiteral("Очень длинное наименование ").repeated(3);
    // Cards with copies of 2147483647 and -3, a price given as text, and the long name; SQLite
    // keeps the text price as it is written.
    QVERIFY(makeCardBase(base, {{"Обычная", 100, "шт.", 1},
                                {"Миллиард копий", 100, "шт.", 2147483647LL},
                                {"Минус копии", 100, "шт.", -3},
                                {"Цена словами", "сто рублей", "шт.", 1},
                                {longName, 100, "шт.", 1}}));
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    const Result r = printTags({base, QStringLiteral("--all"), QStringLiteral("-o"), pdf});
    // Cards that are left out count as errors, so the exit code is 4 while the ordinary card still
    // prints.
    QCOMPARE(r.exitCode, 4);
    // Each left-out card is named with its reason; the long name's message carries its length,
    // here 81.
    for (const QString &line :
         {QStringLiteral("ошибка: ID 2 «Миллиард копий»: число копий «2147483647» вне пределов "
                         "0–9999 — карточка не печатается"),
          QStringLiteral("ошибка: ID 3 «Минус копии»: число копий «-3» вне пределов 0–9999 — "
                         "карточка не печатается"),
          QStringLiteral("ошибка: ID 4 «Цена словами»: цена «сто рублей» — не число — карточка "
                         "не печатается"),
          QStringLiteral("наименование длиннее 50 символов (%1) — карточка не печатается")
              .arg(longName.size())})
        QVERIFY2(r.err.contains(line), qPrintable(r.err));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QStringLiteral("Обычная")));
    // None of the left-out cards may appear in the PDF.
    for (const char *left : {"Миллиард", "Минус", "Цена словами", "Очень"})
        QVERIFY2(!text.contains(QString::fromUtf8(left)), left);
}

// A negative price under a rouble keeps its sign where roubles and kopecks print apart.
void TestVestoraPrint::negativePriceUnderARouble() {
    // A price of -0.5 has 0 roubles, and the sign must stay on the roubles part.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("minus.cloth"));
    QVERIFY(makeCardBase(base, {{"Скидка", -0.5, "шт.", 1}}));
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    // The same PDF path is rewritten by each of the three templates in turn.
    for (const char *templateName : {"large", "middle", "small"}) {
        const Result r = printTags({base, QStringLiteral("--all"), QStringLiteral("--template"),
                                    QLatin1String(templateName), QStringLiteral("-o"), pdf});
        QCOMPARE(r.exitCode, 0);
        const QString text = pdfText(pdf);
        // The text must hold -0 for the roubles and 50 for the kopecks.
        QVERIFY2(text.contains(QStringLiteral("-0")) && text.contains(QStringLiteral("50")),
                 qPrintable(text));
    }
}

void TestVestoraPrint::codesForALabelPrinter_data() {
    QTest::addColumn<QString>("templateName");
    QTest::newRow("large") << "large";
    QTest::newRow("middle") << "middle";
    QTest::newRow("small") << "small";
}

// Laid out for a 203-dpi label printer, every code of a page scans when the page is printed
// black and white at that resolution.
void TestVestoraPrint::codesForALabelPrinter() {
    // Runs once for each of the large, middle and small templates, laid out with --dpi 203.
    QFETCH(QString, templateName);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    const Result r =
        printTags({kDemoBase, QStringLiteral("--all"), QStringLiteral("--template"), templateName,
                   QStringLiteral("--dpi"), QStringLiteral("203"), QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    // The same page read finely in grey is the reference: each of its codes must scan at 203.
    const auto codes = [&](const QStringList &render) {
        // Renders page 1 with the given pdftoppm options and returns the sorted set of codes
        // zbarimg reads from the image.
        const QString png = dir.filePath(QStringLiteral("page"));
        QProcess::execute(QStringLiteral("pdftoppm"),
                          render + QStringList{QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("1"),
                                               QStringLiteral("-png"),
                                               QStringLiteral("-singlefile"), pdf, png});
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                               png + QStringLiteral(".png")});
        zbar.waitForFinished(60000);
        QStringList found = QString::fromUtf8(zbar.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        found.sort();
        found.removeDuplicates();
        return found;
    };
    // The reference is read at 600 dpi in grey, fine enough that every code on the page should
    // scan.
    const QStringList reference =
        codes({QStringLiteral("-r"), QStringLiteral("600"), QStringLiteral("-gray")});
    // At least 5 codes must scan in the reference, so the comparison below is not made on an
    // almost empty page.
    QVERIFY(reference.size() >= 5);
    // At 203 dpi in black and white every code of the reference must still scan, and no other code
    // may appear.
    QCOMPARE(codes({QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-mono")}),
             reference);
}

// A template that gives no page is the input's fault, not the output's.
void TestVestoraPrint::templateWithoutPrintablePage() {
    // Writes a template with the file header line and JSON holding empty pages and variables
    // lists.
    QTemporaryDir dir;
    const QString frf = dir.filePath(QStringLiteral("empty.frf"));
    QFile file(frf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("VESTORA-FRF 1\n{\n    \"pages\": [\n    ],\n    \"variables\": [\n    ]\n}\n");
    file.close();
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    const Result r = printTags({kDemoBase, QStringLiteral("--ids"), QStringLiteral("1"),
                                QStringLiteral("--template"), frf, QStringLiteral("-o"), pdf});
    // Exit code 2 marks a faulty input, whereas a write failure would give 3; no PDF may be left
    // behind.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("нет ни одной печатаемой страницы")), qPrintable(r.err));
    QVERIFY(!QFile::exists(pdf));
}

// Exit code 1 means bad parameters, 2 an input that cannot be used, and 3 an output that cannot be
// written. Every row also checks a word of the message.
void TestVestoraPrint::errors_data() {
    QTest::addColumn<QStringList>("arguments"); // BASE, OUT and DIR stand for paths
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // OUT is replaced by a PDF path in the test's folder, and each run must leave no file there.
    const QString out = QStringLiteral("OUT");
    // foreign.cloth is a text file created by errors(), so it is not a base and it is not a
    // template either.
    QTest::newRow("missing base") << QStringList{"DIR/none.cloth", "--all", "-o", out} << 2
                                  << "не удалось открыть базу";
    QTest::newRow("foreign base") << QStringList{"DIR/foreign.cloth", "--all", "-o", out} << 2
                                  << "не удалось открыть базу";
    QTest::newRow("unknown template")
        << QStringList{"BASE", "--all", "--template", "huge", "-o", out} << 2
        << "неизвестный шаблон «huge»";
    QTest::newRow("not a template")
        << QStringList{"BASE", "--all", "--template", "DIR/foreign.cloth", "-o", out} << 2
        << "foreign.cloth";
    QTest::newRow("id of no card")
        << QStringList{"BASE", "--ids", "1,999", "-o", out} << 2 << "нет карточки с номером 999";
    QTest::newRow("group of no card")
        << QStringList{"BASE", "--group", "Шубы", "-o", out} << 2 << "нет карточек группы «Шубы»";
    QTest::newRow("output not writable")
        << QStringList{"BASE", "--all", "-o", "DIR/no/such/folder/tags.pdf"} << 3
        << "Не удалось записать файл";
    QTest::newRow("bad id") << QStringList{"BASE", "--ids", "1,x", "-o", out} << 1
                            << "неверный номер карточки «x»";
    QTest::newRow("no selection") << QStringList{"BASE", "-o", out} << 1
                                  << "укажите одно из --all, --ids или --group";
    QTest::newRow("two selections") << QStringList{"BASE", "--all", "--ids", "1", "-o", out} << 1
                                    << "укажите одно из --all, --ids или --group";
    QTest::newRow("no output") << QStringList{"BASE", "--all"} << 1 << "не указан файл PDF";
    QTest::newRow("no base") << QStringList{"--all", "-o", out} << 1 << "не указана база";
    QTest::newRow("since without changed")
        << QStringList{"BASE", "--all", "--since", "01.03.2026", "-o", out} << 1
        << "--since указывается только вместе с --changed";
    QTest::newRow("bad since date")
        << QStringList{"BASE", "--changed", "--since", "31.02.2026", "-o", out} << 1
        << "неверная дата «31.02.2026»";
    // newer.cloth is a base copy whose user_version errors() sets to 4, which the program reads as
    // made by a newer version.
    QTest::newRow("newer base") << QStringList{"DIR/newer.cloth", "--all", "-o", out} << 2
                                << "База создана более новой версией программы";
    QTest::newRow("bad resolution")
        << QStringList{"BASE", "--all", "--dpi", "5", "-o", out} << 1 << "неверное разрешение «5»";
    QTest::newRow("start zero") << QStringList{"BASE", "--all", "--start", "0", "-o", out} << 1
                                << "неверный номер начальной этикетки «0»";
    // A start label past the last cell of the sheet is refused; the message names how many cells
    // the sheet holds.
    QTest::newRow("start beyond the sheet")
        << QStringList{"BASE", "--all", "--start", "9999", "-o", out} << 1 << "только";
    // The roll template holds one label per page, so any --start above 1 is refused.
    QTest::newRow("start on a roll")
        << QStringList{"BASE",       "--all",
                       "--template", kProgramDir + "/Template/Термоэтикетка 58×40.frf",
                       "--start",    "2",
                       "-o",         out}
        << 1 << "по одной этикетке на странице";
    QTest::newRow("unknown option")
        << QStringList{"BASE", "--all", "--colour", "-o", out} << 1 << "colour";
}

// BASE and OUT are replaced only as whole arguments and DIR anywhere inside one, so a path such as
// DIR/no/such/folder/tags.pdf points into this test's folder.
void TestVestoraPrint::errors() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // Creates the files the rows name: a text file under a base's name, and a base copy marked as
    // newer.
    QFile foreign(dir.filePath(QStringLiteral("foreign.cloth")));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a base at all\n");
    foreign.close();
    const QString newer = dir.filePath(QStringLiteral("newer.cloth"));
    QVERIFY(QFile::copy(kProgramDir + QStringLiteral("/Vestora.dat"), newer));
    QFile::setPermissions(newer, QFile::ReadOwner | QFile::WriteOwner);
    execOn(newer, {QStringLiteral("PRAGMA user_version = 4")});
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    for (QString &a : arguments) {
        a.replace(QStringLiteral("DIR"), dir.path());
        if (a == QStringLiteral("BASE"))
            a = kDemoBase;
        else if (a == QStringLiteral("OUT"))
            a = out;
    }
    const Result r = printTags(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // No refused run may leave a PDF.
    QVERIFY(!QFile::exists(out));
}

// --help exits 0 and names the main options on standard output.
void TestVestoraPrint::help() {
    const Result r = printTags({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    for (const char *word : {"--all", "--ids", "--group", "--template", "--org", "--address", "-o"})
        QVERIFY2(r.out.contains(QLatin1String(word)), word);
}

// --changed prints the cards whose tags are out of date and marks them printed, so that the
// next run finds only what changed after it.
void TestVestoraPrint::changedCardsOnly() {
    // Three cards: Альфа with 2 copies, Бета and Гамма with one each.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("cards.cloth"));
    QVERIFY(makeCardBase(
        base, {{"Альфа", 150.5, "шт.", 2}, {"Бета", 12.05, "пара", 1}, {"Гамма", 0.99, "шт.", 1}}));
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    // Returns the card names in the order they appear in the PDF text, once for each tag.
    const auto names = [&] {
        const QRegularExpression re(QStringLiteral("Альфа|Бета|Гамма"));
        QStringList found;
        for (auto it = re.globalMatch(pdfText(pdf)); it.hasNext();)
            found.append(it.next().captured());
        return found;
    };
    // Removes the PDF before each run, so a file present afterwards was written by that run.
    const auto changed = [&](const QStringList &more = {}) {
        QFile::remove(pdf);
        return printTags(QStringList{base, QStringLiteral("--changed"), QStringLiteral("-o"), pdf} +
                         more);
    };

    // Never printed: every card, as many tags as copies.
    Result r = changed();
    // The first --changed run prints every card and records each card's printed price in
    // tblTagPrinted.
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(names(), QStringList({"Альфа", "Альфа", "Бета", "Гамма"}));
    QCOMPARE(scalar(base, QStringLiteral("SELECT group_concat(ID_CARD || '=' || Printed_Price) "
                                         "FROM tblTagPrinted"))
                 .toString(),
             QStringLiteral("1=150.5,2=12.05,3=0.99"));

    // Nothing changed since: no file, and says so.
    r = changed();
    // With nothing changed, the run succeeds, writes no file, and says so on standard error.
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY2(r.err.contains(QStringLiteral("нет карточек с изменённой ценой")), qPrintable(r.err));

    // Another program reprices Бета (as an import would, with its history row).
    execOn(base,
           {QStringLiteral("UPDATE tblCard SET Card_Price = 10 WHERE ID_CARD = 2"),
            QStringLiteral("INSERT INTO tblPriceHistory (ID_CARD, Old_Price, New_Price, "
                           "Changed_At) VALUES (2, 12.05, 10, datetime('now', 'localtime'))")});
    // Only from tomorrow: none.
    r = changed({QStringLiteral("--since"),
                 QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy"))});
    // --since tomorrow excludes the price change made today, so nothing is printed.
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFile::exists(pdf));
    // --since today, given in ISO form, finds the price change of Бета and prints only its tag.
    r = changed({QStringLiteral("--since"), QDate::currentDate().toString(Qt::ISODate)});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(names(), QStringList({"Бета"}));
    // That run marked Бета printed, so a plain --changed now finds nothing.
    r = changed();
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!QFile::exists(pdf));

    // The discount template shows the old price of the card that went down.
    r = printTags({base, QStringLiteral("--ids"), QStringLiteral("2"), QStringLiteral("--template"),
                   QStringLiteral("discount"), QStringLiteral("-o"), pdf});
    // The discount template prints the previous price, 12 р. 05 к., and the cut (12.05 − 10) /
    // 12.05 ≈ 17%, shown with a minus sign.
    QCOMPARE(r.exitCode, 0);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("12 р. 05 к.")) && text.contains(QStringLiteral("−17%")),
             qPrintable(text));
}

// --start: a partly used sheet. Started at its last cell, the first tag goes there alone and
// the second opens the next sheet.
void TestVestoraPrint::startAtLabel() {
    // Reads the large template to learn how many labels its sheet holds, so the test does not
    // depend on a fixed number.
    ReportDocument large;
    QString error;
    QVERIFY2(readTemplateFile(kProgramDir + QStringLiteral("/Template/Большие ценники.frf"), &large,
                              &error),
             qPrintable(error));
    // With more than one label per sheet, the last cell is a different cell from the first.
    const int perSheet = labelsPerSheet(large);
    QVERIFY(perSheet > 1);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("cards.cloth"));
    const QVariant null;
    QVERIFY(makeCardBase(base, {{"Альфа", 150.5, "шт.", 1, null, null, null},
                                {"Бета", 12.05, "пара", 1, null, null, null}}));
    const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
    // --start set to the sheet's count puts Альфа in the last cell, so Бета has to open page 2.
    const Result r = printTags({base, QStringLiteral("--all"), QStringLiteral("--template"),
                                QStringLiteral("large"), QStringLiteral("--start"),
                                QString::number(perSheet), QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    // pdftotext with the same first and last page and the output - prints the text of that one
    // page to standard output.
    const auto pageText = [&](int page) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                       QString::number(page), pdf, QStringLiteral("-")});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    QVERIFY(pageText(1).contains(QStringLiteral("Альфа")));
    QVERIFY(!pageText(1).contains(QStringLiteral("Бета")));
    QVERIFY(pageText(2).contains(QStringLiteral("Бета")));
}

void TestVestoraPrint::rollTemplatesForAThermalPrinter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("label");
    QTest::newRow("58x40") << QStringLiteral("Термоэтикетка 58×40.frf") << QSizeF(58, 40);
    QTest::newRow("43x25") << QStringLiteral("Термоэтикетка 43×25.frf") << QSizeF(43, 25);
}

// The shipped roll templates: a page is one label, the tag's texts are on it, and its barcode
// reads when printed black and white at 203 dpi; the template keeps its bytes through a save.
void TestVestoraPrint::rollTemplatesForAThermalPrinter() {
    // Runs once for each shipped thermal template, with its label size in millimetres.
    QFETCH(QString, name);
    QFETCH(QSizeF, label);
    const QString path = kProgramDir + QStringLiteral("/Template/") + name;
    ReportDocument document;
    QString error;
    QVERIFY2(readTemplateFile(path, &document, &error), qPrintable(error));
    // A roll template holds exactly one label per page.
    QCOMPARE(labelsPerSheet(document), 1);
    QTemporaryDir dir;
    const QString again = dir.filePath(QStringLiteral("again.frf"));
    // The template is written again and must match the shipped file byte for byte.
    QVERIFY(writeTemplateFile(again, document, &error));
    QFile a(path), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());

    const QString pdf = dir.filePath(QStringLiteral("roll.pdf"));
    // Two cards give two pages, one label each.
    const Result r = printTags({kDemoBase, QStringLiteral("--ids"), QStringLiteral("1,2"),
                                QStringLiteral("--template"), path, QStringLiteral("--dpi"),
                                QStringLiteral("203"), QStringLiteral("-o"), pdf});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.err.contains(QStringLiteral("предупреждение")), qPrintable(r.err));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(60000);
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    // The page count must be exactly 2.
    QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))),
             qPrintable(infoText));
    // pdfinfo gives the page size in points, and the two numbers are captured.
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(infoText);
    QVERIFY(size.hasMatch());
    // Points are turned into millimetres by multiplying by 25.4 and dividing by 72, so a 58 mm
    // label is about 164.4 pt; half a millimetre of difference is allowed.
    QVERIFY(std::abs(size.captured(1).toDouble() * 25.4 / 72 - label.width()) < 0.5);
    QVERIFY(std::abs(size.captured(2).toDouble() * 25.4 / 72 - label.height()) < 0.5);
    const QString text = pdfText(pdf);
    for (const QString &part : demoColumn(QStringLiteral(
             "SELECT Articul FROM tblCard WHERE ID_CARD IN (1, 2) ORDER BY ID_CARD")))
        QVERIFY2(text.contains(part), qPrintable(text));

    // Without -png, pdftoppm -mono writes a PBM image, read below as image + ".pbm".
    const QString image = dir.filePath(QStringLiteral("roll"));
    // Only page 1, card 1's label, is rendered, at 203 dpi in black and white.
    QCOMPARE(
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-mono"),
                           QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                           QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, image}),
        0);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                           image + QStringLiteral(".pbm")});
    zbar.waitForFinished(60000);
    const QStringList codes =
        demoColumn(QStringLiteral("SELECT Barcode FROM tblCard WHERE ID_CARD = 1"));
    // The single code read from the label must equal card 1's barcode.
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), codes.value(0));
}

QTEST_GUILESS_MAIN(TestVestoraPrint)
#include "tst_vestoraprint.moc"
