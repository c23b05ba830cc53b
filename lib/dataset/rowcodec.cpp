/*
 * Packs result rows from SQLite and from a libpq server into one byte array per row, and unpacks
 * cells from those arrays. Each cell is a one-byte tag followed by its payload: nothing for NULL,
 * 8 raw bytes for an integer or double, or a 4-byte length and then the bytes for text or blob,
 * all in host byte order. Statement steps a prepared SQLite statement, while ServerStatement walks
 * a result already fetched. Both measure a row first and then write it into one uninitialized
 * buffer. cell and cells walk the tags from the row's start, so reading column n skips the n cells
 * before it.
 */
#include "rowcodec.h"

#include "dataerror.h"
#include "errortext.h"

#include <QVarLengthArray>
#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace RowCodec {

namespace {

// These values are the first byte of each packed cell; skip and unpack treat any other byte as
// NULL.
enum Tag : char { NullTag, IntegerTag, RealTag, TextTag, BlobTag };

// memcpy reads a value at any byte offset, where dereferencing a cast pointer would need
// alignment.
template <typename T> T load(const char *p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Skips one cell; returns the position after it.
const char *skip(const char *p) {
    switch (*p) {
    case IntegerTag:
    case RealTag:
        return p + 1 + 8;
    case TextTag:
    case BlobTag:
        // Example: a 3-byte text occupies 1 + 4 + 3 = 8 bytes.
        return p + 1 + 4 + load<quint32>(p + 1);
    default:
        return p + 1;
    }
}

QVariant unpack(const char *p) {
    switch (*p) {
    case IntegerTag:
        return qlonglong(load<qint64>(p + 1));
    case RealTag:
        return load<double>(p + 1);
    case TextTag:
        // Text cells hold UTF-8 bytes and become a QString only here.
        return QString::fromUtf8(p + 5, qsizetype(load<quint32>(p + 1)));
    case BlobTag:
        return QByteArray(p + 5, qsizetype(load<quint32>(p + 1)));
    default:
        return QVariant();
    }
}

// Writes one tagged value; returns the position after it.
template <typename T> char *store(char *p, Tag tag, T value) {
    *p = tag;
    std::memcpy(p + 1, &value, sizeof value);
    return p + 1 + sizeof value;
}

} // namespace

QVariant cell(const QByteArray &row, int column) {
    const char *p = row.constData();
    // Each call walks from the row's start, so reading column n costs n skips; cells() reads a
    // whole row in one pass.
    for (int c = 0; c < column; ++c)
        p = skip(p);
    return unpack(p);
}

std::vector<QVariant> cells(const QByteArray &row, int columns) {
    std::vector<QVariant> values;
    values.reserve(size_t(columns));
    const char *p = row.constData();
    for (int c = 0; c < columns; ++c, p = skip(p))
        values.push_back(unpack(p));
    return values;
}

Statement::Statement(sqlite3 *handle, const QString &sql)
    : m_handle(handle) {
    if (!handle)
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement in sql is compiled, since no tail pointer is asked for.
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &m_statement, nullptr) !=
        SQLITE_OK)
        fail();
    // The column count is fixed when the statement is prepared, and it sizes every row() the
    // statement packs.
    m_columns = sqlite3_column_count(m_statement);
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

void Statement::fail() const {
    // sqlite3_errmsg reports the handle's latest error, so fail() must be called right after the
    // failing call.
    throw DataError(describeSystemError(QString(), QString::fromUtf8(sqlite3_errmsg(m_handle))));
}

void Statement::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail();
}

// Any code other than ROW or DONE, such as busy or constraint errors, throws with the handle's
// message.
bool Statement::next() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

QByteArray Statement::row() const {
    // Measured first, then written in place: one allocation per row.
    struct Cell {
        int type;
        const char *data;
        quint32 bytes;
    };
    // Up to 32 columns are held on the stack; wider rows allocate.
    QVarLengthArray<Cell, 32> cells(m_columns);
    qsizetype size = 0;
    for (int c = 0; c < m_columns; ++c) {
        Cell &cell = cells[c];
        cell = {sqlite3_column_type(m_statement, c), nullptr, 0};
        if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
            // sqlite3_column_bytes is called after the pointer so that it counts the bytes of the
            // form just fetched. The pointers stay valid until the statement steps again, so the
            // second pass can copy from them.
            cell.data = cell.type == SQLITE_TEXT
                            ? reinterpret_cast<const char *>(sqlite3_column_text(m_statement, c))
                            : static_cast<const char *>(sqlite3_column_blob(m_statement, c));
            cell.bytes = quint32(sqlite3_column_bytes(m_statement, c));
            size += 1 + 4 + qsizetype(cell.bytes);
        } else {
            // A NULL takes just its tag; an integer or float takes its tag plus 8 bytes.
            size += 1 + (cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT ? 8 : 0);
        }
    }
    QByteArray row(size, Qt::Uninitialized);
    char *p = row.data();
    for (int c = 0; c < m_columns; ++c) {
        const Cell &cell = cells[c];
        switch (cell.type) {
        case SQLITE_INTEGER:
            // Integer and float values are fetched again here rather than kept from the first
            // pass.
            p = store(p, IntegerTag, qint64(sqlite3_column_int64(m_statement, c)));
            break;
        case SQLITE_FLOAT:
            p = store(p, RealTag, sqlite3_column_double(m_statement, c));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            // store writes the tag and the 32-bit length, and the bytes follow them.
            p = store(p, cell.type == SQLITE_TEXT ? TextTag : BlobTag, cell.bytes);
            // The copy is skipped for an empty value, whose data pointer may be null.
            if (cell.bytes > 0)
                std::memcpy(p, cell.data, cell.bytes);
            p += cell.bytes;
            break;
        default:
            *p++ = NullTag;
        }
    }
    return row;
}

