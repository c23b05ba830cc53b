/*
 * Checks tagValue, which fills a QVariant for a named tag. Its input is a TagContext of firm name,
 * address, current price and, optionally, the card's latest price change. The data-driven slots
 * pin down three things: the split of the price into roubles and kopecks with its rounding and
 * signs; the exact-match rule for tag names; and the old-price, discount and date tags that depend
 * on the last change. One test runs tagValue as the value callback of a Report, so the program's
 * values are checked through the engine, with the price of each tag taken from
 * PrintTable::currentPrice.
 */
#include "printtable.h"
#include "report.h"
#include "tagvalues.h"

#include <QTest>

class TestTagValues : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void priceParts_data();
    void priceParts();
    void names_data();
    void names();
    void programValuesWinOverTemplateVariables();
    void priceChangeValues_data();
    void priceChangeValues();
};

void TestTagValues::priceParts_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QVariant>("roubles"); // an integer; a text for "-0"
    QTest::addColumn<QString>("kopecks");

    // When the kopecks are zero, Стоимость shows roubles only, while КОП still gives '00'.
    QTest::newRow("whole") << "150"
                           << "150 р." << QVariant(150LL) << "00";
    QTest::newRow("half") << "150.5"
                          << "150 р. 50 к." << QVariant(150LL) << "50";
    QTest::newRow("five kopecks") << "12.05"
                                  << "12 р. 05 к." << QVariant(12LL) << "05";
    QTest::newRow("under a rouble") << "0.99"
                                    << "0 р. 99 к." << QVariant(0LL) << "99";
    QTest::newRow("thousands") << "1234.99"
                               << "1234 р. 99 к." << QVariant(1234LL) << "99";
    // The price is rounded to the kopeck first: 12.996 becomes 13.00, so the kopecks are 00 and
    // only roubles show.
    QTest::newRow("rounds up into roubles") << "12.996"
                                            << "13 р." << QVariant(13LL) << "00";
    QTest::newRow("rounds down to whole") << "12.001"
                                          << "12 р." << QVariant(12LL) << "00";
    // 0.005 rounds half away from zero to one kopeck; the negative row below rounds -0.005 to
    // minus one kopeck the same way.
    QTest::newRow("half a kopeck up") << "0.005"
                                      << "0 р. 01 к." << QVariant(0LL) << "01";
    QTest::newRow("negative") << "-12.3"
                              << "-12 р. 30 к." << QVariant(-12LL) << "30";
    // A negative price under one rouble has 0 roubles, which an integer cannot carry a sign for,
    // so РУБ gives the text '-0' instead.
    QTest::newRow("negative under a rouble")
        << "-0.5"
        << "-0 р. 50 к." << QVariant(QStringLiteral("-0")) << "50";
    QTest::newRow("negative half kopeck away from zero")
        << "-0.005"
        << "-0 р. 01 к." << QVariant(QStringLiteral("-0")) << "01";
    // 3000000000 is beyond a 32-bit int, so the roubles are a 64-bit integer.
    QTest::newRow("past 32 bits") << "3000000000.5"
                                  << "3000000000 р. 50 к." << QVariant(3000000000LL) << "50";
    QTest::newRow("zero") << "0"
                          << "0 р." << QVariant(0LL) << "00";
}

void TestTagValues::priceParts() {
    QFETCH(QString, price);
    QFETCH(QString, cost);
    QFETCH(QVariant, roubles);
    QFETCH(QString, kopecks);

    bool ok = false;
    // TagContext holds firm name, address and price in that order; only the price matters here.
    const TagContext context{{}, {}, Money::fromString(price, &ok)};
    QVERIFY(ok);
    QVariant value;
    tagValue(QStringLiteral("Стоимость"), context, value);
    QCOMPARE(value, QVariant(cost));
    // value is reset before each call, so a result cannot carry over from the previous tag.
    value = QVariant();
    tagValue(QStringLiteral("РУБ"), context, value);
    QCOMPARE(value, roubles);
    value = QVariant();
    tagValue(QStringLiteral("КОП"), context, value);
    QCOMPARE(value, QVariant(kopecks));

    // A price carried as a double (the print field's type) gives the same parts.
    value = QVariant();
    // The price goes through a double and back, as the report field holds it, and must still give
    // the same text, for 12.05 and -0.005 alike.
    tagValue(QStringLiteral("Стоимость"), TagContext{{}, {}, Money::fromDouble(price.toDouble())},
             value);
    QCOMPARE(value, QVariant(cost));
}

