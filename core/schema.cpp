/*
 * Describes the base's schema as data and turns it into SQL for an SQLite file or a PostgreSQL
 * server. firstTables() holds the version 1 tables and steps() the tables each later version adds;
 * allTables() joins them in that order. createStatements() turns one TableDef into CREATE TABLE
 * and CREATE INDEX statements and, on a server, a trigger that calls the shared vestora_notify
 * function, which must be created first. upgrade() reads the stored version, refuses a newer base,
 * and inside one Transaction creates the tables of every step above that version before writing
 * the current number. createServerBase() builds a whole current base in an empty server base, and
 * addMissingNotifications() gives older server bases their triggers.
 */
#include "schema.h"

#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "transaction.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace Schema {

namespace {

using T = ColumnType;

// upgrade's catch compares a message against this exact text, so a newer base is rethrown to the
// caller instead of being reported as a failed upgrade.
const QString kNewerBase = QStringLiteral("База создана более новой версией программы");

// Any driver other than QPSQL is treated as SQLite.
Dialect dialectOf(const QSqlDatabase &db) {
    return db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSQL : Dialect::SQLite;
}

// Texts sort by their characters' codes on a server, as in a file base, whatever the server's
// language.
const QString kByCode = QStringLiteral(" COLLATE \"C\"");

// Only AutoKey carries PRIMARY KEY by itself; an Integer gets it only when primaryKey is set, as
// for tblTagPrinted's ID_CARD. For example, Text of length 50 gives VARCHAR(50) in SQLite and
// VARCHAR(50) COLLATE "C" on a server.
QString typeName(const Column &column, Dialect dialect) {
    const bool pg = dialect == Dialect::PostgreSQL;
    switch (column.type) {
    case T::AutoKey:
        return pg ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case T::Integer:
        return (pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER")) +
               (column.primaryKey ? QStringLiteral(" PRIMARY KEY") : QString());
    case T::Money:
        // The journal's price is REAL in an SQLite base; the same kind keeps comparisons exact.
        // A server keeps the exact decimal.
        return pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("REAL");
    case T::DateTime:
        // A server keeps the time as fixed-width text of 19 characters, so sorting by character
        // code also sorts by time.
        return pg ? QStringLiteral("VARCHAR(19)") + kByCode : QStringLiteral("DATETIME");
    case T::Text:
        return QStringLiteral("VARCHAR(%1)").arg(column.length) + (pg ? kByCode : QString());
    case T::Memo:
        return QStringLiteral("TEXT") + (pg ? kByCode : QString());
    }
    // Reached only for a value outside the enumeration, which yields an empty type.
    return {};
}

int readVersion(const QSqlDatabase &db) {
    QSqlQuery q(db);
    if (dialectOf(db) == Dialect::SQLite) {
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            return q.value(0).toInt();
    } else if (q.exec(QStringLiteral("SELECT version FROM vestora_schema")) && q.next()) {
        return q.value(0).toInt();
    }
    throw DataError(
        QStringLiteral("Не удалось прочитать версию базы данных: %1").arg(q.lastError().text()));
}

// On a server the UPDATE has no WHERE clause, so it sets every row of vestora_schema, and the
// number is bound rather than pasted into the text.
void writeVersion(const QSqlDatabase &db, int version) {
    QSqlQuery q(db);
    // The version is the program's own number, never outside text.
    const bool ok = dialectOf(db) == Dialect::SQLite
                        ? q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version))
                        : (q.prepare(QStringLiteral("UPDATE vestora_schema SET version = ?")),
                           q.addBindValue(version), q.exec());
    // Throwing here means upgrade never reaches its commit, and the catch there turns the error
    // into upgradeFailure.
    if (!ok)
        throw DataError(q.lastError().text());
}

