/*
 * Tests the price-history feature of the card base: schema upgrades, history rows written as cards
 * are saved, bulk repricing with rounding, and tracking which price tags need reprinting. Each
 * test copies a base file into a fresh temporary folder, opens it through BaseData or a bare
 * Connection, acts on it, then reads the file back with separate QSQLITE connections to check the
 * result. The helpers in the anonymous namespace take a file path rather than a connection, so
 * they see what is really on disk rather than what the journal caches. The init slot runs before
 * every test, so no test sees another's files.
 */
#include "basedata.h"
#include "dataerror.h"
#include "pricechange.h"
#include "pricehistory.h"
#include "schema.h"
#include "sqlfixture.h"
#include "transaction.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Folder of the built program, given at build time; the built base and the examples are read from
// here and only ever copied before being changed.
const QString kProgramDir = QStringLiteral(VESTORA_PROGRAM_DIR);
const QString kVersion1 = QStringLiteral(FIXTURE_DIR "/version1.cloth");

// Every row of a table as text, in key order, for comparing a base before and after.
QStringList dump(const QString &path, const QString &table) {
    // Each row becomes one string of its cells, so two dumps compare with a plain QStringList
    // equality.
    QStringList rows;
    const QString name = QStringLiteral("dump");
    {
        // The handle lives in an inner block so it is destroyed before removeDatabase runs; Qt
        // warns and keeps the connection if a QSqlDatabase copy still exists at removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        // ORDER BY 1 sorts by the first column, normally the key, so row order does not depend on
        // how SQLite stores the rows.
        q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells.append(q.value(i).isNull() ? QStringLiteral("<null>")
                                                 : q.value(i).toString());
            rows.append(cells.join(u'|'));
        }
    }
    // The connection name is reused on every call, so it must be removed here or the next
    // addDatabase would replace a live connection.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The columns of every table and the indexes, as the base declares them.
QStringList schemaOf(const QString &path) {
    QStringList out;
    const QString name = QStringLiteral("schema");
    {
        // Same scoping as in dump: the handle dies before the connection name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT m.name, p.name, p.type, p.pk FROM sqlite_schema m, "
                              "pragma_table_info(m.name) p WHERE m.type = 'table' "
                              "AND m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.cid"));
        // Each column yields a line such as "tblCard.ID_CARD INTEGER 1", which is what the
        // before/after comparisons match on.
        while (q.next())
            out.append(QStringLiteral("%1.%2 %3 %4")
                           .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString()));
        // Only indexes with SQL text are listed, which skips the automatic ones SQLite makes for
        // UNIQUE and PRIMARY KEY constraints; each indexed column gives one line.
        q.exec(QStringLiteral("SELECT m.name, m.tbl_name, p.name FROM sqlite_schema m, "
                              "pragma_index_info(m.name) p WHERE m.type = 'index' "
                              "AND m.sql IS NOT NULL ORDER BY m.name, p.seqno"));
        while (q.next())
            out.append(
                QStringLiteral("index %1 on %2 (%3)")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()));
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// The tables whose rows must come through an upgrade byte for byte; the upgrade test also requires
// each to hold at least one row so the check is not vacuous.
const QStringList kSpecTables = {"tblCountry",  "tblContragent", "tblMark",
                                 "tblMaterial", "tblRazmer",     "tblCard"};

// Count of all history rows in the file, read over a fresh connection so it sees only committed
// writes.
int historyRows(const QString &path) {
    return scalar(path, QStringLiteral("SELECT count(*) FROM tblPriceHistory")).toInt();
}

} // namespace

// Qt Test slots run in declaration order; each data-driven slot has a matching _data slot that
// supplies its rows.
class TestPriceHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    // Schema versions.
    void version1BaseIsUpgradedInPlace();
    void builtBaseMatchesUpgradedOne();
    void newerBaseIsRefused();
    void version2BaseIsUpgradedInPlace();
    void readOnlyOldBaseOpensWithoutHistory();
    void failedUpgradeLeavesVersion1_data();
    void failedUpgradeLeavesVersion1();

    // History rows written with the card.
    void journalSavesWriteHistory();
    void conflictingSaveWritesNoHistory();

    // Bulk change.
    void rounding_data();
    void rounding();
    void bulkChangeIsOneTransaction();
    void bulkChangeRefusesOutOfRange();

    // What changed since the last print.
    void changedAfterPrintCycles();
    void markPrintedManyTags();
    void historyIsNewestFirst();

