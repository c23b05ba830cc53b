#pragma once

#include "field.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "connection.h"

// A base table read whole into memory (a snapshot), with persistent and lookup fields, a
// current record, an edit buffer and events. Rows posted or deleted are written to the base
// at once, with optimistic locking: an update or delete names the row by its key and by the
// values it had when read, and fails with DataError when another user changed it.
//
// Moving the current record while a record is being edited first completes the edit: it is
// posted when modified and cancelled otherwise.
class Table : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)
    using Bookmark = qint64; // the row's key
    static constexpr Bookmark NoBookmark = -1;

    Table(Connection *connection, const QString &tableName, QObject *parent = nullptr);
    ~Table() override;

    Connection *connection() const { return m_connection; }
    QString tableName() const { return m_tableName; }

    // Declaring fields: only while the table is closed. The first AutoInc field is the key.
    Field *addField(const QString &name, FieldType type, int size = 0,
                    const QString &displayLabel = QString());
    Field *addLookupField(const QString &name, int size, const QString &displayLabel,
                          const QString &keyFieldName, Table *lookupTable,
                          const QString &lookupKeyField, const QString &lookupResultField);
    // Rows are delivered ascending by this field, then by key (by key alone when unset).
    void setOrderBy(const QString &fieldName) { m_orderBy = fieldName; }
    QString orderBy() const { return m_orderBy; }

    // Opens the connection if needed, checks every declared column, opens the lookup tables
    // not open yet (in lookup-field order), reads the table. Throws DataError.
    void open();
    // Abandons an unposted edit.
    void close();
    bool isOpen() const { return m_state != Inactive; }
    State state() const { return m_state; }
    bool canModify() const;

    // Stored rows; a pending inserted record is not counted.
    int recordCount() const { return int(m_keys.size()); }
    // 0-based current row; -1 when empty; recordCount() while a new record is pending.
    int recNo() const { return m_recNo; }
    bool isEmpty() const { return m_keys.empty(); }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void setRecNo(int row);

    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark bookmark);
    // -1 when no row has that bookmark.
    int rowOfBookmark(Bookmark bookmark) const;
    Bookmark rowBookmark(int row) const;

    void append();
    // On an empty table, appends.
    void edit();
    void post();
    void cancel();
    // False when beforeDelete declined. Throws DataError on an empty table or a conflict.
    bool remove();
    // Re-reads the records' values from the base, keeping the current record by bookmark.
    // Completes an edit first.
    void refresh();
    bool isModified() const { return m_modified; }

    Field *field(const QString &name) const;
    Field *fieldByName(const QString &name) const; // throws DataError
    QList<Field *> fields() const;
    Field *keyField() const { return m_keyField; }

    // While disabled, no view signal is emitted; enabling emits rowsReset and currentChanged.
    // Calls nest.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Reading a row without moving. The row being edited reads from the edit buffer; the
    // pending inserted record is row recordCount(). Out of range: a null value.
    QVariant rowValue(int row, int fieldIndex) const;
    QString rowText(int row, int fieldIndex) const;
    // Field::storedProblem of a row's stored value; empty when it fits (or the field is a
    // lookup, whose text comes from a reference list).
    QString rowProblem(int row, int fieldIndex) const;
    // The stored value as text, for showing a value the field cannot read.
    QString rowStoredText(int row, int fieldIndex) const;

    // A lookup table's value of resultField on the row whose keyField equals key.
    QVariant lookupValue(const QString &keyField, const QVariant &key,
                         const QString &resultField) const;

    // Events: new record, before/after post, before delete (may decline), after scroll.
    std::function<void(Table &)> onNewRecord;
    std::function<void(Table &)> beforePost;
    std::function<void(Table &)> afterPost;
    std::function<bool(Table &)> beforeDelete; // false cancels the deletion silently
    std::function<void(Table &)> afterScroll;
    // Called after a row was inserted or updated in the base, in the same transaction as the
    // write: before holds the row's stored values as read (empty for a new row), after those
    // written, by column. Throwing DataError undoes the write.
    std::function<void(Table &, Bookmark key, const std::vector<QVariant> &before,
                       const std::vector<QVariant> &after)>
        onRowWritten;

Q_SIGNALS:
    void rowsReset();
    void rowChanged(int row);
    // Item models need to hear of a row before it comes or goes.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void stateChanged(Table::State state);
    void fieldChanged(Field *field);

private:
    friend class Field;

    // Field access to the current record's stored values.
    QVariant currentStored(int column) const;
    void setCurrentStored(Field *field, const QVariant &stored);

    void checkActive() const;
    void checkBrowseMode();
    void moveTo(int row);
    void setState(State state);
    void readAll();
    void checkColumns();
    QString selectList() const;
    // Reads the row with that key from the base; false when it is gone.
    bool readRow(Bookmark key, QByteArray &row) const;
    void writeInsert();
    void writeUpdate();
    void writeDelete(int row);
    void notifyWritten(Bookmark key);
    void rebuildKeyIndex() const;
    QVariant cell(int row, int column) const;

    template <typename Signal, typename... Args> void notify(Signal signal, Args... args);

    QPointer<Connection> m_connection;
    QString m_tableName;
    QString m_orderBy;
    std::vector<std::unique_ptr<Field>> m_fields;
    QList<Field *> m_dataFields; // the columns, in declared order
    Field *m_keyField = nullptr;

    State m_state = Inactive;
    int m_recNo = -1;
    int m_savedRecNo = -1; // where to return when an insert is cancelled
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    int m_disableCount = 0;

    // The snapshot: a key and a packed row (see RowCodec) per record.
    std::vector<Bookmark> m_keys;
    std::vector<QByteArray> m_rows;
    std::vector<QVariant> m_buffer;

    mutable QHash<Bookmark, int> m_rowOfKey;
    mutable bool m_rowOfKeyValid = false;
    // Lookups by another key column than the key: column -> (value -> row).
    mutable QHash<int, QHash<QString, int>> m_valueIndex;

    // What refresh() needs to know to skip a full re-read.
    QString m_dataVersion;
    quint64 m_writeCount = 0; // the connection's count for this table, as far as we know
    QSet<Bookmark> m_written;
};
