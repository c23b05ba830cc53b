/*
 * Exercises the report expression engine end to end. splitTextSegments cuts a text into literal
 * runs and bracketed expressions with an optional format tail. print() puts each text into a
 * MasterData band over an in-memory table, prepares the report and reads back what was laid out.
 * The rows cover arithmetic, fields, functions, number formats, template variables, the value
 * callback, error markers, and very deep or very long expressions. formatValue is also tested
 * directly for exact decimal output. Expected numbers use a decimal comma and, where grouped, a
 * non-breaking space.
 */
#include "expression.h"
#include "report.h"
#include "reportdocs.h"

#include <QTest>

// Texts are printed through a real one-record report and read back from the built page.
class TestExpression : public QObject {
    Q_OBJECT

private:
    // Renders segments as L(text) for a literal and E(name;format) for an expression, joined by
    // '|'. One expected string thus shows both the split points and where the format tail was cut
    // off. No segments give an empty string.
    static QString segmentsText(const QList<TextSegment> &segments) {
        QStringList parts;
        for (const TextSegment &s : segments)
            parts.append(s.isExpression ? QStringLiteral("E(%1;%2)").arg(s.name, s.format)
                                        : QStringLiteral("L(%1)").arg(s.text));
        return parts.join(QLatin1Char('|'));
    }