private:
    // A copy of a base file in the test's folder.
    QString copy(const QString &source, const QString &name);
    // Opens a copy of the demo base.
    void openDemo(BaseData &data);

    // Recreated by init for every test; replacing the old object deletes the previous folder and
    // its copies.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPriceHistory::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // A folder that could not be made would make every later copy fail, so the test stops here
    // instead.
    QVERIFY(m_dir->isValid());
}

QString TestPriceHistory::copy(const QString &source, const QString &name) {
    const QString path = m_dir->filePath(name);
    // QFile::copy does not overwrite, so a file left by an earlier copy in the same test is
    // removed first.
    QFile::remove(path);
    // Without the source file nothing in the test means anything, so the whole run aborts rather
    // than failing one check.
    if (!QFile::copy(source, path))
        qFatal("cannot copy %s", qPrintable(source));
    // The copy keeps the source's permissions; making it owner-writable lets the tests upgrade and
    // edit it even when the source is read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void TestPriceHistory::openDemo(BaseData &data) {
    data.ADOConnection->setDatabasePath(
        copy(kProgramDir + QStringLiteral("/examples/demo.cloth"), QStringLiteral("demo.cloth")));
    // Opening the journal on the copy also runs the schema upgrade, so the demo base is at the
    // current version afterwards.
    data.openJournal();
}

void TestPriceHistory::version1BaseIsUpgradedInPlace() {
    const QString path = copy(kVersion1, QStringLiteral("old.cloth"));
    // Guards the fixture: the test is only meaningful if the file really starts at version 1.
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QMap<QString, QStringList> before;
    for (const QString &table : kSpecTables) {
        before[table] = dump(path, table);
        QVERIFY2(!before[table].isEmpty(), qPrintable(table));
    }
    // Taken before opening, so any column or index the upgrade alters or drops shows up as a line
    // that cannot be removed below.
    const QStringList schemaBefore = schemaOf(path);

    {
        BaseData data;
        data.ADOConnection->setDatabasePath(path);
        data.openJournal();
        QVERIFY(data.hasPriceHistory());
        // Version 1 goes straight to 3 in one open; the version 2 step is covered by its own test.
        QCOMPARE(data.schemaStatus().version, 3);
        QVERIFY(data.schemaStatus().upgradeFailure.isEmpty());
        QCOMPARE(data.tblCard->recordCount(), before["tblCard"].size());
        // Opening again finds nothing to do.
        data.ADOConnection->close();
        data.openJournal();
        QCOMPARE(data.schemaStatus().version, 3);
    }

    // Read with a separate connection after BaseData is gone, so this is the version stored in the
    // file, not a cached one.
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 3);
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA application_id")).toLongLong(),
             qint64(Connection::ApplicationId));
    for (const QString &table : kSpecTables)
        QCOMPARE(dump(path, table), before[table]);
    // The old tables keep their columns and indexes; only the new tables are added.
    QStringList schemaAfter = schemaOf(path);
    // Each old line is struck from the new list; what remains must belong to the three added
    // tables, so the old tables lost or changed nothing.
    for (const QString &line : schemaBefore)
        QVERIFY2(schemaAfter.removeOne(line), qPrintable(line));
    for (const QString &line : std::as_const(schemaAfter))
        QVERIFY2(line.contains(QLatin1String("tblPriceHistory")) ||
                     line.contains(QLatin1String("tblTagPrinted")) ||
                     line.contains(QLatin1String("tblMarkCode")),
                 qPrintable(line));
    // The upgrade creates the history table but back-fills no rows.
    QVERIFY(dump(path, QStringLiteral("tblPriceHistory")).isEmpty());
}