void TestTagValues::names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected"); // invalid: left to the engine
    QTest::addColumn<QString>("firmName");

    const QVariant none;
    // Names match exactly: another letter case, a space at either end, a print field name or an
    // empty name is not a program tag, and the value stays invalid.
    QTest::newRow("organisation") << "Организация" << QVariant("ИП Иванов") << "ИП Иванов";
    QTest::newRow("address") << "Юридический адрес" << QVariant("г. Тверь") << "ИП Иванов";
    // An empty firm name is still handled: the value is a valid empty string, not an invalid one.
    QTest::newRow("empty organisation") << "Организация" << QVariant(QString()) << "";
    QTest::newRow("other case") << "организация" << none << "ИП Иванов";
    QTest::newRow("upper case") << "СТОИМОСТЬ" << none << "ИП Иванов";
    QTest::newRow("trailing space") << "РУБ " << none << "ИП Иванов";
    QTest::newRow("leading space") << " КОП" << none << "ИП Иванов";
    QTest::newRow("field name") << "Card_Name" << none << "ИП Иванов";
    QTest::newRow("empty") << "" << none << "ИП Иванов";
}

void TestTagValues::names() {
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QFETCH(QString, firmName);

    QVariant value;
    tagValue(name, TagContext{firmName, QStringLiteral("г. Тверь"), Money::fromRaw(1505000)},
             value);
    // For unknown names only validity is compared; for known ones the text is compared too.
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(value.toString(), expected.toString());
}

// Through the engine: the program's names beat a template variable of the same name, a format
// tail still reaches them, and the price is that of the tag being printed.
void TestTagValues::programValuesWinOverTemplateVariables() {
    PrintTable table;
    for (const char *price : {"150", "12.05", "0.99"}) {
        PrintTable::Record record;
        record.price = Money::fromString(QString::fromLatin1(price));
        // Each record's name is its own price text, so each output line shows which record it came
        // from.
        record.texts[PrintTable::Card_Name] = QString::fromLatin1(price);
        table.append(record);
    }

    ReportDocument document;
    ReportPage page;
    ReportBand band;
    band.dataSource = table.name();
    band.height = Mm(10);
    ReportObject text;
    text.width = Mm(150);
    text.height = Mm(10);
    TextContent content;
    // The '#0000' after РУБ is a format applied to the program's value: 12 roubles print as 0012.
    content.text = QStringLiteral(
        "[tbl_Print.\"Card_Name\"]|[Организация]|[Стоимость]|[РУБ #0000]|[КОП]|[организация]");
    content.wordWrap = false;
    text.content = content;
    band.objects.append(text);
    page.bands.append(band);
    document.pages.append(page);
    // The variable's value is a quoted expression giving 'из шаблона'. [Организация] still prints
    // the program's firm name, while [организация], which tagValue leaves unset, reaches this
    // variable.
    document.variables.append({QStringLiteral("Организация"), QStringLiteral("'из шаблона'")});

    Report report;
    report.setDocument(document);
    report.addDataSource(&table);
    // The callback reads currentPrice each time it is called, so each row gets the price of the
    // record being printed.
    report.setValueCallback([&](const QString &name, QVariant &value) {
        tagValue(name, TagContext{QStringLiteral("Магазин"), {}, table.currentPrice()}, value);
    });
    const auto prepared = report.prepare();
    QVERIFY(prepared);
    QCOMPARE(prepared->pageCount(), 1);
    QStringList texts;
    for (const PageSource::TextRun &run : prepared->pageTexts(0))
        texts.append(run.text);
    // 0.99 has 0 roubles, printed as 0000 through the format.
    QCOMPARE(texts, QStringList({
                        "150|Магазин|150 р.|0150|00|из шаблона",
                        "12.05|Магазин|12 р. 05 к.|0012|05|из шаблона",
                        "0.99|Магазин|0 р. 99 к.|0000|99|из шаблона",
                    }));
}

