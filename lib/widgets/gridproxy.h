#pragma once

#include "gridfigures.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QList>
#include <utility>
#include <vector>

class Table;
class TableModel;

// Sorts and filters a TableModel for a grid without touching the table's own record order.
// Several sort keys; one equality filter per column on the shown text. The shown order is a
// plain list of table rows: a full sort happens when the rows or the keys are replaced, a
// changed, inserted or removed row moves alone. Sort keys are kept per row (texts as ranks in
// alphabetical order); the sums and the record count of the visible rows are kept up to date
// the same way (GridFigures). The per-row arrays grow and shrink in one place, with the table.
class GridProxy : public QAbstractProxyModel {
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
    bool hasFilters() const { return !m_filters.isEmpty(); }
    void clearFilters();
    // The distinct shown texts of a column over every record, ordered by the column's type:
    // numbers and dates by value, texts alphabetically; an empty text (or none) first.
    QStringList distinctValues(int column) const;

    // Columns whose visible values are summed (integer or money fields).
    void setSumColumns(const QList<int> &columns);
    QString sumText(int column) const;
    // Visible rows that are stored records (a record being inserted is not one yet).
    int visibleRecordCount() const { return m_figures.count(); }

    // The record being inserted stays last, whatever the sort, and is never filtered out.
    bool isPendingRow(int sourceRow) const;

    // Whether a table row is shown (passes the filters).
    bool isShown(int sourceRow) const {
        return sourceRow >= 0 && size_t(sourceRow) < m_viewRows.size() &&
               m_viewRows[size_t(sourceRow)] >= 0;
    }

    using QObject::parent;
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The filters were changed or every row was looked at again: any row may have gone.
    void rowsRefiltered();
    // An edited table row no longer passes the filters.
    void rowFilteredOut(int sourceRow);

private:
    // Sort values of one key column, per source row: numbers as they are, texts as their rank
    // among the column's distinct texts in alphabetical order, so sorting compares integers.
    struct ColumnKeys {
        std::vector<qint64> values;
        std::vector<char> nulls;
        std::vector<QString> order; // texts: the distinct sort texts, in order
    };

    size_t sourceRows() const { return m_accepted.size(); }
    bool isKeyColumn(size_t column) const;
    bool isTextColumn(int column) const;
    void computeColumn(int column);
    void rankAllTexts(int column);
    void computeKey(int column, int row);
    qint64 rankOf(ColumnKeys &keys, const QString &text);
    // Compares two rows by one column; null values come first.
    int compareRows(int column, int a, int b) const;
    // Equal rows keep the table's order; the record being inserted goes last.
    bool lessKeys(int a, int b) const;
    bool lessThan(int a, int b) const;

    QString shownText(int row, int column) const;
    qint64 sumValue(int row, int column) const;
    // Whether the row passes the filters, and its part in the footer's figures.
    void updateFigures(int row);
    void computeFigures();

    // The shown order from scratch, and the view row of every table row.
    void arrange();
    void updateViewRows(size_t from, size_t to);
    // Runs a change of the shown order, keeping the views' indexes on their records.
    template <typename Change> void changeLayout(Change change);
    // Runs a change the views hear of; rows changed meanwhile are looked at afterwards.
    template <typename Change> void guarded(Change change);
    void rebuild();
    void refilter();
    void showRow(int row);
    void hideRow(int row);
    void reposition(int row);

    // The per-row arrays follow rows inserted into or erased from the table.
    void insertSourceRows(size_t at, size_t count);
    void eraseSourceRows(size_t begin, size_t end);
    void onRowsInserted(int first, int last);
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsRemoved(int first, int last);
    void onDataChanged(int first, int last, int firstColumn, int lastColumn);

    TableModel *m_model;
    QList<SortKey> m_sortKeys;
    QHash<int, QString> m_filters;

    std::vector<int> m_rows;     // view row -> table row
    std::vector<int> m_viewRows; // table row -> view row, -1 when filtered out

    // Per column; the rows are held only for sort key columns.
    std::vector<ColumnKeys> m_keys;
    // Per table row: whether the row passes the filters.
    std::vector<char> m_accepted;
    // The sums and the record count of the shown rows.
    QList<int> m_sumColumns;
    GridFigures m_figures;
    // Table rows on their way out: changes reported for them meanwhile are no news.
    std::pair<int, int> m_removing{-1, -1};
    int m_busy = 0;
    std::vector<int> m_deferred;
};
