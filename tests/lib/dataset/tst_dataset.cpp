/*
 * Exercises the data layer end to end: opening file and server bases with Connection, navigating,
 * editing, posting and looking up with Table, reading with Query, TableModel as a Qt item model,
 * and BulkStatement writes compared with Qt Sql. Every slot runs twice through the global data
 * rows, once on a SQLite file in a fresh temporary directory and once on a scratch PostgreSQL
 * base. For the second run, init replaces m_path with the server address. Most slots start from
 * makeBase, which builds refs and items with known rows, and wrap that base in Base, whose field
 * definitions must fit those columns. Slots that only make sense for one kind of base skip the
 * other row.
 */
#include "bulkstatement.h"
#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "query.h"
#include "sqlfixture.h"
#include "table.h"
#include "tablemodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

namespace {

// Exact message expected from post and remove when the row in the base no longer matches the
// snapshot the table read; it is compared whole, so any change in wording breaks
// optimisticLockingRefusesStaleWrites.
const QString conflictText =
    QStringLiteral("Запись была изменена или удалена другим пользователем. Обновите данные.");

// Default items schema; its columns fit the fields Base adds, and openChecksColumns swaps in
// variants of it that must make opening fail.
const char *const itemsTable = "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "name VARCHAR(10), qty INTEGER, price REAL, stamp DATETIME, "
                               "ref INTEGER, note TEXT)";

// Builds refs with Beta as id 1 and Alpha as id 2, then items with one, two and three as ids 1 to
// 3. The third item has NULL price and ref, so lookup and null handling can be checked. Passing
// another items statement lets a test break that table while keeping refs.
void makeBase(const QString &path, const QString &items = QString::fromLatin1(itemsTable)) {
    execOn(path,
           {QStringLiteral("PRAGMA application_id = 1447383892"),
            QStringLiteral("CREATE TABLE refs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "title VARCHAR(30))"),
            items, QStringLiteral("INSERT INTO refs (title) VALUES ('Beta'), ('Alpha')"),
            QStringLiteral("INSERT INTO items (name, qty, price, ref) VALUES "
                           "('one', 1, 1.5, 1), ('two', 2, 2.25, 2), ('three', 3, NULL, NULL)")});
}

// A connection with a reference table and an item table that looks titles up in it.
struct Base {
    // Each Base owns its own Connection, so two Base objects on one path act as two separate users
    // of the base, as the locking and refresh tests need.
    Connection connection;
    // refs is declared before items because items' lookup field points at it, and members are
    // constructed in declaration order.
    Table refs{&connection, QStringLiteral("refs")};
    Table items{&connection, QStringLiteral("items")};
    // Pointers returned by addField, kept so tests can read and set values on the current record
    // of items without looking fields up by name.
    Field *name, *qty, *price, *stamp, *ref, *note, *refTitle;

    explicit Base(const QString &path) {
        connection.setDatabasePath(path);
        refs.addField(QStringLiteral("id"), FieldType::AutoInc);
        refs.addField(QStringLiteral("title"), FieldType::WideString, 30, QStringLiteral("Title"));
        // Sorting by title puts Alpha (id 2) at row 0 and Beta (id 1) at row 1; refs.rowText(row,
        // 1) in the tests reads title, the second field added here.
        refs.setOrderBy(QStringLiteral("title"));
        items.addField(QStringLiteral("id"), FieldType::AutoInc);
        name = items.addField(QStringLiteral("name"), FieldType::WideString, 10,
                              QStringLiteral("Name"));
        qty = items.addField(QStringLiteral("qty"), FieldType::Integer, 0, QStringLiteral("Qty"));
        // This range is what makes the model refuse 500 for Qty in modelFollowsTheTable.
        qty->setRange(1, 99);
        price = items.addField(QStringLiteral("price"), FieldType::Money);
        stamp = items.addField(QStringLiteral("stamp"), FieldType::DateTime);
        ref = items.addField(QStringLiteral("ref"), FieldType::Integer);
        note = items.addField(QStringLiteral("note"), FieldType::Memo);
        // refTitle has no column in items: it takes ref, finds the refs row whose id equals it and
        // shows that row's title, so ref 1 shows Beta and ref 2 shows Alpha.
        refTitle = items.addLookupField(QStringLiteral("refTitle"), 30, QStringLiteral("Ref"),
                                        QStringLiteral("ref"), &refs, QStringLiteral("id"),
                                        QStringLiteral("title"));
        // Ordering by id keeps rows in insertion order, so a newly posted record becomes the last
        // row.
        items.setOrderBy(QStringLiteral("id"));
    }
    // Reads the name column by row index for every row of the current snapshot rather than by
    // navigating, so tests can compare the whole table in one step.
    QStringList names() {
        QStringList list;
        for (int row = 0; row < items.recordCount(); ++row)
            list << items.rowText(row, name->index());
        return list;
    }
};

} // namespace

// Each private slot is one QTest case; a slot ending in _data feeds rows to the slot of the same
// name.
class TestDataset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every case runs on a file base and on a server base.
    void initTestCase_data();
    void init();
    void cleanup();
    void connectionFailure_data();
    void connectionFailure();
    void serverConnectionFailure_data();
    void serverConnectionFailure();
    void serverAddressKeepsNoPassword();
    void serverLostMidWork();
    void openChecksColumns_data();
    void openChecksColumns();
    void openReadsOrderAndLookups();
    void lookupFollowsKeyBeforePost();
    void renamedReferenceShowsWhenRead();
    void valuesSurviveTheBase();
    void newPostCancelDelete();
    void movingCompletesAnEdit();
    void failingEventsWriteNothing();
    void optimisticLockingRefusesStaleWrites();
    void rowsWithNullsAndFractionsUpdate();
    void refreshSeesOwnAndOthersChanges();
    void closeAbandonsUnpostedEdit();
    void queryReadsRowsAndClosesWithConnection();
    void modelFollowsTheTable();
    void disabledControlsEmitNothing();
    void bulkStatementStoresAsQtSqlDoes();

