#include "gridproxy.h"

#include "field.h"
#include "table.h"
#include "tablemodel.h"

#include <QSet>
#include <algorithm>

GridProxy::GridProxy(TableModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_model(source)
    , m_collator(QLocale(QLocale::Russian, QLocale::Russia)) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    setDynamicSortFilter(true);
    m_keys.resize(size_t(source->columnCount()));

    // Connected before the base class hooks up the source, so the cached keys and sums are
    // current by the time it re-sorts and re-filters.
    connect(source, &QAbstractItemModel::modelReset, this, &GridProxy::resetRows);
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { onRowsRemoved(first, last); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                onDataChanged(topLeft.row(), bottomRight.row());
            });
    resetRows();
    setSourceModel(source);
}

Table *GridProxy::table() const {
    return m_model->table();
}

bool GridProxy::isPendingRow(int sourceRow) const {
    const Table *t = table();
    return t->state() == Table::Insert && sourceRow == t->recordCount();
}

// ---- sorting ----

bool GridProxy::isKeyColumn(size_t column) const {
    return std::any_of(m_sortKeys.begin(), m_sortKeys.end(),
                       [&](const SortKey &k) { return size_t(k.column) == column; });
}

void GridProxy::setSortKeys(const QList<SortKey> &keys) {
    m_sortKeys = keys;
    const size_t rows = size_t(m_model->rowCount());
    for (size_t column = 0; column < m_keys.size(); ++column) {
        if (!isKeyColumn(column))
            m_keys[column].clear();
        else if (m_keys[column].size() != rows)
            m_keys[column].assign(rows, Key());
    }
    applySort();
}

void GridProxy::sortByHeader(int column, bool extend) {
    QList<SortKey> keys = m_sortKeys;
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [&](const SortKey &k) { return k.column == column; });
    const auto toggled = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    if (extend) {
        if (it != keys.end())
            it->order = toggled(it->order);
        else
            keys.append({column, Qt::AscendingOrder});
    } else {
        const bool sole = keys.size() == 1 && it != keys.end();
        keys = {{column, sole ? toggled(it->order) : Qt::AscendingOrder}};
    }
    setSortKeys(keys);
}

void GridProxy::applySort() {
    if (m_sortKeys.isEmpty()) {
        sort(-1);
        return;
    }
    // The base class only knows one column; lessThan() compares every key. Re-sort explicitly
    // when that column stays the same but the keys behind it changed.
    const int column = m_sortKeys.first().column;
    if (sortColumn() == column && sortOrder() == Qt::AscendingOrder)
        invalidate();
    else
        sort(column, Qt::AscendingOrder);
}

const GridProxy::Key &GridProxy::key(int column, int row) const {
    Key &k = m_keys[size_t(column)][size_t(row)];
    if (k.valid)
        return k;
    k.valid = true;
    const Field *field = m_model->fieldAt(column);
    const QVariant v = table()->rowValue(row, field->index());
    k.null = v.isNull();
    k.text.reset();
    k.number = 0;
    if (k.null)
        return k;
    switch (field->type()) {
    case FieldType::Money:
        k.number = v.value<Money>().raw();
        break;
    case FieldType::AutoInc:
    case FieldType::Integer:
        k.number = v.toLongLong();
        break;
    case FieldType::DateTime:
        k.number = v.toDateTime().toMSecsSinceEpoch();
        break;
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::Lookup:
        k.text = m_collator.sortKey(v.toString());
        break;
    }
    return k;
}

