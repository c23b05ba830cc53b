/*
 * Tests MarkCode. It covers parsing codes typed or scanned with the separator in many spellings,
 * exact refusal reasons, check digits, and the GTIN derived from a card barcode. It also covers
 * reading code lists as CSV columns or whole lines in several encodings, and importing them into
 * tblMarkCode linked to cards. init gives every test a fresh base holding four cards. The import
 * tests open their own Connection and close it before reading the base through scalar. They check
 * counts, links, stored texts, and that a refused file or a failing insert leaves tblMarkCode
 * empty.
 */
#include "connection.h"
#include "dataerror.h"
#include "markcode.h"
#include "sqlfixture.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgramDir = QStringLiteral(VESTORA_PROGRAM_DIR);
// The group separator as MarkCode defines it. Every accepted spelling of the separator must end up
// as this character.
const QChar GS = MarkCode::GroupSeparator;

// A clothing code in the marking system's full form: GTIN, a 13-character serial with the
// characters most likely to be mangled, key and crypto tail.
const QString kGtin = QStringLiteral("04601234567893");
const QString kSerial = QStringLiteral("5Ab!c\"D%&'(*=");
// Used only as an opaque tail after identifier 92.
const QString kCrypto = QStringLiteral("dGVzdCBjcnlwdG8gdGFpbCBvZiA0NCBjaGFycyB4eHg=");
// Builds the full code with the given separator after the serial and after "91EE06", so test rows
// vary only the separator spelling. With an empty separator, the serial runs straight into "91…".
QString full(const QString &sep, const QString &serial = kSerial) {
    return QStringLiteral("01") + kGtin + QStringLiteral("21") + serial + sep +
           QStringLiteral("91EE06") + sep + QStringLiteral("92") + kCrypto;
}
// The canonical form that every separator spelling must parse to.
const QString kNormal = full(QString(GS));

} // namespace

class TestMarkCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void separatorForms_data();
    void separatorForms();
    void rejected_data();
    void rejected();
    void checkDigit_data();
    void checkDigit();
    void gtinOfBarcode_data();
    void gtinOfBarcode();

    void csvColumnAndEncodings();
    void unknownEncodingIsRefused_data();
    void unknownEncodingIsRefused();

    void importLinksCountsAndSkipsDuplicates();
    void failedImportWritesNothing();

private:
    QString m_base;
    // Held by pointer so each init can create a new temporary directory, which deletes the
    // previous one with its base.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMarkCode::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_base = m_dir->filePath(QStringLiteral("base.cloth"));
    QVERIFY(QFile::copy(kProgramDir + QStringLiteral("/Vestora.dat"), m_base));
    QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner);
    // Card 4 has an empty barcode, so it has no GTIN and no code can link to it.
    execOn(m_base,
           {
               // 1: EAN-13 of the code's GTIN; 2: the same GTIN again (a later card).
               "INSERT INTO tblCard (ID_CARD, Card_Name, Barcode) "
               "VALUES (1, 'Платье', '4601234567893')",
               "INSERT INTO tblCard (ID_CARD, Card_Name, Barcode) "
               "VALUES (2, 'Платье копия', '4601234567893')",
               // 3: UPC-A.
               "INSERT INTO tblCard (ID_CARD, Card_Name, Barcode) "
               "VALUES (3, 'Куртка', '036000291452')",
               "INSERT INTO tblCard (ID_CARD, Card_Name, Barcode) VALUES (4, 'Без кода', '')",
           });
}

