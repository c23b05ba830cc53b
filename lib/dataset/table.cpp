/*
 * Keeps a whole table in memory as packed rows with a parallel vector of key values, and edits one
 * record at a time through a buffer of stored values. open checks the declared columns, opens
 * lookup tables and reads all rows. Navigation moves m_recNo and keeps bof and eof. edit or append
 * fill m_buffer, and post writes it with an INSERT, or with an UPDATE guarded by the row's
 * original values, then patches the cached rows in place. Each write is counted on the connection
 * and its key is remembered, so refresh can re-read only those rows when nobody else wrote; views
 * follow through signals sent by notify.
 */
#include "table.h"

#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "rowcodec.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace {

// SQLite's column affinity from a declared type.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

// The tests run in SQLite's order of precedence: "INT" wins over everything else, so "BIGINT" is
// Integer, and an empty declared type is Blob.
Affinity affinityOf(const QString &declared) {
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// Lists which affinities can hold each field kind's stored form; lookup fields have no column and
// fit none.
bool fits(FieldType type, Affinity a) {
    switch (type) {
    case FieldType::AutoInc:
        return a == Affinity::Integer;
    case FieldType::Integer:
        return a == Affinity::Integer || a == Affinity::Numeric;
    case FieldType::Money:
        return a == Affinity::Real || a == Affinity::Numeric || a == Affinity::Integer;
    case FieldType::DateTime:
        return a == Affinity::Text || a == Affinity::Numeric || a == Affinity::Real;
    case FieldType::WideString:
    case FieldType::Memo:
        return a == Affinity::Text;
    case FieldType::Lookup:
        break;
    }
    return false;
}

DataError sqlError(const QSqlQuery &q) {
    return DataError(describeSystemError(QString(), q.lastError().text()));
}

const QString readOnlyMessage = QStringLiteral("База данных открыта только для чтения");

const QString conflictMessage =
    QStringLiteral("Запись была изменена или удалена другим пользователем. Обновите данные.");

} // namespace

