/*
 * Tests card import end to end. Each test works on a fresh copy of the program's empty base in a
 * temporary directory, with a Connection open on it. A test builds or reads a Sheet, lets
 * guessMapping pick the columns, and runs a CardImporter either as a preview (analyse) or as a
 * write (run). Results are checked through the ImportSummary counts and texts. They are also
 * checked by reading the base back over a separate SQLite connection, where cardsOf and namesIn
 * flatten rows into comparable strings. QTest calls init before each test and cleanup after it, so
 * no test sees another's cards.
 */
#include "connection.h"
#include "dataerror.h"
#include "importcards.h"
#include "sqlfixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Russian texts compared, shown readable when they differ.
#define COMPARE_TEXT(actual, expected)                                                             \
    do {                                                                                           \
        const QString a_ = (actual), e_ = (expected);                                              \
        QVERIFY2(a_ == e_, qPrintable(QStringLiteral("\n   got: %1\n  want: %2").arg(a_, e_)));    \
    } while (false)

namespace {

// Resolves a name under the source tree's fixtures folder through the build-time macro, so tests
// read the checked-in files in place.
QString fixture(const QString &name) {
    return QStringLiteral(VESTORA_SOURCE_DIR "/tests/lib/sheet/fixtures/") + name;
}

// Every cell is made from text, so tests can write sheets literally; rows keep whatever length
// they are given.
Sheet sheetOf(const QList<QStringList> &rows) {
    Sheet s;
    for (const QStringList &r : rows) {
        SheetRow row;
        for (const QString &t : r)
            row.append(SheetCell::fromText(t));
        s.rows.append(row);
    }
    return s;
}

// Every card with its reference names, in key order, one text a card.
QStringList cardsOf(const QString &base) {
    QStringList out;
    const QString name = QStringLiteral("cards");
    {
        // The inner scope destroys the query and the handle before removeDatabase. Qt expects a
        // named connection to be unused when it is removed. The name differs from the importer's
        // own connection, so the two do not collide.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(base);
        db.open();
        QSqlQuery q(db);
        // The LEFT JOINs keep cards that have no mark, country, size or material, and those fields
        // come out as empty text. The last column is 1 when DateChange is set and 0 when not, so
        // expectations show which cards an import touched.
        q.exec("SELECT c.Card_Group, c.Card_Name, c.Card_Price, c.Card_Unit, c.Tag, c.Articul, "
               "c.Barcode, m.Mark_Name, k.Country_Name, r.Razmer_Name, t.Material_Name, "
               "c.DateChange IS NOT NULL FROM tblCard c "
               "LEFT JOIN tblMark m ON m.id_Mark = c.id_Mark "
               "LEFT JOIN tblCountry k ON k.id_Country = c.id_Country "
               "LEFT JOIN tblRazmer r ON r.id_Razmer = c.id_Razmer "
               "LEFT JOIN tblMaterial t ON t.id_Material = c.id_Material ORDER BY c.ID_CARD");
        while (q.next()) {
            QStringList cells;
            // The count must match the twelve columns selected above, or fields would be dropped
            // or read as empty.
            for (int i = 0; i < 12; ++i)
                cells.append(q.value(i).toString());
            out.append(cells.join(u'|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Table and column are spliced in as text, not bound, so callers pass literal names. ORDER BY 1
// uses SQLite's default byte order, which puts Latin names such as "Summer" before Cyrillic ones.
QStringList namesIn(const QString &base, const QString &table, const QString &column) {
    QStringList out;
    const QString name = QStringLiteral("names");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(base);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(column, table));
        while (q.next())
            out.append(q.value(0).toString());
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// The cards every goods fixture must produce, in insertion order. Prices appear as stored (1499.9,
// 499.5). Fields absent from the file are empty. The last field is 1 because a new card gets a
// change stamp.
const QStringList kGoodsCards = {
    "Платья|Платье летнее|1499.9|шт.|2|ПЛ-001|4601234567893|Весна|Россия|44|хлопок 100%|1",
    "Брюки|Брюки женские|2300|шт.|1|БР-17|4601234567800|Весна|Китай|46|полиэстер|1",
    "Футболки|Футболка «Лето», белая|499.5|шт.|3|ФТ-5||Summer|Россия|M||1",
    "Куртки|Куртка; демисезон \"Норд\"|12990|шт.|1|КР-2|2000000000015||Турция|52|нейлон|1",
};

} // namespace

class TestImportCards : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_base;
    // Held by pointer so cleanup can close the connection before the next init deletes and
    // recopies the base file.
    std::unique_ptr<Connection> m_connection;

    // The mapping is always guessed from the sheet here. With write false, analyse reports what
    // would happen, and matchingRules shows it leaves the base as it was. With write true, run
    // writes the changes.
    ImportSummary import(const Sheet &sheet, const ImportOptions &options = {}, bool write = true) {
        const ImportMapping mapping = guessMapping(sheet);
        CardImporter importer(m_connection.get(), sheet, mapping, options);
        return write ? importer.run() : importer.analyse();
    }

private Q_SLOTS:
    void init() {
        m_base = m_dir.filePath(QStringLiteral("test.cloth"));
        // QFile::copy does not overwrite an existing file, so the previous test's base is removed
        // first.
        QFile::remove(m_base);
        QVERIFY(QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), m_base));
        // Gives the copy owner read and write, so the connection can write to it even if the
        // installed source file is read-only.
        QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner);
        m_connection = std::make_unique<Connection>();
        m_connection->setDatabasePath(m_base);
        m_connection->open();
    }
    void cleanup() { m_connection.reset(); }

    // The same four goods in six formats and encodings; each row is tagged with its file name.
    void sameCardsFromEveryFile_data() {
        QTest::addColumn<QString>("file");
        for (const char *f :
             {"goods-utf8-semicolon.csv", "goods-utf8-comma.csv", "goods-cp1251.csv",
              "goods-openpyxl.xlsx", "goods-lo.xlsx", "goods-lo.ods"})
            QTest::newRow(f) << f;
    }
    void sameCardsFromEveryFile() {
        QFETCH(QString, file);
        const SheetFile read = readSheetFile(fixture(file));
        // Imports into the empty base, so all four rows are new cards.
        const ImportSummary s = import(read.sheet);
        COMPARE_TEXT(s.text(), QStringLiteral("добавлено 4, обновлено 0 (цена изменилась у 0), "
                                              "пропущено 0"));
        QCOMPARE(cardsOf(m_base), kGoodsCards);
        // Names differing only in case are one entry; the first spelling is kept.
        QCOMPARE(namesIn(m_base, "tblMark", "Mark_Name"), QStringList({"Summer", "Весна"}));
        QCOMPARE(namesIn(m_base, "tblCountry", "Country_Name"),
                 QStringList({"Китай", "Россия", "Турция"}));
        QCOMPARE(s.addedIds.size(), 4);
        // Each new card's price is in the price history.
        QCOMPARE(
            scalar(m_base, "SELECT COUNT(*) FROM tblPriceHistory WHERE Old_Price IS NULL").toInt(),
            4);

        // The same file again changes nothing and adds nothing.
        const ImportSummary again = import(read.sheet);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.unchanged, 4);
        QCOMPARE(cardsOf(m_base), kGoodsCards);
    }

