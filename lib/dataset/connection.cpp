/*
 * Opens and closes a base that is either a SQLite file or a PostgreSQL server database, each under
 * a fresh QSqlDatabase connection name, and refuses any base not marked with this program's
 * application id. setDatabasePath sets the kind and address before open(); open() connects, checks
 * the base and records whether it may be written. close() closes the attached tables and queries
 * before the database itself. While connected, it can watch for others' changes and remember its
 * own server transaction ids to tell them apart. ReadSnapshot holds one read transaction.
 */
#include "connection.h"

#include "dataerror.h"
#include "errortext.h"
#include "query.h"
#include "rowcodec.h"
#include "table.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QtEndian>

#include <libpq-fe.h>

#include <sqlite3.h>

namespace {

// Numbered by each open, so two Connection objects, or two opens of one object, never share a
// QSqlDatabase connection name.
QAtomicInteger<quint64> connectionSerial;

// Checks the file's SQLite header before SQLite sees it, so that a stranger's file or an
// empty one is refused with a clear message.
void checkHeader(const QString &path) {
    const QFileInfo info(path);
    // Refused cases in order: an empty path or missing file, then something that is not a plain
    // file, then a file that cannot be opened for reading.
    if (path.isEmpty() || !info.exists())
        throw DataError(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    if (!info.isFile())
        throw DataError(QStringLiteral("Это не файл базы данных: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(withOriginalText(
            QStringLiteral("Нет доступа к файлу базы данных: %1").arg(path), file.errorString()));
    // A SQLite header is 100 bytes, so a shorter file is refused without reading further.
    const QByteArray header = file.read(100);
    // The explicit length of 16 keeps the trailing NUL as part of the magic.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic))
        throw DataError(QStringLiteral("Файл не является базой данных ценников: %1").arg(path));
    // The SQLite header stores the application id as a big-endian 32-bit value at byte 68.
    const quint32 applicationId = qFromBigEndian<quint32>(header.constData() + 68);
    if (applicationId != Connection::ApplicationId)
        throw DataError(
            QStringLiteral("Файл является базой данных другой программы: %1").arg(path));
}

// A file its owner marked read-only stays read-only, even for an administrator whom the system
// would let write it; a base in a folder we cannot write cannot keep its rollback journal.
bool baseWritable(const QString &path) {
    const QFileInfo info(path);
    constexpr auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // All three tests must pass. For example, a file with every write bit cleared reads as not
    // writable, even when isWritable() says it is.
    return info.isWritable() && (info.permissions() & anyWrite) &&
           QFileInfo(info.absolutePath()).isWritable();
}

// How long a statement waits for another program's write before it gives up as busy.
constexpr int busyTimeoutMs = 2000;

void execOrThrow(sqlite3 *handle, const char *sql) {
    char *message = nullptr;
    // The error text sqlite3_exec allocates is copied before sqlite3_free releases it. When there
    // is no such text, the handle's own message is used.
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return;
    const QString raw = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    throw DataError(describeSystemError(QString(), raw));
}

PGconn *serverHandle(const QSqlDatabase &db) {
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // Returns null for a SQLite connection, a closed one or one without a driver; both spellings
    // of the libpq handle type are accepted.
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

// Runs a statement of our own through libpq; the error text when it fails.
QString execServer(PGconn *handle, const char *sql) {
    // PQexec can return null; PQresultStatus of null reports a fatal error, and the connection's
    // message is used then. PQclear of null does nothing.
    PGresult *result = PQexec(handle, sql);
    const ExecStatusType status = PQresultStatus(result);
    const QString error =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
            ? QString()
            : QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(handle));
    PQclear(result);
    return error;
}

bool isPasswordText(const QString &raw) {
    // Any error that mentions a password, in any case, is what makes openServer ask the user again
    // and what clears a stored password.
    return raw.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

// A transaction snapshot "xmin:xmax:xip,..." read as its parts.
struct Snapshot {
    qint64 xmin = -1, xmax = -1;
    bool idle = false; // no transaction was running
};

// Example: "100:105:" gives xmin 100, xmax 105 and idle true; "100:105:101,103" is not idle. Any
// text without exactly three parts keeps xmax at -1, which onlyOwnChangesSince refuses.
Snapshot parseSnapshot(const QString &text) {
    Snapshot s;
    const QStringList parts = text.split(u':');
    if (parts.size() == 3) {
        s.xmin = parts[0].toLongLong();
        s.xmax = parts[1].toLongLong();
        s.idle = parts[2].isEmpty();
    }
    return s;
}

} // namespace

// The table whose presence and application_id mark a server base as this program's.
const QString Connection::ServerMarkTable = QStringLiteral("vestora_schema");
// The notification channel watched for other programs' changes.
const QString Connection::ChangeChannel = QStringLiteral("vestora_changes");

// ---- server addresses ----

bool ServerAddress::looksLike(const QString &text) {
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<ServerAddress> ServerAddress::parse(const QString &text) {
    if (!looksLike(text))
        return std::nullopt;
    // looksLike has already proved that "://" is present.
    QString rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    QString authority = rest.left(slash);
    QString base = rest.mid(slash + 1);
    if (const qsizetype q = base.indexOf(u'?'); q >= 0)
        base.truncate(q);
    auto decode = [](const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); };
    ServerAddress a;
    // The last '@' divides the parts and the first ':' splits user from password. So "a:b@c@db"
    // gives user "a" and password "b@c".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        a.user = decode(colon < 0 ? userInfo : userInfo.left(colon));
        if (colon >= 0)
            a.password = decode(userInfo.mid(colon + 1));
    }
    QString host = authority;
    // Example: "[::1]:5432" gives host "::1" and port 5432; a bracketed host is not
    // percent-decoded.
    if (host.startsWith(u'[')) { // [IPv6]:port
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        a.host = host.mid(1, close - 1);
        host = host.mid(close + 1);
        if (host.startsWith(u':')) {
            bool ok = false;
            a.port = host.mid(1).toInt(&ok);
            if (!ok)
                return std::nullopt;
        }
    } else {
        // A port that is not a number refuses the address, and so does an empty one such as "db:".
        if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
            bool ok = false;
            a.port = host.mid(colon + 1).toInt(&ok);
            if (!ok)
                return std::nullopt;
            host.truncate(colon);
        }
        // A port left out keeps the ServerAddress default.
        a.host = decode(host);
    }
    a.base = decode(base);
    if (a.host.isEmpty())
        a.host = QStringLiteral("localhost");
    // An address without a base, or with a port outside 1 to 65535, is refused.
    if (a.base.isEmpty() || a.port <= 0 || a.port > 65535)
        return std::nullopt;
    return a;
}

