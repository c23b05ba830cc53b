/*
 * Qt Test cases for BaseData, the object that owns the connection, the card journal, its reference
 * tables and the group query. Before each test, a new temporary directory is made; most tests copy
 * the shipped empty base into it, some seed rows with execOn, then point ADOConnection at the copy
 * and call openJournal before checking fields, lookups and queries. The demo test reads a copy of
 * the example base instead. Data-layer failures arrive as DataError exceptions, which the tests
 * catch and compare by message.
 */
#include "basedata.h"
#include "dataerror.h"
#include "sqlfixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The program folder comes from the VESTORA_PROGRAM_DIR define given at build time; both the empty
// base and the example base are read from here.
const QString programDir = QStringLiteral(VESTORA_PROGRAM_DIR);

// True when the 13 digits end in their EAN-13 check digit.
bool isEan13(const QString &code) {
    // The sum uses weight 1 at even positions and 3 at odd ones. For "4006381333931" the sum is
    // 89, and (10 - 9) % 10 = 1 matches the last digit. A non-digit last character gives
    // digitValue -1, so it never matches.
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        if (!code[i].isDigit())
            return false;
        sum += code[i].digitValue() * (i % 2 ? 3 : 1);
    }
    return code[12].digitValue() == (10 - sum % 10) % 10;
}

} // namespace

class TestBaseData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void emptyBaseHasTheSchema();
    void journalOpensReferenceTables();
    void baseWithoutText3DoesNotOpen();
    void tagValues_data();
    void tagValues();
    void lookupTextsFollowTheCard();
    void groupQuery();
    void demoBase();

private:
    // A fresh copy of the empty base.
    QString copyOfEmptyBase();

    // Replaced in init before each test; the old QTemporaryDir is destroyed then and removes its
    // files, so no test sees another's bases.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBaseData::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestBaseData::copyOfEmptyBase() {
    // Uses the same file name as the default base that the build leaves beside the program.
    const QString path = m_dir->filePath(QStringLiteral("веснота.cloth"));
    // QFile::copy refuses to overwrite, so any earlier copy is removed first; calling this twice
    // in one test yields a fresh base.
    QFile::remove(path);
    // qFatal stops the whole run rather than failing one test, since no test below can work
    // without the file.
    if (!QFile::copy(programDir + QStringLiteral("/Vestora.dat"), path))
        qFatal("Vestora.dat is missing from the program folder");
    // QFile::copy keeps the source permissions, which may be read-only in the program folder; the
    // owner gets write access so the tests can post.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void TestBaseData::emptyBaseHasTheSchema() {
    const QString path = programDir + QStringLiteral("/Vestora.dat");
    BaseData data;
    QList<Table *> tables = {data.tblCard,    data.tblContragent, data.tblMark,
                             data.tblCountry, data.tblMaterial,   data.tblRazmer};
    {
        // A named connection keeps this apart from the connection BaseData uses. The enclosing
        // block destroys db and q before removeDatabase, which Qt requires for a connection not
        // still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("s"));
        db.setDatabaseName(path);
        // The shipped file is opened read-only, so this test cannot alter it for later tests.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA application_id")) && q.next());
        QCOMPARE(q.value(0).toLongLong(), qint64(Connection::ApplicationId));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        // The "delete" rollback journal means a committed base is a single file with no
        // write-ahead sidecar files.
        QCOMPARE(q.value(0).toString(), QStringLiteral("delete"));

        for (Table *table : tables) {
            QStringList columns, expected;
            q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
            q.addBindValue(table->tableName());
            QVERIFY(q.exec());
            while (q.next())
                columns << q.value(0).toString();
            // Lookup fields are not stored, so they are skipped. The remaining field order must
            // equal the column order by cid, or the lists differ.
            for (const Field *f : table->fields())
                if (!f->isLookup())
                    expected << f->name();
            QCOMPARE(columns, expected);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ") + table->tableName()) &&
                    q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QStringList indexes;
        // Indexes that SQLite creates itself for key and unique constraints have NULL sql and are
        // left out. ORDER BY 1 sorts by name, which is why the expected list is alphabetical.
        QVERIFY(q.exec(QStringLiteral(
            "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY 1")));
        while (q.next())
            indexes << q.value(0).toString();
        QCOMPARE(indexes, QStringList({"tblCard_Card_Group_index", "tblContragent_Name_index",
                                       "tblCountry_Name_index", "tblMarkCode_Card_index",
                                       "tblMarkCode_Code_index", "tblMarkCode_GTIN_index",
                                       "tblMark_Name_index", "tblMaterial_Name_index",
                                       "tblPriceHistory_Card_index", "tblRazmer_Name_index"}));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("s"));

    // The build also leaves the default base beside the program.
    QVERIFY(QFile::exists(programDir + QStringLiteral("/веснота.cloth")));
}