Table::Table(Connection *connection, const QString &tableName, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_tableName(tableName) {
    if (connection)
        connection->attach(this);
}

Table::~Table() {
    if (m_connection)
        m_connection->detach(this);
}

Field *Table::addField(const QString &name, FieldType type, int size, const QString &displayLabel) {
    Q_ASSERT(m_state == Inactive && type != FieldType::Lookup);
    auto field =
        std::make_unique<Field>(this, int(m_fields.size()), name, type, size, displayLabel);
    // Data fields are numbered in their own order, which is their column in rows, in the select
    // list and in the buffer; lookup fields get no column.
    field->m_column = int(m_dataFields.size());
    m_dataFields.append(field.get());
    // The first AutoInc field added becomes the key; any later ones are plain fields.
    if (type == FieldType::AutoInc && !m_keyField)
        m_keyField = field.get();
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

Field *Table::addLookupField(const QString &name, int size, const QString &displayLabel,
                             const QString &keyFieldName, Table *lookupTable,
                             const QString &lookupKeyField, const QString &lookupResultField) {
    Q_ASSERT(m_state == Inactive && lookupTable);
    auto field = std::make_unique<Field>(this, int(m_fields.size()), name, FieldType::Lookup, size,
                                         displayLabel);
    field->m_keyFieldName = keyFieldName;
    field->m_lookupTable = lookupTable;
    field->m_lookupKeyField = lookupKeyField;
    field->m_lookupResultField = lookupResultField;
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

Field *Table::field(const QString &name) const {
    for (const auto &f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field *Table::fieldByName(const QString &name) const {
    if (Field *f = field(name))
        return f;
    throw DataError(QStringLiteral("%1: нет поля '%2'").arg(m_tableName, name));
}

QList<Field *> Table::fields() const {
    QList<Field *> list;
    list.reserve(qsizetype(m_fields.size()));
    for (const auto &f : m_fields)
        list.append(f.get());
    return list;
}

bool Table::canModify() const {
    return isOpen() && m_connection && m_connection->isWritable();
}

// ---- opening and reading ----

void Table::checkActive() const {
    if (m_state == Inactive)
        throw DataError(QStringLiteral("Таблица %1 закрыта").arg(m_tableName));
}

void Table::checkColumns() {
    // The hash is searched by the lowercased field name; an empty hash means the table does not
    // exist.
    const QHash<QString, QString> declared = m_connection->columnTypes(m_tableName);
    if (declared.isEmpty())
        throw DataError(QStringLiteral("В базе данных нет таблицы %1").arg(m_tableName));
    for (const Field *f : std::as_const(m_dataFields)) {
        const auto it = declared.constFind(f->name().toLower());
        if (it == declared.cend())
            throw DataError(QStringLiteral("В таблице %1 нет поля %2").arg(m_tableName, f->name()));
        if (!fits(f->type(), affinityOf(*it)))
            throw DataError(QStringLiteral("Поле %2 таблицы %1 имеет неподходящий тип %3")
                                .arg(m_tableName, f->name(), *it));
    }
}

QString Table::selectList() const {
    QStringList columns;
    for (const Field *f : m_dataFields)
        columns.append(m_connection->quoted(f->name()));
    return columns.join(u',');
}

void Table::readAll() {
    // fieldByName throws when the order field is unknown, before any SQL runs.
    const Field *order = m_orderBy.isEmpty() ? nullptr : fieldByName(m_orderBy);
    QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY ")
                      .arg(selectList(), m_connection->quoted(m_tableName));
    // The key always ends the ORDER BY, so rows with equal order values keep a fixed order. With
    // no order field, or when ordering by the key itself, rows are in key order, as writeInsert
    // assumes.
    if (order && order != m_keyField)
        sql += m_connection->quoted(order->name()) +
               // Empty values first on either kind of base, as SQLite has them.
               (m_connection->isServer() ? QStringLiteral(" NULLS FIRST,") : QStringLiteral(","));
    sql += m_connection->quoted(m_keyField->name());

    // On a server the version and the rows come from one snapshot.
    std::optional<Connection::ReadSnapshot> snapshot;
    // The snapshot object lives until readAll returns, so it spans both dataVersion and readRows.
    if (m_connection->isServer())
        snapshot.emplace(m_connection);
    const QString version = m_connection->dataVersion();
    const std::unique_ptr<RowCodec::Reader> statement = m_connection->readRows(sql);
    const int keyColumn = m_keyField->column();
    std::vector<Bookmark> keys;
    std::vector<QByteArray> rows;
    // Reserves the previous sizes as a guess for a re-read.
    keys.reserve(m_keys.size());
    rows.reserve(m_rows.size());
    while (statement->next()) {
        keys.push_back(statement->integer(keyColumn));
        rows.push_back(statement->row());
    }
    // The new rows replace the old ones only after every row has been read, so an error midway
    // leaves the cached rows as they were.
    m_keys = std::move(keys);
    m_rows = std::move(rows);
    m_rowOfKeyValid = false;
    m_valueIndex.clear();
    m_dataVersion = version;
    // Records the connection's count so refresh can tell whether any other writer on this
    // connection touched the table.
    m_writeCount = m_connection->writeCount(m_tableName);
    m_written.clear();
}

void Table::open() {
    if (isOpen())
        return;
    if (!m_connection)
        throw DataError(QStringLiteral("Нет соединения с базой данных"));
    if (!m_keyField)
        throw DataError(QStringLiteral("У таблицы %1 нет ключевого поля").arg(m_tableName));
    m_connection->open();
    checkColumns();
    for (const auto &f : m_fields) {
        if (!f->isLookup())
            continue;
        Table *lookup = f->lookupTable();
        // Lookup tables are opened first so that their fields can be checked by name.
        lookup->open();
        f->m_keyField = field(f->keyFieldName());
        if (!f->m_keyField || f->m_keyField->isLookup() || !lookup->field(f->lookupKeyField()) ||
            !lookup->field(f->lookupResultField()))
            throw DataError(QStringLiteral("Поле подстановки %1 таблицы %2 описано неверно")
                                .arg(f->name(), m_tableName));
    }
    readAll();
    // An empty table has no current record (-1) and is at both ends.
    m_recNo = m_keys.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_keys.empty();
    m_modified = false;
    setState(Browse);
    notify(&Table::rowsReset);
    notify(&Table::currentChanged, m_recNo);
    if (afterScroll)
        afterScroll(*this);
}

void Table::close() {
    if (!isOpen())
        return;
    setState(Inactive);
    m_keys.clear();
    m_rows.clear();
    m_buffer.clear();
    m_rowOfKey.clear();
    m_rowOfKeyValid = false;
    m_valueIndex.clear();
    m_written.clear();
    m_recNo = -1;
    m_bof = m_eof = true;
    m_modified = false;
    notify(&Table::rowsReset);
    notify(&Table::currentChanged, -1);
}

// Reads one row by key, in the same column order as readAll; returns false when no row has that
// key.
bool Table::readRow(Bookmark key, QByteArray &row) const {
    const std::unique_ptr<RowCodec::Reader> statement =
        m_connection->readRows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                   .arg(selectList(), m_connection->quoted(m_tableName),
                                        m_connection->quoted(m_keyField->name())),
                               key);
    if (!statement->next())
        return false;
    row = statement->row();
    return true;
}

void Table::refresh() {
    checkActive();
    checkBrowseMode();
    m_connection->open(); // connects again to a server that went away
    const Bookmark current = bookmark();
    // Both tests must hold: the connection's write count for this table still equals ours, so no
    // other writer on this connection wrote it, and the base reports no changes by others since
    // the version read.
    const bool onlyMine = m_connection->writeCount(m_tableName) == m_writeCount &&
                          m_connection->onlyOwnChangesSince(m_dataVersion);
    if (onlyMine) {
        // Nobody else wrote: the rows this table wrote are all that may differ.
        for (const Bookmark key : std::as_const(m_written)) {
            const int row = rowOfBookmark(key);
            // A written row that is no longer cached is skipped. A row that readRow cannot find
            // keeps its old packed data.
            if (row >= 0 && readRow(key, m_rows[size_t(row)]))
                notify(&Table::rowChanged, row);
        }
        m_written.clear();
        return;
    }
    readAll();
    int row = rowOfBookmark(current);
    // When the current record is gone, the same position is kept, clamped to the new end: with
    // m_recNo 5 and 3 rows left, row 2 becomes current.
    if (row < 0)
        row = std::min(m_recNo, recordCount() - 1);
    m_recNo = m_keys.empty() ? -1 : std::max(row, 0);
    m_bof = m_eof = m_keys.empty();
    notify(&Table::rowsReset);
    notify(&Table::currentChanged, m_recNo);
}

// ---- navigation ----

void Table::checkBrowseMode() {
    if (m_state != Edit && m_state != Insert)
        return;
    // Leaving Edit or Insert posts typed changes and drops an untouched buffer. If post throws,
    // the move does not happen.
    if (m_modified)
        post();
    else
        cancel();
}

void Table::moveTo(int row) {
    checkActive();
    checkBrowseMode();
    if (m_keys.empty()) {
        m_bof = m_eof = true;
        return;
    }
    // Targets out of range are clamped, so next() at the last row leaves m_recNo unchanged, and
    // the caller then sets eof.
    row = std::clamp(row, 0, recordCount() - 1);
    const bool moved = row != m_recNo;
    m_recNo = row;
    if (moved) {
        notify(&Table::currentChanged, m_recNo);
        if (afterScroll)
            afterScroll(*this);
    }
}

void Table::first() {
    moveTo(0);
    // moveTo leaves bof and eof as they were, so each caller sets them for its own kind of move.
    m_bof = true;
    m_eof = m_keys.empty();
}

void Table::last() {
    moveTo(recordCount() - 1);
    m_eof = true;
    m_bof = m_keys.empty();
}

void Table::next() {
    const int before = m_recNo;
    moveTo(m_recNo + 1);
    m_bof = false;
    // eof is set only when the move could not advance, as at the last row.
    m_eof = m_keys.empty() || m_recNo == before;
}

void Table::prior() {
    const int before = m_recNo;
    moveTo(m_recNo - 1);
    m_eof = false;
    m_bof = m_keys.empty() || m_recNo == before;
}

void Table::setRecNo(int row) {
    moveTo(row);
    m_bof = m_eof = m_keys.empty();
}

Table::Bookmark Table::bookmark() const {
    return rowBookmark(m_recNo);
}

Table::Bookmark Table::rowBookmark(int row) const {
    if (row < 0 || row >= recordCount())
        return NoBookmark;
    return m_keys[size_t(row)];
}

// The key-to-row hash is rebuilt lazily after any change clears m_rowOfKeyValid; the members are
// mutable so that const lookups can rebuild it.
void Table::rebuildKeyIndex() const {
    if (m_rowOfKeyValid)
        return;
    m_rowOfKey.clear();
    m_rowOfKey.reserve(qsizetype(m_keys.size()));
    for (int row = 0; row < recordCount(); ++row)
        m_rowOfKey.insert(m_keys[size_t(row)], row);
    m_rowOfKeyValid = true;
}

int Table::rowOfBookmark(Bookmark bookmark) const {
    rebuildKeyIndex();
    return m_rowOfKey.value(bookmark, -1);
}

bool Table::gotoBookmark(Bookmark bookmark) {
    checkActive();
    checkBrowseMode();
    const int row = rowOfBookmark(bookmark);
    if (row < 0)
        return false;
    setRecNo(row);
    return true;
}

// ---- editing ----

void Table::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    notify(&Table::stateChanged, state);
}

void Table::append() {
    checkActive();
    // A base that cannot keep the record refuses it before anything is typed.
    if (!canModify())
        throw DataError(readOnlyMessage);
    checkBrowseMode();
    m_savedRecNo = m_recNo;
    // The buffer starts with every value null, and the new record sits one past the last row until
    // it is posted.
    m_buffer.assign(m_dataFields.size(), QVariant());
    m_recNo = recordCount();
    setState(Insert);
    if (onNewRecord) {
        // If the new-record handler throws, the insert is undone before the error is passed on.
        try {
            onNewRecord(*this);
        } catch (...) {
            cancel();
            throw;
        }
    }
    // Defaults alone do not make a record worth keeping.
    m_modified = false;
    notify(&Table::currentChanged, m_recNo);
}

void Table::edit() {
    checkActive();
    if (m_state == Edit || m_state == Insert)
        return;
    if (!canModify())
        throw DataError(readOnlyMessage);
    // Editing an empty table starts a new record instead.
    if (m_keys.empty()) {
        append();
        return;
    }
    // The buffer is a full unpacked copy of the current row; writeUpdate compares it with the
    // cached row to find the changed columns.
    m_buffer = RowCodec::cells(m_rows[size_t(m_recNo)], int(m_dataFields.size()));
    m_modified = false;
    setState(Edit);
}

void Table::cancel() {
    if (m_state == Edit) {
        m_buffer.clear();
        m_modified = false;
        setState(Browse);
        notify(&Table::rowChanged, m_recNo);
        notify(&Table::currentChanged, m_recNo);
    } else if (m_state == Insert) {
        m_buffer.clear();
        m_modified = false;
        // Returns to the record that was current before append, clamped to the rows present.
        m_recNo = m_keys.empty() ? -1 : std::clamp(m_savedRecNo, 0, recordCount() - 1);
        setState(Browse);
        notify(&Table::currentChanged, m_recNo);
        if (afterScroll)
            afterScroll(*this);
    }
}

void Table::post() {
    checkActive();
    if (m_state != Edit && m_state != Insert)
        return;
    m_connection->open(); // connects again to a server that went away
    if (!canModify())
        throw DataError(readOnlyMessage);
    // beforePost runs before any write and may throw to refuse the record, which leaves the table
    // in Edit or Insert.
    if (beforePost)
        beforePost(*this);
    if (m_state == Insert)
        writeInsert();
    else
        writeUpdate();
    if (afterPost)
        afterPost(*this);
}

void Table::writeInsert() {
    QStringList names, marks;
    QVariantList values;
    for (const Field *f : std::as_const(m_dataFields)) {
        // A null key is left out so that the base assigns one; a key the user set is written as
        // given.
        if (f == m_keyField && m_buffer[size_t(f->column())].isNull())
            continue;
        names.append(m_connection->quoted(f->name()));
        marks.append(QStringLiteral("?"));
        values.append(m_buffer[size_t(f->column())]);
    }
    // On a server every write is a transaction: its number tells our changes from others'.
    Transaction transaction(m_connection, onRowWritten || m_connection->isServer());
    QSqlQuery q(m_connection->database());
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(m_connection->quoted(m_tableName), names.join(u','), marks.join(u',')));
    for (const QVariant &v : std::as_const(values))
        q.addBindValue(v);
    if (!q.exec())
        throw sqlError(q);
    const Bookmark key = m_connection->lastInsertKey(q);
    // onRowWritten runs before commit, so if it throws, commit is never reached.
    if (onRowWritten)
        onRowWritten(*this, key, {}, m_buffer);
    transaction.commit();
    notifyWritten(key);

    QByteArray stored;
    if (!readRow(key, stored)) // gone at once: another user deleted it
        throw DataError(conflictMessage);
    // Rows ordered by key take a new key at its place; others go last until a re-read.
    const bool byKey = m_orderBy.isEmpty() || field(m_orderBy) == m_keyField;
    // Example: with keys 3, 7 and 9, a new key 8 gets lower_bound index 2 and is placed between 7
    // and 9.
    const int row = byKey
                        ? int(std::lower_bound(m_keys.begin(), m_keys.end(), key) - m_keys.begin())
                        : recordCount();
    m_buffer.clear();
    m_modified = false;
    // The state returns to Browse before the row enters the caches, so views see the new row as
    // plain data.
    setState(Browse);
    // rowAboutToBeInserted is sent before the vectors change and rowInserted after them.
    notify(&Table::rowAboutToBeInserted, row);
    m_keys.insert(m_keys.begin() + row, key);
    m_rows.insert(m_rows.begin() + row, stored);
    m_rowOfKeyValid = false;
    m_valueIndex.clear();
    m_recNo = row;
    notify(&Table::rowInserted, row);
    notify(&Table::currentChanged, row);
}

// "col IS ?" for every column, binding the values the row had when read.
static QString originalCriteria(const Connection *connection, const QList<Field *> &fields,
                                const std::vector<QVariant> &original, QVariantList &binds) {
    QStringList criteria;
    for (const Field *f : fields) {
        // sameValue builds each base's null-aware comparison, so a column that was NULL matches a
        // NULL bind.
        criteria.append(connection->sameValue(connection->quoted(f->name()), QStringLiteral("?")));
        binds.append(original[size_t(f->column())]);
    }
    return criteria.join(QStringLiteral(" AND "));
}

void Table::writeUpdate() {
    const std::vector<QVariant> original =
        RowCodec::cells(m_rows[size_t(m_recNo)], int(m_dataFields.size()));
    QStringList sets;
    QVariantList binds;
    for (const Field *f : std::as_const(m_dataFields)) {
        const QVariant &now = m_buffer[size_t(f->column())];
        const QVariant &was = original[size_t(f->column())];
        // A column counts as unchanged only when both its nullness and its value agree.
        if (now.isNull() == was.isNull() && now == was)
            continue;
        sets.append(m_connection->quoted(f->name()) + QStringLiteral(" = ?"));
        binds.append(now);
    }
    // When nothing changed, no statement runs, but the record still returns to Browse.
    if (!sets.isEmpty()) {
        // The WHERE clause compares every column with the value it had when read, so a row changed
        // or deleted by someone else matches nothing and the affected count is 0.
        const QString where = originalCriteria(m_connection, m_dataFields, original, binds);
        Transaction transaction(m_connection, onRowWritten || m_connection->isServer());
        QSqlQuery q(m_connection->database());
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(m_connection->quoted(m_tableName), sets.join(u','), where));
        for (const QVariant &v : std::as_const(binds))
            q.addBindValue(v);
        if (!q.exec())
            throw sqlError(q);
        if (q.numRowsAffected() != 1)
            throw DataError(conflictMessage);
        if (onRowWritten)
            onRowWritten(*this, m_keys[size_t(m_recNo)], original, m_buffer);
        transaction.commit();
        notifyWritten(m_keys[size_t(m_recNo)]);
        // The row is re-read so the cache holds what the base stored, not the buffer.
        readRow(m_keys[size_t(m_recNo)], m_rows[size_t(m_recNo)]);
        m_valueIndex.clear();
    }
    m_buffer.clear();
    m_modified = false;
    setState(Browse);
    notify(&Table::rowChanged, m_recNo);
    notify(&Table::currentChanged, m_recNo);
}

void Table::writeDelete(int row) {
    QVariantList binds;
    const QString where =
        originalCriteria(m_connection, m_dataFields,
                         RowCodec::cells(m_rows[size_t(row)], int(m_dataFields.size())), binds);
    // A delete uses a transaction only on a server, and onRowWritten is not called for deletes.
    Transaction transaction(m_connection, m_connection->isServer());
    QSqlQuery q(m_connection->database());
    q.prepare(
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_connection->quoted(m_tableName), where));
    for (const QVariant &v : std::as_const(binds))
        q.addBindValue(v);
    if (!q.exec())
        throw sqlError(q);
    if (q.numRowsAffected() != 1)
        throw DataError(conflictMessage);
    transaction.commit();
    notifyWritten(m_keys[size_t(row)]);
}

