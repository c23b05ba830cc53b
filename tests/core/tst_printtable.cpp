/*
 * Checks how PrintTable turns journal cards into printable records: how many copies each card
 * gives, how texts are cut to their field widths, how missing values read back, and that an empty
 * barcode makes no barcode item in a prepared report. Most tests build a card base in a temporary
 * folder with makeCardBase, open its journal through BaseData and walk it with fillFromJournal.
 * They then read records back directly, or through setCurrentRecord and fieldValue. The last test
 * needs no base: it appends records by hand and runs them through a one-band report bound to the
 * table by name.
 */
#include "basedata.h"
#include "cardbase.h"
#include "printtable.h"
#include "report.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A base made from the empty one with the given cards.
QString makeBase(const QTemporaryDir &dir, const QList<TestCard> &cards) {
    const QString path = dir.filePath(QStringLiteral("test.cloth"));
    // An empty string stands for a base that could not be made.
    return makeCardBase(path, cards) ? path : QString();
}

// Every card of the journal, in record order, expanded into the table.
void fillFromJournal(BaseData &data, PrintTable &table) {
    // The loop walks the open card table once from the first row. appendCopies reads whichever row
    // the cursor is on, so it is called only while eof() is false.
    for (data.tblCard->first(); !data.tblCard->eof(); data.tblCard->next())
        table.appendCopies(data);
}

} // namespace

class TestPrintTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiesFromTheJournal();
    void textsCutToTheirFields();
    void emptyValues();
    void cardWithoutBarcodeGetsNoBarcode();
};

void TestPrintTable::copiesFromTheJournal() {
    QTemporaryDir dir;
    const QVariant null;
    // The fourth value of each card is its copy count. Here 2 gives two records; 0, null and -3
    // give none; 1 gives one. Hence the names A, A, E.
    const QString base = makeBase(dir, {
                                           {"A", 10, "шт.", 2, null, null, null},
                                           {"B", 20, "шт.", 0, null, null, null},
                                           {"C", 30, "шт.", null, null, null, null},
                                           {"D", 40, "шт.", -3, null, null, null},
                                           {"E", 50, "шт.", 1, null, null, null},
                                       });
    BaseData data;
    data.ADOConnection->setDatabasePath(base);
    data.openJournal();
    PrintTable table;
    fillFromJournal(data, table);
    QStringList names;
    for (int i = 0; i < table.recordCount(); ++i)
        names.append(table.record(i).texts[PrintTable::Card_Name]);
    QCOMPARE(names, QStringList({"A", "A", "E"}));

    // After clear() there are no records, and with no current record the price reads as zero
    // Money.
    table.clear();
    QCOMPARE(table.recordCount(), 0);
    QCOMPARE(table.currentPrice(), Money());
}

void TestPrintTable::textsCutToTheirFields() {
    QTemporaryDir dir;
    const QString unit = QStringLiteral("ед").repeated(10);           // 20 characters
    const QString articul = QStringLiteral("АРТ-123456").repeated(5); // 50 characters
    // The sixth value refers to counterparty 1, whose name and address are read back below.
    const QString base = makeBase(dir, {{"Платье", 1499.99, unit, 1, articul, 1, "4610181590830"}});
    BaseData data;
    data.ADOConnection->setDatabasePath(base);
    data.openJournal();
    PrintTable table;
    fillFromJournal(data, table);
    QCOMPARE(table.recordCount(), 1);

    table.setCurrentRecord(0);
    // The unit is cut to 16 characters and the article to 32, keeping the start of each text.
    QCOMPARE(table.fieldValue(QStringLiteral("Card_Unit")).toString(), unit.left(16));
    QCOMPARE(table.fieldValue(QStringLiteral("Articul")).toString(), articul.left(32));
    QCOMPARE(table.fieldValue(QStringLiteral("txt_Contragent_Name")).toString(),
             QStringLiteral("ООО «Лён»"));
    QCOMPARE(table.fieldValue(QStringLiteral("txt_Contragent_UAdres")).toString(),
             QStringLiteral("г. Кострома, ул. Мира, 1"));
    QCOMPARE(table.fieldValue(QStringLiteral("Barcode")).toString(),
             QStringLiteral("4610181590830"));
    // For the report engine the price field is a double, while currentPrice keeps Money. 1499.99
    // equals raw 14999900, that is, raw units of one ten-thousandth.
    const QVariant price = table.fieldValue(QStringLiteral("Card_Price"));
    QCOMPARE(price.typeId(), QMetaType::Double);
    QCOMPARE(price.toDouble(), 1499.99);
    QCOMPARE(table.currentPrice(), Money::fromRaw(14999900));

    // Texts appended by hand are cut the same way; the memo is not.
    PrintTable::Record record;
    // append cuts hand-made records just as appendCopies does: a 300-character address keeps 255
    // characters, while a 1000-character memo is kept whole.
    record.texts[PrintTable::txt_Contragent_UAdres] = QString(300, QLatin1Char('x'));
    record.texts[PrintTable::Memo] = QString(1000, QLatin1Char('m'));
    table.append(record);
    QCOMPARE(table.record(1).texts[PrintTable::txt_Contragent_UAdres].size(), 255);
    QCOMPARE(table.record(1).texts[PrintTable::Memo].size(), 1000);
}