QString ServerAddress::toString(bool withPassword) const {
    auto encode = [](const QString &part) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part));
    };
    // A host with ':' is an IPv6 address and goes back into brackets unencoded, unless it starts
    // with '/'. A host starting with '/' is percent-encoded like any other.
    const QString hostText =
        host.contains(u':') && !host.startsWith(u'/') ? u'[' + host + u']' : encode(host);
    return QStringLiteral("postgresql://%1%2:%3/%4")
        .arg(user.isEmpty()
                 ? QString()
                 : encode(user) +
                       (withPassword && !password.isEmpty() ? u':' + encode(password) : QString()) +
                       u'@',
             hostText, QString::number(port), encode(base));
}

Connection::Connection(QObject *parent)
    : QObject(parent) {}

Connection::~Connection() {
    close();
}

void Connection::setDatabasePath(const QString &path) {
    // A server address is stored in its normalized text, so two spellings of one base compare
    // equal.
    if (const auto address = ServerAddress::parse(path)) {
        // A password goes to the base it was given for, never to another.
        if (address->toString() != m_path)
            m_password.clear();
        m_kind = Kind::Server;
        m_path = address->toString();
        if (!address->password.isEmpty())
            m_password = address->password;
        return;
    }
    m_password.clear();
    // Text that has a server scheme but does not parse stays a server kind. Its path is cut to the
    // scheme plus an ellipsis, so the next open fails to parse it and shows only that.
    m_kind = ServerAddress::looksLike(path) ? Kind::Server : Kind::File;
    m_path = path;
    if (m_kind == Kind::Server) // unreadable: never show what might hold a password
        m_path = path.left(path.indexOf(QLatin1String("://")) + 3) + QStringLiteral("…");
}

