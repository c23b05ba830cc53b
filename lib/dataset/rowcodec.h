#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Snapshot rows are kept as the base's own values packed into one byte array per row, read
// straight from SQLite: a large journal opens without a QVariant and a UTF-16 string per cell.
// Cells are unpacked when someone reads them.
namespace RowCodec {

QVariant cell(const QByteArray &row, int column);
std::vector<QVariant> cells(const QByteArray &row, int columns);

// A prepared statement on a connection's SQLite handle; finalized on destruction.
class Statement {
public:
    Statement(sqlite3 *handle, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, qint64 value);
    // Throws DataError on an error of the base.
    bool next();
    // The current result row, packed.
    QByteArray row() const;
    qint64 integer(int column) const;

private:
    [[noreturn]] void fail() const;

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement = nullptr;
    int m_columns = 0;
};

} // namespace RowCodec