void TestPrintTable::emptyValues() {
    QTemporaryDir dir;
    const QVariant null;
    // No price, no counterparty, and a reference to a counterparty that does not exist.
    const QString base = makeBase(dir, {{"Без цены", null, null, 1, null, null, null},
                                        {"Удалённый", 5, null, 1, null, 99, null}});
    BaseData data;
    data.ADOConnection->setDatabasePath(base);
    data.openJournal();
    PrintTable table;
    fillFromJournal(data, table);
    QCOMPARE(table.recordCount(), 2);
    for (int i = 0; i < 2; ++i) {
        table.setCurrentRecord(i);
        // Every missing text must come back as a valid, empty value; only a row that does not
        // exist gives an invalid QVariant.
        for (const char *field :
             {"Card_Unit", "txt_Contragent_Name", "txt_Contragent_UAdres", "Memo", "Barcode"}) {
            const QVariant value = table.fieldValue(QString::fromLatin1(field));
            QVERIFY2(value.isValid() && value.toString().isEmpty(), field);
        }
    }
    table.setCurrentRecord(0);
    // A null price reads as 0.0 in the field and as zero Money.
    QCOMPARE(table.fieldValue(QStringLiteral("Card_Price")).toDouble(), 0.0);
    QCOMPARE(table.currentPrice(), Money());
    // With two records, index 2 is past the end: fieldValue gives an invalid QVariant and
    // currentPrice falls back to zero.
    table.setCurrentRecord(2); // past the end
    QVERIFY(!table.fieldValue(QStringLiteral("Card_Name")).isValid());
    QCOMPARE(table.currentPrice(), Money());
}

// A card without a barcode prints its tag without one; a wrong barcode still shows its error so
// that the user sees the card needs mending.
void TestPrintTable::cardWithoutBarcodeGetsNoBarcode() {
    PrintTable table;
    // Three records: a 13-digit code, an empty code and the two-digit code '12'.
    for (const char *code : {"4610181590830", "", "12"}) {
        PrintTable::Record record;
        record.texts[PrintTable::Barcode] = QString::fromLatin1(code);
        table.append(record);
    }
    ReportDocument document;
    ReportPage page;
    ReportBand band;
    // The band repeats once for each record of the table, which it finds through the table's name.
    band.dataSource = table.name();
    band.height = Mm(30);
    ReportObject barcode;
    barcode.width = Mm(40);
    barcode.height = Mm(20);
    BarcodeContent content;
    // The expression reads the Barcode field of tbl_Print for the record being printed.
    content.expression = QStringLiteral("[tbl_Print.\"Barcode\"]");
    barcode.content = content;
    band.objects.append(barcode);
    page.bands.append(band);
    document.pages.append(page);

    Report report;
    report.setDocument(document);
    report.addDataSource(&table);
    // prepare() is tested as a bool before page(0) is read through it.
    const auto prepared = report.prepare();
    QVERIFY(prepared);
    QStringList codes;
    // Only barcode items are collected. The empty code makes none, while '12' still makes one, so
    // two codes are expected.
    for (const PreparedReport::Item &item : prepared->page(0).items) {
        if (const auto *b = std::get_if<PreparedReport::BarcodeItem>(&item))
            codes.append(b->data);
    }
    QCOMPARE(codes, QStringList({"4610181590830", "12"}));
}

QTEST_MAIN(TestPrintTable)
#include "tst_printtable.moc"