void Connection::open() {
    if (m_connected) {
        // A file base, or a server with a transaction open, is left alone, since reconnecting
        // would drop the transaction.
        if (m_kind != Kind::Server || m_transactionDepth > 0)
            return;
        QSqlDatabase db = database();
        if (PGconn *pg = serverHandle(db); pg && PQstatus(pg) != CONNECTION_BAD)
            return;
        // The server went away (a network cut, a restart) and the user's last command was told
        // so: this one connects again with the same settings. The tables keep their rows and
        // an unposted edit; what others changed meanwhile is read at the next refresh.
        stopWatching();
        // Watching stops while the old driver still exists, so its notification slot and
        // subscription go with it.
        db.close();
        // The password is set again because m_password may have been replaced since the first
        // open.
        db.setPassword(m_password);
        if (!db.open())
            throw DataError(describeSystemError(
                QStringLiteral("Нет связи с сервером базы данных %1.").arg(m_path),
                db.lastError().text()));
        // The same checks as a first open, under the current open mode, and writability is decided
        // again.
        checkServerBase(db);
        m_ownXids.clear();
        if (m_watch)
            startWatching();
        return;
    }
    // Only a server check sets it again, so a file open always leaves it false.
    m_foundEmpty = false;
    if (m_kind == Kind::Server)
        openServer();
    else
        openFile();
    // Set only after openServer or openFile returned without throwing, so a failed open leaves the
    // object closed.
    m_connected = true;
    m_ownXids.clear();
    if (m_watch)
        startWatching();
    Q_EMIT connectedChanged(true);
}

void Connection::openFile() {
    checkHeader(m_path);

    // Decided before opening, because it chooses between mode=rw and mode=ro in the URI.
    const bool writable = baseWritable(m_path);
    m_connectionName = QStringLiteral("vestora-%1").arg(++connectionSerial);
    {
        // Kept in its own scope, with db reset before removeDatabase, so no QSqlDatabase copy is
        // still alive when the connection name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // mode=rw: SQLite must never create the file; mode=ro: nothing of ours writes it.
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            (writable ? QStringLiteral("?mode=rw") : QStringLiteral("?mode=ro")));
        // QSQLITE_OPEN_URI makes SQLite read the mode parameter; the busy timeout makes each
        // statement wait up to 2000 ms for another program's write.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        QString failure;
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // Reading the schema proves the file is whole; the pragmas fix how we write.
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) ||
                !q.exec(QStringLiteral("PRAGMA foreign_keys = OFF")))
                failure = q.lastError().text();
            // A damaged page anywhere is found now, not in the middle of some later save
            // (about 40 ms of CPU for 100,000 cards).
            else if (!q.exec(QStringLiteral("PRAGMA quick_check(1)")) || !q.next())
                failure = q.lastError().text();
            else if (const QString check = q.value(0).toString(); check != QLatin1String("ok"))
                failure = QStringLiteral("database disk image is malformed (%1)").arg(check);
            else
                q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")); // may fail read-only
        }
        // Any failure removes the connection name before throwing, so a later open starts clean.
        if (!failure.isEmpty()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DataError(describeSystemError(
                QStringLiteral("Не удалось открыть базу данных %1.").arg(m_path), failure));
        }
    }
    // Kept only once the open has succeeded.
    m_writable = writable;
}