void TestPriceHistory::builtBaseMatchesUpgradedOne() {
    // schema.sql and the upgrade describe the same current version.
    const QString upgraded = copy(kVersion1, QStringLiteral("old.cloth"));
    {
        BaseData data;
        data.ADOConnection->setDatabasePath(upgraded);
        data.openJournal();
    }
    const QString built = kProgramDir + QStringLiteral("/Vestora.dat");
    QCOMPARE(scalar(built, QStringLiteral("PRAGMA user_version")).toInt(),
             Schema::currentVersion());
    QCOMPARE(schemaOf(upgraded), schemaOf(built));
    const QString demo = kProgramDir + QStringLiteral("/examples/demo.cloth");
    // The demo base must also ship at the current version, since openDemo-based tests rely on it
    // having the new tables.
    QCOMPARE(scalar(demo, QStringLiteral("PRAGMA user_version")).toInt(), Schema::currentVersion());
}

void TestPriceHistory::newerBaseIsRefused() {
    const QString path =
        copy(kProgramDir + QStringLiteral("/Vestora.dat"), QStringLiteral("new.cloth"));
    // Version 4 is one above what the program knows, which must be refused rather than downgraded
    // or opened.
    execOn(path, {QStringLiteral("PRAGMA user_version = 4")});
    BaseData data;
    data.ADOConnection->setDatabasePath(path);
    try {
        data.openJournal();
        QFAIL("a newer base opened");
    } catch (const DataError &e) {
        QCOMPARE(e.message(), QStringLiteral("База создана более новой версией программы"));
    }
    // After the refusal nothing stays open: neither the connection nor the card table.
    QVERIFY(!data.ADOConnection->isConnected());
    QVERIFY(!data.tblCard->isOpen());
    // The refused file keeps its version, so opening it never writes to it.
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 4);
}

void TestPriceHistory::version2BaseIsUpgradedInPlace() {
    // A version 2 base: the built one without the marking-code table, with a price change kept.
    const QString path =
        copy(kProgramDir + QStringLiteral("/Vestora.dat"), QStringLiteral("v2.cloth"));
    // Dropping the marking-code table and setting version 2 mimics a version 2 base; the history
    // row checks that the step to 3 keeps existing history.
    execOn(path,
           {QStringLiteral("DROP TABLE tblMarkCode"), QStringLiteral("PRAGMA user_version = 2"),
            QStringLiteral("INSERT INTO tblPriceHistory (ID_CARD, New_Price, Changed_At) "
                           "VALUES (7, 100, '2026-01-02 03:04:05')")});
    const QStringList history = dump(path, QStringLiteral("tblPriceHistory"));
    {
        BaseData data;
        data.ADOConnection->setDatabasePath(path);
        data.openJournal();
        QCOMPARE(data.schemaStatus().version, 3);
        QVERIFY(data.schemaStatus().upgradeFailure.isEmpty());
    }
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 3);
    QCOMPARE(dump(path, QStringLiteral("tblPriceHistory")), history);
    // After the step, the base must match the built one column for column and index for index.
    QCOMPARE(schemaOf(path), schemaOf(kProgramDir + QStringLiteral("/Vestora.dat")));
}

void TestPriceHistory::readOnlyOldBaseOpensWithoutHistory() {
    const QString path = copy(kVersion1, QStringLiteral("old.cloth"));
    Connection connection;
    connection.setDatabasePath(path);
    connection.open();
    // Called with false as the second argument, the upgrade leaves the base alone and reports why
    // the new features are unavailable, with no upgrade failure.
    const Schema::Status status = Schema::upgrade(&connection, false);
    QCOMPARE(status.version, 1);
    QVERIFY(!status.isCurrent());
    QVERIFY(status.upgradeFailure.isEmpty());
    QVERIFY(status.unavailable.contains(QStringLiteral("только для чтения")));
    connection.close();
    // Nothing was written: the file is still version 1 and has no history table.
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QVERIFY(scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = "
                                        "'tblPriceHistory'"))
                .toInt() == 0);
}

void TestPriceHistory::failedUpgradeLeavesVersion1_data() {
    // Both rows must end the same way: version 1 kept, no history table, the journal still usable.
    QTest::addColumn<bool>("locked");
    // A table of that name already there: the second statement fails after the first ran.
    QTest::newRow("a step fails") << false;
    // Another program holds the base's write lock past the busy timeout.
    QTest::newRow("base locked") << true;
}