void TestBaseData::journalOpensReferenceTables() {
    BaseData data;
    QStringList opened;
    // The handlers are connected before anything opens, so opened records the order in which each
    // reference table reaches Browse.
    for (Table *t :
         {data.tblCountry, data.tblContragent, data.tblMark, data.tblMaterial, data.tblRazmer})
        connect(t, &Table::stateChanged, this, [&opened, t](Table::State s) {
            if (s == Table::Browse)
                opened << t->tableName();
        });
    data.ADOConnection->setDatabasePath(copyOfEmptyBase());
    data.openJournal(); // connects as well
    QVERIFY(data.ADOConnection->isConnected());
    QVERIFY(data.tblCard->isOpen());
    QCOMPARE(opened,
             QStringList({"tblCountry", "tblContragent", "tblMark", "tblMaterial", "tblRazmer"}));
    QVERIFY(data.tblCard->isEmpty());
    QCOMPARE(data.tblCardtxt_Contragent_UAdres->size(), 255);
    QCOMPARE(data.tblCardtxt_Country->displayLabel(), QStringLiteral("Страна"));
    QCOMPARE(data.tblCardid_Mark->displayLabel(), QStringLiteral("id_Mark"));
    QVERIFY(data.tblCardID_CARD->isReadOnly());
}

void TestBaseData::baseWithoutText3DoesNotOpen() {
    const QString path = copyOfEmptyBase();
    // execOn changes the copied file before BaseData touches it.
    execOn(path, {QStringLiteral("ALTER TABLE tblCard DROP COLUMN Text3")});
    BaseData data;
    data.ADOConnection->setDatabasePath(path);
    // The connection is opened on its own, so the exception below can only come from openJournal.
    data.ADOConnection->open();
    try {
        data.openJournal();
        QFAIL("a journal without Text3 opened");
    } catch (const DataError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Text3")), qPrintable(error.message()));
    }
    // A failed journal leaves the connection up but the card table closed.
    QVERIFY(data.ADOConnection->isConnected());
    QVERIFY(!data.tblCard->isOpen());
}

void TestBaseData::tagValues_data() {
    QTest::addColumn<QString>("text");
    // The stored column is what reads back after post and refresh. Rejected input leaves the
    // earlier value of 5 in place.
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("1") << "1" << QString() << QVariant(1);
    QTest::newRow("9999") << "9999" << QString() << QVariant(9999);
    QTest::newRow("0")
        << "0"
        << "0 is not a valid value for field 'Количество копий'. The allowed range is 1 to 9999"
        << QVariant(5);
    QTest::newRow("10000") << "10000"
                           << "10000 is not a valid value for field 'Количество копий'. The "
                              "allowed range is 1 to 9999"
                           << QVariant(5);
    QTest::newRow("1a") << "1a"
                        << "'1a' is not a valid integer value for field 'Количество копий'"
                        << QVariant(5);
    QTest::newRow("2.5") << "2.5"
                         << "'2.5' is not a valid integer value for field 'Количество копий'"
                         << QVariant(5);
    // Empty text stores NULL; QVariant() is null and its toLongLong is 0, so asInteger is expected
    // to read 0.
    QTest::newRow("empty clears") << "" << QString() << QVariant();
}

void TestBaseData::tagValues() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(QVariant, stored);
    BaseData data;
    data.ADOConnection->setDatabasePath(copyOfEmptyBase());
    data.openJournal();
    data.tblCard->append();
    // Seeding 5 makes a rejected assignment visible as an unchanged value.
    data.tblCardTag->setAsInteger(5);
    try {
        data.tblCardTag->setAsString(text);
        // Reached only when nothing was thrown, so a row that expects an error fails here.
        QVERIFY2(error.isEmpty(), "value accepted");
    } catch (const DataError &e) {
        QCOMPARE(e.message(), error);
    }
    // Posting then refreshing makes the checks read the value back from the base, not from the
    // edit buffer.
    data.tblCard->post();
    data.tblCard->refresh();
    QCOMPARE(data.tblCardTag->isNull(), stored.isNull());
    QCOMPARE(data.tblCardTag->asInteger(), stored.toLongLong());

    // The integer setter checks the range too.
    QVERIFY_THROWS_EXCEPTION(DataError, data.tblCardTag->setAsInteger(10000));
}

