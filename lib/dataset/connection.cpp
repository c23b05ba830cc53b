#include "connection.h"

#include "dataerror.h"
#include "errortext.h"
#include "query.h"
#include "table.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

namespace {

QAtomicInteger<quint64> connectionSerial;

// Checks the file's SQLite header before SQLite sees it, so that a stranger's file or an
// empty one is refused with a clear message.
void checkHeader(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        throw DataError(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    if (!info.isFile())
        throw DataError(QStringLiteral("Это не файл базы данных: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(withOriginalText(
            QStringLiteral("Нет доступа к файлу базы данных: %1").arg(path), file.errorString()));
    const QByteArray header = file.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic))
        throw DataError(QStringLiteral("Файл не является базой данных ценников: %1").arg(path));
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
    return info.isWritable() && (info.permissions() & anyWrite) &&
           QFileInfo(info.absolutePath()).isWritable();
}

// How long a statement waits for another program's write before it gives up as busy.
constexpr int busyTimeoutMs = 2000;

void execOrThrow(sqlite3 *handle, const char *sql) {
    char *message = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return;
    const QString raw = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    throw DataError(describeSystemError(QString(), raw));
}

} // namespace

Connection::Connection(QObject *parent)
    : QObject(parent) {}

Connection::~Connection() {
    close();
}

void Connection::setDatabasePath(const QString &path) {
    m_path = path;
}

void Connection::open() {
    if (m_connected)
        return;
    checkHeader(m_path);

    const bool writable = baseWritable(m_path);
    m_connectionName = QStringLiteral("vestora-%1").arg(++connectionSerial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // mode=rw: SQLite must never create the file; mode=ro: nothing of ours writes it.
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            (writable ? QStringLiteral("?mode=rw") : QStringLiteral("?mode=ro")));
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
        if (!failure.isEmpty()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DataError(describeSystemError(
                QStringLiteral("Не удалось открыть базу данных %1.").arg(m_path), failure));
        }
    }
    m_writable = writable;
    m_connected = true;
    Q_EMIT connectedChanged(true);
}

void Connection::close() {
    if (!m_connected)
        return;
    for (const QPointer<Table> &table : std::as_const(m_tables))
        if (table)
            table->close();
    for (const QPointer<Query> &query : std::as_const(m_queries))
        if (query)
            query->close();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
    m_writeCounts.clear();
    Q_EMIT connectedChanged(false);
}

QSqlDatabase Connection::database() const {
    if (!m_connected)
        return QSqlDatabase();
    return QSqlDatabase::database(m_connectionName, false);
}

sqlite3 *Connection::handle() const {
    const QVariant v = database().driver() ? database().driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

void Connection::attach(Table *table) {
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
    return m_writeCounts.value(tableName);
}

void Connection::noteWrite(const QString &tableName) {
    ++m_writeCounts[tableName];
}

Connection::ReadSnapshot::ReadSnapshot(Connection *connection)
    : m_handle(connection ? connection->handle() : nullptr) {
    if (!m_handle)
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    execOrThrow(m_handle, "BEGIN");
    try {
        // The first read takes the shared lock, waiting out a short write of another program.
        execOrThrow(m_handle, "SELECT count(*) FROM sqlite_schema");
    } catch (...) {
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

Connection::ReadSnapshot::~ReadSnapshot() {
    if (sqlite3_get_autocommit(m_handle) == 0 &&
        sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 Connection::dataVersion() const {
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}