void TestPriceHistory::failedUpgradeLeavesVersion1() {
    QFETCH(bool, locked);
    const QString path = copy(kVersion1, QStringLiteral("old.cloth"));
    // A pre-existing tblTagPrinted makes that CREATE fail after the history table was made, so the
    // upgrade must roll back the part it already did.
    if (!locked)
        execOn(path, {QStringLiteral("CREATE TABLE tblTagPrinted (x TEXT)")});
    const QStringList cards = dump(path, QStringLiteral("tblCard"));

    QSqlDatabase locker;
    if (locked) {
        locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(path);
        QVERIFY(locker.open());
        QSqlQuery q(locker);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the upgrade cannot write until
        // this connection rolls back.
        QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    {
        BaseData data;
        data.ADOConnection->setDatabasePath(path);
        data.openJournal(); // the journal itself still opens
        QVERIFY(data.tblCard->isOpen());
        // With the upgrade failed the journal reports no price history, and card saves go on
        // without writing history rows.
        QVERIFY(!data.hasPriceHistory());
        QCOMPARE(data.schemaStatus().version, 1);
        QVERIFY(data.schemaStatus().upgradeFailure.startsWith(
            QStringLiteral("Не удалось обновить базу данных до новой версии: ")));
        if (!locked) {
            // Saving a card works as it did, without history.
            data.tblCardCard_Price->setAsMoney(Money::fromRaw(1234500));
            data.tblCard->post();
        }
    }
    if (locked) {
        // The lock is released before the checks, since the helper connections below need to read
        // the file.
        QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
        locker.close();
        // The handle is emptied before removeDatabase so no copy of the connection is still in use
        // at removal.
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    QCOMPARE(scalar(path, QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QCOMPARE(scalar(path, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = "
                                         "'tblPriceHistory'"))
                 .toInt(),
             0);
    // The card count is unchanged: the failed upgrade removed no rows, and the save edited an
    // existing card rather than adding one.
    QCOMPARE(dump(path, QStringLiteral("tblCard")).size(), cards.size());
}

void TestPriceHistory::journalSavesWriteHistory() {
    BaseData data;
    openDemo(data);
    const QString path = data.ADOConnection->databasePath();
    QCOMPARE(historyRows(path), 0);
    Table *card = data.tblCard;
    card->first();
    // The bookmark is the card id that the history is keyed by.
    const qint64 id = card->bookmark();
    const Money was = data.tblCardCard_Price->asMoney();

    // Another field only: no row.
    data.tblCardCard_Name->setAsString(QStringLiteral("Новое имя"));
    card->post();
    QCOMPARE(historyRows(path), 0);
    // The same price typed again: no row.
    data.tblCardCard_Price->setAsMoney(was);
    data.tblCardArticul->setAsString(QStringLiteral("A-1"));
    card->post();
    QCOMPARE(historyRows(path), 0);

    // A new price: one row with both prices.
    const Money now = Money::fromString(QStringLiteral("777.70"));
    data.tblCardCard_Price->setAsMoney(now);
    card->post();
    const QList<PriceChange> changes = PriceHistory::history(data.ADOConnection, id);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].oldPrice, std::optional<Money>(was));
    QCOMPARE(changes[0].newPrice, std::optional<Money>(now));
    // The time stamp is the current time when no time is passed, checked within a minute.
    QVERIFY(qAbs(changes[0].changedAt.secsTo(QDateTime::currentDateTime())) < 60);

    // A new card with a price: a row without an old price.
    card->append();
    data.tblCardCard_Price->setAsMoney(Money::fromString(QStringLiteral("10")));
    card->post();
    const QList<PriceChange> added = PriceHistory::history(data.ADOConnection, card->bookmark());
    QCOMPARE(added.size(), 1);
    // A card with no earlier price gets a row whose old price is empty.
    QVERIFY(!added[0].oldPrice);
    QCOMPARE(historyRows(path), 2);

    // A write that names the card directly (an import) records through the same function.
    {
        // recordChange is called inside an explicit transaction here, as the import path would
        // call it.
        Transaction transaction(data.ADOConnection);
        PriceHistory::recordChange(data.ADOConnection, id, now.toDouble(), 5.0);
        // Equal old and new prices write nothing, so the total goes from 2 to 3, not 4.
        PriceHistory::recordChange(data.ADOConnection, id, 5.0, 5.0); // unchanged: nothing
        transaction.commit();
    }
    QCOMPARE(historyRows(path), 3);
}

void TestPriceHistory::conflictingSaveWritesNoHistory() {
    BaseData data;
    openDemo(data);
    const QString path = data.ADOConnection->databasePath();
    data.tblCard->first();
    const qint64 id = data.tblCard->bookmark();
    // Another program reprices the card after this one read it.
    execOn(path, {QStringLiteral("UPDATE tblCard SET Card_Price = 1 WHERE ID_CARD = %1").arg(id)});
    data.tblCardCard_Price->setAsMoney(Money::fromString(QStringLiteral("2")));
    // The conflicting save throws, writes no history row, and leaves the other program's price of
    // 1 in place.
    QVERIFY_THROWS_EXCEPTION(DataError, data.tblCard->post());
    QCOMPARE(historyRows(path), 0);
    QCOMPARE(
        scalar(path, QStringLiteral("SELECT Card_Price FROM tblCard WHERE ID_CARD = %1").arg(id))
            .toDouble(),
        1.0);
}

void TestPriceHistory::rounding_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("oldPrice");
    QTest::addColumn<QString>("expected");
    using M = PriceRule::Mode;
    using R = PriceRule::Rounding;
    // One row per case: rule mode and value, rounding kind, the price it is applied to, and the
    // expected result, all as text so Money parses them.
    const auto row = [](const char *name, M m, const char *v, R r, const char *o, const char *e) {
        QTest::newRow(name) << int(m) << QString::fromLatin1(v) << int(r) << QString::fromLatin1(o)
                            << QString::fromLatin1(e);
    };
    row("set", M::Set, "350", R::None, "100", "350");
    row("set ignores old", M::Set, "0", R::None, "100", "0");
    // 1234.56 plus 10 % is 1358.016, kept exactly when there is no rounding.
    row("+10 %", M::AddPercent, "10", R::None, "1234.56", "1358.016");
    // 999.99 less 30 % is 699.993, which rounds to 700 whole roubles.
    row("-30 % to roubles", M::SubtractPercent, "30", R::Roubles, "999.99", "700");
    // 1234.56 less 30 % is 864.192, which rounds to 864.2 at ten kopecks.
    row("-30 % to 10 kopecks", M::SubtractPercent, "30", R::TenKopecks, "1234.56", "864.2");
    row("12.5 %", M::AddPercent, "12.5", R::None, "80", "90");
    row("+amount", M::AddAmount, "0.55", R::None, "99.5", "100.05");
    // Subtracting past zero gives -0.5; the rule itself does not refuse, planPrices does.
    row("-amount", M::SubtractAmount, "100", R::None, "99.5", "-0.5");
    row("roubles: half up", M::Set, "10.5", R::Roubles, "0", "11");
    row("roubles: below half", M::Set, "10.4999", R::Roubles, "0", "10");
    row("10 kopecks: half up", M::Set, "10.05", R::TenKopecks, "0", "10.1");
    row("10 kopecks: below", M::Set, "10.0499", R::TenKopecks, "0", "10");
    row("ending 9: stays", M::Set, "1499", R::EndingIn9, "0", "1499");
    // Ending in 9 rounds up to the next price whose last rouble digit is 9: 1512 and 1510 both
    // become 1519, while 1499 already ends in 9.
    row("ending 9: up", M::Set, "1512", R::EndingIn9, "0", "1519");
    row("ending 9: from 0", M::Set, "1510", R::EndingIn9, "0", "1519");
    row("ending 9: kopecks", M::Set, "1499.4", R::EndingIn9, "0", "1499");
    // Kopecks are rounded to roubles first: 1499.4 becomes 1499 and stays, but 1499.5 becomes 1500
    // and then moves up to 1509.
    row("ending 9: half rouble", M::Set, "1499.5", R::EndingIn9, "0", "1509");
    row("ending 9: small", M::Set, "3", R::EndingIn9, "0", "9");
    // Zero is left at zero, while 3 goes up to 9.
    row("ending 9: zero stays", M::Set, "0", R::EndingIn9, "0", "0");
    // Doubling 99999999999.9999 must give 199999999999.9998 exactly, so the calculation cannot
    // lose the last digit.
    row("huge percent, exact", M::AddPercent, "100", R::None, "99999999999.9999",
        "199999999999.9998");
}