void Connection::openServer() {
    const auto address = ServerAddress::parse(m_path);
    if (!address)
        throw DataError(QStringLiteral("Неверный адрес базы данных на сервере: %1\nАдрес "
                                       "пишется так: postgresql://пользователь@сервер:порт/база")
                            .arg(m_path));
    m_connectionName = QStringLiteral("vestora-%1").arg(++connectionSerial);
    QString failure;
    bool again = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        // With the driver missing, failure is already set, so the password loop below does not run
        // and the connection is removed.
        if (!db.isValid())
            failure = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
        db.setHostName(address->host);
        db.setPort(address->port);
        db.setUserName(address->user);
        db.setDatabaseName(address->base);
        // Each connection attempt gives up after 10 seconds.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=Vestora"));
        // Money reads as a double, as from a file base; it is exact to four decimals either way.
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // The password is asked for at most five times: six opens in all, the first with no
        // prompt. Any error not about a password, a missing passwordRequest or a refusal ends the
        // loop with that error.
        for (int attempt = 0; failure.isEmpty(); ++attempt) {
            db.setPassword(m_password);
            if (db.open())
                break;
            const QString error = db.lastError().text();
            QString password;
            if (!isPasswordText(error) || !passwordRequest || attempt >= 5 ||
                !passwordRequest(m_path, again, password)) {
                failure = error;
                break;
            }
            // Tells passwordRequest that the password just tried was refused.
            again = true;
            m_password = password;
        }
        if (failure.isEmpty()) {
            try {
                // A base that fails its checks is closed and its name removed before the DataError
                // goes on to the caller.
                checkServerBase(db);
            } catch (const DataError &) {
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_connectionName);
                throw;
            }
        } else {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
        }
    }
    if (!failure.isEmpty()) {
        // A refused password is not kept for the next try.
        if (isPasswordText(failure))
            m_password.clear();
        throw DataError(describeSystemError(
            QStringLiteral("Не удалось подключиться к базе данных %1.").arg(m_path), failure));
    }
}

void Connection::checkServerBase(QSqlDatabase &db) {
    QSqlQuery q(db);
    const auto fail = [&](const QString &message) { throw DataError(message); };
    // A row another program holds is waited for a while, as a busy file base is.
    if (!q.exec(QStringLiteral("SET client_min_messages = warning")) ||
        !q.exec(QStringLiteral("SET lock_timeout = '5s'")))
        fail(describeSystemError(QString(), q.lastError().text()));
    // Which tables the base has, in the schema the user's search path names first.
    q.exec(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                          "current_schema()"));
    // Counted in the current schema; a failed query counts as zero tables.
    const int tables = q.next() ? q.value(0).toInt() : 0;
    // Creating a new base needs a schema with no tables at all, ours or anyone's.
    if (m_openMode == OpenMode::EmptyServerBase) {
        if (tables > 0) {
            // Whose tables they are tells the user where to go: open ours, or ask for another base.
            q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
            q.addBindValue(ServerMarkTable);
            const bool ours = q.exec() && q.next() && q.value(0).toBool();
            fail(QStringLiteral("База данных %1 на сервере не пуста: %2 Новую базу можно "
                                "создать только в пустой базе сервера.")
                     .arg(m_path, ours ? QStringLiteral("в ней уже есть база данных программы.")
                                       : QStringLiteral("в ней таблицы другой программы.")));
        }
    } else {
        q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
        q.addBindValue(ServerMarkTable);
        // Set before the checks below throw, so a caller that catches the error can still see that
        // the schema had no tables.
        m_foundEmpty = tables == 0;
        if (!q.exec() || !q.next() || !q.value(0).toBool())
            fail(tables == 0 ? QStringLiteral("База данных %1 на сервере пуста: в ней нет "
                                              "таблиц программы. Создайте в ней новую базу "
                                              "данных (меню «Файл»).")
                                   .arg(m_path)
                             : QStringLiteral("База данных %1 на сервере является базой данных "
                                              "другой программы.")
                                   .arg(m_path));
        // Only the first row of the mark table is compared with ApplicationId.
        if (!q.exec(QStringLiteral("SELECT application_id FROM %1").arg(ServerMarkTable)) ||
            !q.next() || q.value(0).toLongLong() != qint64(ApplicationId))
            fail(QStringLiteral("База данных %1 на сервере является базой данных другой "
                                "программы.")
                     .arg(m_path));
    }
    // The right to write every table of ours, on a server that takes writes.
    const bool writable =
        q.exec(QStringLiteral(
            "SELECT NOT pg_is_in_recovery() AND "
            "current_setting('default_transaction_read_only') = 'off' AND "
            "coalesce(bool_and(has_table_privilege(c.oid, 'INSERT,UPDATE,DELETE')), "
            "has_schema_privilege(current_schema(), 'CREATE')) "
            "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
            "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind = 'r'")) &&
        q.next() && q.value(0).toBool();
    // A read-only session makes the server refuse any write that would still be attempted.
    if (!writable)
        q.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    m_writable = writable;
}