bool Table::remove() {
    checkActive();
    if (m_state == Insert) {
        cancel();
        return true;
    }
    if (m_keys.empty())
        throw DataError(QStringLiteral("Нет записи для удаления"));
    // beforeDelete can refuse by returning false before writability is checked.
    if (beforeDelete && !beforeDelete(*this))
        return false;
    if (!canModify())
        throw DataError(readOnlyMessage);
    m_connection->open(); // connects again to a server that went away
    const int row = m_recNo;
    writeDelete(row);
    m_buffer.clear();
    m_modified = false;
    setState(Browse);
    notify(&Table::rowAboutToBeRemoved, row);
    m_keys.erase(m_keys.begin() + row);
    m_rows.erase(m_rows.begin() + row);
    m_rowOfKeyValid = false;
    m_valueIndex.clear();
    // The record after the removed one becomes current; removing the last of 5 rows (row 4) makes
    // row 3 current.
    m_recNo = m_keys.empty() ? -1 : std::min(row, recordCount() - 1);
    m_bof = m_eof = m_keys.empty();
    notify(&Table::rowRemoved, row);
    notify(&Table::currentChanged, m_recNo);
    if (afterScroll)
        afterScroll(*this);
    return true;
}

// Counts the write on both the connection and this table so that refresh's comparison still
// matches, and remembers the key for a partial refresh.
void Table::notifyWritten(Bookmark key) {
    m_connection->noteWrite(m_tableName);
    ++m_writeCount;
    m_written.insert(key);
}