void TestPriceHistory::rounding() {
    QFETCH(int, mode);
    QFETCH(QString, value);
    QFETCH(int, rounding);
    QFETCH(QString, oldPrice);
    QFETCH(QString, expected);
    PriceRule rule;
    rule.mode = PriceRule::Mode(mode);
    rule.value = Money::fromString(value);
    rule.rounding = PriceRule::Rounding(rounding);
    // Both sides go through Money::toString, so the check compares values and not how the expected
    // text was written.
    QCOMPARE(rule.apply(Money::fromString(oldPrice)).toString(),
             Money::fromString(expected).toString());
}

void TestPriceHistory::bulkChangeIsOneTransaction() {
    BaseData data;
    openDemo(data);
    const QString path = data.ADOConnection->databasePath();
    Table *card = data.tblCard;
    const QList<qint64> cards = {card->rowBookmark(0), card->rowBookmark(1), card->rowBookmark(2)};
    const QStringList before = dump(path, QStringLiteral("tblCard"));

    PriceRule rule;
    rule.mode = PriceRule::Mode::SubtractPercent;
    rule.value = Money::fromString(QStringLiteral("30"));
    rule.rounding = PriceRule::Rounding::Roubles;
    QString refusal;
    // Planning reads the current prices and computes the new ones without writing; an empty
    // refusal means every card is in range.
    const QList<PlannedPrice> plan = planPrices(data, cards, rule, &refusal);
    QVERIFY(refusal.isEmpty());
    QCOMPARE(plan.size(), 3);

    // Another program changes the last card meanwhile: nothing at all is written.
    execOn(path, {QStringLiteral("UPDATE tblCard SET Card_Name = 'чужое' WHERE ID_CARD = %1")
                      .arg(cards[2])});
    const QStringList changedByOther = dump(path, QStringLiteral("tblCard"));
    QVERIFY_THROWS_EXCEPTION(DataError, applyPrices(data, plan));
    // Nothing was written: the first two cards, which were unchanged, keep their old prices too.
    QCOMPARE(dump(path, QStringLiteral("tblCard")), changedByOther);
    QCOMPARE(historyRows(path), 0);
    // The journal shows the base as it is, and the current card stays.
    QCOMPARE(card->rowValue(0, data.tblCardCard_Price->index()).value<Money>(), *plan[0].oldPrice);
    QCOMPARE(card->rowText(2, data.tblCardCard_Name->index()), QStringLiteral("чужое"));

    // Planned again over fresh values, it goes through: three prices, three history rows.
    const QList<PlannedPrice> again = planPrices(data, cards, rule, &refusal);
    applyPrices(data, again);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(card->rowValue(i, data.tblCardCard_Price->index()).value<Money>(),
                 again[i].newPrice);
        const QList<PriceChange> h = PriceHistory::history(data.ADOConnection, cards[i]);
        QCOMPARE(h.size(), 1);
        QCOMPARE(h[0].newPrice, std::optional<Money>(again[i].newPrice));
        QCOMPARE(h[0].oldPrice, again[i].oldPrice);
    }
    // The card table did change in the end, so the earlier equality checks were not passing over
    // an unchanged base.
    QVERIFY(before != dump(path, QStringLiteral("tblCard")));
}