// Every change of a table is told to the other programs on a server base, once per statement
// (and once per transaction: the server folds repeated notifications).
QString notifyFunction() {
    // The trigger function sends the changed table's name on Connection::ChangeChannel. An AFTER
    // statement trigger's return value is ignored, so RETURN NULL is enough.
    return QStringLiteral("CREATE OR REPLACE FUNCTION vestora_notify() RETURNS trigger "
                          "LANGUAGE plpgsql AS $$BEGIN PERFORM pg_notify('%1', "
                          "TG_TABLE_NAME); RETURN NULL; END$$")
        .arg(Connection::ChangeChannel);
}

// The table name fills both the trigger's name and its target. For example, tblCard gives
// tblCard_notify, which the server stores as tblcard_notify because it is unquoted.
QString notifyTrigger(const QString &table) {
    return QStringLiteral("CREATE TRIGGER %1_notify AFTER INSERT OR UPDATE OR DELETE ON %1 FOR "
                          "EACH STATEMENT EXECUTE FUNCTION vestora_notify()")
        .arg(table);
}

// Runs the statements in order, each with a fresh query, and stops at the first failure by
// throwing its error text. Statements already run are undone only by the caller's transaction.
void execAll(const QSqlDatabase &db, const QStringList &statements) {
    for (const QString &statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw DataError(q.lastError().text());
    }
}

// Server bases made before the notifications came have no triggers: added, once every table is
// there, when the user may; without them others' changes still show at the next read.
void addMissingNotifications(Connection *connection) {
    const QSqlDatabase db = connection->database();
    QSqlQuery q(db);
    // Names without quotes are kept in lower case.
    if (!q.exec(QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgname = 'tblcard_notify'")) ||
        q.next())
        return;
    // Each trigger is dropped before it is created, so a base with only some triggers ends up with
    // exactly one per table. A failure, such as lacking the right to create triggers, is only
    // logged, and opening goes on.
    try {
        Transaction transaction(connection);
        QStringList statements{notifyFunction()};
        for (const TableDef &table : allTables())
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1_notify ON %1").arg(table.name)
                       << notifyTrigger(table.name);
        execAll(db, statements);
        transaction.commit();
    } catch (const DataError &e) {
        qWarning("notifications not added: %s", qPrintable(e.message()));
    }
}

} // namespace

// Versions must ascend, and the last one is currentVersion(). To add a version, append a Step with
// a larger number; upgrade then creates its tables in any base whose stored version is below it.
const std::vector<Step> &steps() {
    static const std::vector<Step> all = {
        {2,
         {
             // Every change of a card's price; Old_Price is empty for a new card.
             {QStringLiteral("tblPriceHistory"),
              {{QStringLiteral("id_PriceHistory"), T::AutoKey},
               {QStringLiteral("ID_CARD"), T::Integer},
               {QStringLiteral("Old_Price"), T::Money},
               {QStringLiteral("New_Price"), T::Money},
               {QStringLiteral("Changed_At"), T::DateTime}},
              {{QStringLiteral("tblPriceHistory_Card_index"),
                {QStringLiteral("ID_CARD"), QStringLiteral("Changed_At")}}}},
             // The price on each card's last printed tag.
             {QStringLiteral("tblTagPrinted"),
              {{QStringLiteral("ID_CARD"), T::Integer, true},
               {QStringLiteral("Printed_Price"), T::Money},
               {QStringLiteral("Printed_At"), T::DateTime}},
              {}},
         }},
        {3,
         {
             // Marking codes as received (separators normalised), one row per item.
             {QStringLiteral("tblMarkCode"),
              {{QStringLiteral("id_MarkCode"), T::AutoKey},
               {QStringLiteral("Code"), T::Text, false, 255},
               {QStringLiteral("GTIN"), T::Text, false, 14},
               {QStringLiteral("ID_CARD"), T::Integer},
               {QStringLiteral("Imported_At"), T::DateTime},
               {QStringLiteral("Printed_At"), T::DateTime}},
              {{QStringLiteral("tblMarkCode_Code_index"), {QStringLiteral("Code")}, true},
               {QStringLiteral("tblMarkCode_Card_index"), {QStringLiteral("ID_CARD")}},
               {QStringLiteral("tblMarkCode_GTIN_index"), {QStringLiteral("GTIN")}}}},
         }},
    };
    return all;
}