private:
    // A fresh temporary directory per test, replaced in init; file bases and the files
    // connectionFailure writes live in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only for server rows and released in cleanup after every slot.
    std::unique_ptr<pgtest::ScratchBase> m_server;
    QString m_path; // the base: a file path or a server address
};

// Global data: QTest runs every slot once per row here, and each slot reads the flag with
// QFETCH_GLOBAL.
void TestDataset::initTestCase_data() {
    QTest::addColumn<bool>("server");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

// Runs before every slot and data row, so each test starts from an empty base; the file path is
// computed first and then overwritten by the server address on server rows.
void TestDataset::init() {
    QFETCH_GLOBAL(bool, server);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("base.cloth"));
    if (server) {
        // Without a reachable cluster the server row is skipped, not failed.
        if (!pgtest::available())
            QSKIP("no PostgreSQL cluster (VESTORA_PG_HOST): run through ctest");
        m_server = std::make_unique<pgtest::ScratchBase>();
        m_path = m_server->address();
    }
}

// Only the server base is released here; m_dir stays until the next init replaces it.
void TestDataset::cleanup() {
    m_server.reset();
}

void TestDataset::connectionFailure_data() {
    // Three keywords stand for a missing path, a folder, or another program's SQLite base; any
    // other value is the exact bytes to write to the file.
    QTest::addColumn<QByteArray>("content"); // "missing", "dir", "foreign" or the bytes
    QTest::newRow("missing path") << QByteArray("missing");
    QTest::newRow("folder") << QByteArray("dir");
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("text file") << QByteArray("Наименование;Цена\nПлатье;1000\n");
    QTest::newRow("sqlite of another application") << QByteArray("foreign");
    // The 16-byte SQLite magic string, with its terminating zero, followed by 200 bytes of 0xff.
    QTest::newRow("damaged header")
        << QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\xff');
    // Our mark, but a page size SQLite refuses: SQLite's own English text comes back.
    QByteArray marked = QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\xff');
    // Offset 68 of the SQLite header holds the big-endian application id, so this file carries the
    // id the Connection looks for while the rest of the header stays invalid.
    qToBigEndian<quint32>(Connection::ApplicationId, marked.data() + 68);
    QTest::newRow("damaged, with our mark") << marked + QByteArray(4000, '\0');
}