void TestPriceHistory::bulkChangeRefusesOutOfRange() {
    BaseData data;
    openDemo(data);
    Table *card = data.tblCard;
    card->first();
    // 50 less 60 would be -10, so the cheap card alone causes the refusal.
    data.tblCardCard_Price->setAsMoney(Money::fromString(QStringLiteral("50")));
    data.tblCardCard_Name->setAsString(QStringLiteral("Дешёвый"));
    card->post();
    card->next();
    // Adding 1 gives 100000000000, which is refused, while adding 0.9999 gives 99999999999.9999,
    // which is allowed.
    data.tblCardCard_Price->setAsMoney(Money::fromString(QStringLiteral("99999999999")));
    data.tblCardCard_Name->setAsString(QStringLiteral("Дорогой"));
    card->post();
    const QList<qint64> both = {card->rowBookmark(0), card->rowBookmark(1)};

    PriceRule minus;
    minus.mode = PriceRule::Mode::SubtractAmount;
    minus.value = Money::fromString(QStringLiteral("60"));
    QString refusal;
    // A refusal returns an empty plan and names every offending card, so none of the cards is
    // changed.
    QVERIFY(planPrices(data, both, minus, &refusal).isEmpty());
    QVERIFY(refusal.contains(QStringLiteral("меньше нуля")));
    QVERIFY(refusal.contains(QStringLiteral("Дешёвый")));
    QVERIFY(!refusal.contains(QStringLiteral("Дорогой")));

    PriceRule plus;
    plus.mode = PriceRule::Mode::AddAmount;
    plus.value = Money::fromString(QStringLiteral("1"));
    // The same refusal string is passed in again; it must hold only the new refusal, not the one
    // from the minus rule.
    QVERIFY(planPrices(data, both, plus, &refusal).isEmpty());
    QVERIFY(refusal.contains(QStringLiteral("Дорогой")));
    QVERIFY(!refusal.contains(QStringLiteral("Дешёвый")));

    // Just below the limit is allowed.
    plus.value = Money::fromString(QStringLiteral("0.9999"));
    QCOMPARE(planPrices(data, both, plus, &refusal).size(), 2);
    // A successful plan empties the refusal text left by the failed call before it.
    QVERIFY(refusal.isEmpty());
}