// ---- field access ----

QVariant Table::cell(int row, int column) const {
    return RowCodec::cell(m_rows[size_t(row)], column);
}

QVariant Table::currentStored(int column) const {
    // In Edit or Insert, values come from the buffer; otherwise they come from the packed row, and
    // are null when no record is current.
    if ((m_state == Edit || m_state == Insert) && !m_buffer.empty())
        return m_buffer[size_t(column)];
    if (m_recNo < 0 || m_recNo >= recordCount())
        return QVariant();
    return cell(m_recNo, column);
}

void Table::setCurrentStored(Field *field, const QVariant &stored) {
    checkActive();
    if (m_state == Browse) {
        const QVariant now = currentStored(field->column());
        // Writing the value already held does not start an edit. On an empty table any write
        // starts one, through edit() appending.
        if (!m_keys.empty() && now.isNull() == stored.isNull() && now == stored)
            return;
        edit();
    }
    m_buffer[size_t(field->column())] = stored;
    m_modified = true;
    notify(&Table::fieldChanged, field);
    // Lookup fields shown through this key field are announced as changed too.
    for (const auto &f : m_fields)
        if (f->isLookup() && f->m_keyField == field)
            notify(&Table::fieldChanged, f.get());
}

QVariant Table::lookupValue(const QString &keyField, const QVariant &key,
                            const QString &resultField) const {
    const Field *keyF = field(keyField);
    const Field *resultF = field(resultField);
    if (!isOpen() || key.isNull() || !keyF || !resultF || resultF->isLookup())
        return QVariant();
    int row = -1;
    // A lookup by the key field uses the bookmark hash. Any other column uses a per-column hash
    // from text to row, built on first use and cleared on any change to the rows.
    if (keyF == m_keyField) {
        bool ok = false;
        const qint64 k = key.toLongLong(&ok);
        row = ok ? rowOfBookmark(k) : -1;
    } else {
        QHash<QString, int> &index = m_valueIndex[keyF->column()];
        if (index.isEmpty())
            for (int r = recordCount() - 1; r >= 0; --r)
                index.insert(cell(r, keyF->column()).toString(), r);
        row = index.value(key.toString(), -1);
    }
    if (row < 0)
        return QVariant();
    return resultF->typedValue(cell(row, resultF->column()));
}