// Every row must make open throw DataError, leave the connection closed and emit no
// connectedChanged; then the same object must connect to a good base, which shows a failed open
// leaves it reusable.
void TestDataset::connectionFailure() {
    QFETCH_GLOBAL(bool, server);
    if (server)
        QSKIP("the bytes of a file");
    QFETCH(QByteArray, content);
    if (content == "dir") {
        QVERIFY(QDir().mkpath(m_path));
    } else if (content == "foreign") {
        // A valid SQLite file with one table but without the application id makeBase sets.
        execOn(m_path, {QStringLiteral("CREATE TABLE t (x)")});
    } else if (content != "missing") {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Connection connection;
    QSignalSpy spy(&connection, &Connection::connectedChanged);
    connection.setDatabasePath(m_path);
    try {
        connection.open();
        QFAIL("connected to something that is not a base");
    } catch (const DataError &error) {
        QVERIFY(!error.message().isEmpty());
        QVERIFY(error.message().contains(m_path));
        // Said in Russian; an English text of SQLite only after it, as the original.
        const QString own = messagePart(error.message());
        // messagePart keeps only the program's own part of the message; it must contain a Cyrillic
        // word of four or more letters and no two Latin words in a row.
        QVERIFY2(own.contains(QRegularExpression("[А-Яа-я]{4,}")), qPrintable(own));
        QVERIFY2(!own.contains(QRegularExpression("[A-Za-z]{2,} [A-Za-z]{2,}")), qPrintable(own));
    }
    QVERIFY(!connection.isConnected());
    QCOMPARE(spy.count(), 0);
    // A failed open of a missing path must not leave a new empty file behind.
    if (content == "missing")
        QVERIFY(!QFile::exists(m_path));

    // The same object connects once the file is a base.
    makeBase(m_dir->filePath(QStringLiteral("good.cloth")));
    connection.setDatabasePath(m_dir->filePath(QStringLiteral("good.cloth")));
    connection.open();
    QVERIFY(connection.isConnected());
    // One change is counted, for the successful open only.
    QCOMPARE(spy.count(), 1);
}

void TestDataset::serverConnectionFailure_data() {
    // Each row prepares the scratch base by running setup, picks an address and names a sentence
    // the error must contain.
    QTest::addColumn<QString>("setup"); // SQL run on the base first, as the cluster's owner
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sentence"); // the Russian sentence expected
    // A marker table holding the expected id with version 1; with it the base itself is
    // acceptable, so the rows using it fail only because of their address.
    const QString ours = QStringLiteral("CREATE TABLE vestora_schema (application_id BIGINT, "
                                        "version INTEGER); INSERT INTO vestora_schema VALUES "
                                        "(1447383892, 1)");
    // Empty setup and empty address: the scratch base as it was created, with no tables.
    QTest::newRow("empty base") << ""
                                << ""
                                << "пуста";
    QTest::newRow("another application's tables") << "CREATE TABLE invoices (id INTEGER)"
                                                  << ""
                                                  << "другой программы";
    QTest::newRow("another application's mark")
        << "CREATE TABLE vestora_schema (application_id BIGINT, version INTEGER); "
           "INSERT INTO vestora_schema VALUES (42, 1)"
        << ""
        << "другой программы";
    QTest::newRow("no such base") << ours << pgtest::address(QStringLiteral("nosuchbase"))
                                  << "нет базы данных";
    // A user: prefix asks for the scratch base address with the name after the prefix.
    QTest::newRow("no such user") << ours << "user:nosuchuser"
                                  << "нет такого пользователя";
    QTest::newRow("unknown host") << ours << "postgresql://postgres@no-such-host.invalid:5432/x"
                                  << "Сервер базы данных не найден";
    // The host is an escaped socket directory in which no server listens.
    QTest::newRow("server down") << ours
                                 << "postgresql://postgres@%2Ftmp%2Fvestora-no-server:5432/x"
                                 << "не отвечает";
    QTest::newRow("address without a base") << ours << "postgresql://postgres@localhost:5432/"
                                            << "Неверный адрес";
    // A password: prefix sets up a role whose password is right, then connects with the text after
    // the prefix.
    QTest::newRow("wrong password") << ours << "password:wrong"
                                    << "Неверное имя пользователя или пароль";
}

void TestDataset::serverConnectionFailure() {
    QFETCH_GLOBAL(bool, server);
    if (!server)
        QSKIP("a server's answers");
    QFETCH(QString, setup);
    QFETCH(QString, address);
    QFETCH(QString, sentence);
    // Setup holds several statements joined by "; "; each one runs separately and must return an
    // empty error text.
    for (const QString &statement : setup.split(QStringLiteral("; "), Qt::SkipEmptyParts))
        QCOMPARE(pgtest::ScratchBase::run(statement, m_server->name()), QString());
    if (address.isEmpty())
        address = m_path;
    else if (address.startsWith(QLatin1String("user:")))
        address = m_server->address(address.mid(5));
    else if (address.startsWith(QLatin1String("password:"))) {
        // An empty return means the role was set up; the address then uses the wrong password.
        QCOMPARE(pgtest::ScratchBase::passwordRole(QStringLiteral("right")), QString());
        address = m_server->address(QStringLiteral("vestora_pw"), address.mid(9));
    }
    Connection connection;
    QSignalSpy spy(&connection, &Connection::connectedChanged);
    connection.setDatabasePath(address);
    try {
        connection.open();
        QFAIL("connected to something that is not a base of ours");
    } catch (const DataError &error) {
        QVERIFY2(error.message().contains(sentence), qPrintable(error.message()));
        // The address is named, its password never.
        QVERIFY2(!error.message().contains(QLatin1String("wrong")), qPrintable(error.message()));
    }
    QVERIFY(!connection.isConnected());
    QCOMPARE(spy.count(), 0);
}

void TestDataset::serverAddressKeepsNoPassword() {
    QFETCH_GLOBAL(bool, server);
    if (!server)
        QSKIP("a server's address");
    // The password contains ; and @, which have meaning inside an address, so it must survive
    // escaping.
    QCOMPARE(pgtest::ScratchBase::passwordRole(QStringLiteral("s3cr;et@x")), QString());
    makeBase(m_path);
    // The grants let the password role read and write the tables and draw new ids from the
    // sequences behind them.
    QCOMPARE(pgtest::ScratchBase::run(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public "
                                                     "TO vestora_pw"),
                                      m_server->name()),
             QString());
    QCOMPARE(pgtest::ScratchBase::run(QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA "
                                                     "public TO vestora_pw"),
                                      m_server->name()),
             QString());

    // A password in the address is used, and never shown again.
    {
        Connection connection;
        connection.setDatabasePath(m_server->address(QStringLiteral("vestora_pw"), "s3cr;et@x"));
        // databasePath drops the password and equals the address built with none at all.
        QVERIFY(!connection.databasePath().contains(QLatin1String("s3cr")));
        QCOMPARE(connection.databasePath(), m_server->address(QStringLiteral("vestora_pw")));
        connection.open();
        QVERIFY(connection.isWritable());
    }

    // Without one the user is asked, again after a wrong one; giving up ends the connecting.
    Connection connection;
    connection.setDatabasePath(m_server->address(QStringLiteral("vestora_pw")));
    QList<bool> asked;
    QStringList answers = {QStringLiteral("wrong"), QStringLiteral("s3cr;et@x")};
    // The callback gets the address, whether an earlier answer was refused, and an out parameter
    // for the password; returning false gives up.
    connection.passwordRequest = [&](const QString &address, bool again, QString &password) {
        // QCOMPARE returns from the enclosing function on failure, so it runs inside a void
        // lambda; in this bool-returning callback it would not compile.
        [&] { QCOMPARE(address, m_server->address(QStringLiteral("vestora_pw"))); }();
        asked << again;
        if (answers.isEmpty())
            return false;
        password = answers.takeFirst();
        return true;
    };
    connection.open();
    // First ask with again false gives wrong, which is refused; the second ask with again true
    // gives the right password.
    QCOMPARE(asked, QList<bool>({false, true}));
    connection.close();
    // Reopening after close reuses the kept password without calling the callback.
    connection.open(); // the password of this session is kept in memory
    QCOMPARE(asked.size(), 2);
    connection.close();
    // Clearing the kept password forces a third ask; answers is empty, the callback returns false
    // and open throws.
    connection.setPassword(QString());
    QVERIFY_THROWS_EXCEPTION(DataError, connection.open());
    QCOMPARE(asked.size(), 3);

    // A user who may only read opens the base read-only.
    pgtest::ScratchBase::run(QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON ALL TABLES IN "
                                            "SCHEMA public FROM vestora_pw"),
                             m_server->name());
    Base base(m_server->address(QStringLiteral("vestora_pw"), "s3cr;et@x"));
    base.items.open();
    QVERIFY(!base.connection.isWritable());
    QVERIFY(!base.items.canModify());
    // edit refuses with an exception rather than entering Edit on a read-only table.
    QVERIFY_THROWS_EXCEPTION(DataError, base.items.edit());
    QCOMPARE(base.names(), QStringList({"one", "two", "three"}));
}