void TestTagValues::priceChangeValues_data() {
    QTest::addColumn<QString>("oldPrice"); // "" for a new card, "-" for no change at all
    QTest::addColumn<QString>("newPrice"); // of the latest change
    QTest::addColumn<QString>("price");    // printed
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QVariant>("oldRoubles");
    QTest::addColumn<QString>("oldKopecks");
    QTest::addColumn<QVariant>("discount");
    QTest::addColumn<QString>("date");

    const QVariant empty = QString();
    // 699 after 1000 is a cut of (1000 - 699) / 1000 = 30.1 %, shown as 30.
    QTest::newRow("down") << "1000"
                          << "699"
                          << "699"
                          << "1000 р." << QVariant(1000LL) << "00" << QVariant(30LL)
                          << "05.03.2026";
    // 1199.92 after 1499.9 is a cut of 299.98 / 1499.9, which is almost exactly 20 %, so 20.
    QTest::newRow("down with kopecks")
        << "1499.9"
        << "1199.92"
        << "1199.92"
        << "1499 р. 90 к." << QVariant(1499LL) << "90" << QVariant(20LL) << "05.03.2026";
    // 200 to 199 is exactly 0.5 %, which rounds up to 1.
    QTest::newRow("half a percent rounds up")
        << "200"
        << "199"
        << "199"
        << "200 р." << QVariant(200LL) << "00" << QVariant(1LL) << "05.03.2026";
    // After a rise there is no sale: the old price, its parts and the discount all come back as
    // empty strings.
    QTest::newRow("up") << "699"
                        << "1000"
                        << "1000"
                        << "" << empty << "" << empty << "05.03.2026";
    // A change with no old price belongs to a new card, so there is nothing to compare against.
    QTest::newRow("new card") << ""
                              << "500"
                              << "500"
                              << "" << empty << "" << empty << "05.03.2026";
    // The price on the card is no longer the one the latest change gave: no sale to show.
    QTest::newRow("changed elsewhere since") << "1000"
                                             << "699"
                                             << "650"
                                             << "" << empty << "" << empty << "05.03.2026";
    // With no change at all, the date is empty too, while every other row still gives the date of
    // the change.
    QTest::newRow("never changed") << "-"
                                   << ""
                                   << "500"
                                   << "" << empty << "" << empty << "";
}

void TestTagValues::priceChangeValues() {
    QFETCH(QString, oldPrice);
    QFETCH(QString, newPrice);
    QFETCH(QString, price);
    QFETCH(QString, oldText);
    QFETCH(QVariant, oldRoubles);
    QFETCH(QString, oldKopecks);
    QFETCH(QVariant, discount);
    QFETCH(QString, date);

    // The address is left empty; the price is the one printed, which may differ from the change's
    // new price.
    TagContext context{QStringLiteral("Магазин"), QString(), Money::fromString(price)};
    // '-' leaves lastChange unset; otherwise one change is attached, with oldPrice left unset when
    // its cell is empty.
    if (oldPrice != QLatin1String("-")) {
        PriceChange change;
        change.cardId = 1;
        if (!oldPrice.isEmpty())
            change.oldPrice = Money::fromString(oldPrice);
        change.newPrice = Money::fromString(newPrice);
        change.changedAt = QDateTime(QDate(2026, 3, 5), QTime(18, 30));
        context.lastChange = change;
    }
    const auto valueOf = [&](const char *name) {
        QVariant value;
        tagValue(QString::fromUtf8(name), context, value);
        return value;
    };
    QCOMPARE(valueOf("Старая цена"), QVariant(oldText));
    QCOMPARE(valueOf("Старый РУБ"), oldRoubles);
    QCOMPARE(valueOf("Старый КОП"), QVariant(oldKopecks));
    QCOMPARE(valueOf("Скидка"), discount);
    const QVariant changed = valueOf("Дата изменения цены");
    // The date may come back as a QDate or as text; it is compared in dd.MM.yyyy form, with the
    // time of day dropped.
    QCOMPARE(changed.typeId() == QMetaType::QDate ? changed.toDate().toString("dd.MM.yyyy")
                                                  : changed.toString(),
             date);
    // The values of the price itself do not move.
    QCOMPARE(valueOf("Стоимость"), QVariant(TagPrice(Money::fromString(price)).text()));
}

QTEST_MAIN(TestTagValues)
#include "tst_tagvalues.moc"