void Connection::close() {
    if (!m_connected)
        return;
    // Watching stops first, while the driver it is tied to still exists.
    stopWatching();
    // Tables and queries close before the database does; a QPointer whose object was destroyed is
    // skipped.
    for (const QPointer<Table> &table : std::as_const(m_tables))
        if (table)
            table->close();
    for (const QPointer<Query> &query : std::as_const(m_queries))
        if (query)
            query->close();
    {
        // The false argument looks up the connection without opening it. The scope ends the copy
        // before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
    // Write counts, own transaction ids and transaction depth all start over at the next open.
    m_writeCounts.clear();
    m_ownXids.clear();
    m_transactionDepth = 0;
    Q_EMIT connectedChanged(false);
}

QSqlDatabase Connection::database() const {
    // An invalid QSqlDatabase when closed, so handle() and serverHandle() both give null then.
    if (!m_connected)
        return QSqlDatabase();
    return QSqlDatabase::database(m_connectionName, false);
}

// Null for a server base; BulkStatement relies on this to choose Qt Sql over SQLite.
sqlite3 *Connection::handle() const {
    const QSqlDatabase db = database();
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

QString Connection::quoted(const QString &identifier) const {
    // A server folds unquoted names to lower case, and our schema is written unquoted.
    QString q = m_kind == Kind::Server ? identifier.toLower() : identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Both forms treat two NULLs as equal. Example: ("a", "?") gives "a IS ?" for a file base.
QString Connection::sameValue(const QString &left, const QString &right) const {
    return left +
           (m_kind == Kind::Server ? QStringLiteral(" IS NOT DISTINCT FROM ")
                                   : QStringLiteral(" IS ")) +
           right;
}

qint64 Connection::lastInsertKey(const QSqlQuery &query) const {
    return ::lastInsertKey(database(), query);
}

qint64 lastInsertKey(const QSqlDatabase &db, const QSqlQuery &query) {
    // On QPSQL the key is the session's last sequence value from lastval(); any other driver gives
    // it on the query itself. A failed lastval() throws.
    if (db.driverName() != QLatin1String("QPSQL"))
        return query.lastInsertId().toLongLong();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT lastval()")) || !q.next())
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    return q.value(0).toLongLong();
}

// Keys are lower-case column names; types are the declared text as the base reports it.
QHash<QString, QString> Connection::columnTypes(const QString &tableName) const {
    QSqlQuery q(database());
    if (m_kind == Kind::Server) {
        q.prepare(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                 "WHERE table_schema = current_schema() AND table_name = ?"));
        // Lowered because the server stores unquoted table names in lower case.
        q.addBindValue(tableName.toLower());
    } else {
        q.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        q.addBindValue(tableName);
    }
    if (!q.exec())
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    QHash<QString, QString> declared;
    while (q.next())
        declared.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return declared;
}

QStringList Connection::tableNames() const {
    QSqlQuery q(database());
    // Sorted and lowered; SQLite's own sqlite_ tables are left out.
    if (!q.exec(m_kind == Kind::Server
                    ? QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE "
                                     "schemaname = current_schema() ORDER BY 1")
                    : QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                     "name NOT LIKE 'sqlite_%' ORDER BY 1")))
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    QStringList names;
    while (q.next())
        names.append(q.value(0).toString().toLower());
    return names;
}

