/*
 * Checks the barcode value rules without any encoder: the GS1 check digit, UPC-E to UPC-A
 * expansion, and checkBarcodeValue. For a type and a typed value, checkBarcodeValue returns a
 * BarcodeValue that holds either an error text or the bytes for the encoder, along with the value
 * completed by a check digit, the input kind and a UTF-8 flag. Each slot reads its rows from its
 * _data twin, so a new case is one more newRow whose columns match the addColumn calls in order
 * and type.
 */
#include "barcodevalue.h"

#include <QTest>

// Registers BarcodeType with the meta-type system, which addColumn<BarcodeType> and QFETCH of that
// type need before they compile.
Q_DECLARE_METATYPE(BarcodeType)

// The symbology rules on their own, built without the encoder: check digits, UPC-E, GS1 and
// what each symbology hands on to be encoded.
class TestBarcodeValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Worked row: for 460123456789, weights 3 and 1 alternate from the rightmost digit, so the sum
    // is 27+8+21+6+15+4+9+2+3+0+18+4 = 117, and 10 − 7 leaves 3. The GTIN-14 row adds a leading
    // zero, which adds nothing to the sum and keeps 3.
    void checkDigits_data() {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("check");
        QTest::newRow("EAN-13") << "460123456789"
                                << "3";
        QTest::newRow("EAN-13 of zeros") << "000000000000"
                                         << "0";
        QTest::newRow("EAN-8") << "4601234"
                               << "0";
        QTest::newRow("UPC-A") << "03600029145"
                               << "2";
        QTest::newRow("GTIN-14") << "0460123456789"
                                 << "3";
    }
    void checkDigits() {
        QFETCH(QString, digits);
        QFETCH(QString, check);
        QCOMPARE(QString(gs1CheckDigit(digits)), check);
    }

    // Each last digit of a UPC-E code places the manufacturer and product digits differently.
    void upcEExpands_data() {
        QTest::addColumn<QString>("upcE");
        QTest::addColumn<QString>("upcA");
        // Input is the number system digit plus six digits, with no check digit, and output is the
        // eleven UPC-A digits before its check. For endings 0 to 2, the system digit and the first
        // two digits come first, then the last digit, four zeros and the other three, so 0123450
        // gives 0 12 0 0000 345. Endings 3 and 4 put five zeros after three or four digits.
        // Endings 5 to 9 put four zeros before the last digit.
        QTest::newRow("ends 0") << "0123450"
                                << "01200000345";
        QTest::newRow("ends 2") << "0123452"
                                << "01220000345";
        QTest::newRow("ends 3") << "0123453"
                                << "01230000045";
        QTest::newRow("ends 4") << "0123454"
                                << "01234000005";
        QTest::newRow("ends 5") << "0123455"
                                << "01234500005";
        QTest::newRow("ends 9, system 1") << "1654329"
                                          << "16543200009";
    }
    void upcEExpands() {
        QFETCH(QString, upcE);
        QFETCH(QString, upcA);
        QCOMPARE(expandUpcE(upcE), upcA);
    }

    void values_data() {
        QTest::addColumn<BarcodeType>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("data");   // handed to the encoder
        QTest::addColumn<QString>("completed"); // check digit added
        QTest::addColumn<int>("input");         // BarcodeValue::Input

        // Error rows expect empty data and completed. In these rows, completed is filled only for
        // the 12-digit EAN-13, whose check digit the checker appends.
        const int data = int(BarcodeValue::Input::Data);
        QTest::newRow("EAN-13 whole, check digit left to the encoder")
            << BarcodeType::Ean13 << "4601234567893"
            << "" << QByteArray("460123456789") << "" << data;
        // The 2 appended here is the check digit over all twelve digits: the weighted sum is
        // 6+5+12+1+27+2+0+0+0+6+9+0 = 68.
        QTest::newRow("EAN-13 of 12 digits gets its check digit")
            << BarcodeType::Ean13 << "036000291452"
            << "" << QByteArray("036000291452") << "0360002914522" << data;
        QTest::newRow("EAN-13 wrong check digit")
            << BarcodeType::Ean13 << "4601234567890"
            << "Неверная контрольная цифра EAN-13 (должна быть 3)" << QByteArray() << "" << data;
        QTest::newRow("EAN-8 too long")
            << BarcodeType::Ean8 << "460123401"
            << "Неверная длина значения для EAN-8" << QByteArray() << "" << data;
        QTest::newRow("UPC-E0 of six digits gets its number system")
            << BarcodeType::UpcE0 << "123456"
            << "" << QByteArray("0123456") << "" << data;
        // The expected 5 is the check digit of the UPC-A expansion. 0123456 ends in 6, so it
        // expands to 01234500006, whose weighted sum is 18+5+12+3+6+1 = 45, giving 5. The typed
        // check digit is then dropped from data.
        QTest::newRow("UPC-E0 with system and check digit")
            << BarcodeType::UpcE0 << "01234565"
            << "" << QByteArray("0123456") << "" << data;
        QTest::newRow("UPC-E0 wrong check digit")
            << BarcodeType::UpcE0 << "01234566"
            << "Неверная контрольная цифра UPC-E0 (должна быть 5)" << QByteArray() << "" << data;
        QTest::newRow("UPC-E1 of system 0")
            << BarcodeType::UpcE1 << "0123456"
            << "UPC-E1 начинается с цифры 1" << QByteArray() << "" << data;
        // GS1 values keep their AI delimiters in data, and the input kind tells the encoder
        // whether square brackets or parentheses mark the AIs.
        QTest::newRow("GS1 in brackets")
            << BarcodeType::Ean128B << "[01]04601234567893[10]Ab1"
            << "" << QByteArray("[01]04601234567893[10]Ab1") << "" << int(BarcodeValue::Input::Gs1);
        QTest::newRow("GS1 in parentheses")
            << BarcodeType::Gs1DataMatrix << "(01)04601234567893"
            << "" << QByteArray("(01)04601234567893") << "" << int(BarcodeValue::Input::Gs1Parens);
        QTest::newRow("GS1 without AI")
            << BarcodeType::Ean128C << "04601234567893"
            << "Для EAN-128 C нужны коды AI в скобках: [01]…" << QByteArray() << "" << data;
        QTest::newRow("GS1 C with letters in data")
            << BarcodeType::Ean128C << "[10]AB"
            << "Недопустимые символы для EAN-128 C" << QByteArray() << "" << data;
        // Codabar without its own guards gets A before and B after it; guards typed in lower case
        // are kept and upper-cased.
        QTest::newRow("Codabar gets its start and stop")
            << BarcodeType::Codabar << "12-34"
            << "" << QByteArray("A12-34B") << "" << data;
        QTest::newRow("Codabar own guards upper-cased") << BarcodeType::Codabar << "c12d"
                                                        << "" << QByteArray("C12D") << "" << data;
        QTest::newRow("Code 39 lower case")
            << BarcodeType::Code39 << "abc"
            << "Недопустимые символы для Code 39" << QByteArray() << "" << data;
        QTest::newRow("Code 128 C odd")
            << BarcodeType::Code128C << "123"
            << "Для Code 128 C нужно чётное число цифр" << QByteArray() << "" << data;
        QTest::newRow("QR in Cyrillic, as UTF-8")
            << BarcodeType::QrCode << "Юбка"
            << "" << QStringLiteral("Юбка").toUtf8() << "" << int(BarcodeValue::Input::Unicode);
        QTest::newRow("empty") << BarcodeType::Code128B << ""
                               << "Пустое значение штрихкода" << QByteArray() << "" << data;
    }
    void values() {
        QFETCH(BarcodeType, type);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QFETCH(QByteArray, data);
        QFETCH(QString, completed);
        QFETCH(int, input);
        const BarcodeValue checked = checkBarcodeValue(type, value);
        QCOMPARE(checked.error, error);
        QCOMPARE(checked.data, data);
        QCOMPARE(checked.completed, completed);
        // The input kind is only compared for an accepted value, so the error rows leave it
        // unchecked.
        if (error.isEmpty())
            QCOMPARE(int(checked.input), input);
        // Of all the rows, only the accepted QR code is expected to carry the UTF-8 flag.
        QCOMPARE(checked.utf8, type == BarcodeType::QrCode && error.isEmpty());
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since these checks use no GUI.
QTEST_GUILESS_MAIN(TestBarcodeValue)
#include "tst_barcodevalue.moc"
