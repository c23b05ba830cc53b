#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class Connection;
class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

// A statement prepared once and run many times, for bulk reads and writes inside one
// transaction. On a base file it runs on the connection's own SQLite handle: Qt Sql makes a
// placeholder name, a QVariant and a copy of the whole bound list for every value bound, here a
// value goes straight to SQLite. On a server base it runs through Qt Sql. Bound values stay
// bound from one run to the next. Finalized on destruction.
class BulkStatement {
public:
    // Throws DataError.
    BulkStatement(Connection *connection, const QString &sql);
    ~BulkStatement();
    BulkStatement(const BulkStatement &) = delete;
    BulkStatement &operator=(const BulkStatement &) = delete;

    // Placeholders count from 0, as QSqlQuery counts them.
    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString &value); // a null text binds NULL
    // Null, integer, floating-point or text.
    void bind(int index, const QVariant &value);

    // Runs a statement that returns no rows; false on an error of the base (see error()).
    bool exec();
    // Steps a query: true while there is a row. Throws DataError.
    bool next();
    // Starts the query again from its first row.
    void reset();
    QString error() const { return m_error; }
    qint64 lastInsertId() const;

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const; // NULL reads as a null text

private:
    void check(int rc);

    Connection *m_connection = nullptr;
    std::unique_ptr<QSqlQuery> m_query; // a server base
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
};
