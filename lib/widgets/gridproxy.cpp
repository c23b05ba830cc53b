/*
 * Shows the rows of a TableModel, filtered by exact cell texts and ordered by a list of sort keys,
 * keeping the row being inserted last, and keeps GridFigures for the footer. m_rows maps view rows
 * to source rows and m_viewRows maps source rows to view rows, with -1 for a hidden row. Each sort
 * column's keys are precomputed as qint64 values with null flags; text columns hold ranks into a
 * sorted list of folded texts, so comparing two rows is an integer compare. Single inserts, data
 * changes and removals move rows one at a time with row and layout signals. Resets, multi-row
 * inserts and filter changes rebuild inside a model reset. guarded holds back source changes that
 * arrive while the proxy's own signals are being handled.
 */
#include "gridproxy.h"

#include "field.h"
#include "table.h"
#include "tablemodel.h"

#include <QSet>
#include <algorithm>

namespace {
// Texts sort by their case-folded letters, with ё as е: Russian alphabetical order, and cheap
// enough to rank 100,000 names at once (a collator's keys cost several times more). Latin and
// Russian letters fold in place; a text with any other letter takes Qt's full folding.
QString sortText(QString text) {
    // data() detaches a shared QString, so the in-place folding changes only this copy; callers
    // move their text in to avoid a copy.
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = p[i];
        // ASCII capitals become lowercase by adding 0x20; other ASCII stays as it is.
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                p[i] = char16_t(c + 0x20);
        } else if (c >= u'А' && c <= u'Я') {
            p[i] = char16_t(c + 0x20);
        } else if (c == u'Ё' || c == u'ё') {
            p[i] = u'е';
        } else if (c < u'а' || c > u'я') {
            QString folded = std::move(text).toCaseFolded();
            folded.replace(u'ё', u'е');
            return folded;
        }
    }
    return text;
}
// Dates order by their own calendar and clock: no time zone is consulted per row.
qint64 dateKey(const QDateTime &when) {
    // Milliseconds counted from the date's Julian day plus the time of day, so one day later adds
    // 86,400,000. Two rows with the same date and clock time get equal keys whatever their time
    // zones.
    return when.date().toJulianDay() * 86400000 + when.time().msecsSinceStartOfDay();
}
} // namespace

GridProxy::GridProxy(TableModel *source, QObject *parent)
    : QAbstractProxyModel(parent)
    , m_model(source) {
    // One slot per source column, left empty until the column becomes a sort key.
    m_keys.resize(size_t(source->columnCount()));
    QAbstractProxyModel::setSourceModel(source);
    // The source's reset is wrapped by the proxy's own, with rebuild in between, so views see only
    // the finished state.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &GridProxy::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
        if (!m_filters.isEmpty())
            Q_EMIT rowsRefiltered();
    });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
    connect(
        source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) { onRowsAboutToBeRemoved(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { onRowsRemoved(first, last); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                onDataChanged(topLeft.row(), bottomRight.row(), topLeft.column(),
                              bottomRight.column());
            });
    // Header changes are passed through unchanged, since headerData also forwards to the source.
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    // Builds figures, keys and order for the rows the source already holds.
    rebuild();
}

Table *GridProxy::table() const {
    return m_model->table();
}

bool GridProxy::isPendingRow(int sourceRow) const {
    const Table *t = table();
    // While the table is in Insert state, the row just past its recorded rows is the pending one:
    // with 10 records, source row 10.
    return t->state() == Table::Insert && sourceRow == t->recordCount();
}

// ---- the item model ----