QVariant Table::rowValue(int row, int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= int(m_fields.size()))
        return QVariant();
    const Field *f = m_fields[size_t(fieldIndex)].get();
    const bool buffered =
        (m_state == Edit || m_state == Insert) && row == m_recNo && !m_buffer.empty();
    if (!buffered && (row < 0 || row >= recordCount()))
        return QVariant();
    auto stored = [&](int column) -> QVariant {
        return buffered ? m_buffer[size_t(column)] : cell(row, column);
    };
    if (!f->isLookup())
        return f->typedValue(stored(f->column()));
    // A lookup field shows the other table's result for this table's key value, and a key with no
    // match gives null.
    const QVariant text = f->lookupTable()->lookupValue(
        f->lookupKeyField(), stored(f->m_keyField->column()), f->lookupResultField());
    return text.isNull() ? QVariant() : QVariant(text.toString());
}

QString Table::rowText(int row, int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= int(m_fields.size()))
        return QString();
    return m_fields[size_t(fieldIndex)]->textOf(rowValue(row, fieldIndex));
}

QString Table::rowProblem(int row, int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= int(m_fields.size()) || row < 0 || row >= recordCount())
        return QString();
    const Field *f = m_fields[size_t(fieldIndex)].get();
    return f->isLookup() ? QString() : f->storedProblem(cell(row, f->column()));
}

QString Table::rowStoredText(int row, int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= int(m_fields.size()) || row < 0 || row >= recordCount())
        return QString();
    const Field *f = m_fields[size_t(fieldIndex)].get();
    return f->isLookup() ? QString() : cell(row, f->column()).toString();
}

// ---- view notifications ----

template <typename Signal, typename... Args> void Table::notify(Signal signal, Args... args) {
    // While controls are disabled, signals are dropped rather than queued; enableControls sends a
    // full reset instead.
    if (m_disableCount == 0)
        (this->*signal)(args...);
}

void Table::disableControls() {
    ++m_disableCount;
}

void Table::enableControls() {
    // Calls beyond the matching disables are ignored, and only the call that brings the count to
    // zero emits.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    Q_EMIT rowsReset();
    Q_EMIT currentChanged(m_recNo);
}