    // Each text becomes one object of a band over source; gives the texts of the first page.
    static QStringList print(Report &report, const QStringList &texts) {
        // The band is bound to frDBDataSet1 and prints once per record, so each text comes back
        // once per record, in record order, as the three-record callback test relies on.
        ReportBand data = band(BandKind::MasterData, Mm(100), {}, QStringLiteral("frDBDataSet1"));
        for (int i = 0; i < texts.size(); ++i) {
            // Objects stack 10 mm apart inside the 100 mm band. Wrapping is turned off so each
            // value comes back as one run that the callers compare one to one.
            ReportObject object = textObject(QStringLiteral("T%1").arg(i), texts[i], Mm(0),
                                             Mm(i * 10), Mm(180), Mm(9));
            object.as<TextContent>()->wordWrap = false;
            data.objects.append(object);
        }
        ReportPage page;
        page.bands.append(data);
        // Replaces every page of the document, so each call starts from this one band.
        report.document().pages = {page};
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        QStringList result;
        // Runs are gathered from every prepared page in order.
        for (int p = 0; p < prepared->pageCount(); ++p) {
            for (const PageSource::TextRun &run : prepared->pageTexts(p))
                result.append(run.text);
        }
        return result;
    }

private Q_SLOTS:
    void splitsBrackets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segments");
        QTest::newRow("plain") << "Цена"
                               << "L(Цена)";
        QTest::newRow("name in text") << "Цена: [Стоимость]!"
                                      << "L(Цена: )|E(Стоимость;)|L(!)";
        QTest::newRow("two brackets") << "[a][b]"
                                      << "E(a;)|E(b;)";
        // Brackets inside an expression nest, and the segment closes only at the bracket that
        // matches the opening one.
        QTest::newRow("nesting") << "[IF([РУБ] > 0, 1, 2)]"
                                 << "E(IF([РУБ] > 0, 1, 2);)";
        // Inside an expression, quoted ] and [ do not count toward nesting. Outside one, quotes
        // are plain text, as the it's row shows.
        QTest::newRow("bracket in single quotes") << "[IF(x, ']', '[')]"
                                                  << "E(IF(x, ']', '[');)";
        QTest::newRow("bracket in double quotes") << "[\"a]b\"]"
                                                  << "E(\"a]b\";)";
        QTest::newRow("quote outside brackets") << "it's [x] 'q'"
                                                << "L(it's )|E(x;)|L( 'q')";
        // The format tail starts at the first space followed by #, and everything from that # on
        // is the format. A # with no space before it, as in PAGE#, stays part of the name, and the
        // name keeps its own spaces.
        QTest::newRow("format tail") << "[Стоимость #0.00]"
                                     << "E(Стоимость;#0.00)";
        QTest::newRow("first tail wins") << "[x #a #b]"
                                         << "E(x;#a #b)";
        QTest::newRow("hash without space") << "[PAGE#]"
                                            << "E(PAGE#;)";
        QTest::newRow("not trimmed") << "[ Имя ]"
                                     << "E( Имя ;)";
        // An opening bracket with no match turns the rest of the text into one literal, even when
        // an inner pair closes. A stray ] is plain text.
        QTest::newRow("never closed") << "a [b"
                                      << "L(a [b)";
        QTest::newRow("inner closed, outer not") << "a [b [c]"
                                                 << "L(a [b [c])";
        QTest::newRow("stray close") << "a ] b [c]"
                                     << "L(a ] b )|E(c;)";
        QTest::newRow("empty bracket") << "[]"
                                       << "E(;)";
        QTest::newRow("empty") << ""
                               << "";
    }

    void splitsBrackets() {
        QFETCH(QString, text);
        QFETCH(QString, segments);
        QCOMPARE(segmentsText(splitTextSegments(text)), segments);
    }

    // The callback is asked first, with the bare name as written; what it leaves empty goes
    // to the template's variables and then to the engine.
    void callbackComesFirst() {
        MemoryDataSource source = printTable();
        source.addRecord({QStringLiteral("Шуба"), 150.5});
        Report report;
        report.addDataSource(&source);
        report.document().variables = {
            {QStringLiteral("Организация"), QStringLiteral("'из шаблона'")},
            {QStringLiteral("Прочее"), QStringLiteral("'переменная'")}};
        QStringList asked;
        report.setValueCallback([&](const QString &name, QVariant &value) {
            // Asserts that the value arrives unset on every call.
            QVERIFY(!value.isValid());
            asked.append(name);
            // Names are matched exactly here, so [организация] in lower case misses the callback
            // and falls to the template variable. The expected list shows that the variable is
            // found regardless of case.
            if (name == QStringLiteral("Организация"))
                value = QStringLiteral("ООО Веснота");
            else if (name == QStringLiteral("РУБ"))
                value =
                    static_cast<int>(source.fieldValue(QStringLiteral("Card_Price")).toDouble());
            else if (name == QStringLiteral("Стоимость"))
                value = QStringLiteral("150 р. 50 к.");
        });
        // [Стоимость #0.00] gets a text from the callback, and a text is left unformatted. The
        // last text reaches the callback as ' Организация ' with its spaces, which the callback
        // does not match. It still prints the callback's value, so the trimmed name is asked for
        // as well.
        const QStringList printed =
            print(report, {QStringLiteral("[Организация]"), QStringLiteral("[организация]"),
                           QStringLiteral("[Прочее]"), QStringLiteral("[РУБ #0.00]"),
                           QStringLiteral("[Стоимость #0.00]"),
                           QStringLiteral("[IF([РУБ] > 100, 'дорого', 'нет')]"),
                           QStringLiteral("[ Организация ]")});
        QCOMPARE(printed, QStringList({"ООО Веснота", "из шаблона", "переменная", "150,00",
                                       "150 р. 50 к.", "дорого", "ООО Веснота"}));
        QVERIFY(asked.contains(QStringLiteral("Стоимость")));
        QVERIFY(asked.contains(QStringLiteral(" Организация ")));
        QVERIFY(asked.contains(QStringLiteral("РУБ")));
        QVERIFY(asked.contains(QStringLiteral("организация")));
        // The format tail is cut off before the callback is asked, so the callback never sees
        // #0.00.
        QVERIFY(!asked.contains(QStringLiteral("Стоимость #0.00")));
    }

    // The callback reads the record being printed.
    void callbackSeesCurrentRecord() {
        MemoryDataSource source = printTable();
        for (double price : {10.0, 20.0, 30.0})
            source.addRecord({QStringLiteral("x"), price});
        Report report;
        report.addDataSource(&source);
        report.setValueCallback([&](const QString &name, QVariant &value) {
            if (name == QStringLiteral("Цена"))
                value = source.fieldValue(QStringLiteral("Card_Price"));
        });
        // Three records give three texts. The callback reads Card_Price from the source at call
        // time, so 10, 20 and 30 in that order show the source sits on the record being printed.
        QCOMPARE(print(report, {QStringLiteral("[Цена]")}), QStringList({"10", "20", "30"}));
    }

    void evaluates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Fields are written as table."field". Both names match in any case, as the field any case
        // row shows.
        const QString price = QStringLiteral("tbl_Print.\"Card_Price\"");
        QTest::newRow("precedence") << "[1 + 2 * 3]"
                                    << "7";
        QTest::newRow("parentheses") << "[(1 + 2) * 3]"
                                     << "9";
        // 10 / 4 yields 2,5 rather than 2, so two whole operands are not divided as integers.
        QTest::newRow("division") << "[10 / 4]"
                                  << "2,5";
        QTest::newRow("unary minus") << "[-2 + 5]"
                                     << "3";
        // With a text operand, + joins: 'a' + "b" gives ab, then 1 is appended as text. The text
        // then number row goes further: '1' + 2 gives 12, − 3 turns it back into the number 9, +
        // 'x' gives 9x and + 4 gives 9x4.
        QTest::newRow("texts joined") << "['a' + \"b\" + 1]"
                                      << "ab1";
        QTest::newRow("doubled quote") << "['It''s']"
                                       << "It's";
        QTest::newRow("field") << "[tbl_Print.\"Card_Name\"]"
                               << "Платье летнее";
        QTest::newRow("field any case") << "[TBL_PRINT.\"card_name\"]"
                                        << "Платье летнее";
        QTest::newRow("field in text") << "Цена: [" + price + " #0.00] руб."
                                       << "Цена: 1234,50 руб.";
        QTest::newRow("grouping") << "[" + price + " #,##0.00]"
                                  << "1\u00A0234,50";
        QTest::newRow("N2") << "[" + price + " #N2]"
                            << "1\u00A0234,50";
        // #0 rounds 1234.5 half up to 1235, while #,##0.00 and #N2 give the same grouped
        // two-decimal form.
        QTest::newRow("no decimals rounds half up") << "[" + price + " #0]"
                                                    << "1235";
        QTest::newRow("optional decimals") << "[2.5 #0.##]"
                                           << "2,5";
        // The double nearest 1.005 lies just below it, so rounding the binary value would give
        // 1,00. The expected 1,01 means rounding follows the decimal digits as written, as
        // ROUND(2.345, 2) giving 2,35 also shows.
        QTest::newRow("decimal as written") << "[1.005 #0.00]"
                                            << "1,01";
        QTest::newRow("negative") << "[-0.5 #0.00]"
                                  << "-0,50";
        QTest::newRow("mask with text") << "[FORMATFLOAT('0.0 р.', 5)]"
                                        << "5,0 р.";
        QTest::newRow("formatfloat") << "[FORMATFLOAT('#,##0.00', 1234567.891)]"
                                     << "1\u00A0234\u00A0567,89";
        // A format applies only to numbers. The name text passes through unchanged, and the empty
        // Memo field stays empty instead of becoming 0,00.
        QTest::newRow("text not formatted") << "[tbl_Print.\"Card_Name\" #0.00]"
                                            << "Платье летнее";
        QTest::newRow("empty field formatted") << "[tbl_Print.\"Memo\" #0.00]"
                                               << "";
        // Comparisons print Да for true and Нет for false. The Barcode field holds text, yet it
        // equals the number 4600000000001.
        QTest::newRow("comparison") << "[" + price + " > 1000]"
                                    << "Да";
        QTest::newRow("not equal") << "[2 <> 2]"
                                   << "Нет";
        QTest::newRow("text comparison") << "['abc' < 'abd']"
                                         << "Да";
        QTest::newRow("number text equal") << "[tbl_Print.\"Barcode\" = 4600000000001]"
                                           << "Да";
        QTest::newRow("IF") << "[IF(" + price + " >= 1000, 'дорого', 'дёшево')]"
                            << "дорого";
        // IF evaluates only the chosen branch, so the 1 / 0 in the other branch raises no error.
        QTest::newRow("IF skips other branch") << "[IF(1 = 2, 1 / 0, 'ok')]"
                                               << "ok";
        QTest::newRow("UPPER") << "[UPPER('шуба')]"
                               << "ШУБА";
        QTest::newRow("lower case name") << "[lower('ШУБА')]"
                                         << "шуба";
        // COPY counts from 1 and takes three characters, and SUBSTR past the end returns only what
        // is there.
        QTest::newRow("COPY") << "[COPY('Веснота', 2, 3)]"
                              << "есн";
        QTest::newRow("SUBSTR past end") << "[SUBSTR('Веснота', 5, 10)]"
                                         << "ота";
        QTest::newRow("TRIM") << "[TRIM('  x  ')]"
                              << "x";
        // Платье летнее is counted as 13 characters; its UTF-8 bytes would number 25.
        QTest::newRow("LENGTH") << "[LENGTH(tbl_Print.\"Card_Name\")]"
                                << "13";
        QTest::newRow("STR") << "[STR(2.5) + '!']"
                             << "2,5!";
        QTest::newRow("ROUND") << "[ROUND(2.345, 2)]"
                               << "2,35";
        // The date argument is read in day.month.year order and written back in the mask's order.
        QTest::newRow("FORMATDATETIME") << "[FORMATDATETIME('yyyy-MM-dd', '01.02.2024')]"
                                        << "2024-02-01";
        // Template variables are themselves expressions: Скидка is 10, and Итого works out to
        // 1234.5 − 10 = 1224.5, printed as 1224,50.
        QTest::newRow("variable") << "[Скидка] %"
                                  << "10 %";
        QTest::newRow("variable of variables") << "[Итого #0.00]"
                                               << "1224,50";
        QTest::newRow("page numbers") << "Стр. [PAGE#] из [TOTALPAGES]"
                                      << "Стр. 1 из 1";
        QTest::newRow("line number") << "[LINE#]"
                                     << "1";
        // An error is printed in place as errorMarker text, and the literal text around it is
        // kept.
        QTest::newRow("bad syntax") << "до [1 +] после"
                                    << "до " + errorMarker("выражение оборвано") + " после";
        QTest::newRow("division by zero") << "[1 / 0]" << errorMarker("деление на ноль");
        QTest::newRow("unknown field")
            << "[tbl_Print.\"Нет\"]" << errorMarker("в «tbl_Print» нет поля «Нет»");
        QTest::newRow("unknown table")
            << "[tbl_X.\"Card_Name\"]" << errorMarker("нет таблицы «tbl_X»");
        QTest::newRow("unknown function")
            << "[SHELL('ls')]" << errorMarker("неизвестная функция «SHELL»");
        QTest::newRow("not a number") << "['a' * 2]" << errorMarker("«a» — не число");
        QTest::newRow("self reference")
            << "[Цикл]" << errorMarker("переменная «Цикл» ссылается сама на себя");
        // Пинг reaches itself through Понг, even inside an IF branch, and the error names the
        // variable where evaluation started.
        QTest::newRow("reference through another")
            << "[Пинг]" << errorMarker("переменная «Пинг» ссылается сама на себя");
        // Operator runs far longer than the bracket nesting limit, as a generated template
        // may hold: evaluated in a loop, not one stack frame per term.
        QTest::newRow("long sum") << "[1" + QString("+1").repeated(50000) + "]"
                                  << "50001";
        // Each *3/3-1+1 leaves 2 unchanged, so 20000 repeats still give 2. In the next row, one
        // 'a' plus 30000 'b' gives a text of 30001 characters.
        QTest::newRow("long mixed run") << "[2" + QString("*3/3-1+1").repeated(20000) + "]"
                                        << "2";
        QTest::newRow("long text join") << "[LENGTH('a'" + QString("+'b'").repeated(30000) + ")]"
                                        << "30001";
        QTest::newRow("text then number") << "['1' + 2 - 3 + 'x' + 4]"
                                          << "9x4";
        // 500 nested parentheses pass the nesting limit, so the tag prints an error marker instead
        // of 1.
        QTest::newRow("nested too deep") << "[" + QString(500, '(') + "1" + QString(500, ')') + "]"
                                         << errorMarker("выражение вложено слишком глубоко");
        QTest::newRow("stray sign") << "[#]" << errorMarker("неожиданный знак «#»");
    }

    void evaluates() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        MemoryDataSource source = printTable();
        // The single record supplies what the field rows read: Card_Name, Card_Price 1234.5,
        // Barcode as text and an empty Memo.
        source.addRecord({QStringLiteral("Платье летнее"), 1234.5, QStringLiteral("шт"),
                          QStringLiteral("4600000000001"), QString()});
        Report report;
        report.addDataSource(&source);
        // Цикл refers to itself directly, and Пинг and Понг refer to each other, which feeds the
        // two cycle rows.
        report.document().variables = {
            {QStringLiteral("Скидка"), QStringLiteral("10")},
            {QStringLiteral("Итого"), QStringLiteral("tbl_Print.\"Card_Price\" - [Скидка]")},
            {QStringLiteral("Цикл"), QStringLiteral("[Цикл]")},
            {QStringLiteral("Пинг"), QStringLiteral("[Понг] + 1")},
            {QStringLiteral("Понг"), QStringLiteral("IF(1 = 1, [Пинг], 0)")}};
        QCOMPARE(print(report, {text}), QStringList{expected});
    }

    // Variables that each read the next one twice: without working each out once per tag this
    // is 2^30 evaluations.
    void variablesWorkedOutOncePerTag() {
        MemoryDataSource source = printTable();
        for (double price : {1.0, 3.0})
            source.addRecord({QStringLiteral("x"), price});
        Report report;
        report.addDataSource(&source);
        QList<TemplateVariable> &variables = report.document().variables;
        // v0 to v29 each add the next variable to itself and v30 is the price, so v0 is 2^30 times
        // the price: 1073741824 for 1 and 3221225472 for 3. Worked out once per tag, that is 31
        // evaluations. The second value exceeds 2147483647, the largest 32-bit int.
        for (int i = 0; i < 30; ++i)
            variables.append(
                {QStringLiteral("v%1").arg(i), QStringLiteral("[v%1] + [v%1]").arg(i + 1)});
        variables.append({QStringLiteral("v30"), QStringLiteral("tbl_Print.\"Card_Price\"")});
        // Each tag gets its own record's value, not the first tag's.
        QCOMPARE(print(report, {QStringLiteral("[v0]")}),
                 QStringList({"1073741824", "3221225472"}));
    }

    // Every amount with up to 15 significant digits formats as it is written: no nudge, no
    // trip through a 64-bit integer.
    void amountsFormatExactly_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // 99999999999.99 has 13 significant digits. The half up row carries 99999999999.995 across
        // a digit boundary to 100000000000,00. −2.675 is stored just below 2.675 in binary, yet it
        // still rounds away from zero to −2,68.
        QTest::newRow("largest price, #0.00") << 99999999999.99 << "#0.00"
                                              << "99999999999,99";
        QTest::newRow("largest price, grouped") << 99999999999.99 << "#,##0.00"
                                                << "99 999 999 999,99";
        QTest::newRow("largest price, N2") << -99999999999.99 << "#N2"
                                           << "-99 999 999 999,99";
        QTest::newRow("four decimals") << 922337203685.4775 << "#0.0000"
                                       << "922337203685,4775";
        QTest::newRow("half up at the edge") << 99999999999.995 << "#0.00"
                                             << "100000000000,00";
        QTest::newRow("half away from zero") << -2.675 << "#0.00"
                                             << "-2,68";
        QTest::newRow("long mask") << 123456789012.34 << "#000000000000000000000.00"
                                   << "000000000123456789012,34";
        // Unsigned 64-bit integers stop near 1.8e19, so 1e20 and −3e19 fit in neither 64-bit
        // integer type.
        QTest::newRow("beyond 64 bits") << 1e20 << "#0"
                                        << "100000000000000000000";
        QTest::newRow("beyond 64 bits, grouped") << -3e19 << "#,##0.0"
                                                 << "-30 000 000 000 000 000 000,0";
        QTest::newRow("tiny") << 0.004 << "#0.00"
                              << "0,00";
        // A negative amount that rounds to zero prints without a minus sign.
        QTest::newRow("tiny negative rounds to zero") << -0.004 << "#0.00"
                                                      << "0,00";
        QTest::newRow("optional decimals") << 1234.5 << "#0.##"
                                           << "1234,5";
    }

    void amountsFormatExactly() {
        QFETCH(double, amount);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(formatValue(amount, format), expected);
        // format.mid(1) drops the leading #, which gives the bare mask that FORMATFLOAT takes, and
        // both forms must print the same.
        QCOMPARE(formatValue(amount, format.mid(1)), expected); // FORMATFLOAT's mask
    }

    // A sweep over amounts of every size a price column holds, each against its own digits.
    void everyKopeckAmountExact() {
        // The seed is fixed, so the 20000 amounts are the same on every run and any failure can be
        // replayed.
        quint64 state = 12345;
        const auto next = [&state] {
            // One 64-bit linear congruential step, wrapping modulo 2^64. Shifting off the low 11
            // bits keeps the high 53, because the low bits of such a generator repeat with short
            // periods.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return state >> 11;
        };
        for (int i = 0; i < 20000; ++i) {
            // Kopecks are split into roubles and a two-digit remainder, so 123456 becomes 1234,56
            // and 5 becomes 0,05. The dot form is then parsed to get the double nearest that
            // decimal.
            const quint64 kopecks = next() % 10000000000000ULL; // below 10^11 roubles
            const QString written = QStringLiteral("%1,%2")
                                        .arg(kopecks / 100)
                                        .arg(kopecks % 100, 2, 10, QLatin1Char('0'));
            const double amount = QString(written).replace(',', '.').toDouble();
            QCOMPARE(formatValue(amount, QStringLiteral("#0.00")), written);
            // Zero kopecks expect 0,00 for the negated amount too, with no minus sign.
            QCOMPARE(formatValue(-amount, QStringLiteral("#0.00")),
                     kopecks == 0 ? written : "-" + written);
        }
    }
};

QTEST_MAIN(TestExpression)
#include "tst_expression.moc"