int GridProxy::compareKeys(const Key &a, const Key &b) const {
    if (a.null || b.null)
        return int(b.null) - int(a.null);
    if (a.text && b.text)
        return a.text->compare(*b.text);
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

bool GridProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const int a = left.row();
    const int b = right.row();
    if (isPendingRow(a) || isPendingRow(b))
        return isPendingRow(b) && !isPendingRow(a);
    for (const SortKey &sk : m_sortKeys) {
        const int c = compareKeys(key(sk.column, a), key(sk.column, b));
        if (c != 0)
            return sk.order == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    // Equal rows keep the table's order.
    return a < b;
}

// ---- filtering ----

QString GridProxy::shownText(int row, int column) const {
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

void GridProxy::setColumnFilter(int column, const QString &text) {
    m_filters.insert(column, text);
    invalidateFilter();
}

void GridProxy::clearColumnFilter(int column) {
    if (m_filters.remove(column))
        invalidateFilter();
}

QStringList GridProxy::distinctValues(int column) const {
    QSet<QString> seen;
    QStringList values;
    const int records = table()->recordCount();
    for (int row = 0; row < records; ++row) {
        const QString text = shownText(row, column);
        if (!seen.contains(text)) {
            seen.insert(text);
            values.append(text);
        }
    }
    std::sort(values.begin(), values.end(),
              [this](const QString &a, const QString &b) { return m_collator.compare(a, b) < 0; });
    return values;
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const bool pending = isPendingRow(sourceRow);
    bool accepted = true;
    if (!pending) {
        for (auto it = m_filters.cbegin(); it != m_filters.cend() && accepted; ++it)
            accepted = shownText(sourceRow, it.key()) == it.value();
    }
    // Keep the footer's figures in step with what is shown.
    if (size_t(sourceRow) < m_counted.size()) {
        const bool counted = accepted && !pending;
        m_countedRecords += int(counted) - int(m_counted[size_t(sourceRow)]);
        m_counted[size_t(sourceRow)] = counted;
        for (qsizetype i = 0; i < m_sumColumns.size(); ++i) {
            qint64 &contribution = m_contributions[size_t(i)][size_t(sourceRow)];
            const qint64 now = counted ? sumValue(sourceRow, m_sumColumns[i]) : 0;
            m_sums[size_t(i)] += now - contribution;
            contribution = now;
        }
    }
    return accepted;
}

// ---- footer figures ----

qint64 GridProxy::sumValue(int row, int column) const {
    const Field *field = m_model->fieldAt(column);
    const QVariant v = table()->rowValue(row, field->index());
    if (v.isNull())
        return 0;
    return field->type() == FieldType::Money ? v.value<Money>().raw() : v.toLongLong();
}

void GridProxy::setSumColumns(const QList<int> &columns) {
    m_sumColumns = columns;
    resetRows();
    invalidateFilter();
}

QString GridProxy::sumText(int column) const {
    const qsizetype i = m_sumColumns.indexOf(column);
    if (i < 0)
        return QString();
    rowCount(); // makes the base class map (and so count) every row after a reset
    const qint64 sum = m_sums[size_t(i)];
    return m_model->fieldAt(column)->type() == FieldType::Money ? Money::fromRaw(sum).toString(2)
                                                                : QString::number(sum);
}

int GridProxy::visibleRecordCount() const {
    rowCount();
    return m_countedRecords;
}

// ---- following the source ----

void GridProxy::resetRows() {
    const size_t rows = size_t(m_model->rowCount());
    for (size_t column = 0; column < m_keys.size(); ++column)
        m_keys[column].assign(isKeyColumn(column) ? rows : 0, Key());
    m_counted.assign(rows, 0);
    m_contributions.assign(size_t(m_sumColumns.size()), std::vector<qint64>(rows, 0));
    m_sums.assign(size_t(m_sumColumns.size()), 0);
    m_countedRecords = 0;
}

void GridProxy::onRowsInserted(int first, int last) {
    const auto count = qsizetype(last - first + 1);
    for (size_t column = 0; column < m_keys.size(); ++column)
        if (isKeyColumn(column))
            m_keys[column].insert(m_keys[column].begin() + first, size_t(count), Key());
    m_counted.insert(m_counted.begin() + first, size_t(count), 0);
    for (auto &c : m_contributions)
        c.insert(c.begin() + first, size_t(count), 0);
}

void GridProxy::onRowsRemoved(int first, int last) {
    for (size_t column = 0; column < m_keys.size(); ++column)
        if (isKeyColumn(column))
            m_keys[column].erase(m_keys[column].begin() + first, m_keys[column].begin() + last + 1);
    for (int row = first; row <= last; ++row)
        m_countedRecords -= m_counted[size_t(row)];
    m_counted.erase(m_counted.begin() + first, m_counted.begin() + last + 1);
    for (size_t i = 0; i < m_contributions.size(); ++i) {
        auto &c = m_contributions[i];
        for (int row = first; row <= last; ++row)
            m_sums[i] -= c[size_t(row)];
        c.erase(c.begin() + first, c.begin() + last + 1);
    }
}

void GridProxy::onDataChanged(int first, int last) {
    for (auto &column : m_keys)
        for (int row = first; row <= last && size_t(row) < column.size(); ++row)
            column[size_t(row)].valid = false;
    for (size_t i = 0; i < m_contributions.size(); ++i) {
        auto &c = m_contributions[i];
        for (int row = first; row <= last && size_t(row) < c.size(); ++row) {
            if (!m_counted[size_t(row)])
                continue;
            const qint64 now = sumValue(row, m_sumColumns[qsizetype(i)]);
            m_sums[i] += now - c[size_t(row)];
            c[size_t(row)] = now;
        }
    }
}