    // Three option sets run against the same four pre-inserted cards, with the same file each
    // time. Expected cards are listed in card order: the four existing ones, then the jacket the
    // file adds. With "prices only", the first three cards take the file's prices (1000→1499.9,
    // 2000→2300, 400→499.5) and its copies (2, 1, 3), but keep their names, articles and marks.
    void matchingRules_data() {
        QTest::addColumn<bool>("updatePrices");
        QTest::addColumn<bool>("updateOther");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("summary");
        // The file's jacket becomes a new card because the existing "КР-2" card carries another
        // barcode.
        const QString added =
            "Куртки|Куртка; демисезон \"Норд\"|12990|шт.|1|КР-2|2000000000015||Турция|52|нейлон|1";
        QTest::newRow("prices only (default)")
            << true << false << int(ImportOptions::Copies::FromFile)
            << QStringList{"Платья|Старое платье|1499.9|шт.|2|ПЛ-000|4601234567893|ВЕСНА||||1",
                           "Брюки|Брюки|2300|шт.|1|БР-17||||||1",
                           "футболки|футболка «лето», белая|499.5|шт.|3|||||||1",
                           "Куртки|Куртка|100|шт.|1|КР-2|4600000000000|||||0", added}
            << "будет добавлено 1, обновлено 3 (цена изменится у 3), пропущено 0";
        // Nothing may change here. The three matched cards keep their prices, their five copies
        // and their empty change stamp, and are reported as "без изменений 3".
        QTest::newRow("no prices, copies kept")
            << false << false << int(ImportOptions::Copies::Keep)
            << QStringList{"Платья|Старое платье|1000|шт.|5|ПЛ-000|4601234567893|ВЕСНА||||0",
                           "Брюки|Брюки|2000|шт.|5|БР-17||||||0",
                           "футболки|футболка «лето», белая|400|шт.|5|||||||0",
                           "Куртки|Куртка|100|шт.|1|КР-2|4600000000000|||||0", added}
            << "будет добавлено 1, обновлено 0 (цена изменится у 0), пропущено 0, без изменений 3";
        // All fields take the file's values and copies become 1. The mark stays "ВЕСНА" because
        // the file's "Весна" finds that entry regardless of case.
        QTest::newRow("every field, one copy")
            << true << true << int(ImportOptions::Copies::One)
            << QStringList{"Платья|Платье "
                           "летнее|1499.9|шт.|1|ПЛ-001|4601234567893|ВЕСНА|Россия|44|хлопок 100%|1",
                           "Брюки|Брюки "
                           "женские|2300|шт.|1|БР-17|4601234567800|ВЕСНА|Китай|46|полиэстер|1",
                           "Футболки|Футболка «Лето», белая|499.5|шт.|1|ФТ-5||Summer|Россия|M||1",
                           "Куртки|Куртка|100|шт.|1|КР-2|4600000000000|||||0", added}
            << "будет добавлено 1, обновлено 3 (цена изменится у 3), пропущено 0";
    }
    void matchingRules() {
        QFETCH(bool, updatePrices);
        QFETCH(bool, updateOther);
        QFETCH(int, copies);
        QFETCH(QStringList, cards);
        QFETCH(QString, summary);
        // One card found by barcode, one by article, one by group and name; a card with the
        // file's article but another barcode is not the file's jacket.
        execOn(m_base, {"INSERT INTO tblMark (Mark_Name) VALUES ('ВЕСНА')",
                        "INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, "
                        "Articul, Barcode, id_Mark) VALUES ('Платья', 'Старое платье', 1000, "
                        "'шт.', 5, 'ПЛ-000', '4601234567893', 1)",
                        "INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, "
                        "Articul) VALUES ('Брюки', 'Брюки', 2000, 'шт.', 5, 'бр-17')",
                        "INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag) "
                        "VALUES ('футболки', 'футболка «лето», белая', 400, 'шт.', 5)",
                        "INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, "
                        "Articul, Barcode) VALUES ('Куртки', 'Куртка', 100, 'шт.', 1, 'КР-2', "
                        "'4600000000000')"});
        const QStringList before = cardsOf(m_base);
        ImportOptions options;
        options.updatePrices = updatePrices;
        options.updateOther = updateOther;
        options.copies = ImportOptions::Copies(copies);
        const Sheet sheet = readSheetFile(fixture("goods-utf8-semicolon.csv")).sheet;
        // The preview text uses the future tense ("будет добавлено"). It must give the same counts
        // the write then reports.
        const ImportSummary preview = import(sheet, options, false);
        COMPARE_TEXT(preview.text(), summary);
        QCOMPARE(cardsOf(m_base), before); // looking writes nothing
        const ImportSummary done = import(sheet, options);
        QCOMPARE(done.added, preview.added);
        QCOMPARE(done.updated, preview.updated);
        // updatedIds holds one id per updated card, so its size equals the updated count.
        QCOMPARE(done.updatedIds.size(), done.updated);
        // The "Брюки" card's article was typed in another case; it keeps it.
        QStringList got = cardsOf(m_base);
        // Rewrites the lower-case article that the card keeps, so a single expected list can spell
        // it as the file does.
        for (QString &c : got)
            c.replace("|бр-17|", "|БР-17|");
        // Untouched cards keep their missing time stamp (the last 0).
        QCOMPARE(got, cards);
        // Changed prices are in the price history, the old price beside the new.
        QCOMPARE(scalar(m_base, "SELECT COUNT(*) FROM tblPriceHistory WHERE Old_Price IS NOT NULL")
                     .toInt(),
                 done.priceChanged);
        // Only when prices are updated does card 1 get a history row. The old REAL price reads
        // back as "1000.0".
        if (updatePrices)
            QCOMPARE(scalar(m_base, "SELECT Old_Price || '>' || New_Price FROM tblPriceHistory "
                                    "WHERE ID_CARD = 1")
                         .toString(),
                     QStringLiteral("1000.0>1499.9"));
        // "Весна" of the file is the base's "ВЕСНА".
        QVERIFY(!namesIn(m_base, "tblMark", "Mark_Name").contains(QStringLiteral("Весна")));
    }

