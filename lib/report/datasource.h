#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Records a master data band runs over. The engine moves the current record before it builds
// each record's band, so a value callback may read the same record.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    virtual QString name() const = 0;      // what bands name, e.g. "frDBDataSet1"
    virtual QString tableName() const = 0; // what field references name, e.g. "tbl_Print"
    virtual QStringList fieldNames() const = 0;
    virtual int recordCount() const = 0;
    virtual void setCurrentRecord(int index) = 0;
    virtual QVariant fieldValue(const QString &field) const = 0; // of the current record
};

// Records held in memory, in the order they were added.
class MemoryDataSource : public ReportDataSource {
public:
    MemoryDataSource(const QString &name, const QString &tableName, const QStringList &fields)
        : m_name(name)
        , m_tableName(tableName)
        , m_fields(fields) {}

    void addRecord(const QVariantList &values) { m_records.append(values); }
    void clear() {
        m_records.clear();
        m_current = -1;
    }
    int currentRecord() const { return m_current; }

    QString name() const override { return m_name; }
    QString tableName() const override { return m_tableName; }
    QStringList fieldNames() const override { return m_fields; }
    int recordCount() const override { return static_cast<int>(m_records.size()); }
    void setCurrentRecord(int index) override { m_current = index; }
    QVariant fieldValue(const QString &field) const override {
        const qsizetype column = m_fields.indexOf(field);
        if (m_current < 0 || m_current >= m_records.size() || column < 0)
            return {};
        return m_records[m_current].value(column);
    }

private:
    QString m_name;
    QString m_tableName;
    QStringList m_fields;
    QList<QVariantList> m_records;
    int m_current = -1;
};