const std::vector<TableDef> &firstTables() {
    // Builds a reference table: an AutoKey, one name Text of the given length, and a non-unique
    // index on the name named table + "_Name_index".
    auto list = [](const QString &table, const QString &key, const QString &name, int length) {
        return TableDef{table,
                        {{key, T::AutoKey}, {name, T::Text, false, length}},
                        {{table + QStringLiteral("_Name_index"), {name}}}};
    };
    auto text = [](const char *name, int length) {
        return Column{QString::fromLatin1(name), T::Text, false, length};
    };
    auto number = [](const char *name) { return Column{QString::fromLatin1(name), T::Integer}; };
    // Built once on the first call; the reference returned stays valid for the program's life.
    static const std::vector<TableDef> all = {
        list(QStringLiteral("tblCountry"), QStringLiteral("id_Country"),
             QStringLiteral("Country_Name"), 50),
        {QStringLiteral("tblContragent"),
         {{QStringLiteral("id_Contragent"), T::AutoKey},
          text("Contragent_Name", 128),
          text("UAdres", 255)},
         {{QStringLiteral("tblContragent_Name_index"), {QStringLiteral("Contragent_Name")}}}},
        list(QStringLiteral("tblMark"), QStringLiteral("id_Mark"), QStringLiteral("Mark_Name"),
             128),
        list(QStringLiteral("tblMaterial"), QStringLiteral("id_Material"),
             QStringLiteral("Material_Name"), 128),
        list(QStringLiteral("tblRazmer"), QStringLiteral("id_Razmer"),
             QStringLiteral("Razmer_Name"), 128),
        {QStringLiteral("tblCard"),
         {{QStringLiteral("ID_CARD"), T::AutoKey},
          text("Card_Group", 50),
          text("Card_Name", 50),
          {QStringLiteral("Card_Price"), T::Money},
          text("Card_Unit", 20),
          number("Tag"),
          {QStringLiteral("DateChange"), T::DateTime},
          number("id_Country"),
          number("id_Contragent"),
          text("Articul", 50),
          number("id_Mark"),
          text("Sertificat", 128),
          text("Text1", 50),
          text("Text2", 50),
          text("Text3", 50),
          {QStringLiteral("Memo"), T::Memo},
          text("Barcode", 50),
          number("id_Material"),
          number("id_Razmer")},
         {{QStringLiteral("tblCard_Card_Group_index"), {QStringLiteral("Card_Group")}}}},
    };
    return all;
}

// Returns a copy with the first tables, tblCard last among them, followed by each step's tables in
// version order.
std::vector<TableDef> allTables() {
    std::vector<TableDef> tables = firstTables();
    for (const Step &step : steps())
        tables.insert(tables.end(), step.tables.begin(), step.tables.end());
    return tables;
}

// Requires a PostgreSQL connection. The tables, the mark table and its row all go in one
// transaction that commits only after the row is inserted.
void createServerBase(Connection *connection) {
    const QSqlDatabase db = connection->database();
    if (dialectOf(db) != Dialect::PostgreSQL)
        throw DataError(QStringLiteral("Новая база на сервере: нет соединения с сервером"));
    Transaction transaction(connection);
    QStringList statements{notifyFunction()};
    for (const TableDef &table : allTables())
        statements += createStatements(table, Dialect::PostgreSQL);
    // The mark row holds Connection::ApplicationId and the current version.
    statements.append(QStringLiteral("CREATE TABLE %1 (application_id BIGINT NOT NULL, "
                                     "version INTEGER NOT NULL)")
                          .arg(Connection::ServerMarkTable));
    try {
        execAll(db, statements);
    } catch (const DataError &e) {
        // Keeps the server's message but adds a leading line saying the tables could not be
        // created.
        throw DataError(describeSystemError(
            QStringLiteral("Не удалось создать таблицы базы данных на сервере."), e.message()));
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (application_id, version) VALUES (?, ?)")
                  .arg(Connection::ServerMarkTable));
    q.addBindValue(qint64(Connection::ApplicationId));
    q.addBindValue(currentVersion());
    if (!q.exec())
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    transaction.commit();
}