    // Row numbers in reasons count sheet rows from 1, header included, so the second data row
    // "Носки" is "строка 3". Rows 5 and 6 share a barcode and both are refused. The price "1
    // 200,00 ₽" parses, but copies 0 is outside 1..9999. The all-empty row 9 is neither added nor
    // refused. That leaves 2 added (Шарф, row 11) and 7 refused.
    void rejectedRowsAndWarnings() {
        // Sixty characters, over the fifty the warning names, so the name is cut to fit.
        const QString longName = QString(60, u'Ж');
        const Sheet sheet = sheetOf({
            {"Наименование", "Цена", "Штрихкод", "Кол-во"},
            {"Шарф", "350", "4600000000017", "1"},
            {"Носки", "abc", "", ""},
            {"", "100", "", ""},
            {"Шапка", "200", "4600000000024", ""},
            {"Варежки", "150", "4600000000024", ""},
            {"Перчатки", "1 200,00 ₽", "", "0"},
            {"Пояс", "-5", "", ""},
            {"", "", "", ""},
            {longName, "99,90", "", "2,5"},
            {longName, "99,90", "", "2"},
        });
        // Preview only: rejections and warnings are computed without writing.
        const ImportSummary s = import(sheet, {}, false);
        COMPARE_TEXT(s.text(),
                     QStringLiteral("будет добавлено 2, обновлено 0 (цена изменится у 0), "
                                    "пропущено 7"));
        COMPARE_TEXT(
            s.rejectedLines().join(u'\n'),
            QStringList({"строка 3, «Цена»: цена «abc» не число", "строка 4: наименование пустое",
                         "строка 5, «Штрихкод»: штрихкод повторяется в строках 5 и 6",
                         "строка 6, «Штрихкод»: штрихкод повторяется в строках 5 и 6",
                         "строка 7, «Кол-во»: число копий «0» не от 1 до 9999",
                         "строка 8, «Цена»: цена «-5» меньше нуля",
                         "строка 10, «Кол-во»: число копий «2,5» не целое число"})
                .join(u'\n'));
        // The rejected row 10 is cut too, but only the imported row 11 is warned of.
        QCOMPARE(s.warnings.size(), 1);
        QCOMPARE(s.warnings.first().row, 11);
        QCOMPARE(s.warnings.first().column, QStringLiteral("Наименование"));
        QVERIFY(s.warnings.first().text.startsWith("текст длиннее 50 знаков обрезан"));

        // The rejected rows saved as CSV read back with their reasons.
        const QString path = m_dir.filePath("rejected.csv");
        // saveRejected writes only refused rows, with their original cells and an added reason
        // column.
        QVERIFY(CardImporter::saveRejected(path, sheet, guessMapping(sheet), s));
        const Sheet back = readSheetFile(path).sheet;
        // One header plus the seven refused rows. The reason sits in a fifth column after the four
        // source columns.
        QCOMPARE(back.rows.size(), 8);
        QCOMPARE(back.cell(0, 4).displayText(), QStringLiteral("Причина отказа"));
        QCOMPARE(back.cell(1, 0).displayText(), QStringLiteral("Носки"));
        QCOMPARE(back.cell(1, 1).displayText(), QStringLiteral("abc"));
        QCOMPARE(back.cell(1, 4).displayText(),
                 QStringLiteral("строка 3, «Цена»: цена «abc» не число"));
        // and map themselves as before, the reason column left out.
        const ImportMapping again = guessMapping(back);
        // The added reason header is not recognised and maps to Skip. The file can therefore be
        // corrected and imported again as it stands.
        QCOMPARE(again.columns,
                 QList<CardField>({CardField::Name, CardField::Price, CardField::Barcode,
                                   CardField::Copies, CardField::Skip}));
    }