std::unique_ptr<RowCodec::Reader> Connection::readRows(const QString &sql,
                                                       std::optional<qint64> parameter) const {
    if (m_kind == Kind::Server) {
        // The server wants $1 where SQLite takes ?; our statements have at most one.
        QString text = sql;
        // Every '?' becomes $1, and only when there is a parameter.
        if (parameter)
            text.replace(u'?', QStringLiteral("$1"));
        return std::make_unique<RowCodec::ServerStatement>(serverHandle(database()), text,
                                                           parameter);
    }
    auto statement = std::make_unique<RowCodec::Statement>(handle(), sql);
    if (parameter)
        statement->bind(1, *parameter);
    return statement;
}

void Connection::attach(Table *table) {
    // These lists are what close() walks to close each table and query; removeAll drops every
    // entry of the object.
    m_tables.append(table);
}

void Connection::detach(Table *table) {
    m_tables.removeAll(table);
}

void Connection::attach(Query *query) {
    m_queries.append(query);
}

void Connection::detach(Query *query) {
    m_queries.removeAll(query);
}

quint64 Connection::writeCount(const QString &tableName) const {
    // 0 for a table never written since the last open; noteWrite adds one per call.
    return m_writeCounts.value(tableName);
}

void Connection::noteWrite(const QString &tableName) {
    ++m_writeCounts[tableName];
}