// The server goes away under an edit: the save fails clearly, the card stays in editing with
// what was typed, nothing half-written; the next command connects again and saves.
void TestDataset::serverLostMidWork() {
    QFETCH_GLOBAL(bool, server);
    if (!server)
        QSKIP("a server's connection");
    makeBase(m_path);
    Base base(m_path);
    base.items.open();
    // Setting a field on the first record starts an edit without posting.
    base.name->setAsString(QStringLiteral("после"));
    // Ends every other session on the scratch base; the pg_backend_pid condition spares the
    // session running this statement, so the Base's connection is the one dropped.
    QCOMPARE(pgtest::ScratchBase::run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                     "pg_stat_activity WHERE datname = '%1' AND "
                                                     "pid <> pg_backend_pid()")
                                          .arg(m_server->name())),
             QString());
    try {
        base.items.post();
        QFAIL("saved on a connection the server closed");
    } catch (const DataError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Связь с сервером базы данных потеряна")),
                 qPrintable(error.message()));
    }
    // The failed post leaves the card in Edit with the typed value, and the row in the base keeps
    // its old name.
    QCOMPARE(base.items.state(), Table::Edit);
    QCOMPARE(base.name->asString(), QStringLiteral("после"));
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name FROM items WHERE id = 1")).toString(),
             QStringLiteral("one"));
    // The second post reconnects and writes the edit kept from the failed attempt.
    base.items.post();
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name FROM items WHERE id = 1")).toString(),
             QStringLiteral("после"));
    base.items.refresh();
    QCOMPARE(base.names(), QStringList({"после", "two", "three"}));
}

void TestDataset::openChecksColumns_data() {
    QTest::addColumn<QString>("itemsTable");
    // Each row replaces items with a table that does not fit Base; the message must name the
    // offending column or table.
    QTest::addColumn<QString>("word"); // expected in the message
    QTest::newRow("missing column")
        << "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(10), "
           "qty INTEGER, price REAL, stamp DATETIME, ref INTEGER)"
        << "note";
    QTest::newRow("text in integer column")
        << "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(10), "
           "qty VARCHAR(5), price REAL, stamp DATETIME, ref INTEGER, note TEXT)"
        << "qty";
    QTest::newRow("blob for text")
        << "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name BLOB, "
           "qty INTEGER, price REAL, stamp DATETIME, ref INTEGER, note TEXT)"
        << "name";
    QTest::newRow("missing table") << "CREATE TABLE others (id INTEGER PRIMARY KEY)"
                                   << "items";
}

// Base must still construct over these schemas; only items.open must throw, and the connection
// stays open while items stays closed.
void TestDataset::openChecksColumns() {
    QFETCH(QString, itemsTable);
    QFETCH(QString, word);
    // Built here instead of by makeBase so each row can supply its own items statement.
    execOn(m_path,
           {QStringLiteral("PRAGMA application_id = 1447383892"),
            QStringLiteral("CREATE TABLE refs (id INTEGER PRIMARY KEY, title TEXT)"), itemsTable});
    Base base(m_path);
    try {
        base.items.open();
        QFAIL("opened a table that does not fit its fields");
    } catch (const DataError &error) {
        QVERIFY2(error.message().contains(word), qPrintable(error.message()));
    }
    QVERIFY(base.connection.isConnected());
    QVERIFY(!base.items.isOpen());
}

void TestDataset::openReadsOrderAndLookups() {
    makeBase(m_path);
    // orphan's ref 99 names no refs row, the case checked at row 3 below.
    execOn(m_path, {QStringLiteral("INSERT INTO items (name, ref) VALUES ('orphan', 99)")});
    Base base(m_path);
    QVERIFY(!base.refs.isOpen());
    base.items.open(); // opens the lookup table too
    QVERIFY(base.refs.isOpen());
    QCOMPARE(base.refs.rowText(0, 1), QStringLiteral("Alpha"));
    QCOMPARE(base.refs.rowText(1, 1), QStringLiteral("Beta"));
    QCOMPARE(base.names(), QStringList({"one", "two", "three", "orphan"}));
    QCOMPARE(base.items.recNo(), 0);
    // Row 0 is one, whose ref is 1, so the lookup shows Beta.
    QCOMPARE(base.refTitle->asString(), QStringLiteral("Beta"));
    QCOMPARE(base.items.rowText(1, base.refTitle->index()), QStringLiteral("Alpha"));
    QVERIFY(base.items.rowValue(2, base.refTitle->index()).isNull());   // no key
    QCOMPARE(base.items.rowText(3, base.refTitle->index()), QString()); // key names no row

    // A lookup table already open is not read again.
    execOn(m_path, {QStringLiteral("INSERT INTO refs (title) VALUES ('Aardvark')")});
    // Reopening items leaves refs open, so the Aardvark row added to the base stays unseen and
    // refs keeps two rows.
    base.items.close();
    base.items.open();
    QCOMPARE(base.refs.recordCount(), 2);
}

void TestDataset::lookupFollowsKeyBeforePost() {
    makeBase(m_path);
    Base base(m_path);
    base.items.open();
    // The key change must update the lookup at once and emit fieldChanged for refTitle, before
    // anything reaches the base.
    QSignalSpy changed(&base.items, &Table::fieldChanged);
    base.ref->setAsInteger(2); // starts an edit
    QCOMPARE(base.items.state(), Table::Edit);
    QCOMPARE(base.refTitle->asString(), QStringLiteral("Alpha"));
    QVERIFY(changed.contains(QVariantList{QVariant::fromValue(base.refTitle)}));
    // 42 matches no refs id, so the lookup is NULL; clearing the key then shows an empty text.
    base.ref->setAsInteger(42);
    QVERIFY(base.refTitle->isNull());
    base.ref->clear();
    QCOMPARE(base.refTitle->asString(), QString());
    // cancel restores the values as read, the lookup included, and the base still holds ref 1.
    base.items.cancel();
    QCOMPARE(base.refTitle->asString(), QStringLiteral("Beta"));
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT ref FROM items WHERE id = 1")).toInt(), 1);
}