    // Two rows with the same name and no article or barcode must stay two cards. On the second
    // import each row finds its own card, so neither is added again.
    void sameNameTwiceStaysTwoCards() {
        // Sizes of one dress on rows of their own, with no article or barcode.
        const Sheet sheet = sheetOf(
            {{"Наименование", "Размер", "Цена"}, {"Платье", "44", "100"}, {"Платье", "46", "100"}});
        QCOMPARE(import(sheet).added, 2);
        const ImportSummary again = import(sheet);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.unchanged, 2);
        QCOMPARE(cardsOf(m_base).size(), 2);
    }

    // The mapping is set by hand, so only the first and third columns are read. The fixture's row
    // 2 holds a formula whose result was never saved. Row 3 holds a value shown as "ИСТИНА", which
    // is not a price.
    void formulaWithoutValueIsRejected() {
        const Sheet sheet = readSheetFile(fixture("cells-openpyxl.xlsx")).sheet;
        ImportMapping mapping;
        mapping.columns = {CardField::Name, CardField::Skip, CardField::Price, CardField::Skip};
        const ImportSummary s = CardImporter(m_connection.get(), sheet, mapping, {}).analyse();
        COMPARE_TEXT(s.rejectedLines().join(u'\n'),
                     QStringLiteral("строка 2, «Цена»: формула без сохранённого значения\n"
                                    "строка 3, «Цена»: цена «ИСТИНА» не число"));
    }

    void failingRowLeavesBaseUntouched() {
        // The existing card shares the dress's barcode, so the failing import also has an update
        // to undo. The trigger aborts the insert of the T-shirt, which is file row 4.
        execOn(m_base, {"INSERT INTO tblCard (Card_Name, Card_Price, Barcode) VALUES "
                        "('Платье', 1, '4601234567893')",
                        "CREATE TRIGGER refuse BEFORE INSERT ON tblCard WHEN NEW.Card_Name = "
                        "'Футболка «Лето», белая' BEGIN SELECT RAISE(ABORT, 'refused'); END"});
        const QStringList before = cardsOf(m_base);
        const Sheet sheet = readSheetFile(fixture("goods-lo.xlsx")).sheet;
        // The write must throw DataError. Its message must name the failing row and say the base
        // was left unchanged.
        try {
            import(sheet);
            QFAIL("the import went through");
        } catch (const DataError &e) {
            QVERIFY2(e.message().contains("база не изменена"), qPrintable(e.message()));
            QVERIFY2(e.message().contains("Строка 4"), qPrintable(e.message()));
        }
        // The update, the earlier inserts and the new mark and country names are all gone after
        // the failure.
        QCOMPARE(cardsOf(m_base), before);
        QVERIFY(namesIn(m_base, "tblMark", "Mark_Name").isEmpty());
        QVERIFY(namesIn(m_base, "tblCountry", "Country_Name").isEmpty());
    }

    void cancelLeavesBaseUntouched() {
        // 3000 rows all naming one country, enough for the progress callback to be called several
        // times.
        QList<QStringList> rows = {{"Наименование", "Цена", "Страна"}};
        for (int i = 0; i < 3000; ++i)
            rows.append({QStringLiteral("Товар %1").arg(i), "10", "Франция"});
        const Sheet sheet = sheetOf(rows);
        CardImporter importer(m_connection.get(), sheet, guessMapping(sheet), {});
        int calls = 0;
        // The callback returns true for calls 1 to 4 and false on the fifth, which cancels the
        // run.
        const ImportSummary s = importer.run([&](int done, int total) {
            // QVERIFY returns from the function it is in when it fails. Wrapping it in a void
            // lambda keeps that return out of the callback, which must return bool.
            [&] { QVERIFY(done <= total); }();
            // Cancel with a thousand rows written.
            return ++calls < 5;
        });
        // A cancelled run keeps nothing, neither cards nor the country entry written with them.
        QVERIFY(s.cancelled);
        QVERIFY(cardsOf(m_base).isEmpty());
        QVERIFY(namesIn(m_base, "tblCountry", "Country_Name").isEmpty());
        // Without cancelling it all goes in.
        const ImportSummary all = importer.run([](int, int) { return true; });
        QCOMPARE(all.added, 3000);
        QCOMPARE(namesIn(m_base, "tblCountry", "Country_Name"), QStringList({"Франция"}));
    }

    // Sheets that cannot yield a card must throw ImportError whose message contains the given
    // fragment.
    void sheetsWithoutGoods_data() {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rows") << QList<QStringList>{} << "нет ни одной строки";
        QTest::newRow("header only")
            << QList<QStringList>{{"Наименование", "Цена"}} << "только заголовок";
        // Neither header maps to a name, so there is nothing to name a card by.
        QTest::newRow("nothing to name a card")
            << QList<QStringList>{{"Цена", "Страна"}, {"1", "Китай"}} << "Укажите столбец";
    }
    void sheetsWithoutGoods() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        try {
            import(sheetOf(rows));
            QFAIL("imported");
        } catch (const ImportError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Header text and the key of the field it should map to. "Артист" must not be taken for an
    // article although it starts like "Арт.". "Цвет" and "№" have no field.
    void headerGuesses_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("field");
        const QList<QPair<const char *, const char *>> cases = {{"Наименование", "name"},
                                                                {"Товар", "name"},
                                                                {"Название", "name"},
                                                                {"Наименование товара", "name"},
                                                                {"Цена", "price"},
                                                                {"Стоимость", "price"},
                                                                {"Цена розн.", "price"},
                                                                {"Артикул", "article"},
                                                                {"Арт.", "article"},
                                                                {"Штрихкод", "barcode"},
                                                                {"Штрих-код", "barcode"},
                                                                {"EAN", "barcode"},
                                                                {"ШК", "barcode"},
                                                                {"Кол-во", "copies"},
                                                                {"Количество", "copies"},
                                                                {"Размер", "size"},
                                                                {"Страна", "country"},
                                                                {"Страна происхождения", "country"},
                                                                {"Состав", "material"},
                                                                {"Марка", "mark"},
                                                                {"Бренд", "mark"},
                                                                {"Поставщик", "counterparty"},
                                                                {"Ед. изм.", "unit"},
                                                                {"Группа", "group"},
                                                                {"Сертификат", "certificate"},
                                                                {"Примечание", "memo"},
                                                                {"Цвет", "skip"},
                                                                {"№", "skip"},
                                                                {"Артист", "skip"}};
        // The header doubles as the row tag.
        for (const auto &[h, f] : cases)
            QTest::newRow(h) << QString::fromUtf8(h) << QString::fromLatin1(f);
    }
    void headerGuesses() {
        QFETCH(QString, header);
        QFETCH(QString, field);
        QCOMPARE(cardFieldKey(guessCardField(header)), field);
    }

    // Without a header, each column is judged by its values. Thirteen digits become Barcode, text
    // becomes Name, and a decimal comma becomes Price. "шт" is not recognised and is skipped.
    void firstRowOfData() {
        // No header: the values tell the columns, and the first row is imported.
        const Sheet sheet = sheetOf({{"4601234567893", "Платье летнее", "1499,90", "шт"},
                                     {"4601234567800", "Брюки женские", "2300,00", "шт"}});
        const ImportMapping m = guessMapping(sheet);
        QVERIFY(!m.headerRow);
        QCOMPARE(m.columns, QList<CardField>({CardField::Barcode, CardField::Name, CardField::Price,
                                              CardField::Skip}));
        // Since the first row is data, both rows become cards.
        QCOMPARE(import(sheet).added, 2);
        // Texts over numbers are a header even when no text is known.
        const Sheet unknown = sheetOf({{"Модель", "Сумма"}, {"Платье", "10,50"}});
        QVERIFY(guessMapping(unknown).headerRow);
    }

    // A mapping can come from JSON in two forms. One is a list of field keys by column position.
    // The other is an object keyed by header text, matched regardless of case ("модель"), or by
    // column letter ("C").
    void mappingFiles() {
        const Sheet sheet = sheetOf({{"Модель", "Сумма", "Код"}, {"Платье", "10,50", "1"}});
        const auto fromJson = [&](const QByteArray &json) {
            return mappingFromJson(QJsonDocument::fromJson(json).object(), sheet).columns;
        };
        const QList<CardField> expected = {CardField::Name, CardField::Price, CardField::Article};
        QCOMPARE(fromJson(R"({"columns": ["name", "price", "article"]})"), expected);
        QCOMPARE(fromJson(R"({"columns": {"модель": "name", "Сумма": "price", "C": "article"}})"),
                 expected);
        // A mapping written by mappingToJson must read back to the same columns.
        QCOMPARE(fromJson(mappingToJson({true, expected}).isEmpty()
                              ? QByteArray()
                              : QJsonDocument(mappingToJson({true, expected})).toJson()),
                 expected);
        // An unknown field key and a header that is not in the sheet are both refused with
        // ImportError.
        QVERIFY_THROWS_EXCEPTION(ImportError, fromJson(R"({"columns": ["name", "cost"]})"));
        QVERIFY_THROWS_EXCEPTION(ImportError, fromJson(R"({"columns": {"Цвет": "name"}})"));

        // Remembered per header row.
        MappingMemory memory(m_dir.filePath("mappings.json"));
        QVERIFY(!memory.find(sheet));
        QVERIFY(memory.remember(sheet, {true, expected}));
        // This header differs in case and has a trailing colon, yet it finds the stored mapping. A
        // fresh MappingMemory on the same file finds it too, so remember wrote it to disk.
        const Sheet nextFile = sheetOf({{"МОДЕЛЬ", "Сумма:", "Код"}, {"Брюки", "5", "2"}});
        QCOMPARE(MappingMemory(m_dir.filePath("mappings.json")).find(nextFile)->columns, expected);
        // A header with fewer columns does not match the stored one.
        QVERIFY(!memory.find(sheetOf({{"Модель", "Сумма"}})));
    }
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestImportCards)
#include "tst_importcards.moc"