Connection::ReadSnapshot::ReadSnapshot(Connection *connection)
    : m_connection(connection) {
    if (!connection || !connection->isConnected())
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    if (connection->isServer()) {
        PGconn *pg = serverHandle(connection->database());
        if (!pg)
            throw DataError(QStringLiteral("Нет соединения с базой данных"));
        // Inside a transaction already: that one decides what is seen.
        if (PQtransactionStatus(pg) != PQTRANS_IDLE)
            return;
        // REPEATABLE READ makes every read in the transaction see one snapshot; READ ONLY refuses
        // writes inside it.
        const QString error = execServer(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        if (!error.isEmpty())
            throw DataError(describeSystemError(QString(), error));
        m_began = true;
        return;
    }
    sqlite3 *handle = connection->handle();
    if (!handle)
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    // A plain BEGIN takes no lock until the first read, which is why a read follows.
    execOrThrow(handle, "BEGIN");
    m_began = true;
    try {
        // The first read takes the shared lock, waiting out a short write of another program.
        execOrThrow(handle, "SELECT count(*) FROM sqlite_schema");
    } catch (...) {
        // The constructor is throwing, so the destructor will not run and the transaction has to
        // be rolled back here.
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

Connection::ReadSnapshot::~ReadSnapshot() {
    // If the connection closed in the meantime, that transaction has already gone with it.
    if (!m_began || !m_connection->isConnected())
        return;
    if (m_connection->isServer()) {
        // Commits only if a transaction is still open, since something else may have ended it.
        if (PGconn *pg = serverHandle(m_connection->database());
            pg && PQtransactionStatus(pg) != PQTRANS_IDLE)
            execServer(pg, "COMMIT");
        return;
    }
    sqlite3 *handle = m_connection->handle();
    // sqlite3_get_autocommit returns 0 while a transaction is open; a commit that fails is rolled
    // back, so the handle is not left inside a transaction.
    if (handle && sqlite3_get_autocommit(handle) == 0 &&
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

QString Connection::dataVersion() const {
    QSqlQuery q(database());
    // A server snapshot reads as "xmin:xmax:xip"; SQLite's data_version changes only when another
    // connection commits. Both give an empty text when closed or on failure.
    if (!q.exec(m_kind == Kind::Server ? QStringLiteral("SELECT pg_current_snapshot()::text")
                                       : QStringLiteral("PRAGMA data_version")) ||
        !q.next())
        return QString();
    return q.value(0).toString();
}

bool Connection::onlyOwnChangesSince(const QString &version) const {
    const QString now = dataVersion();
    if (now.isEmpty() || version.isEmpty())
        return false;
    // On a file this already means no one else wrote, because data_version ignores this
    // connection's own commits; any difference is someone else's write.
    if (now == version)
        return true;
    if (m_kind == Kind::File)
        return false;
    // Every transaction that began between the two snapshots was ours, and none was running.
    const Snapshot before = parseSnapshot(version), after = parseSnapshot(now);
    if (!before.idle || !after.idle || before.xmax < 0 || after.xmax < before.xmax)
        return false;
    // Example: "100:100:" then "100:103:" returns true only if ids 100, 101 and 102 are all ours;
    // "100:103:101" is not idle and returns false.
    for (qint64 xid = before.xmax; xid < after.xmax; ++xid)
        if (!m_ownXids.contains(xid))
            return false;
    return true;
}

void Connection::watchOthers(bool on) {
    // Stored even while closed, so open() starts watching then.
    if (on == m_watch)
        return;
    m_watch = on;
    if (!m_connected)
        return;
    if (on)
        startWatching();
    else
        stopWatching();
}

void Connection::startWatching() {
    QSqlDriver *driver = database().driver();
    if (m_kind == Kind::Server) {
        // The server tells; our own changes come back marked as ours and are not news.
        m_subscribed = driver && driver->subscribeToNotification(ChangeChannel);
        if (m_subscribed)
            connect(driver, &QSqlDriver::notification, this,
                    [this](const QString &name, QSqlDriver::NotificationSource source,
                           const QVariant &) {
                        if (name == ChangeChannel && source == QSqlDriver::OtherSource)
                            Q_EMIT changedByOthers();
                    });
        return;
    }
    // A file says nothing: its data version (changed only by other connections) is looked at.
    m_seenVersion = dataVersion();
    // The timer is created once, owned by this object, and restarted on each later start.
    if (!m_poll) {
        m_poll = new QTimer(this);
        // Checked every 3000 ms; an empty version from a failed query is never reported as a
        // change.
        m_poll->setInterval(3000);
        connect(m_poll, &QTimer::timeout, this, [this] {
            // Not while a transaction of ours is open: it would see its own state.
            if (m_transactionDepth > 0)
                return;
            const QString now = dataVersion();
            if (!now.isEmpty() && now != m_seenVersion) {
                m_seenVersion = now;
                Q_EMIT changedByOthers();
            }
        });
    }
    m_poll->start();
}

void Connection::stopWatching() {
    if (m_poll)
        m_poll->stop();
    if (QSqlDriver *driver = database().driver()) {
        // Disconnects every notification slot of this object on the driver, subscribed or not.
        disconnect(driver, &QSqlDriver::notification, this, nullptr);
        if (m_subscribed)
            driver->unsubscribeFromNotification(ChangeChannel);
        m_subscribed = false;
    }
}

void Connection::noteOwnTransaction() {
    m_pendingXid = -1;
    if (m_kind != Kind::Server)
        return;
    QSqlQuery q(database());
    // NULL until the transaction has written, so a read-only transaction records nothing. This has
    // to run inside the transaction, before it ends.
    if (q.exec(QStringLiteral("SELECT pg_current_xact_id_if_assigned()::text")) && q.next() &&
        !q.value(0).isNull())
        m_pendingXid = q.value(0).toLongLong();
}

void Connection::ownTransactionEnded() {
    // A transaction rolled back took its number too, and changed nothing.
    if (m_pendingXid >= 0) {
        // Past 100000 remembered ids all are dropped at once, not the oldest.
        if (m_ownXids.size() > 100000) // a long session: forget, at worst a table reads again
            m_ownXids.clear();
        // Also called after a rollback: the id is used up either way, and the base did not change.
        m_ownXids.insert(m_pendingXid);
    }
    // Cleared in every case, so the next ended transaction cannot record this id a second time.
    m_pendingXid = -1;
}
