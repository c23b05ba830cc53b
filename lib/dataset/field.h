#pragma once

#include "money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class Table;

enum class FieldType { AutoInc, WideString, Money, Integer, DateTime, Memo, Lookup };

// A persistent field of a Table: reads and writes the current record (the edit buffer while
// the table is in Edit or Insert).
//
// Setting a value while the table is in Browse state starts an edit first (as data-aware
// controls do); setting the value the field already holds changes nothing. Errors are
// DataError; a refused value leaves the field as it was.
//
// How values are held: texts as QString, integers and keys as qlonglong, money as double
// (Money on reading), date-times as text "yyyy-MM-dd HH:mm:ss" (QDateTime on reading).
class Field {
public:
    Field(Table *table, int index, const QString &name, FieldType type, int size,
          const QString &displayLabel);

    Table *table() const { return m_table; }
    int index() const { return m_index; }
    QString name() const { return m_name; }
    // The label grids and messages show; the name when no label is set.
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    FieldType type() const { return m_type; }
    // Maximal length of a text field (0: no limit).
    int size() const { return m_size; }

    bool isNull() const;
    // The typed value: QString, qlonglong, Money, QDateTime; a null QVariant when empty.
    QVariant value() const;
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    Money asMoney() const;
    QDateTime asDateTime() const;
    // The value as the base holds it, before conversion: lets a reader tell a price stored as
    // text by another program from a real one. Null for lookup fields.
    QVariant storedValue() const;

    void setValue(const QVariant &value);
    // The empty text clears the field; other texts are parsed by the field's kind.
    void setAsString(const QString &text);
    void setAsInteger(qint64 value);
    void setAsFloat(double value);
    void setAsMoney(Money value);
    void setAsDateTime(const QDateTime &value);
    void clear();

    // Allowed range of an integer field; values outside are refused.
    void setRange(double min, double max);
    bool hasRange() const { return m_hasRange; }
    double minValue() const { return m_min; }
    double maxValue() const { return m_max; }

    bool isReadOnly() const { return m_readOnly || m_type == FieldType::AutoInc || isLookup(); }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    bool isLookup() const { return m_type == FieldType::Lookup; }
    // Lookup fields only.
    QString keyFieldName() const { return m_keyFieldName; }
    Table *lookupTable() const { return m_lookupTable; }
    QString lookupKeyField() const { return m_lookupKeyField; }
    QString lookupResultField() const { return m_lookupResultField; }

    // Column of this field in the table's rows (-1 for lookup fields).
    int column() const { return m_column; }

    // Conversions between what a row holds and what the field shows. Used by Table.
    QVariant typedValue(const QVariant &stored) const;
    QString textOf(const QVariant &typed) const;
    // Why a value read from the base does not fit this field (another program may have
    // written it): a text over the field's size, a number outside the range, a money or
    // integer field holding something that is no number. Empty when it fits.
    QString storedProblem(const QVariant &stored) const;

private:
    friend class Table;

    // The stored form of a value for this field; throws DataError when it does not fit.
    QVariant toStored(const QVariant &value) const;
    QVariant integerFromText(const QString &text) const;
    void checkRange(double value) const;
    void store(const QVariant &stored);

    Table *m_table;
    int m_index;
    QString m_name;
    FieldType m_type;
    int m_size;
    QString m_displayLabel;
    bool m_readOnly = false;
    bool m_hasRange = false;
    double m_min = 0;
    double m_max = 0;
    int m_column = -1;

    QString m_keyFieldName;
    Field *m_keyField = nullptr; // resolved when the table opens
    Table *m_lookupTable = nullptr;
    QString m_lookupKeyField;
    QString m_lookupResultField;
};
