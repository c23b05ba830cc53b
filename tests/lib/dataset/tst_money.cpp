/*
 * Checks the fixed-point Money type, which holds an amount as a 64-bit count of ten-thousandths.
 * The tests cover parsing text with either decimal separator, printing exact or rounded decimals,
 * lossless round trips through double and text, and plain arithmetic. Each data function feeds
 * rows to the test slot of the same name through QFETCH.
 */
#include "money.h"

#include <QTest>

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromString_data();
    void fromString();
    void toStringDecimals_data();
    void toStringDecimals();
    void doubleRoundTripIsExact();
    void arithmetic();
};

void TestMoney::fromString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("comma") << "12,05" << true << qint64(120500);
    QTest::newRow("point") << "12.05" << true << qint64(120500);
    QTest::newRow("whole") << "3000" << true << qint64(30000000);
    // 3000000000.5 times 10000 goes past 32 bits, so the raw count has to be 64-bit.
    QTest::newRow("big with half") << "3000000000.5" << true << qint64(30000000005000);
    QTest::newRow("four decimals") << "0,0001" << true << qint64(1);
    QTest::newRow("negative") << "-7,5" << true << qint64(-75000);
    QTest::newRow("blanks around") << "  19.99 " << true << qint64(199900);
    QTest::newRow("no integer part") << ",5" << true << qint64(5000);
    // A fifth decimal cannot be held in ten-thousandths, so the text is refused rather than
    // rounded.
    QTest::newRow("five decimals") << "1.00001" << false << qint64(0);
    QTest::newRow("letters") << "12a" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("sign only") << "-" << false << qint64(0);
    // Twenty digits times 10000 is far beyond the qint64 limit of about 9.22e18, so parsing fails
    // and the raw value is 0.
    QTest::newRow("too big") << "99999999999999999999" << false << qint64(0);
}

void TestMoney::fromString() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, raw);
    // The flag starts as the opposite of the expected result, so the comparison passes only if
    // fromString writes it.
    bool parsed = !ok;
    const Money m = Money::fromString(text, &parsed);
    QCOMPARE(parsed, ok);
    QCOMPARE(m.raw(), raw);
}

void TestMoney::toStringDecimals_data() {
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // A decimals value of -1 prints every significant digit and trims trailing zeros: 120500 is
    // 12.0500, shown as 12.05.
    QTest::newRow("exact trims zeros") << qint64(120500) << -1 << "12.05";
    QTest::newRow("exact whole") << qint64(30000000) << -1 << "3000";
    QTest::newRow("exact four") << qint64(1) << -1 << "0.0001";
    QTest::newRow("two decimals pads") << qint64(120000) << 2 << "12.00";
    // Half is rounded away from zero: 120050 is 12.005, which becomes 12.01. The negative row
    // mirrors this to -12.01.
    QTest::newRow("rounds half up") << qint64(120050) << 2 << "12.01";
    QTest::newRow("rounds down") << qint64(120049) << 2 << "12.00";
    QTest::newRow("negative rounds away") << qint64(-120050) << 2 << "-12.01";
    // 99995 is 9.9995. Rounding to two places carries through both decimals into the units, which
    // gives 10.00.
    QTest::newRow("carry into units") << qint64(99995) << 2 << "10.00";
    // -0.0001 rounds to zero and is printed without a minus sign.
    QTest::newRow("tiny negative is zero") << qint64(-1) << 2 << "0.00";
    QTest::newRow("no decimals") << qint64(125000) << 0 << "13";
    // The smallest qint64 has a magnitude that qint64 cannot hold, yet it must still print
    // exactly.
    QTest::newRow("most negative")
        << std::numeric_limits<qint64>::min() << -1 << "-922337203685477.5808";
}

void TestMoney::toStringDecimals() {
    QFETCH(qint64, raw);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(Money::fromRaw(raw).toString(decimals), text);
}

void TestMoney::doubleRoundTripIsExact() {
    // Every amount in 0.0001 steps must survive double storage and text.
    for (qint64 raw = -200000; raw <= 200000; ++raw) {
        const Money m = Money::fromRaw(raw);
        if (Money::fromDouble(m.toDouble()) != m)
            QFAIL(qPrintable(QStringLiteral("double round trip lost %1").arg(m.toString())));
        if (Money::fromString(m.toString()) != m)
            QFAIL(qPrintable(QStringLiteral("text round trip lost %1").arg(m.toString())));
    }
    const Money big = Money::fromString(QStringLiteral("3000000000.5"));
    QCOMPARE(Money::fromDouble(big.toDouble()), big);
    // 3000000000.5 is exactly representable as a double, so an exact comparison is valid.
    QCOMPARE(big.toDouble(), 3000000000.5);
    const Money large = Money::fromString(QStringLiteral("99999999999.9999"));
    QCOMPARE(Money::fromDouble(large.toDouble()), large);
    bool ok = true;
    // 1e300 is far beyond any amount a qint64 of ten-thousandths can hold, so the conversion
    // reports failure.
    Money::fromDouble(1e300, &ok);
    QVERIFY(!ok);
}

void TestMoney::arithmetic() {
    const Money a = Money::fromString(QStringLiteral("0,1"));
    const Money b = Money::fromString(QStringLiteral("0,2"));
    // The sum is exact because the amounts are the integers 1000 and 2000, not binary fractions.
    QCOMPARE((a + b).toString(), QStringLiteral("0.3"));
    QCOMPARE((a - b).toString(), QStringLiteral("-0.1"));
    QVERIFY(a < b);
    QVERIFY(b > a);
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += a;
    // A default Money is zero. Ten additions of 1000 give 10000, which is exactly 1.0.
    QCOMPARE(sum, Money::fromRaw(10000));
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestMoney)
#include "tst_money.moc"
