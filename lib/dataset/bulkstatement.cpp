/*
 * Runs one prepared statement many times, either directly on the connection's SQLite handle or,
 * when the connection has no such handle (a server base), through a forward-only QSqlQuery. Every
 * method checks m_query first, so one object only ever uses one of the two paths. The caller binds
 * values, then calls exec() for a write or next() until it returns false for a read, and reads
 * columns only while next() has just returned true. Errors of the base either throw DataError or,
 * for exec(), are kept for error().
 */
#include "bulkstatement.h"

#include "connection.h"
#include "dataerror.h"
#include "errortext.h"

#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

// m_handle is null for a server base; whether it is set decides the path every later method takes.
BulkStatement::BulkStatement(Connection *connection, const QString &sql)
    : m_connection(connection)
    , m_handle(connection ? connection->handle() : nullptr) {
    if (!connection || !connection->isConnected())
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    // With no SQLite handle, m_query is created here, and its being set is what routes every other
    // method through Qt Sql.
    if (!m_handle) {
        m_query = std::make_unique<QSqlQuery>(connection->database());
        m_query->setForwardOnly(true);
        if (!m_query->prepare(sql))
            throw DataError(describeSystemError(QString(), m_query->lastError().text()));
        return;
    }
    const QByteArray utf8 = sql.toUtf8();
    // The explicit byte length means SQLite does not look for a terminating NUL. A failed prepare
    // throws with SQLite's message, and m_statement is left null.
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) !=
        SQLITE_OK)
        throw DataError(
            describeSystemError(QString(), QString::fromUtf8(sqlite3_errmsg(m_handle))));
}

BulkStatement::~BulkStatement() {
    // On a server base m_statement is null, and sqlite3_finalize of null does nothing.
    sqlite3_finalize(m_statement);
}

// A bind fails only for a placeholder the statement does not have: a fault of the caller.
void BulkStatement::check(int rc) {
    if (rc != SQLITE_OK)
        throw DataError(
            describeSystemError(QString(), QString::fromUtf8(sqlite3_errmsg(m_handle))));
}

void BulkStatement::bindNull(int index) {
    if (m_query)
        return m_query->bindValue(index, QVariant());
    // SQLite numbers placeholders from 1, so this class's 0-based index is shifted by one;
    // QSqlQuery takes it as it is.
    check(sqlite3_bind_null(m_statement, index + 1));
}

void BulkStatement::bind(int index, qint64 value) {
    if (m_query)
        return m_query->bindValue(index, value);
    check(sqlite3_bind_int64(m_statement, index + 1, value));
}

void BulkStatement::bind(int index, double value) {
    if (m_query)
        return m_query->bindValue(index, value);
    check(sqlite3_bind_double(m_statement, index + 1, value));
}

void BulkStatement::bind(int index, const QString &value) {
    // Checked before the path is chosen, so a null text binds NULL on both paths rather than an
    // empty string.
    if (value.isNull())
        return bindNull(index);
    if (m_query)
        return m_query->bindValue(index, value);
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this method returns.
    check(sqlite3_bind_text(m_statement, index + 1, utf8.constData(), int(utf8.size()),
                            SQLITE_TRANSIENT));
}

void BulkStatement::bind(int index, const QVariant &value) {
    if (m_query)
        return m_query->bindValue(index, value); // as Qt Sql binds it, type and all
    if (value.isNull())
        return bindNull(index);
    // On the SQLite path, every integer kind, bool included (true binds 1), goes through
    // bind(qint64).
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        return bind(index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned 64-bit values are converted to qint64, so a value above 9223372036854775807
        // binds as a negative number.
        return bind(index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    default:
        // Any other type binds as its QVariant text; a QDate, for example, binds as its ISO text.
        return bind(index, value.toString());
    }
}

bool BulkStatement::exec() {
    if (m_query) {
        if (m_query->exec())
            return true;
        m_error = describeSystemError(QString(), m_query->lastError().text());
        return false;
    }
    // Resetting right after the step readies the statement for its next run and keeps its
    // bindings. SQLITE_ROW counts as success too, so a write that returns rows still succeeds.
    const int rc = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    m_error = describeSystemError(QString(), QString::fromUtf8(sqlite3_errmsg(m_handle)));
    return false;
}

bool BulkStatement::next() {
    if (m_query) {
        // A server query runs when first stepped, and again after reset().
        if (!m_query->isActive() && !m_query->exec())
            throw DataError(describeSystemError(QString(), m_query->lastError().text()));
        if (m_query->next())
            return true;
        // A false next() together with a valid error is a failure during the fetch, told apart
        // from the plain end of the rows.
        if (m_query->lastError().isValid())
            throw DataError(describeSystemError(QString(), m_query->lastError().text()));
        // finish() makes the query inactive, so the next call to next() runs it again from its
        // first row.
        m_query->finish();
        return false;
    }
    // The column readers below read the row this step stopped on.
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // The message is taken before the reset, so the text reported is the step's own.
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_handle));
    // Reset after the last row or after an error, so the next call to next() starts the query
    // over.
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE)
        throw DataError(describeSystemError(QString(), message));
    return false;
}

void BulkStatement::reset() {
    if (m_query)
        return m_query->finish();
    // sqlite3_reset keeps bound values, so the query runs again with the same parameters.
    sqlite3_reset(m_statement);
}

qint64 BulkStatement::lastInsertId() const {
    // On a server base the key comes from Connection::lastInsertKey. On SQLite it is the handle's
    // last inserted rowid, which reflects any insert made on that connection.
    if (m_query)
        return m_connection->lastInsertKey(*m_query);
    return sqlite3_last_insert_rowid(m_handle);
}

bool BulkStatement::isNull(int column) const {
    if (m_query)
        return m_query->isNull(column);
    // Columns count from 0 on both paths; the value is meaningful only while the last next()
    // returned true.
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 BulkStatement::integer(int column) const {
    if (m_query)
        return m_query->value(column).toLongLong();
    return sqlite3_column_int64(m_statement, column);
}

double BulkStatement::real(int column) const {
    if (m_query)
        return m_query->value(column).toDouble();
    return sqlite3_column_double(m_statement, column);
}

QString BulkStatement::text(int column) const {
    // The null check comes first, so NULL gives a null QString rather than an empty one, as on the
    // SQLite path.
    if (m_query)
        return m_query->isNull(column) ? QString() : m_query->value(column).toString();
    const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // sqlite3_column_text returns null for a NULL column, and that reads as a null text.
    if (!chars)
        return {};
    // The byte count is asked for after the text. Passing the length lets text with inner NUL
    // characters come through whole.
    return QString::fromUtf8(chars, sqlite3_column_bytes(m_statement, column));
}