void TestPriceHistory::changedAfterPrintCycles() {
    BaseData data;
    openDemo(data);
    Connection *c = data.ADOConnection;
    Table *card = data.tblCard;
    QList<qint64> all;
    QList<PrintedTag> printed;
    for (int row = 0; row < card->recordCount(); ++row) {
        all.append(card->rowBookmark(row));
        // Each tag records the card and the price it shows, taken from the journal's current rows.
        printed.append({card->rowBookmark(row),
                        card->rowValue(row, data.tblCardCard_Price->index()).value<Money>()});
    }
    QVERIFY(all.size() >= 3);
    // Never printed: every card.
    QCOMPARE(PriceHistory::changedCards(c), all);

    // Printed: none.
    PriceHistory::markPrinted(c, printed);
    // Once every tag is printed at its current price, nothing is reported changed.
    QCOMPARE(PriceHistory::changedCards(c), QList<qint64>());

    // A price changes: that card alone, until its tag is printed again.
    card->setRecNo(1);
    const Money was = data.tblCardCard_Price->asMoney();
    data.tblCardCard_Price->setAsMoney(was + Money::fromString(QStringLiteral("100")));
    card->post();
    QCOMPARE(PriceHistory::changedCards(c), QList<qint64>({all[1]}));
    PriceHistory::markPrinted(c, {{all[1], was + Money::fromString(QStringLiteral("100"))}});
    QCOMPARE(PriceHistory::changedCards(c), QList<qint64>());

    // Changed and changed back: the printed tag is right again.
    card->setRecNo(2);
    const Money third = data.tblCardCard_Price->asMoney();
    data.tblCardCard_Price->setAsMoney(third + Money::fromString(QStringLiteral("1")));
    card->post();
    // The test expects the card to drop off the list once its price is set back to the printed
    // one.
    QCOMPARE(PriceHistory::changedCards(c), QList<qint64>({all[2]}));
    data.tblCardCard_Price->setAsMoney(third);
    card->post();
    QCOMPARE(PriceHistory::changedCards(c), QList<qint64>());

    // Since a day: only cards whose price changed from that day on.
    const QDate today = QDate::currentDate();
    data.tblCardCard_Price->setAsMoney(third + Money::fromString(QStringLiteral("2")));
    card->post();
    {
        // A change of card 0 recorded last week, not printed since.
        Transaction t(c);
        PriceHistory::recordChange(c, all[0], 1.0, 2.0, QDateTime(today.addDays(-7), QTime(9, 0)));
        t.commit();
    }
    // Card 0 is marked printed at 0.01, which differs from its current price, so it counts as
    // changed.
    PriceHistory::markPrinted(c, {{all[0], Money::fromString(QStringLiteral("0.01"))}});
    QCOMPARE(PriceHistory::changedCards(c), QList<qint64>({all[0], all[2]}));
    // Passing a day filters by when the price changed: card 0's change is a week old, so only card
    // 2, changed today, is left.
    QCOMPARE(PriceHistory::changedCards(c, today), QList<qint64>({all[2]}));
    QCOMPARE(PriceHistory::changedCards(c, today.addDays(-7)), QList<qint64>({all[0], all[2]}));
    // From tomorrow on no change exists, so the list is empty.
    QCOMPARE(PriceHistory::changedCards(c, today.addDays(1)), QList<qint64>());
}