void TestDataset::renamedReferenceShowsWhenRead() {
    makeBase(m_path);
    Base base(m_path);
    base.items.open();
    // Row 1 of refs, ordered by title, is Beta with id 1, the entry item one points at.
    base.refs.setRecNo(1); // Beta
    base.refs.fieldByName(QStringLiteral("title"))->setAsString(QStringLiteral("Gamma"));
    base.refs.post();
    // After the post in refs, items' row text shows the new title at once; refresh then keeps the
    // current record's lookup on Gamma.
    QCOMPARE(base.items.rowText(0, base.refTitle->index()), QStringLiteral("Gamma"));
    base.items.refresh();
    QCOMPARE(base.refTitle->asString(), QStringLiteral("Gamma"));

    // A deleted entry leaves its cards with an empty text.
    QVERIFY(base.refs.remove());
    QCOMPARE(base.refTitle->asString(), QString());
}

void TestDataset::valuesSurviveTheBase() {
    makeBase(m_path);
    // A fixed moment with seconds, so a date-time round trip that lost precision would show.
    const QDateTime when(QDate(2026, 3, 8), QTime(14, 5, 9));
    {
        Base base(m_path);
        base.items.open();
        base.items.append();
        base.name->setAsString(QStringLiteral("Очень длинное имя")); // cut to 10
        // Leading space is accepted in integer text.
        base.qty->setAsString(QStringLiteral(" 42"));
        // A comma as the decimal separator and an amount beyond the 32-bit range.
        base.price->setAsString(QStringLiteral("3000000000,5"));
        base.stamp->setAsDateTime(when);
        // 3000 characters exercise the Memo field well past the 10-character name.
        base.note->setAsString(QString(3000, u'ж'));
        base.items.post();
        // Reopens the newly posted row for a second edit.
        base.items.last();
        base.items.edit();
        base.ref->setAsString(QStringLiteral("1"));
        base.ref->setAsString(QString()); // the empty text clears
        base.items.post();
    }
    // A second Base on a new connection, so every value below is read back from the base.
    Base base(m_path);
    base.items.open();
    base.items.last();
    // Ten characters are kept of the longer name.
    QCOMPARE(base.name->asString(), QStringLiteral("Очень длин"));
    QCOMPARE(base.name->size(), 10);
    QCOMPARE(base.qty->asInteger(), 42);
    // The expected raw value is the amount times 10000: 3000000000.5 × 10000 = 30000000005000.
    QCOMPARE(base.price->asMoney(), Money::fromRaw(30000000005000));
    QCOMPARE(base.stamp->asDateTime(), when);
    QCOMPARE(base.note->asString().size(), 3000);
    QVERIFY(base.ref->isNull());
    base.items.first();
    // The first row's price prints as 1.5 here, unlike the model's 1.50.
    QCOMPARE(base.price->asMoney().toString(), QStringLiteral("1.5"));
    QCOMPARE(base.price->asString(), QStringLiteral("1.5"));
}

void TestDataset::newPostCancelDelete() {
    makeBase(m_path);
    Base base(m_path);
    QStringList events;
    // Fills defaults in each new record; the events list records when each hook runs.
    base.items.onNewRecord = [&](Table &) {
        events << "new";
        base.name->setAsString(QStringLiteral("Новый"));
        base.qty->setAsInteger(1);
    };
    // Sets a stamp just before every post; the base must receive it.
    base.items.beforePost = [&](Table &) {
        events << "beforePost";
        base.stamp->setAsDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    };
    base.items.afterPost = [&](Table &) { events << "afterPost"; };
    bool allowDelete = false;
    // Its return value decides whether remove deletes anything.
    base.items.beforeDelete = [&](Table &) {
        events << "beforeDelete";
        return allowDelete;
    };
    base.items.open();
    base.items.setRecNo(1);

    base.items.append();
    QCOMPARE(base.items.state(), Table::Insert);
    // append places the new record after the three rows, at index 3, although the current row was
    // 1.
    QCOMPARE(base.items.recNo(), 3);
    QCOMPARE(base.name->asString(), QStringLiteral("Новый"));
    QVERIFY(!base.items.isModified()); // defaults alone
    base.items.cancel();
    // cancel drops the new record and returns to the row it came from.
    QCOMPARE(base.items.recNo(), 1); // back where it was
    QCOMPARE(base.items.recordCount(), 3);

    base.items.append();
    base.name->setAsString(QStringLiteral("four"));
    base.items.post();
    // Both appends called onNewRecord; only the second, posted one ran beforePost and afterPost.
    QCOMPARE(events, QStringList({"new", "new", "beforePost", "afterPost"}));
    QCOMPARE(base.items.state(), Table::Browse);
    QCOMPARE(base.items.recordCount(), 4);
    QCOMPARE(base.items.recNo(), 3);
    // The bookmark is the new row's id, used in the SQL below.
    const Table::Bookmark key = base.items.bookmark();
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name || '/' || qty || '/' || stamp FROM items "
                                           "WHERE id = %1")
                                .arg(key))
                 .toString(),
             QStringLiteral("four/1/2026-01-02 03:04:05"));
    QCOMPARE(base.stamp->asDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));

    // Setting name starts an edit on the posted row; cancel restores four.
    base.name->setAsString(QStringLiteral("changed"));
    base.items.cancel();
    QCOMPARE(base.name->asString(), QStringLiteral("four"));

    events.clear();
    QVERIFY(!base.items.remove()); // declined: nothing happens
    QCOMPARE(base.items.recordCount(), 4);
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT count(*) FROM items")).toInt(), 4);
    allowDelete = true;
    QVERIFY(base.items.remove());
    // beforeDelete ran once for the refused delete and once for the allowed one.
    QCOMPARE(events, QStringList({"beforeDelete", "beforeDelete"}));
    QCOMPARE(base.items.recordCount(), 3);
    // The removed bookmark no longer maps to a row.
    QCOMPARE(base.items.rowOfBookmark(key), -1);
    // With the last of four rows removed, the current row becomes the new last row, index 2.
    QCOMPARE(base.items.recNo(), 2);
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT count(*) FROM items")).toInt(), 3);

    // Editing an empty table starts a new record.
    while (!base.items.isEmpty())
        base.items.remove();
    QCOMPARE(base.items.recNo(), -1);
    QVERIFY(base.items.bof() && base.items.eof());
    base.items.edit();
    QCOMPARE(base.items.state(), Table::Insert);
}