QModelIndex GridProxy::index(int row, int column, const QModelIndex &parent) const {
    // A flat list: any parent, or any row outside the shown rows, gives an invalid index.
    if (parent.isValid() || row < 0 || size_t(row) >= m_rows.size() || column < 0 ||
        column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex GridProxy::parent(const QModelIndex &) const {
    return QModelIndex();
}

QModelIndex GridProxy::sibling(int row, int column, const QModelIndex &) const {
    return index(row, column);
}

int GridProxy::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridProxy::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_model->columnCount();
}

bool GridProxy::hasChildren(const QModelIndex &parent) const {
    return !parent.isValid() && !m_rows.empty();
}

QModelIndex GridProxy::mapToSource(const QModelIndex &proxyIndex) const {
    // Indexes of other models are rejected, since their row numbers mean nothing in m_rows.
    if (!proxyIndex.isValid() || proxyIndex.model() != this ||
        size_t(proxyIndex.row()) >= m_rows.size())
        return QModelIndex();
    return m_model->index(m_rows[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex GridProxy::mapFromSource(const QModelIndex &sourceIndex) const {
    // A hidden row's -1 makes index() return an invalid index.
    if (!sourceIndex.isValid() || size_t(sourceIndex.row()) >= m_viewRows.size())
        return QModelIndex();
    return index(m_viewRows[size_t(sourceIndex.row())], sourceIndex.column());
}

QVariant GridProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    // Columns are the table model's own, whether or not any row is shown.
    if (orientation == Qt::Horizontal)
        return m_model->headerData(section, orientation, role);
    return QAbstractItemModel::headerData(section, orientation, role);
}

// ---- sorting ----

bool GridProxy::isKeyColumn(size_t column) const {
    // A linear scan over the keys, done for each column whenever rows are inserted or erased.
    return std::any_of(m_sortKeys.begin(), m_sortKeys.end(),
                       [&](const SortKey &k) { return size_t(k.column) == column; });
}

bool GridProxy::isTextColumn(int column) const {
    // Text columns are ranked, with rankAllTexts and rankOf; every other type is keyed by its own
    // numeric value.
    switch (m_model->fieldAt(column)->type()) {
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::Lookup:
        return true;
    default:
        return false;
    }
}

void GridProxy::setSortKeys(const QList<SortKey> &keys) {
    m_sortKeys = keys;
    // A column that stops being a key drops its arrays, since insertSourceRows and eraseSourceRows
    // no longer keep them in step. A new key column whose arrays do not match the row count is
    // computed afresh.
    for (size_t column = 0; column < m_keys.size(); ++column) {
        if (!isKeyColumn(column))
            m_keys[column] = ColumnKeys();
        else if (m_keys[column].values.size() != sourceRows())
            computeColumn(int(column));
    }
    // changeLayout keeps persistent indexes, such as selection and current cell, on the same
    // records across the re-sort.
    changeLayout([this] { arrange(); });
}

void GridProxy::sortByHeader(int column, bool extend) {
    QList<SortKey> keys = m_sortKeys;
    const auto it = std::find_if(keys.begin(), keys.end(),
                                 [&](const SortKey &k) { return k.column == column; });
    const auto toggled = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    // With extend, clicking an existing key toggles its order and a new column is appended as the
    // last key. Otherwise the column becomes the only key and toggles only if it already was.
    // Example: with keys [A asc, B asc], a plain click on B gives [B asc], and a second click
    // gives [B desc].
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

void GridProxy::computeColumn(int column) {
    ColumnKeys &keys = m_keys[size_t(column)];
    // Fresh arrays with every row null and an empty rank list, sized to the current source rows.
    keys = ColumnKeys{std::vector<qint64>(sourceRows()), std::vector<char>(sourceRows(), 1), {}};
    if (isTextColumn(column)) {
        // Ranking all texts in one sort avoids rankOf's insert-and-shift for each distinct text.
        rankAllTexts(column);
        return;
    }
    for (size_t row = 0; row < sourceRows(); ++row)
        computeKey(column, int(row));
}

void GridProxy::rankAllTexts(int column) {
    ColumnKeys &keys = m_keys[size_t(column)];
    const int fieldIndex = m_model->fieldAt(column)->index();
    const size_t rows = keys.values.size();
    std::vector<QString> texts(rows);
    std::vector<int> byText;
    byText.reserve(rows);
    for (size_t row = 0; row < rows; ++row) {
        QVariant v = table()->rowValue(int(row), fieldIndex);
        keys.nulls[row] = v.isNull();
        if (v.isNull())
            continue;
        texts[row] = v.toString();
        v.clear(); // the text alone holds its letters, so folding needs no copy
        texts[row] = sortText(std::move(texts[row]));
        byText.push_back(int(row));
    }
    // Sorted by the four letters after the part every text shares (names of one pattern), as
    // one integer; the rest of the text is compared only when those are equal.
    qsizetype shared = byText.empty() ? 0 : texts[size_t(byText.front())].size();
    for (const int row : byText) {
        const QString &text = texts[size_t(row)];
        const QString &first = texts[size_t(byText.front())];
        shared = std::min(shared, text.size());
        shared = std::mismatch(first.begin(), first.begin() + shared, text.begin()).first -
                 first.begin();
    }
    struct Entry {
        quint64 head;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(byText.size());
    for (const int row : byText) {
        const QString &text = texts[size_t(row)];
        quint64 head = 0;
        // Four 16-bit code units fill the 64 bits; a text that ends early pads with 0, so a prefix
        // sorts before its longer forms. Example: "ab12" and "ab3" share 2, giving heads from "12"
        // and from "3".
        for (qsizetype i = shared; i < shared + 4; ++i)
            head = head << 16 | (i < text.size() ? text[i].unicode() : 0);
        entries.push_back({head, row});
    }
    const auto tail = [&](int row) { return QStringView(texts[size_t(row)]).mid(shared); };
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head;
        return tail(a.row) < tail(b.row);
    });
    // order holds each distinct folded text once, ascending, and a row's value is its text's
    // index. Folded "a", "b", "b" give order [a, b] and values 0, 1, 1.
    keys.order.clear();
    for (const Entry &entry : entries) {
        QString &text = texts[size_t(entry.row)];
        if (keys.order.empty() || keys.order.back() != text)
            keys.order.push_back(std::move(text));
        keys.values[size_t(entry.row)] = qint64(keys.order.size() - 1);
    }
}

// Binary search in the sorted list: a known text returns its index, and a new one is inserted
// there. Example: with order [a, c] and values 0, 1, inserting b returns 1 and rows holding c move
// to 2.
qint64 GridProxy::rankOf(ColumnKeys &keys, const QString &text) {
    const QString key = sortText(text);
    const auto it = std::lower_bound(keys.order.begin(), keys.order.end(), key);
    const qint64 rank = it - keys.order.begin();
    if (it != keys.order.end() && *it == key)
        return rank;
    // A new text: the ranks after it move up by one, which keeps every row's order.
    keys.order.insert(it, key);
    for (size_t row = 0; row < keys.values.size(); ++row)
        if (!keys.nulls[row] && keys.values[row] >= rank)
            ++keys.values[row];
    return rank;
}

void GridProxy::computeKey(int column, int row) {
    ColumnKeys &keys = m_keys[size_t(column)];
    const Field *field = m_model->fieldAt(column);
    const QVariant v = table()->rowValue(row, field->index());
    // Null while ranking, so that a new text does not move this row's old rank.
    keys.nulls[size_t(row)] = true;
    qint64 value = 0;
    if (!v.isNull()) {
        // Each type maps to a qint64 that orders like the value itself; Money uses its raw
        // integer.
        switch (field->type()) {
        case FieldType::Money:
            value = v.value<Money>().raw();
            break;
        case FieldType::DateTime:
            value = dateKey(v.toDateTime());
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
    keys.nulls[size_t(row)] = v.isNull();
    keys.values[size_t(row)] = value;
}

int GridProxy::compareRows(int column, int a, int b) const {
    const ColumnKeys &keys = m_keys[size_t(column)];
    const bool nullA = keys.nulls[size_t(a)];
    const bool nullB = keys.nulls[size_t(b)];
    // Nulls sort first: a null a against a non-null b gives 0−1 = −1, and two nulls are equal.
    if (nullA || nullB)
        return int(nullB) - int(nullA);
    const qint64 x = keys.values[size_t(a)];
    const qint64 y = keys.values[size_t(b)];
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool GridProxy::lessKeys(int a, int b) const {
    for (const SortKey &sk : m_sortKeys) {
        const int c = compareRows(sk.column, a, b);
        if (c != 0)
            return sk.order == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    // Ties fall back to the source row, so the order is total and the binary searches in showRow
    // and reposition find one place.
    return a < b;
}

bool GridProxy::lessThan(int a, int b) const {
    const bool pendingA = isPendingRow(a);
    const bool pendingB = isPendingRow(b);
    // The pending row sorts after every other row.
    if (pendingA || pendingB)
        return pendingB && !pendingA;
    return lessKeys(a, b);
}

// ---- filtering and footer figures ----

QString GridProxy::shownText(int row, int column) const {
    // Filters and the filter list both compare the shown text, so a value picked from
    // distinctValues matches its rows.
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

void GridProxy::setColumnFilter(int column, const QString &text) {
    // insert replaces any filter already on the column.
    m_filters.insert(column, text);
    refilter();
}

void GridProxy::clearColumnFilter(int column) {
    // Refilters only if a filter was actually removed.
    if (m_filters.remove(column))
        refilter();
}

void GridProxy::clearFilters() {
    if (m_filters.isEmpty())
        return;
    m_filters.clear();
    refilter();
}

QStringList GridProxy::distinctValues(int column) const {
    // Values are gathered raw and each distinct one is formatted once: formatting or folding
    // every row would cost seconds on a large journal.
    const Field *field = m_model->fieldAt(column);
    if (!field)
        return {};
    const int fieldIndex = field->index();
    const int records = table()->recordCount();
    bool blank = false;
    QStringList values;
    const ColumnKeys &ranked = m_keys[size_t(column)];
    // The fast path needs the column's ranks to be current, which holds only while it is a sort
    // key.
    if (isTextColumn(column) && ranked.values.size() == sourceRows()) {
        // A sort key column has its texts ranked already: the rows are bucketed by rank, and
        // only spellings that differ within one rank (case, ё) need comparing.
        std::vector<QString> first(ranked.order.size());
        // first keeps the first spelling seen for each rank; others keeps the further distinct
        // spellings of that rank.
        QHash<qint64, QStringList> others;
        for (int row = 0; row < records; ++row) {
            if (ranked.nulls[size_t(row)]) {
                blank = true;
                continue;
            }
            const qint64 rank = ranked.values[size_t(row)];
            QString text = table()->rowValue(row, fieldIndex).toString();
            // An empty text counts as blank, like a null.
            if (text.isEmpty()) {
                blank = true;
            } else if (first[size_t(rank)].isNull()) {
                first[size_t(rank)] = std::move(text);
            } else if (first[size_t(rank)] != text) {
                QStringList &spellings = others[rank];
                if (!spellings.contains(text))
                    spellings.append(std::move(text));
            }
        }
        values.reserve(qsizetype(first.size()) + 1);
        if (blank)
            values.append(QString());
        for (size_t rank = 0; rank < first.size(); ++rank) {
            if (first[rank].isNull())
                continue;
            const auto it = others.constFind(qint64(rank));
            if (it == others.cend()) {
                values.append(std::move(first[rank]));
                continue;
            }
            QStringList spellings = *it;
            spellings.append(first[rank]);
            // The spellings of one rank are ordered by plain QString comparison and listed
            // together in place of that rank.
            std::sort(spellings.begin(), spellings.end());
            values.append(spellings);
        }
        return values;
    }
    // Without ranks, raw texts are deduplicated in a hash first, so each distinct text is folded
    // only once.
    if (isTextColumn(column)) {
        QHash<QString, char> seen;
        for (int row = 0; row < records; ++row) {
            const QVariant v = table()->rowValue(row, fieldIndex);
            QString text = v.isNull() ? QString() : v.toString();
            if (text.isEmpty())
                blank = true;
            else
                seen.insert(std::move(text), 0);
        }
        std::vector<std::pair<QString, QString>> keyed; // folded, shown
        keyed.reserve(size_t(seen.size()));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            keyed.emplace_back(sortText(it.key()), it.key());
        // Pairs sort by folded text first, then by shown text, so spellings that fold alike sit
        // together.
        std::sort(keyed.begin(), keyed.end());
        values.reserve(qsizetype(keyed.size()) + 1);
        if (blank)
            values.append(QString());
        for (auto &[folded, text] : keyed)
            values.append(std::move(text));
        return values;
    }
    // Numeric columns keep one row per distinct key and format only that row.
    std::vector<std::pair<qint64, int>> keyed; // value, a row holding it
    keyed.reserve(size_t(records));
    for (int row = 0; row < records; ++row) {
        const QVariant v = table()->rowValue(row, fieldIndex);
        if (v.isNull()) {
            blank = true;
            continue;
        }
        qint64 key = 0;
        switch (field->type()) {
        case FieldType::Money:
            key = v.value<Money>().raw();
            break;
        case FieldType::DateTime:
            key = dateKey(v.toDateTime());
            break;
        default:
            key = v.toLongLong();
            break;
        }
        keyed.emplace_back(key, row);
    }
    std::sort(keyed.begin(), keyed.end());
    // std::unique keeps the first pair of each run of equal keys, which is the one with the
    // smallest row.
    keyed.erase(std::unique(keyed.begin(), keyed.end(),
                            [](const auto &a, const auto &b) { return a.first == b.first; }),
                keyed.end());
    if (blank)
        values.append(QString());
    // Rounding to the shown decimals or minutes keeps the order, so equal texts are neighbours.
    for (const auto &[key, row] : keyed) {
        QString text = shownText(row, column);
        // Keys that differ but show alike appear once, such as 10:00:10 and 10:00:40 shown to the
        // minute as 10:00.
        if (values.isEmpty() || values.constLast() != text)
            values.append(std::move(text));
    }
    return values;
}

qint64 GridProxy::sumValue(int row, int column) const {
    const Field *field = m_model->fieldAt(column);
    const QVariant v = table()->rowValue(row, field->index());
    // A value the field cannot hold (marked in its cell) does not count: a copies count of
    // 2^63 from another program must not overflow the total.
    if (v.isNull() || !table()->rowProblem(row, field->index()).isEmpty())
        return 0;
    // Money sums as raw integers; sumText turns the total back into Money.
    return field->type() == FieldType::Money ? v.value<Money>().raw() : v.toLongLong();
}

void GridProxy::updateFigures(int row) {
    // The pending row stays accepted, so it is shown, but it is never counted in the figures.
    const bool pending = isPendingRow(row);
    bool accepted = true;
    if (!pending) {
        // Every filter must match; the loop stops at the first mismatch.
        for (auto it = m_filters.cbegin(); it != m_filters.cend() && accepted; ++it)
            accepted = shownText(row, it.key()) == it.value();
    }
    m_accepted[size_t(row)] = accepted;
    // GridFigures calls the lambda only for a counted row, so hidden and pending rows never read
    // their values.
    m_figures.set(size_t(row), accepted && !pending,
                  [&](size_t i) { return sumValue(row, m_sumColumns[qsizetype(i)]); });
}

void GridProxy::computeFigures() {
    const size_t rows = size_t(m_model->rowCount());
    // All per-row state is rebuilt from scratch, sized to the model's current rows.
    m_accepted.assign(rows, 0);
    m_figures.reset(rows, size_t(m_sumColumns.size()));
    for (size_t row = 0; row < rows; ++row)
        updateFigures(int(row));
}

void GridProxy::setSumColumns(const QList<int> &columns) {
    m_sumColumns = columns;
    computeFigures();
}

QString GridProxy::sumText(int column) const {
    const qsizetype i = m_sumColumns.indexOf(column);
    // A column that is not summed gets a null text, which GridFooter draws as no cell.
    if (i < 0)
        return QString();
    const qint64 sum = m_figures.sum(size_t(i));
    // Money totals show two decimals; other columns show the plain integer.
    return m_model->fieldAt(column)->type() == FieldType::Money ? Money::fromRaw(sum).toString(2)
                                                                : QString::number(sum);
}

// ---- the shown order ----

void GridProxy::updateViewRows(size_t from, size_t to) {
    // Rewrites the source-to-view map for view positions from to to, after those positions have
    // shifted.
    for (size_t i = from; i < to; ++i)
        m_viewRows[size_t(m_rows[i])] = int(i);
}

// m_busy counts nesting. Source changes that arrive meanwhile are queued by onDataChanged, and
// only the outermost call replays them, each row once in ascending order, across all columns.
template <typename Change> void GridProxy::guarded(Change change) {
    ++m_busy;
    change();
    if (--m_busy > 0 || m_deferred.empty())
        return;
    std::vector<int> rows;
    rows.swap(m_deferred);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows)
        onDataChanged(row, row, 0, columnCount() - 1);
}

// Shown rows are the accepted ones. Without sort keys they keep source order; the pending row is
// held back and always appended last. m_viewRows is rebuilt from the new order.
void GridProxy::arrange() {
    m_rows.clear();
    m_rows.reserve(sourceRows());
    int pending = -1;
    for (size_t row = 0; row < sourceRows(); ++row) {
        if (!m_accepted[row])
            continue;
        if (isPendingRow(int(row)))
            pending = int(row);
        else
            m_rows.push_back(int(row));
    }
    if (!m_sortKeys.isEmpty())
        std::sort(m_rows.begin(), m_rows.end(), [this](int a, int b) { return lessKeys(a, b); });
    if (pending >= 0)
        m_rows.push_back(pending);
    // Cleared to -1 first, so every row left out reads as hidden.
    m_viewRows.assign(sourceRows(), -1);
    updateViewRows(0, m_rows.size());
}

// Source rows behind the persistent indexes are recorded before the change and looked up again
// through the new m_viewRows afterwards. An index whose record is out of range or now hidden
// becomes invalid.
template <typename Change> void GridProxy::changeLayout(Change change) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        records.push_back(size_t(index.row()) < m_rows.size() ? m_rows[size_t(index.row())] : -1);
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(records[size_t(i)] < 0
                         ? QModelIndex()
                         : index(m_viewRows[size_t(records[size_t(i)])], before[i].column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridProxy::rebuild() {
    for (size_t column = 0; column < m_keys.size(); ++column)
        m_keys[column] = ColumnKeys();
    // Figures come before arrange because they fill m_accepted, which arrange reads; keys are then
    // computed only for sort columns.
    computeFigures();
    for (const SortKey &key : std::as_const(m_sortKeys))
        if (m_keys[size_t(key.column)].values.size() != sourceRows())
            computeColumn(key.column);
    arrange();
}

void GridProxy::refilter() {
    // Any number of rows may appear or vanish, so views get a reset rather than row-by-row
    // signals.
    beginResetModel();
    for (size_t row = 0; row < sourceRows(); ++row)
        updateFigures(int(row));
    arrange();
    endResetModel();
    Q_EMIT rowsRefiltered();
}

void GridProxy::showRow(int row) {
    // Needs m_rows sorted by lessThan, with row not yet in it; upper_bound places it after every
    // row that sorts before or equal to it.
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                     [this](int a, int b) { return lessThan(a, b); });
    const int viewRow = int(at - m_rows.begin());
    guarded([&] {
        beginInsertRows(QModelIndex(), viewRow, viewRow);
        m_rows.insert(m_rows.begin() + viewRow, row);
        // Each row after the insertion point moves down one, so its mapping is refreshed.
        updateViewRows(size_t(viewRow), m_rows.size());
        endInsertRows();
    });
}

void GridProxy::hideRow(int row) {
    guarded([&] {
        // Needs the row to be shown; its view position comes from the map before removal.
        const int viewRow = m_viewRows[size_t(row)];
        beginRemoveRows(QModelIndex(), viewRow, viewRow);
        m_rows.erase(m_rows.begin() + viewRow);
        m_viewRows[size_t(row)] = -1;
        updateViewRows(size_t(viewRow), m_rows.size());
        endRemoveRows();
    });
}

void GridProxy::reposition(int row) {
    const auto less = [this](int a, int b) { return lessThan(a, b); };
    const size_t from = size_t(m_viewRows[size_t(row)]);
    // Only the neighbours are checked: if the row still sorts between them the order holds and
    // nothing moves. Otherwise the search runs in the part above or below it.
    const bool up = from > 0 && less(row, m_rows[from - 1]);
    const bool down = !up && from + 1 < m_rows.size() && less(m_rows[from + 1], row);
    if (!up && !down)
        return;
    guarded([&] {
        changeLayout([&] {
            const auto begin = m_rows.begin();
            const auto here = begin + qsizetype(from);
            if (up) {
                // rotate moves the row up to to and pushes the rows between down by one. Example:
                // with [5, 3, 8, 2], from 3 and to 1, the result is [5, 2, 3, 8] and view rows 1
                // to 3 are refreshed.
                const auto to = std::upper_bound(begin, here, row, less);
                std::rotate(to, here, here + 1);
                updateViewRows(size_t(to - begin), from + 1);
            } else {
                const auto to = std::upper_bound(here + 1, m_rows.end(), row, less);
                std::rotate(here, here + 1, to);
                updateViewRows(from, size_t(to - begin));
            }
        });
    });
}

// ---- following the source ----

// Every per-row array grows and shrinks here, so they stay in step with the table's rows.
void GridProxy::insertSourceRows(size_t at, size_t count) {
    const auto pos = qsizetype(at);
    for (size_t column = 0; column < m_keys.size(); ++column) {
        if (!isKeyColumn(column))
            continue;
        ColumnKeys &keys = m_keys[column];
        // New rows start null with value 0 until computeKey fills them.
        keys.values.insert(keys.values.begin() + pos, count, 0);
        keys.nulls.insert(keys.nulls.begin() + pos, count, 1);
    }
    // New rows start unaccepted and hidden until updateFigures and showRow deal with them.
    m_accepted.insert(m_accepted.begin() + pos, count, 0);
    m_figures.insertRows(at, count);
    m_viewRows.insert(m_viewRows.begin() + pos, count, -1);
    // Source rows at or after the insert shift up: 2 rows inserted at 5 turn row 7 into 9.
    for (int &row : m_rows)
        if (size_t(row) >= at)
            row += int(count);
}

void GridProxy::eraseSourceRows(size_t begin, size_t end) {
    const auto from = qsizetype(begin);
    const auto to = qsizetype(end);
    for (size_t column = 0; column < m_keys.size(); ++column) {
        if (!isKeyColumn(column))
            continue;
        ColumnKeys &keys = m_keys[column];
        keys.values.erase(keys.values.begin() + from, keys.values.begin() + to);
        keys.nulls.erase(keys.nulls.begin() + from, keys.nulls.begin() + to);
    }
    m_accepted.erase(m_accepted.begin() + from, m_accepted.begin() + to);
    m_figures.eraseRows(begin, end);
    m_viewRows.erase(m_viewRows.begin() + from, m_viewRows.begin() + to);
    // Source rows past the erased range shift down by its length.
    for (int &row : m_rows)
        if (size_t(row) >= end)
            row -= int(end - begin);
}

void GridProxy::onRowsInserted(int first, int last) {
    const size_t at = size_t(first);
    const size_t count = size_t(last - first + 1);
    insertSourceRows(at, count);
    // Keys and acceptance are computed before showRow, whose search reads them.
    for (int row = first; row <= last; ++row) {
        for (const SortKey &key : std::as_const(m_sortKeys))
            computeKey(key.column, row);
        updateFigures(row);
    }
    // Several new rows rebuild the order inside a reset rather than being shown one by one.
    if (count > 1) {
        beginResetModel();
        arrange();
        endResetModel();
    } else if (m_accepted[at]) {
        showRow(first);
    }
}

void GridProxy::onRowsAboutToBeRemoved(int first, int last) {
    // The rows leave the view while the table still holds them, so that whatever the view
    // reads meanwhile maps to the right records.
    m_removing = {first, last};
    std::vector<int> shown;
    for (int row = first; row <= last; ++row) {
        const size_t r = size_t(row);
        // The rows' parts leave the figures and they stop being accepted; their slots go later, in
        // onRowsRemoved.
        m_figures.drop(r);
        m_accepted[r] = 0;
        if (m_viewRows[r] >= 0)
            shown.push_back(m_viewRows[r]);
    }
    // Removing from the highest view row down keeps the positions of rows still to be removed
    // valid.
    std::sort(shown.begin(), shown.end(), std::greater<>());
    guarded([&] {
        for (const int viewRow : shown) {
            beginRemoveRows(QModelIndex(), viewRow, viewRow);
            m_viewRows[size_t(m_rows[size_t(viewRow)])] = -1;
            m_rows.erase(m_rows.begin() + viewRow);
            updateViewRows(size_t(viewRow), m_rows.size());
            endRemoveRows();
        }
    });
}

void GridProxy::onRowsRemoved(int first, int last) {
    // The per-row arrays shrink only after the source has dropped the rows, and the range is then
    // cleared.
    eraseSourceRows(size_t(first), size_t(last) + 1);
    m_removing = {-1, -1};
}

void GridProxy::onDataChanged(int first, int last, int firstColumn, int lastColumn) {
    if (m_busy > 0) {
        // A view reacting to a change of ours moved the table: looked at once ours is done.
        for (int row = std::max(first, 0); row <= last; ++row)
            m_deferred.push_back(row);
        return;
    }
    // Rows are bounded by sourceRows, so a change reported past the end is ignored.
    for (int row = std::max(first, 0); row <= last && size_t(row) < sourceRows(); ++row) {
        if (row >= m_removing.first && row <= m_removing.second)
            continue;
        for (const SortKey &key : std::as_const(m_sortKeys))
            computeKey(key.column, row);
        // Read before updateFigures so the row's old visibility can be compared with its new
        // acceptance.
        const bool wasShown = m_viewRows[size_t(row)] >= 0;
        updateFigures(row);
        if (wasShown && !m_accepted[size_t(row)]) {
            hideRow(row);
            // Emitted after the row has left the view.
            Q_EMIT rowFilteredOut(row);
        } else if (!wasShown && m_accepted[size_t(row)]) {
            showRow(row);
        } else if (wasShown) {
            reposition(row);
            // Read after reposition, which may have moved the row.
            const int viewRow = m_viewRows[size_t(row)];
            Q_EMIT dataChanged(index(viewRow, firstColumn), index(viewRow, lastColumn));
        }
    }
}