// Each row gives input text and the canonical code it must parse to. Every accepted spelling is
// case-insensitive, and all of them become a real separator.
void TestMarkCode::separatorForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("real 0x1D") << kNormal << kNormal;
    QTest::newRow("\\x1d") << full(QStringLiteral("\\x1d")) << kNormal;
    QTest::newRow("\\X1D") << full(QStringLiteral("\\X1D")) << kNormal;
    QTest::newRow("<GS>") << full(QStringLiteral("<GS>")) << kNormal;
    QTest::newRow("<gs>") << full(QStringLiteral("<gs>")) << kNormal;
    QTest::newRow("\\u001d") << full(QStringLiteral("\\u001d")) << kNormal;
    QTest::newRow("\\u001D") << full(QStringLiteral("\\u001D")) << kNormal;
    QTest::newRow("mixed forms") << QStringLiteral("01") + kGtin + QStringLiteral("21") + kSerial +
                                        QStringLiteral("<GS>91EE06\\x1d92") + kCrypto
                                 << kNormal;
    // After the fixed-length GTIN no separator is needed; one there is dropped.
    QTest::newRow("separator after GTIN")
        << QStringLiteral("01") + kGtin + GS + kNormal.mid(16) << kNormal;
    // A separator standing for a leading FNC1 is dropped.
    QTest::newRow("leading FNC1 as GS") << GS + kNormal << kNormal;
    // The scanner's symbology prefix "]d2" is dropped.
    QTest::newRow("symbology identifier") << QStringLiteral("]d2") + kNormal << kNormal;
    QTest::newRow("surrounding blanks")
        << QStringLiteral("  ") + kNormal + QStringLiteral("\t") << kNormal;
    // The short form, with 93 in place of the 91/92 pair, keeps its field after a real separator.
    QTest::newRow("short form with 93")
        << QStringLiteral("0104601234567893215Ab!c\"D%&'(*=<GS>93Ab1+")
        << QStringLiteral("0104601234567893215Ab!c\"D%&'(*=") + GS + QStringLiteral("93Ab1+");
    // A code of only GTIN and serial needs no separator and is kept as written.
    QTest::newRow("serial only") << QStringLiteral("010460123456789321ABC")
                                 << QStringLiteral("010460123456789321ABC");
    // A separator with nothing after it is dropped.
    QTest::newRow("trailing separator")
        << QStringLiteral("010460123456789321ABC<GS>") << QStringLiteral("010460123456789321ABC");
}

// Besides the code, the GTIN must be read out, and the serial must be a part of the canonical
// code.
void TestMarkCode::separatorForms() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    const MarkCode::ParseResult r = MarkCode::parse(text);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.parsed.code, code);
    QCOMPARE(r.parsed.gtin, kGtin);
    QVERIFY(code.contains(r.parsed.serial));
}

// Error texts are compared exactly, and positions count characters from 1. In
// "010460123456789321АБВ", "01", the fourteen GTIN digits and "21" take 18 characters, so "А" is
// at position 19. Likewise the space in "AB C" is at 21.
void TestMarkCode::rejected_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    // The valid GTIN of this family ends in 3, so one ending in 4 fails the check.
    QTest::newRow("wrong check digit") << QStringLiteral("010460123456789421ABC")
                                       << "неверная контрольная цифра GTIN 04601234567894";
    QTest::newRow("missing serial")
        << QStringLiteral("010460123456789391EE06<GS>92abc") << "нет серийного номера (21)";
    QTest::newRow("empty serial") << QStringLiteral("010460123456789321<GS>91EE06<GS>92abc")
                                  << "пустой серийный номер (21)";
    QTest::newRow("outside GS1 set")
        << QStringLiteral("010460123456789321АБВ") << "недопустимый символ «А» в позиции 19";
    QTest::newRow("space inside") << QStringLiteral("010460123456789321AB C")
                                  << "недопустимый символ « » в позиции 21";
    QTest::newRow("not a code") << QStringLiteral("Код маркировки")
                                << "недопустимый символ «К» в позиции 1";
    QTest::newRow("no GTIN first")
        << QStringLiteral("21ABC0104601234567893") << "не код маркировки: нет GTIN (01) в начале";
    QTest::newRow("short GTIN") << QStringLiteral("01460123456789")
                                << "GTIN (01) должен состоять из 14 цифр";
    // With no separator after the serial, field 21 runs on past its 20-character limit, and the
    // message suggests the missing GS.
    QTest::newRow("separator missing after serial")
        << full(QString()) << "поле (21) длиннее 20 символов: нет разделителя GS?";
    QTest::newRow("unknown AI") << QStringLiteral("010460123456789321ABC<GS>10LOT")
                                << "неизвестный идентификатор применения «10»";
    // Field 21 may occur once.
    QTest::newRow("repeated AI") << QStringLiteral("010460123456789321ABC<GS>21DEF")
                                 << "поле (21) повторяется";
    QTest::newRow("91 without 92") << QStringLiteral("010460123456789321ABC<GS>91EE06")
                                   << "поля (91) и (92) должны идти вместе";
}

void TestMarkCode::rejected() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const MarkCode::ParseResult r = MarkCode::parse(text);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, reason);
}

// Lengths 14, 13, 12 and 8 are all accepted. Under the GS1 rule, the EAN-8 "96385074" weights its
// data digits 3,1,3,… from the right: 7·3+0+5·3+8+3·3+6+9·3 = 86, so its check digit is 4. All
// zeros are valid because the check digit of 0 is 0.
void TestMarkCode::checkDigit_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("valid");
    QTest::newRow("GTIN-14") << "04601234567893" << true;
    QTest::newRow("GTIN-14 wrong") << "04601234567890" << false;
    QTest::newRow("EAN-13") << "4601234567893" << true;
    QTest::newRow("UPC-A") << "036000291452" << true;
    QTest::newRow("UPC-A wrong") << "036000291453" << false;
    QTest::newRow("EAN-8") << "96385074" << true;
    QTest::newRow("check digit 0") << "00000000000000" << true;
    QTest::newRow("letters") << "0460123456789X" << false;
    QTest::newRow("too short") << "5" << false;
}