// ---- a server's rows ----

namespace {

// Type oids of the server's built-in types (pg_type.h, stable across versions).
// Locale-free number reading (the program runs under the user's locale).
qint64 toInteger(const char *text) {
    // The server sends booleans as "t" or "f"; they are packed as the integers 1 and 0.
    if (text[0] == 't' || text[0] == 'f') // a boolean
        return text[0] == 't' ? 1 : 0;
    qint64 value = 0;
    // from_chars ignores the locale, and text it cannot read leaves value at 0.
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

double toReal(const char *text) {
    double value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

constexpr Oid int8Oid = 20, int2Oid = 21, int4Oid = 23, oidOid = 26, float4Oid = 700,
              float8Oid = 701, numericOid = 1700, boolOid = 16;

} // namespace

ServerStatement::ServerStatement(pg_conn *handle, const QString &sql,
                                 std::optional<qint64> parameter) {
    if (!handle)
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    const QByteArray utf8 = sql.toUtf8();
    // The single optional parameter is sent as text, with no type given, so the server infers its
    // type.
    const QByteArray value = parameter ? QByteArray::number(*parameter) : QByteArray();
    const char *values[1] = {value.constData()};
    // Result format 0 asks for text, which row() and integer() parse.
    m_result = PQexecParams(handle, utf8.constData(), parameter ? 1 : 0, nullptr,
                            parameter ? values : nullptr, nullptr, nullptr, 0);
    // A null result also fails this test; in that case the connection's message is used instead of
    // the result's.
    if (PQresultStatus(m_result) != PGRES_TUPLES_OK) {
        const QString message =
            QString::fromUtf8(m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(handle));
        PQclear(m_result);
        m_result = nullptr;
        throw DataError(describeSystemError(QString(), message));
    }
    m_rows = PQntuples(m_result);
    m_columns = PQnfields(m_result);
    m_kinds.resize(size_t(m_columns));
    for (int c = 0; c < m_columns; ++c) {
        // Columns of any other type, including dates and texts, are packed as text.
        switch (PQftype(m_result, c)) {
        case int8Oid:
        case int2Oid:
        case int4Oid:
        case oidOid:
        case boolOid:
            m_kinds[size_t(c)] = IntegerTag;
            break;
        case float4Oid:
        case float8Oid:
        case numericOid:
            m_kinds[size_t(c)] = RealTag;
            break;
        default:
            m_kinds[size_t(c)] = TextTag;
        }
    }
}

ServerStatement::~ServerStatement() {
    PQclear(m_result);
}

bool ServerStatement::next() {
    // m_row starts at -1, so the first next() moves to row 0, and an empty result returns false at
    // once.
    if (m_row + 1 >= m_rows)
        return false;
    ++m_row;
    return true;
}

qint64 ServerStatement::integer(int column) const {
    // Reads the current row, so it is meaningful only after next() returned true.
    return toInteger(PQgetvalue(m_result, m_row, column));
}

QByteArray ServerStatement::row() const {
    qsizetype size = 0;
    for (int c = 0; c < m_columns; ++c) {
        // Sizes are measured from the same kinds the second pass writes: a NULL takes 1 byte, a
        // text takes 1 + 4 + its length, and a number takes 1 + 8.
        if (PQgetisnull(m_result, m_row, c))
            size += 1;
        else if (m_kinds[size_t(c)] == TextTag)
            size += 1 + 4 + PQgetlength(m_result, m_row, c);
        else
            size += 1 + 8;
    }
    QByteArray row(size, Qt::Uninitialized);
    char *p = row.data();
    for (int c = 0; c < m_columns; ++c) {
        if (PQgetisnull(m_result, m_row, c)) {
            *p++ = NullTag;
            continue;
        }
        const char *text = PQgetvalue(m_result, m_row, c);
        switch (m_kinds[size_t(c)]) {
        case IntegerTag:
            p = store(p, IntegerTag, toInteger(text));
            break;
        case RealTag:
            p = store(p, RealTag, toReal(text));
            break;
        default: {
            const quint32 bytes = quint32(PQgetlength(m_result, m_row, c));
            p = store(p, TextTag, bytes);
            if (bytes > 0)
                std::memcpy(p, text, bytes);
            p += bytes;
        }
        }
    }
    return row;
}

} // namespace RowCodec
