#include "gridproxy.h"

#include "field.h"
#include "table.h"
#include "tablemodel.h"

#include <QSet>
#include <algorithm>

namespace {
// Texts sort by their case-folded letters, with ё as е: Russian alphabetical order, and cheap
// enough to rank 100,000 names at once (a collator's keys cost several times more).
QString sortText(QString text) {
    QString folded = std::move(text).toCaseFolded();
    folded.replace(u'ё', u'е');
    return folded;
}
} // namespace

GridProxy::GridProxy(TableModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_model(source) {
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
        ColumnKeys &cache = m_keys[column];
        if (!isKeyColumn(column))
            cache = ColumnKeys();
        else if (cache.states.size() != rows)
            cache = ColumnKeys{std::vector<qint64>(rows), std::vector<quint8>(rows), false, {}};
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

bool GridProxy::isTextColumn(int column) const {
    switch (m_model->fieldAt(column)->type()) {
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::Lookup:
        return true;
    default:
        return false;
    }
}

void GridProxy::rankAllTexts(int column) const {
    ColumnKeys &keys = m_keys[size_t(column)];
    const int fieldIndex = m_model->fieldAt(column)->index();
    const size_t rows = keys.states.size();
    std::vector<QString> texts(rows);
    std::vector<int> byText;
    byText.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        const QVariant v = table()->rowValue(int(row), fieldIndex);
        keys.states[row] = v.isNull() ? ColumnKeys::Null : ColumnKeys::Value;
        if (v.isNull())
            continue;
        texts[row] = sortText(v.toString());
        byText.push_back(int(row));
    }
    std::sort(byText.begin(), byText.end(),
              [&](int a, int b) { return texts[size_t(a)] < texts[size_t(b)]; });
    keys.order.clear();
    for (const int row : byText) {
        QString &text = texts[size_t(row)];
        if (keys.order.empty() || keys.order.back() != text)
            keys.order.push_back(std::move(text));
        keys.values[size_t(row)] = qint64(keys.order.size() - 1);
    }
    keys.ranked = true;
}

qint64 GridProxy::rankOf(ColumnKeys &keys, const QString &text) const {
    const QString key = sortText(text);
    const auto it = std::lower_bound(keys.order.begin(), keys.order.end(), key);
    const qint64 rank = it - keys.order.begin();
    if (it != keys.order.end() && *it == key)
        return rank;
    // A new text: the ranks after it move up by one, which keeps every row's order.
    keys.order.insert(it, key);
    for (size_t row = 0; row < keys.values.size(); ++row)
        if (keys.states[row] == ColumnKeys::Value && keys.values[row] >= rank)
            ++keys.values[row];
    return rank;
}

void GridProxy::computeKey(int column, int row) const {
    ColumnKeys &keys = m_keys[size_t(column)];
    const Field *field = m_model->fieldAt(column);
    const QVariant v = table()->rowValue(row, field->index());
    qint64 value = 0;
    if (!v.isNull()) {
        switch (field->type()) {
        case FieldType::Money:
            value = v.value<Money>().raw();
            break;
        case FieldType::DateTime:
            value = v.toDateTime().toMSecsSinceEpoch();
            break;
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::Lookup:
            value = rankOf(keys, v.toString());
            break;
        case FieldType::AutoInc:
        case FieldType::Integer:
            value = v.toLongLong();
            break;
        }
    }
    keys.states[size_t(row)] = v.isNull() ? ColumnKeys::Null : ColumnKeys::Value;
    keys.values[size_t(row)] = value;
}

int GridProxy::compareRows(int column, int a, int b) const {
    const ColumnKeys &keys = m_keys[size_t(column)];
    if (!keys.ranked && isTextColumn(column))
        rankAllTexts(column);
    if (keys.states[size_t(a)] == ColumnKeys::Stale)
        computeKey(column, a);
    if (keys.states[size_t(b)] == ColumnKeys::Stale)
        computeKey(column, b);
    const bool nullA = keys.states[size_t(a)] == ColumnKeys::Null;
    const bool nullB = keys.states[size_t(b)] == ColumnKeys::Null;
    if (nullA || nullB)
        return int(nullB) - int(nullA);
    const qint64 x = keys.values[size_t(a)];
    const qint64 y = keys.values[size_t(b)];
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool GridProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    const int a = left.row();
    const int b = right.row();
    if (isPendingRow(a) || isPendingRow(b))
        return isPendingRow(b) && !isPendingRow(a);
    for (const SortKey &sk : m_sortKeys) {
        const int c = compareRows(sk.column, a, b);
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
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) {
        const QString x = sortText(a);
        const QString y = sortText(b);
        return x < y || (x == y && a < b);
    });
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
    for (size_t column = 0; column < m_keys.size(); ++column) {
        const size_t n = isKeyColumn(column) ? rows : 0;
        m_keys[column] = ColumnKeys{std::vector<qint64>(n), std::vector<quint8>(n), false, {}};
    }
    m_counted.assign(rows, 0);
    m_contributions.assign(size_t(m_sumColumns.size()), std::vector<qint64>(rows, 0));
    m_sums.assign(size_t(m_sumColumns.size()), 0);
    m_countedRecords = 0;
}

void GridProxy::onRowsInserted(int first, int last) {
    const auto count = qsizetype(last - first + 1);
    for (size_t column = 0; column < m_keys.size(); ++column) {
        if (!isKeyColumn(column))
            continue;
        ColumnKeys &keys = m_keys[column];
        keys.values.insert(keys.values.begin() + first, size_t(count), 0);
        keys.states.insert(keys.states.begin() + first, size_t(count), ColumnKeys::Stale);
    }
    m_counted.insert(m_counted.begin() + first, size_t(count), 0);
    for (auto &c : m_contributions)
        c.insert(c.begin() + first, size_t(count), 0);
}

void GridProxy::onRowsRemoved(int first, int last) {
    for (size_t column = 0; column < m_keys.size(); ++column) {
        if (!isKeyColumn(column))
            continue;
        ColumnKeys &keys = m_keys[column];
        keys.values.erase(keys.values.begin() + first, keys.values.begin() + last + 1);
        keys.states.erase(keys.states.begin() + first, keys.states.begin() + last + 1);
    }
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
    for (ColumnKeys &keys : m_keys)
        for (int row = first; row <= last && size_t(row) < keys.states.size(); ++row)
            keys.states[size_t(row)] = ColumnKeys::Stale;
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