void TestMarkCode::checkDigit() {
    QFETCH(QString, digits);
    QFETCH(bool, valid);
    QCOMPARE(MarkCode::checkDigitValid(digits), valid);
}

// Barcodes of 8, 12, 13 or 14 digits are left-padded with zeros to a 14-digit GTIN, with
// surrounding blanks trimmed. Text or any other length gives an empty GTIN.
void TestMarkCode::gtinOfBarcode_data() {
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("gtin");
    QTest::newRow("EAN-13") << "4601234567893"
                            << "04601234567893";
    QTest::newRow("UPC-A") << "036000291452"
                           << "00036000291452";
    QTest::newRow("EAN-8") << "96385074"
                           << "00000096385074";
    QTest::newRow("GTIN-14") << "14601234567890"
                             << "14601234567890";
    QTest::newRow("blanks around") << " 4601234567893 "
                                   << "04601234567893";
    QTest::newRow("Code 128 text") << "ABC-123"
                                   << "";
    QTest::newRow("11 digits") << "12345678901"
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMarkCode::gtinOfBarcode() {
    QFETCH(QString, barcode);
    QFETCH(QString, gtin);
    QCOMPARE(MarkCode::gtinOfBarcode(barcode), gtin);
}

// The column argument counts from 1, so 2 selects "Код". The header row is returned as a row too.
// Rows keep their line numbers. A data row with an empty cell gives empty text, and the blank last
// line gives no row.
void TestMarkCode::csvColumnAndEncodings() {
    // The marking system's CSV: the code quoted, its own quote doubled, ';' inside the code.
    const QString code = QStringLiteral("010460123456789321a\"b;c");
    const QString csv = QStringLiteral("Номер;Код;GTIN\r\n1;\"010460123456789321a\"\"b;c\";x\r\n"
                                       "2;;x\r\n\r\n");
    QString error;
    QList<MarkCode::Row> rows = MarkCode::readRows(csv.toUtf8(), 2, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].text, QStringLiteral("Код"));
    QCOMPARE(rows[1].row, 2);
    QCOMPARE(rows[1].text, code);
    QCOMPARE(rows[2].text, QString());
    // Whole lines, UTF-8 with a byte-order mark and UTF-16 both ways.
    const QString list = kNormal + QStringLiteral("\n") + full(QStringLiteral("<GS>"));
    QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    QStringEncoder u8(QStringEncoder::Utf8, QStringEncoder::Flag::WriteBom);
    // Column 0 reads whole lines. Each encoding is written with its byte-order mark, which must be
    // recognised and removed.
    for (const QByteArray &bytes :
         {QByteArray(le(list)), QByteArray(be(list)), QByteArray(u8(list))}) {
        rows = MarkCode::readRows(bytes, 0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].text, kNormal);
        QCOMPARE(MarkCode::parse(rows[1].text).parsed.code, kNormal);
    }
}

// Inputs with no byte-order mark that are not read as text. importList must refuse them through
// fileError before writing anything.
void TestMarkCode::unknownEncodingIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("windows-1251") << QByteArray("\xCA\xEE\xE4\n0104601234567893215Ab\n");
    // The explicit length keeps the NUL bytes, which would otherwise end the literal.
    QTest::newRow("UTF-16 without mark") << QByteArray("0\0"
                                                       "1\0"
                                                       "0\0",
                                                       6);
    // Same here: the length keeps the NUL bytes of the sample.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
}

void TestMarkCode::unknownEncodingIsRefused() {
    QFETCH(QByteArray, bytes);
    Connection connection;
    connection.setDatabasePath(m_base);
    connection.open();
    const MarkCode::ImportSummary s = MarkCode::importList(&connection, bytes);
    QVERIFY(s.fileError.startsWith(QStringLiteral("Неизвестная кодировка файла")));
    QCOMPARE(s.imported, 0);
    connection.close();
    // The count is read after closing the connection, straight from the file.
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 0);
}

