#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

// Snapshot rows are kept as the base's own values packed into one byte array per row, read
// straight from SQLite: a large journal opens without a QVariant and a UTF-16 string per cell.
// Cells are unpacked when someone reads them.
namespace RowCodec {

QVariant cell(const QByteArray &row, int column);
std::vector<QVariant> cells(const QByteArray &row, int columns);

// Rows of a query, read one by one (see Connection::readRows).
class Reader {
public:
    virtual ~Reader() = default;
    // Throws DataError on an error of the base.
    virtual bool next() = 0;
    // The current result row, packed.
    virtual QByteArray row() const = 0;
    virtual qint64 integer(int column) const = 0;
};

// A prepared statement on a connection's SQLite handle; finalized on destruction.
class Statement : public Reader {
public:
    Statement(sqlite3 *handle, const QString &sql);
    ~Statement() override;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, qint64 value);
    bool next() override;
    QByteArray row() const override;
    qint64 integer(int column) const override;

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement = nullptr;
    int m_columns = 0;
};

// A query run through libpq on a server connection, its whole result fetched at once in the
// server's text form and packed straight from it: no QVariant or UTF-16 string per cell.
class ServerStatement : public Reader {
public:
    ServerStatement(pg_conn *handle, const QString &sql, std::optional<qint64> parameter);
    ~ServerStatement() override;
    ServerStatement(const ServerStatement &) = delete;
    ServerStatement &operator=(const ServerStatement &) = delete;

    bool next() override;
    QByteArray row() const override;
    qint64 integer(int column) const override;

private:
    pg_result *m_result = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_row = -1;
    std::vector<char> m_kinds; // how each column is packed
};

} // namespace RowCodec