// More tags than one statement takes, cards met several times: each card keeps the price it was
// last given, in one transaction.
void TestPriceHistory::markPrintedManyTags() {
    BaseData data;
    openDemo(data);
    Connection *c = data.ADOConnection;
    Table *card = data.tblCard;
    QList<PrintedTag> tags;
    QHash<qint64, QString> last;
    // 250 tags cycle through the demo cards, so each card is met several times with a different
    // price.
    for (int i = 0; i < 250; ++i) {
        const qint64 id = card->rowBookmark(i % card->recordCount());
        const Money price = Money::fromString(QString::number(i) + QStringLiteral(".25"));
        tags.append({id, price});
        // Later tags overwrite earlier ones here, matching the rule that the last tag given for a
        // card wins.
        last[id] = price.toString();
    }
    PriceHistory::markPrinted(c, tags);
    QSqlQuery q(c->database());
    QVERIFY(q.exec(QStringLiteral("SELECT ID_CARD, Printed_Price FROM tblTagPrinted")));
    QHash<qint64, QString> stored;
    while (q.next())
        stored[q.value(0).toLongLong()] = Money::fromDouble(q.value(1).toDouble()).toString();
    // Equal maps mean one stored row per card, each holding that card's last price.
    QCOMPARE(stored, last);
}

void TestPriceHistory::historyIsNewestFirst() {
    BaseData data;
    openDemo(data);
    Connection *c = data.ADOConnection;
    const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0));
    {
        Transaction t(c);
        // An empty QVariant as the old price records the card's first price.
        PriceHistory::recordChange(c, 7, QVariant(), 100.0, t0);
        PriceHistory::recordChange(c, 7, 100.0, 90.0, t0.addDays(2));
        // Two changes in the same second: the expected order puts the later-inserted row first.
        PriceHistory::recordChange(c, 7, 90.0, 95.5, t0.addDays(2)); // same second: later row
        PriceHistory::recordChange(c, 8, 1.0, 2.0, t0.addDays(3));
        t.commit();
    }
    const QList<PriceChange> h = PriceHistory::history(c, 7);
    QCOMPARE(h.size(), 3);
    // Newest first: 95.5 comes before 90, and the oldest row is the one without an old price.
    QCOMPARE(h[0].newPrice, std::optional<Money>(Money::fromString(QStringLiteral("95.5"))));
    QCOMPARE(h[1].newPrice, std::optional<Money>(Money::fromString(QStringLiteral("90"))));
    QVERIFY(!h[2].oldPrice);
    QCOMPARE(h[2].changedAt, t0);
    // lastChanges returns one entry per card, its newest change, so card 7 matches the first
    // history row and card 8 its only one.
    const QHash<qint64, PriceChange> last = PriceHistory::lastChanges(c);
    QCOMPARE(last.value(7).newPrice, h[0].newPrice);
    QCOMPARE(last.value(8).oldPrice, std::optional<Money>(Money::fromString(QStringLiteral("1"))));
}

// Runs the tests without a GUI application object, which the SQL-only tests do not need.
QTEST_GUILESS_MAIN(TestPriceHistory)
#include "tst_pricehistory.moc"