void TestDataset::movingCompletesAnEdit() {
    makeBase(m_path);
    Base base(m_path);
    base.items.open();
    // Editing row 0 and then calling next posts it before moving, so the table is in Browse on row
    // 1.
    base.name->setAsString(QStringLiteral("uno"));
    base.items.next(); // posts the modified record
    QCOMPARE(base.items.state(), Table::Browse);
    QCOMPARE(base.items.recNo(), 1);
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name FROM items WHERE id = 1")).toString(),
             QStringLiteral("uno"));

    base.items.append(); // untouched new record: dropped on a move
    // gotoBookmark(3) jumps to id 3, three, and the untouched appended row is dropped, so the
    // count stays 3.
    QVERIFY(base.items.gotoBookmark(3));
    QCOMPARE(base.items.recordCount(), 3);
    QCOMPARE(base.name->asString(), QStringLiteral("three"));
    // An id that is not present returns false.
    QVERIFY(!base.items.gotoBookmark(77));

    // On the last row eof is already true, and next does not move past it; recNo stays 2.
    base.items.last();
    QVERIFY(base.items.eof());
    base.items.next();
    QVERIFY(base.items.eof());
    QCOMPARE(base.items.recNo(), 2);
    base.items.first();
    QVERIFY(base.items.bof());
}

void TestDataset::failingEventsWriteNothing() {
    makeBase(m_path);
    Base base(m_path);
    // Both hooks throw DataError; append and post must then leave state and base as before.
    base.items.onNewRecord = [](Table &) { throw DataError(QStringLiteral("нельзя")); };
    base.items.beforePost = [](Table &) { throw DataError(QStringLiteral("нельзя")); };
    base.items.open();
    // append fails in onNewRecord: the table stays in Browse on row 0.
    QVERIFY_THROWS_EXCEPTION(DataError, base.items.append());
    QCOMPARE(base.items.state(), Table::Browse);
    QCOMPARE(base.items.recNo(), 0);
    // The edit itself still works; the post fails in beforePost, so the edit is kept and nothing
    // is written.
    base.name->setAsString(QStringLiteral("uno"));
    QVERIFY_THROWS_EXCEPTION(DataError, base.items.post());
    QCOMPARE(base.items.state(), Table::Edit);
    QCOMPARE(base.name->asString(), QStringLiteral("uno"));
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name FROM items WHERE id = 1")).toString(),
             QStringLiteral("one"));
}

void TestDataset::optimisticLockingRefusesStaleWrites() {
    makeBase(m_path);
    // Two connections on one base, both editing row id 1.
    Base a(m_path), b(m_path);
    a.items.open();
    b.items.open();

    // a edits name; b changes qty of the same row and posts first.
    a.name->setAsString(QStringLiteral("mine"));
    b.qty->setAsInteger(7);
    b.items.post();
    try {
        // a's post is refused because the row no longer matches what a read, even though a changed
        // only name.
        a.items.post();
        QFAIL("a stale update was written");
    } catch (const DataError &error) {
        QCOMPARE(error.message(), conflictText);
    }
    QCOMPARE(a.items.state(), Table::Edit);
    QCOMPARE(a.name->asString(), QStringLiteral("mine"));
    // b's qty 7 is in the base, and a's name is not.
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name || '/' || qty FROM items WHERE id = 1"))
                 .toString(),
             QStringLiteral("one/7"));

    // After a refresh the same change goes through.
    a.items.cancel();
    a.items.refresh();
    a.name->setAsString(QStringLiteral("mine"));
    a.items.post();
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name || '/' || qty FROM items WHERE id = 1"))
                 .toString(),
             QStringLiteral("mine/7"));

    // Deleting a row deleted elsewhere fails and keeps the snapshot.
    b.items.setRecNo(1);
    QVERIFY(b.items.remove());
    a.items.setRecNo(1);
    try {
        a.items.remove();
        QFAIL("a row deleted elsewhere was deleted again");
    } catch (const DataError &error) {
        QCOMPARE(error.message(), conflictText);
    }
    QCOMPARE(a.items.recordCount(), 3);
}

void TestDataset::rowsWithNullsAndFractionsUpdate() {
    // Criteria must match NULLs and stored fractions exactly, or every save would conflict.
    makeBase(m_path);
    // 0.1 + 0.2 is stored as a double slightly above 0.3, so a match on the displayed 0.3 would
    // miss the row.
    execOn(m_path, {QStringLiteral("UPDATE items SET price = 0.1 + 0.2, stamp = "
                                   "'2026-01-01 10:00:00' WHERE id = 2")});
    Base base(m_path);
    base.items.open();
    // Row 2 is id 3, with NULL price, ref and note.
    base.items.setRecNo(2); // price, ref and note are NULL
    base.name->setAsString(QStringLiteral("drei"));
    base.items.post();
    base.items.setRecNo(1); // price 0.30000000000000004 in the file
    // Money shows the stored double as 0.3, yet the post must still find the row.
    QCOMPARE(base.price->asMoney().toString(), QStringLiteral("0.3"));
    base.name->setAsString(QStringLiteral("zwei"));
    base.items.post();
    // Both rows were updated; a conflict would have thrown from post.
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT group_concat(name, ',') FROM items")).toString(),
             QStringLiteral("one,zwei,drei"));
}

