/*
 * Tests the spreadsheet reader. readSheetFile tells CSV, xlsx and ods files apart, detects the
 * separator and encoding for CSV, and returns a SheetFile whose sheet holds rows of typed cells.
 * readCsv, toCsv, normalizeNumber and parseNumber are tested directly. Fixture files come from the
 * source tree through the VESTORA_SOURCE_DIR macro. Bad input must throw SheetError, and the test
 * checks that its message contains a given substring.
 */
#include "sheet.h"

#include <QtTest>

namespace {

QString fixture(const QString &name) {
    // The macro is a string literal set at build time, joined to the folder path by literal
    // concatenation, so the fixtures are read in place and not copied.
    return QStringLiteral(VESTORA_SOURCE_DIR "/tests/lib/sheet/fixtures/") + name;
}

// Whole rows are compared as lists of display texts, which hides how each format stored its cell
// kinds.
QStringList texts(const SheetRow &row) {
    QStringList out;
    for (const SheetCell &c : row)
        out.append(c.displayText());
    return out;
}

} // namespace

class TestSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The same goods table is saved by six writers. An empty separator marks a workbook row:
    // format, separator and encoding are not checked there, and the sheet name is checked instead,
    // so the 0 encoding goes unused.
    void sameRowsFromEveryWriter_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("encoding");
        // Encodings travel through the data table as int and are compared after int() on the read
        // value.
        const int utf8 = int(TextEncoding::Utf8), cp1251 = int(TextEncoding::Windows1251);
        QTest::newRow("csv utf-8 with BOM, semicolon") << "goods-utf8-semicolon.csv"
                                                       << ";" << utf8;
        QTest::newRow("csv utf-8, comma") << "goods-utf8-comma.csv"
                                          << "," << utf8;
        QTest::newRow("csv windows-1251") << "goods-cp1251.csv"
                                          << ";" << cp1251;
        QTest::newRow("xlsx by openpyxl") << "goods-openpyxl.xlsx"
                                          << "" << 0;
        QTest::newRow("xlsx by LibreOffice") << "goods-lo.xlsx"
                                             << "" << 0;
        QTest::newRow("ods by LibreOffice") << "goods-lo.ods"
                                            << "" << 0;
    }
    void sameRowsFromEveryWriter() {
        QFETCH(QString, file);
        QFETCH(QString, separator);
        QFETCH(int, encoding);
        const SheetFile read = readSheetFile(fixture(file));
        if (!separator.isEmpty()) {
            QCOMPARE(read.format, SheetFile::Format::Csv);
            QCOMPARE(QString(read.separator), separator);
            QCOMPARE(int(read.encoding), encoding);
        } else {
            QCOMPARE(read.sheet.name, QStringLiteral("Товары"));
        }
        const Sheet &s = read.sheet;
        // Five rows: the header and four goods.
        QCOMPARE(s.rows.size(), 5);
        QCOMPARE(texts(s.rows[0]),
                 QStringList({"Артикул", "Наименование", "Группа", "Цена", "Кол-во", "Штрихкод",
                              "Размер", "Страна", "Марка", "Состав"}));
        // Texts with the separator, quotes and guillemets come through whole.
        QCOMPARE(s.cell(3, 1).displayText(), QStringLiteral("Футболка «Лето», белая"));
        // This text contains both the semicolon separator and double quotes, so CSV writers must
        // quote it and the reader must undo that quoting.
        QCOMPARE(s.cell(4, 1).displayText(), QStringLiteral("Куртка; демисезон \"Норд\""));
        // The barcode in column 5 must keep all 13 digits in every format.
        QCOMPARE(s.cell(1, 5).displayText(), QStringLiteral("4601234567893"));
        QVERIFY(s.cell(3, 5).isEmpty());
        QCOMPARE(s.cell(2, 9).displayText(), QStringLiteral("полиэстер"));
        // Prices for rows 1–4 in column 3. The text may differ per writer, but parseNumber must
        // give the same value; for example row 1 reads as 1499.90 whether it was stored as 1499,9
        // text or as a number.
        const double prices[] = {1499.90, 2300, 499.5, 12990};
        for (int r = 1; r <= 4; ++r) {
            const auto price = parseNumber(s.cell(r, 3).displayText());
            QVERIFY2(price.has_value(), qPrintable(s.cell(r, 3).displayText()));
            QCOMPARE(*price, prices[r - 1]);
        }
        // The quantity 3 must display as "3" in every format, without a fractional part.
        QCOMPARE(s.cell(3, 4).displayText(), QStringLiteral("3"));
    }

    void kindsOfCells_data() {
        QTest::addColumn<QString>("file");
        // cachedFormula marks writers that store a formula's last result next to the formula.
        QTest::addColumn<bool>("cachedFormula");
        QTest::newRow("openpyxl") << "cells-openpyxl.xlsx" << false;
        QTest::newRow("LibreOffice xlsx") << "cells-lo.xlsx" << true;
        QTest::newRow("LibreOffice ods") << "cells-lo.ods" << true;
    }
    void kindsOfCells() {
        QFETCH(QString, file);
        QFETCH(bool, cachedFormula);
        const Sheet s = readSheetFile(fixture(file)).sheet;
        // A merged header names each column under it.
        QCOMPARE(texts(s.rows[0]), QStringList({"Товар", "Цена", "Цена", "Дата"}));
        QCOMPARE(s.cell(1, 1).kind, SheetCell::Kind::Number);
        QCOMPARE(s.cell(1, 1).number, 350.0);
        // A formula gives its cached value; one saved without it is an error cell.
        if (cachedFormula) {
            QCOMPARE(s.cell(1, 2).kind, SheetCell::Kind::Number);
            QCOMPARE(s.cell(1, 2).number, 700.0);
        } else {
            QCOMPARE(s.cell(1, 2).kind, SheetCell::Kind::Error);
        }
        // Date cells display as day.month.year: 2024-03-05 shows as "05.03.2024".
        QCOMPARE(s.cell(1, 3).kind, SheetCell::Kind::Date);
        QCOMPARE(s.cell(1, 3).date, QDate(2024, 3, 5));
        QCOMPARE(s.cell(1, 3).displayText(), QStringLiteral("05.03.2024"));
        // A barcode stored as a number reads with all its digits.
        QCOMPARE(s.cell(2, 1).displayText(), QStringLiteral("4601234567893"));
        // LibreOffice keeps TRUE as the number 1 with a formula.
        QCOMPARE(s.cell(2, 2).number, 1.0);
    }

    void chosenSheet() {
        SheetReadOptions options;
        // sheetIndex counts from 0, so 1 selects the second sheet. sheetNames still lists all
        // sheets in file order.
        options.sheetIndex = 1;
        const SheetFile read = readSheetFile(fixture("goods-openpyxl.xlsx"), options);
        QCOMPARE(read.sheetNames, QStringList({"Товары", "Остатки"}));
        QCOMPARE(read.sheet.name, QStringLiteral("Остатки"));
        QCOMPARE(texts(read.sheet.rows[1]), QStringList({"Шарф", "350"}));
        const SheetFile ods = readSheetFile(fixture("goods-lo.ods"), options);
        QCOMPARE(ods.sheetNames, QStringList({"Товары", "Остатки"}));
        QCOMPARE(texts(ods.sheet.rows[1]), QStringList({"Шарф", "350"}));
        // A first sheet with no rows reads as empty; the caller says so.
        QVERIFY(readSheetFile(fixture("empty-first-sheet.xlsx")).sheet.rows.isEmpty());
        // Index 5 is past the two sheets in the file, and readSheetFile throws SheetError rather
        // than returning an empty sheet.
        options.sheetIndex = 5;
        QVERIFY_THROWS_EXCEPTION(SheetError, readSheetFile(fixture("goods-lo.ods"), options));
    }

    void encodingOverride() {
        SheetReadOptions options;
        options.encoding = TextEncoding::Windows1251;
        // A forced encoding is used as given, not second-guessed. read.encoding reports the
        // override, and the UTF-8 header no longer reads as Артикул.
        const SheetFile wrong = readSheetFile(fixture("goods-utf8-comma.csv"), options);
        QCOMPARE(wrong.encoding, TextEncoding::Windows1251);
        QVERIFY(wrong.sheet.cell(0, 0).text != QStringLiteral("Артикул"));
        options.encoding = TextEncoding::Utf8;
        // With the right encoding and separator given, the same file reads its first header
        // correctly.
        options.separator = u',';
        const SheetFile right = readSheetFile(fixture("goods-utf8-comma.csv"), options);
        QCOMPARE(right.sheet.cell(0, 0).text, QStringLiteral("Артикул"));
    }

    void csvQuotingAndLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The expected result is a list of rows, each a list of cell texts. An empty list stands
        // for an empty row.
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("quoted newline and doubled quote")
            << QByteArray("a;\"b\nc\";\"say \"\"hi\"\"\"\r\nd;e;f\r\n")
            << QList<QStringList>{{"a", "b\nc", "say \"hi\""}, {"d", "e", "f"}};
        QTest::newRow("blank line keeps its row number")
            << QByteArray("a;b\n\nc;d") << QList<QStringList>{{"a", "b"}, {}, {"c", "d"}};
        QTest::newRow("tab separated") << QByteArray("x\ty\tz\n1\t2\t3\n")
                                       << QList<QStringList>{{"x", "y", "z"}, {"1", "2", "3"}};
        // Each data line has one comma and one semicolon, and the header has only a semicolon. The
        // commas inside prices must not make the comma the separator.
        QTest::newRow("decimal commas do not make a comma file")
            << QByteArray("Товар;Цена\nШарф;350,50\nНоски;99,90\n")
            << QList<QStringList>{{"Товар", "Цена"}, {"Шарф", "350,50"}, {"Носки", "99,90"}};
        QTest::newRow("CR line ends")
            << QByteArray("a,b\rc,d\r") << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    }
    void csvQuotingAndLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        const Sheet s = readCsv(bytes).sheet;
        QList<QStringList> got;
        for (const SheetRow &r : s.rows)
            got.append(texts(r));
        QCOMPARE(got, rows);
        // What toCsv writes reads back the same.
        if (!rows.contains(QStringList())) {
            const Sheet again = readCsv(toCsv(rows).toUtf8()).sheet;
            QList<QStringList> back;
            for (const SheetRow &r : again.rows)
                back.append(texts(r));
            QCOMPARE(back, rows);
        }
    }

    void numbersAsShopsTypeThem_data() {
        QTest::addColumn<QString>("text");
        // An empty number means normalizeNumber gives no value; value_or(QString()) turns that
        // into an empty string so one QCOMPARE covers both outcomes.
        QTest::addColumn<QString>("number"); // empty: no number
        QTest::newRow("space and comma") << "1 499,90"
                                         << "1499.90";
        QTest::newRow("no-break space") << "1\u00a0499,90"
                                        << "1499.90";
        QTest::newRow("point") << "1499.9"
                               << "1499.9";
        QTest::newRow("rouble sign") << "1 499,90 ₽"
                                     << "1499.90";
        QTest::newRow("руб.") << "1499,90 руб."
                              << "1499.90";
        QTest::newRow("р.") << "350 р."
                            << "350";
        // When both marks appear, the first groups thousands and the last is the decimal mark:
        // "1,499.90" and "1.499,90" both give 1499.90. Points alone in groups of three, as in
        // "1.250.000", are read as thousands.
        QTest::newRow("comma thousands, point decimal") << "1,499.90"
                                                        << "1499.90";
        QTest::newRow("point thousands, comma decimal") << "1.499,90"
                                                        << "1499.90";
        QTest::newRow("thousands only") << "1.250.000"
                                        << "1250000";
        QTest::newRow("negative") << "-5"
                                  << "-5";
        QTest::newRow("leading point") << ",5"
                                       << "0.5";
        QTest::newRow("letters") << "abc"
                                 << "";
        // Rows with no value show what is refused: a repeated decimal mark as in "1,2,3", a group
        // that is not three digits as in "1,23.45", and trailing words other than a currency mark.
        QTest::newRow("two decimals") << "1,2,3"
                                      << "";
        QTest::newRow("bad groups") << "1,23.45"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("sign alone") << "-"
                                    << "";
        QTest::newRow("text after number") << "12 шт"
                                           << "";
        QTest::newRow("plain comma") << "1499,90"
                                     << "1499.90";
        QTest::newRow("trailing point") << "5."
                                        << "5";
        QTest::newRow("negative fraction") << "-0,05"
                                           << "-0.05";
        QTest::newRow("plus") << "+7"
                              << "7";
        QTest::newRow("point alone") << "."
                                     << "";
    }
    void numbersAsShopsTypeThem() {
        QFETCH(QString, text);
        QFETCH(QString, number);
        const std::optional<QString> got = normalizeNumber(text);
        QCOMPARE(got.value_or(QString()), number);
        // The quick path for plain numbers reads what the general one reads.
        const std::optional<double> value = parseNumber(text);
        QCOMPARE(value.has_value(), got.has_value());
        if (got)
            QCOMPARE(*value, got->toDouble());
    }

    void badFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "empty.csv"
                               << "пуст";
        QTest::newRow("text named .xlsx") << "text-named.xlsx"
                                          << "не является книгой Excel";
        QTest::newRow("workbook named .csv") << "zip-named.csv"
                                             << "это архив";
        QTest::newRow("damaged zip") << "damaged.xlsx"
                                     << "повреждён";
        QTest::newRow("password xlsx") << "protected.xlsx"
                                       << "защищена паролем";
        QTest::newRow("password ods") << "protected.ods"
                                      << "защищена паролем";
        QTest::newRow("utf-16 without BOM") << "utf16-nobom.csv"
                                            << "не похож на текст";
        QTest::newRow("missing") << "no-such-file.csv"
                                 << "не найден";
    }
    // The slot fails if reading does not throw, and only SheetError is caught; any other exception
    // ends the test as an error.
    void badFiles() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        try {
            readSheetFile(fixture(file));
            QFAIL("read without an error");
        } catch (const SheetError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void tooManyCellsIsRefused() {
        // A small file can still name millions of empty cells.
        try {
            // kMaxSheetCells semicolons make one line of kMaxSheetCells + 1 empty fields, one more
            // than the limit, from a file of just those bytes.
            readCsv(QByteArray(kMaxSheetCells, ';'));
            QFAIL("read without an error");
        } catch (const SheetError &e) {
            QVERIFY2(e.message().contains("слишком много ячеек"), qPrintable(e.message()));
        }
    }

    void tooLargeIsRefusedUnread() {
        SheetReadOptions options;
        // A 100-byte limit is below the fixture's size, so the read must fail with the
        // file-too-large message.
        options.maxFileBytes = 100;
        try {
            readSheetFile(fixture("goods-openpyxl.xlsx"), options);
            QFAIL("read without an error");
        } catch (const SheetError &e) {
            QVERIFY2(e.message().contains("слишком велик"), qPrintable(e.message()));
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestSheet)
#include "tst_sheet.moc"
