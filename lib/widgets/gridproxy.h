#pragma once

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <vector>

class Table;
class TableModel;

// Sorts and filters a TableModel for a grid without touching the table's own record order.
// Several sort keys; one equality filter per column on the shown text. Sort keys are computed
// once per row (texts as ranks in alphabetical order) and recomputed only for rows that
// change; the sums and the record count of the visible rows are kept up to date the same way.
class GridProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    struct SortKey {
        int column;
        Qt::SortOrder order;
        bool operator==(const SortKey &) const = default;
    };

    explicit GridProxy(TableModel *source, QObject *parent = nullptr);

    TableModel *tableModel() const { return m_model; }
    Table *table() const;

    QList<SortKey> sortKeys() const { return m_sortKeys; }
    void setSortKeys(const QList<SortKey> &keys);
    // A plain header click sorts by that column alone (toggling its order when it already is
    // the only key); extend adds the column as a further key or toggles its order.
    void sortByHeader(int column, bool extend);

    bool hasColumnFilter(int column) const { return m_filters.contains(column); }
    QString columnFilter(int column) const { return m_filters.value(column); }
    void setColumnFilter(int column, const QString &text);
    void clearColumnFilter(int column);
    // The distinct shown texts of a column over every record, in alphabetical order.
    QStringList distinctValues(int column) const;

    // Columns whose visible values are summed (integer or money fields).
    void setSumColumns(const QList<int> &columns);
    QString sumText(int column) const;
    // Visible rows that are stored records (a record being inserted is not one yet).
    int visibleRecordCount() const;

    // The record being inserted stays last, whatever the sort, and is never filtered out.
    bool isPendingRow(int sourceRow) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // Sort values of one key column, per source row: numbers as they are, texts as their rank
    // among the column's distinct texts in alphabetical order, so sorting compares integers.
    struct ColumnKeys {
        enum State : quint8 { Stale, Null, Value };
        std::vector<qint64> values;
        std::vector<quint8> states;
        bool ranked = false;        // texts: every row ranked once, at first use
        std::vector<QString> order; // texts: the distinct sort texts, in order
    };

    void applySort();
    bool isKeyColumn(size_t column) const;
    bool isTextColumn(int column) const;
    // Compares two rows by one column; null values come first.
    int compareRows(int column, int a, int b) const;
    void computeKey(int column, int row) const;
    void rankAllTexts(int column) const;
    qint64 rankOf(ColumnKeys &keys, const QString &text) const;
    QString shownText(int row, int column) const;
    qint64 sumValue(int row, int column) const;
    void resetRows();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(int first, int last);

    TableModel *m_model;
    QList<SortKey> m_sortKeys;
    QHash<int, QString> m_filters;

    // Per column; the rows are held only for sort key columns.
    mutable std::vector<ColumnKeys> m_keys;
    // Per source row: whether the row is counted in the sums and the record count.
    mutable std::vector<char> m_counted;
    QList<int> m_sumColumns;
    mutable std::vector<std::vector<qint64>> m_contributions; // per sum column, per row
    mutable std::vector<qint64> m_sums;                       // per sum column
    mutable int m_countedRecords = 0;
};