void TestDataset::refreshSeesOwnAndOthersChanges() {
    makeBase(m_path);
    Base a(m_path), b(m_path);
    a.items.open();
    b.items.open();
    a.items.setRecNo(1);

    // Own post, then another connection's changes: the refresh must see both.
    a.name->setAsString(QStringLiteral("a-two"));
    a.items.post();
    b.items.first();
    QVERIFY(b.items.remove());
    b.items.append();
    b.name->setAsString(QStringLiteral("b-new"));
    b.items.post();
    a.items.refresh();
    QCOMPARE(a.names(), QStringList({"a-two", "three", "b-new"}));
    QCOMPARE(a.name->asString(), QStringLiteral("a-two")); // kept by bookmark
    // b deleted one, so a-two moved from row 1 to row 0 and stays current.
    QCOMPARE(a.items.recNo(), 0);

    // A second table on the same connection sees what the first one wrote.
    Table other(&a.connection, QStringLiteral("items"));
    other.addField(QStringLiteral("id"), FieldType::AutoInc);
    Field *otherName = other.addField(QStringLiteral("name"), FieldType::WideString, 10);
    other.open();
    otherName->setAsString(QStringLiteral("other"));
    other.post();
    a.items.refresh();
    QCOMPARE(a.names(), QStringList({"other", "three", "b-new"}));

    // Nothing changed anywhere: the snapshot stays.
    QSignalSpy reset(&a.items, &Table::rowsReset);
    a.items.refresh();
    QCOMPARE(a.names(), QStringList({"other", "three", "b-new"}));
    QCOMPARE(reset.count(), 0);
}

void TestDataset::closeAbandonsUnpostedEdit() {
    makeBase(m_path);
    Base base(m_path);
    // A Query on the same connection, to check it closes along with the tables.
    Query query(&base.connection, QStringLiteral("SELECT name FROM items"));
    base.items.open();
    query.open();
    base.name->setAsString(QStringLiteral("unsaved"));
    QSignalSpy connected(&base.connection, &Connection::connectedChanged);
    // Closing the connection closes every table and query on it and emits connectedChanged once.
    base.connection.close();
    QCOMPARE(connected.count(), 1);
    QVERIFY(!base.items.isOpen());
    QVERIFY(!base.refs.isOpen());
    QVERIFY(!query.isOpen());
    QCOMPARE(base.items.state(), Table::Inactive);
    base.items.open(); // connects again
    // The unposted edit is gone; the base still has one, and refs opened again with items.
    QCOMPARE(base.name->asString(), QStringLiteral("one"));
    QVERIFY(base.refs.isOpen());
}

void TestDataset::queryReadsRowsAndClosesWithConnection() {
    makeBase(m_path);
    // Adds a NULL name and a second two, so DISTINCT gives four names.
    execOn(m_path, {QStringLiteral("INSERT INTO items (name) VALUES (NULL), ('two')")});
    Connection connection;
    connection.setDatabasePath(m_path);
    Query query(&connection, QStringLiteral("SELECT DISTINCT name\nFROM items\nORDER BY name"));
    query.open(); // connects
    QCOMPARE(query.rowCount(), 4);
    // columnIndex ignores case.
    QCOMPARE(query.columnIndex(QStringLiteral("NAME")), 0);
    QStringList names;
    for (int row = 0; row < query.rowCount(); ++row)
        names << query.text(row, 0);
    // NULL reads as an empty text, while value keeps it NULL.
    QCOMPARE(names, QStringList({"", "one", "three", "two"}));
    QVERIFY(query.value(0, 0).isNull());
    // A row past the end also gives NULL instead of throwing.
    QVERIFY(query.value(9, 0).isNull());

    Query broken(&connection, QStringLiteral("SELECT nothing FROM nowhere"));
    QVERIFY_THROWS_EXCEPTION(DataError, broken.open());
}

void TestDataset::modelFollowsTheTable() {
    makeBase(m_path);
    Base base(m_path);
    base.items.open();
    // Model columns are picked by field name, the lookup refTitle included.
    TableModel model(&base.items, {QStringLiteral("name"), QStringLiteral("price"),
                                   QStringLiteral("qty"), QStringLiteral("refTitle")});
    // The tester checks the model's signals and indexes throughout the slot and reports failures
    // through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList errors;
    // setData reports refused values through errorHandler instead of throwing.
    model.errorHandler = [&](const QString &message) { errors << message; };

    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // Money shows two decimals in the model.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1.50"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("Alpha"));
    // BookmarkRole gives the row's id, 3 for row 2.
    QCOMPARE(model.data(model.index(2, 0), TableModel::BookmarkRole).toLongLong(), 3);
    // Lookup columns are not editable.
    QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));

    // Editing a cell moves the table there and shows the edit before it is posted.
    QVERIFY(model.setData(model.index(1, 0), QStringLiteral("zwei")));
    QCOMPARE(base.items.recNo(), 1);
    QCOMPARE(base.items.state(), Table::Edit);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("zwei"));
    // 500 is outside qty's 1 to 99 range: setData returns false and the message goes to
    // errorHandler.
    QVERIFY(!model.setData(model.index(1, 2), QStringLiteral("500")));
    QCOMPARE(errors,
             QStringList("500 is not a valid value for field 'Qty'. The allowed range is 1 to 99"));
    // Moving to row 0 posts row 1's edit, which the base then shows as zwei.
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("eins"))); // posts row 1 first
    QCOMPARE(scalar(m_path, QStringLiteral("SELECT name FROM items WHERE id = 2")).toString(),
             QStringLiteral("zwei"));

    // A new record is an extra last row until it is posted.
    base.items.append();
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(model.setData(model.index(3, 0), QStringLiteral("vier")));
    QCOMPARE(model.data(model.index(3, 0)).toString(), QStringLiteral("vier"));
    base.items.post();
    // After post the row stays, now as a stored record.
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(3, 0)).toString(), QStringLiteral("vier"));
    // A cancelled append adds and then removes the extra row, leaving 4.
    base.items.append();
    base.items.cancel();
    QCOMPARE(model.rowCount(), 4);
    // Removing row 0, eins, shifts zwei to row 0.
    base.items.setRecNo(0);
    QVERIFY(base.items.remove());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("zwei"));
    // A closed table gives the model no rows.
    base.items.close();
    QCOMPARE(model.rowCount(), 0);
}