void TestMarkCode::importLinksCountsAndSkipsDuplicates() {
    // Its GTIN is card 3's UPC-A padded to 14 digits. It uses the short form with 93.
    const QString upc = QStringLiteral("0100036000291452") + QStringLiteral("21UPC1<GS>93Zz9+");
    // Its GTIN is the EAN-8 from the check-digit tests, and no card has it. The code is stored
    // without a card and listed as unlinked.
    const QString unlinked = QStringLiteral("010000009638507421X1");
    const QString present = QStringLiteral("010460123456789321OLD");
    // This code is already in the base, linked to card 1 and marked printed. Card 1's counts
    // include it.
    execOn(m_base, {QStringLiteral("INSERT INTO tblMarkCode (Code, GTIN, ID_CARD, Imported_At, "
                                   "Printed_At) VALUES ('%1', '04601234567893', 1, "
                                   "'2026-01-01 00:00:00', '2026-01-02 00:00:00')")
                        .arg(present)});
    const QStringList lines = {
        full(QStringLiteral("\\x1d")),         // 1: EAN-13 card 1
        upc,                                   // 2: UPC-A card 3
        QString(),                             // 3: blank, not counted
        unlinked,                              // 4: no card
        kNormal,                               // 5: line 1 again in another form
        present,                               // 6: already in the base
        QStringLiteral("010460123456789021X"), // 7: wrong check digit
        QStringLiteral("привет"),              // 8: not a code
    };
    Connection connection;
    connection.setDatabasePath(m_base);
    connection.open();
    // The import stamp is passed in and stored as Imported_At, so the stored value can be checked
    // exactly.
    const QDateTime at(QDate(2026, 12, 13), QTime(7, 0));
    const MarkCode::ImportSummary s =
        MarkCode::importList(&connection, lines.join(QStringLiteral("\r\n")).toUtf8(), 0, at);
    QVERIFY(s.fileError.isEmpty());
    QCOMPARE(s.imported, 3);
    QCOMPARE(s.alreadyPresent, 2);
    QCOMPARE(s.unlinked, QStringList{unlinked});
    QCOMPARE(s.rejected.size(), 2);
    QCOMPARE(s.rejected[0].row, 7);
    QCOMPARE(s.rejected[0].reason,
             QStringLiteral("неверная контрольная цифра GTIN 04601234567890"));
    QCOMPARE(s.rejected[1].row, 8);
    QCOMPARE(s.text(), QStringLiteral("Загружено кодов: 3\n"
                                      "Уже были в базе: 2\n"
                                      "Без карточки (нет товара с таким GTIN): 1\n"
                                      "Отклонено строк: 2\n"
                                      "  без карточки: 010000009638507421X1\n"
                                      "  строка 7: неверная контрольная цифра GTIN 04601234567890\n"
                                      "  строка 8: недопустимый символ «п» в позиции 1"));
    QCOMPARE(MarkCode::countsText(MarkCode::countsForCard(&connection, 1)),
             QStringLiteral("Коды маркировки: 2, напечатано 1"));
    QCOMPARE(MarkCode::countsText(MarkCode::countsForCard(&connection, 2)),
             QStringLiteral("Коды маркировки: 0, напечатано 0"));
    connection.close();

    // Kept exactly, linked to the lowest-numbered card with the GTIN.
    // (The serial holds a quote: the code is compared as hex.)
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT ID_CARD FROM tblMarkCode WHERE hex(Code) = '%1'")
                                .arg(QString::fromLatin1(kNormal.toLatin1().toHex().toUpper())))
                 .toInt(),
             1);
    // The UPC code is stored with a real separator. Its serial has no quote, so plain text
    // comparison works.
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT ID_CARD || ' ' || GTIN || ' ' || Imported_At "
                                           "FROM tblMarkCode WHERE Code = '%1'")
                                .arg(QString(upc).replace(QStringLiteral("<GS>"), GS)))
                 .toString(),
             QStringLiteral("3 00036000291452 2026-12-13 07:00:00"));
    // The unlinked code is stored with a null card.
    QVERIFY(
        scalar(m_base,
               QStringLiteral("SELECT ID_CARD FROM tblMarkCode WHERE Code = '%1'").arg(unlinked))
            .isNull());
    // One code was already there and three were imported.
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 4);
}

void TestMarkCode::failedImportWritesNothing() {
    // The base refuses the third code: the two before it must not stay.
    execOn(m_base, {"CREATE TRIGGER refuse BEFORE INSERT ON tblMarkCode WHEN NEW.Code LIKE '%BAD' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"});
    // Only the third line ends in "BAD", so the first two inserts succeed before the trigger
    // refuses. The thrown DataError must leave those two undone as well.
    const QByteArray list = "010460123456789321A\n010460123456789321B\n010460123456789321BAD\n";
    Connection connection;
    connection.setDatabasePath(m_base);
    connection.open();
    QVERIFY_THROWS_EXCEPTION(DataError, MarkCode::importList(&connection, list));
    connection.close();
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 0);
}

// Same runner as the card import tests, without a GUI application.
QTEST_GUILESS_MAIN(TestMarkCode)
#include "tst_markcode.moc"
