#include "connection.h"

#include "dataerror.h"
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
        throw DataError(QStringLiteral("Нет доступа к файлу базы данных: %1").arg(path));
    const QByteArray header = file.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic))
        throw DataError(QStringLiteral("Файл не является базой данных ценников: %1").arg(path));
    const quint32 applicationId = qFromBigEndian<quint32>(header.constData() + 68);
    if (applicationId != Connection::ApplicationId)
        throw DataError(
            QStringLiteral("Файл является базой данных другой программы: %1").arg(path));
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

    m_connectionName = QStringLiteral("vestora-%1").arg(++connectionSerial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // mode=rw: SQLite must never create the file.
        db.setDatabaseName(
            QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
            QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        QString failure;
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // Reading the schema proves the file is whole; the pragmas fix how we write.
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) ||
                !q.exec(QStringLiteral("PRAGMA foreign_keys = OFF")))
                failure = q.lastError().text();
            else
                q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")); // may fail read-only
        }
        if (!failure.isEmpty()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DataError(
                QStringLiteral("Не удалось открыть базу данных %1: %2").arg(m_path, failure));
        }
    }
    const QFileInfo info(m_path);
    m_writable = info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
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

qint64 Connection::dataVersion() const {
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}