void TestDataset::disabledControlsEmitNothing() {
    makeBase(m_path);
    Base base(m_path);
    base.items.open();
    QSignalSpy reset(&base.items, &Table::rowsReset);
    QSignalSpy current(&base.items, &Table::currentChanged);
    QSignalSpy state(&base.items, &Table::stateChanged);
    // disableControls is counted: two calls need two enableControls before signals resume.
    base.items.disableControls();
    base.items.disableControls();
    // Moving and posting while disabled emit nothing.
    while (!base.items.eof())
        base.items.next();
    base.name->setAsString(QStringLiteral("x"));
    base.items.post();
    base.items.enableControls();
    QVERIFY(base.items.controlsDisabled());
    QCOMPARE(current.count() + reset.count() + state.count(), 0);
    base.items.enableControls();
    QVERIFY(!base.items.controlsDisabled());
    // The last enable emits one rowsReset and one currentChanged for the final row, 2.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(current.count(), 1);
    QCOMPARE(current.first().first().toInt(), 2);
}

// The import writes through BulkStatement what the rest of the program writes through Qt Sql:
// each kind of value must land in the base the same way, nulls and empty texts apart.
void TestDataset::bulkStatementStoresAsQtSqlDoes() {
    makeBase(m_path);
    Connection connection;
    connection.setDatabasePath(m_path);
    connection.open();
    // Covers NULL, a null and an empty string, non-ASCII text with an emoji, an integer above 32
    // bits, int, bool, double, a null double, and text whose leading zeros must survive.
    const QList<QVariant> values = {QVariant(),
                                    QVariant(QString()),
                                    QVariant(QStringLiteral("")),
                                    QVariant(QStringLiteral("Платье «Ёлка» 😀")),
                                    QVariant(qint64(1) << 40),
                                    QVariant(7),
                                    QVariant(true),
                                    QVariant(1.25),
                                    QVariant(QMetaType(QMetaType::Double)),
                                    QVariant(QStringLiteral("0042"))};
    // The same insert goes through BulkStatement and through a prepared QSqlQuery.
    BulkStatement insert(&connection, QStringLiteral("INSERT INTO items (note) VALUES (?)"));
    QSqlQuery byQt(connection.database());
    QVERIFY(byQt.prepare(QStringLiteral("INSERT INTO items (note) VALUES (?)")));
    for (const QVariant &v : values) {
        insert.bind(0, v);
        QVERIFY2(insert.exec(), qPrintable(insert.error()));
        const qint64 ours = insert.lastInsertId();
        byQt.bindValue(0, v);
        QVERIFY(byQt.exec());
        const qint64 theirs = byQt.lastInsertId().toLongLong();
        // The inserts run back to back, so Qt's row gets the id right after ours.
        QCOMPARE(ours + 1, theirs);
        // Reads the stored type and quoted literal of both rows, with the PostgreSQL or SQLite
        // functions chosen by the kind of connection.
        BulkStatement read(&connection, QStringLiteral("SELECT %1 FROM items WHERE id IN (%2, "
                                                       "%3) ORDER BY id")
                                            .arg(connection.isServer()
                                                     ? QStringLiteral("pg_typeof(note)::text, "
                                                                      "quote_nullable(note)")
                                                     : QStringLiteral("typeof(note), quote(note)"))
                                            .arg(ours)
                                            .arg(theirs));
        // Exactly two rows, whose type and literal must be equal.
        QVERIFY(read.next());
        const QString stored = read.text(0) + u' ' + read.text(1);
        QVERIFY(read.next());
        QCOMPARE(stored, read.text(0) + u' ' + read.text(1));
        QVERIFY(!read.next());
    }
    // Reading back: texts, numbers and NULL as stored.
    BulkStatement read(&connection,
                       QStringLiteral("SELECT name, qty, price FROM items ORDER BY id LIMIT 3"));
    QStringList rows;
    while (read.next())
        rows.append(
            QStringLiteral("%1|%2|%3|%4")
                .arg(read.text(0))
                .arg(read.integer(1))
                .arg(read.isNull(2) ? QStringLiteral("NULL") : QString::number(read.real(2)))
                .arg(read.text(2).isNull() ? QStringLiteral("null text") : QStringLiteral("text")));
    // three has NULL price: isNull is true and text gives a null QString.
    QCOMPARE(rows, (QStringList{"one|1|1.5|text", "two|2|2.25|text", "three|3|NULL|null text"}));
    // A failing run says why and the statement runs again.
    BulkStatement unique(&connection, QStringLiteral("INSERT INTO refs (id, title) VALUES (?, ?)"));
    unique.bind(0, qint64(1));
    unique.bind(1, QStringLiteral("Gamma"));
    // id 1 is taken, and the error text mentions unique.
    QVERIFY(!unique.exec());
    QVERIFY2(unique.error().contains(QStringLiteral("unique"), Qt::CaseInsensitive),
             qPrintable(unique.error()));
    // After rebinding the id to a free value, the same statement runs.
    unique.bind(0, qint64(3));
    QVERIFY2(unique.exec(), qPrintable(unique.error()));
    // A statement that cannot be prepared throws from the constructor.
    QVERIFY_THROWS_EXCEPTION(DataError, BulkStatement(&connection, QStringLiteral("SELECT nope")));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