void TestBaseData::lookupTextsFollowTheCard() {
    const QString path = copyOfEmptyBase();
    // Only one mark row is inserted, so id_Mark 7 points at nothing, and the card has no country
    // key.
    execOn(path, {QStringLiteral("INSERT INTO tblContragent (Contragent_Name, UAdres) VALUES "
                                 "('ООО «Ромашка»', 'г. Тула, ул. Советская, 1')"),
                  QStringLiteral("INSERT INTO tblMark (Mark_Name) VALUES ('Zolla')"),
                  QStringLiteral("INSERT INTO tblCountry (Country_Name) VALUES ('Россия')"),
                  QStringLiteral("INSERT INTO tblCard (Card_Name, id_Contragent, id_Mark) "
                                 "VALUES ('Платье', 1, 7)")});
    BaseData data;
    data.ADOConnection->setDatabasePath(path);
    data.openJournal();
    QCOMPARE(data.tblCardtxt_Contragent_Name->asString(), QStringLiteral("ООО «Ромашка»"));
    QCOMPARE(data.tblCardtxt_Contragent_UAdres->asString(),
             QStringLiteral("г. Тула, ул. Советская, 1"));
    QCOMPARE(data.tblCardtxt_Mark->asString(), QString());    // key names no row
    QCOMPARE(data.tblCardtxt_Country->asString(), QString()); // no key
    // The lookup text follows the key at once, before the card is posted.
    data.tblCardid_Country->setAsInteger(1);
    QCOMPARE(data.tblCardtxt_Country->asString(), QStringLiteral("Россия"));
    data.tblCard->post();

    // A renamed trade mark shows on the card once the card is read again.
    data.tblMark->first();
    data.tblMarkMark_Name->setAsString(QStringLiteral("Sela"));
    data.tblMark->post();
    data.tblCardid_Mark->setAsInteger(1);
    data.tblCard->post();
    data.tblMark->edit();
    data.tblMarkMark_Name->setAsString(QStringLiteral("Sela Kids"));
    data.tblMark->post();
    // The card keeps the name it read earlier; only the refresh picks up the second rename.
    data.tblCard->refresh();
    QCOMPARE(data.tblCardtxt_Mark->asString(), QStringLiteral("Sela Kids"));
}

void TestBaseData::groupQuery() {
    const QString path = copyOfEmptyBase();
    execOn(path, {QStringLiteral("INSERT INTO tblCard (Card_Group) VALUES ('Платья'), "
                                 "('Брюки'), (NULL), ('Платья'), ('Куртки'), (NULL)")});
    BaseData data;
    // The SQL text is compared exactly, spacing and line breaks included, so reformatting qGroup
    // breaks this check.
    QCOMPARE(data.qGroup->sql(), QStringLiteral("SELECT DISTINCT Card_Group\n"
                                                "FROM         tblCard\n"
                                                "ORDER BY Card_Group"));
    data.ADOConnection->setDatabasePath(path);
    data.openJournal();
    data.qGroup->open();
    QStringList groups;
    for (int row = 0; row < data.qGroup->rowCount(); ++row)
        groups << data.qGroup->text(row, data.qGroup->columnIndex(QStringLiteral("Card_Group")));
    // Six rows give four groups: DISTINCT folds the duplicate and the two NULLs, and NULL sorts
    // first in SQLite and reads as empty text.
    QCOMPARE(groups, QStringList({"", "Брюки", "Куртки", "Платья"}));

    // A group saved through the journal shows at the next reading.
    data.tblCard->append();
    data.tblCardCard_Group->setAsString(QStringLiteral("Футболки"));
    data.tblCard->post();
    // The query is reopened to read the new row. Under byte order Ф sorts after Б, К and П, so the
    // new group is the last row, in column 0, the only column.
    data.qGroup->close();
    data.qGroup->open();
    QCOMPARE(data.qGroup->text(data.qGroup->rowCount() - 1, 0), QStringLiteral("Футболки"));
}

void TestBaseData::demoBase() {
    const QString path = m_dir->filePath(QStringLiteral("demo.cloth"));
    QVERIFY(QFile::copy(programDir + QStringLiteral("/examples/demo.cloth"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    BaseData data;
    data.ADOConnection->setDatabasePath(path);
    data.openJournal();
    // The lower bounds require the demo base to have at least 25 cards and at least three rows in
    // each reference table.
    QVERIFY(data.tblCard->recordCount() >= 25);
    for (Table *t :
         {data.tblCountry, data.tblContragent, data.tblMark, data.tblMaterial, data.tblRazmer})
        QVERIFY2(t->recordCount() >= 3, qPrintable(t->tableName()));
    int wholePrices = 0, copies = 0;
    for (data.tblCard->first(); !data.tblCard->eof(); data.tblCard->next()) {
        const QString name = data.tblCardCard_Name->asString();
        QVERIFY2(isEan13(data.tblCardBarcode->asString()), qPrintable(name));
        QVERIFY2(!data.tblCardtxt_Contragent_UAdres->asString().isEmpty(), qPrintable(name));
        QVERIFY2(!data.tblCardtxt_Razmer->asString().isEmpty(), qPrintable(name));
        QVERIFY(data.tblCardTag->asInteger() >= 1);
        // A price whose raw value divides evenly by Money::Scale has no fractional part; the bool
        // adds as 0 or 1.
        wholePrices += data.tblCardCard_Price->asMoney().raw() % Money::Scale == 0;
        copies += data.tblCardTag->asInteger();
    }
    // The demo must hold both whole and fractional prices.
    QVERIFY(wholePrices > 0 && wholePrices < data.tblCard->recordCount());
    // Each card has at least one copy, so a total above the card count means some card has more
    // than one.
    QVERIFY(copies > data.tblCard->recordCount());
}

// Runs under QCoreApplication without a GUI. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBaseData)
#include "tst_basedata.moc"
