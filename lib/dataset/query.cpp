/*
 * Runs one SQL text through Qt's SQL layer on the connection's database and copies every result
 * cell into a flat row-major vector, so rows are read afterwards without touching the base. The
 * Query attaches itself to its Connection when constructed and detaches on destruction. The
 * QPointer lets the destructor skip a connection that is already destroyed.
 */
#include "query.h"

#include "connection.h"
#include "dataerror.h"
#include "errortext.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

Query::Query(Connection *connection, const QString &sql, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_sql(sql) {
    if (connection)
        connection->attach(this);
}

Query::~Query() {
    if (m_connection)
        m_connection->detach(this);
}

void Query::open() {
    if (m_open)
        return;
    if (!m_connection)
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    m_connection->open();
    QString sql = m_sql;
    if (m_connection->isServer()) {
        // Our lists are ordered with the empty value first, as SQLite orders them; a server
        // puts NULL last unless told.
        static const QRegularExpression orderByOne(
            QStringLiteral("ORDER\\s+BY\\s+[\\w\\\".]+\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
        // Only a query ending in a single ORDER BY column gets the suffix; a list of columns, or
        // anything written after the column, is left as it is.
        if (orderByOne.match(sql).hasMatch())
            sql += QStringLiteral(" NULLS FIRST");
    }
    QSqlQuery q(m_connection->database());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int c = 0; c < record.count(); ++c)
        columns.append(record.fieldName(c));
    // The cell at row r, column c lands at index r * columnCount + c, the layout value() reads.
    std::vector<QVariant> cells;
    while (q.next())
        for (int c = 0; c < columns.size(); ++c)
            cells.push_back(q.value(c));
    // Members change only after every row is read, so a throw from exec leaves the query closed
    // and empty.
    m_columns = columns;
    m_cells = std::move(cells);
    m_open = true;
}

void Query::close() {
    m_open = false;
    m_columns.clear();
    m_cells.clear();
}

int Query::columnIndex(const QString &name) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant Query::value(int row, int column) const {
    // Rows or columns out of range read as a null QVariant instead of failing.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QVariant();
    return m_cells[size_t(row) * size_t(columnCount()) + size_t(column)];
}

QString Query::text(int row, int column) const {
    const QVariant v = value(row, column);
    return v.isNull() ? QString() : v.toString();
}