// Returns FirstVersion when steps() is empty; with the steps above it is 3.
int currentVersion() {
    return steps().empty() ? FirstVersion : steps().back().version;
}

// For tblCountry in SQLite this gives "CREATE TABLE tblCountry (id_Country INTEGER PRIMARY KEY
// AUTOINCREMENT, Country_Name VARCHAR(50))", then "CREATE INDEX tblCountry_Name_index ON
// tblCountry (Country_Name)".
QStringList createStatements(const TableDef &table, Dialect dialect) {
    QStringList columns;
    for (const Column &c : table.columns)
        columns.append(c.name + u' ' + typeName(c, dialect));
    QStringList statements = {
        QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", ")))};
    for (const Index &index : table.indexes)
        statements.append(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                              .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), index.name,
                                   table.name, index.columns.join(QStringLiteral(", "))));
    // The trigger comes after its table, and both callers put notifyFunction() ahead of these
    // statements so that the function it executes already exists.
    if (dialect == Dialect::PostgreSQL)
        statements.append(notifyTrigger(table.name));
    return statements;
}

int version(Connection *connection) {
    return readVersion(connection->database());
}

// A current base returns at once. An older base opened read-only keeps its version and gets an
// unavailable text, so isCurrent() is false; a writable older one is upgraded.
Status upgrade(Connection *connection, bool writable) {
    const QSqlDatabase db = connection->database();
    Status status;
    status.version = readVersion(db);
    if (status.version > currentVersion())
        throw DataError(kNewerBase);
    const bool server = dialectOf(db) == Dialect::PostgreSQL;
    if (status.version == currentVersion()) {
        if (writable && server)
            addMissingNotifications(connection);
        return status;
    }
    if (!writable) {
        status.unavailable = QStringLiteral(
            "База открыта только для чтения, а история цен и коды маркировки появились в новой "
            "версии программы: чтобы ими пользоваться, откройте базу с правом записи.");
        return status;
    }
    try {
        Transaction transaction(connection);
        // Another program may have upgraded the base while this one waited for the lock.
        const int version = readVersion(db);
        if (version > currentVersion())
            throw DataError(kNewerBase);
        if (server)
            execAll(db, {notifyFunction()}); // the new tables' triggers call it
        // For example, a stored version of 2 skips step 2 and creates only tblMarkCode of step 3.
        for (const Step &step : steps()) {
            if (step.version <= version)
                continue;
            for (const TableDef &table : step.tables)
                execAll(db, createStatements(table, dialectOf(db)));
        }
        writeVersion(db, currentVersion());
        transaction.commit();
        status.version = currentVersion();
        // This runs after the commit in its own transaction, so a failure here cannot undo the
        // upgrade.
        if (server)
            addMissingNotifications(connection);
    } catch (const DataError &e) {
        // Any other DataError leaves status.version at the old number and sets both texts, so the
        // caller opens the base without the newer features.
        if (e.message() == kNewerBase)
            throw;
        status.upgradeFailure =
            QStringLiteral("Не удалось обновить базу данных до новой версии: %1\n"
                           "База осталась прежней версии, история цен, отметки о печати "
                           "ценников и коды маркировки недоступны.")
                .arg(e.message());
        status.unavailable = status.upgradeFailure;
    }
    return status;
}

} // namespace Schema
