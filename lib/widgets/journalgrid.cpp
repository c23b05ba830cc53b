/*
 * Puts a Table on screen as a sortable, filterable grid: a TableModel over the table's fields is
 * wrapped in a GridProxy, which a DataGridView shows with a GridHeader, a GridFooter and a filter
 * bar above. Header clicks and filter popups change the proxy; the proxy's signals then refresh
 * the filter bar and drop hidden records from the selection. The selection is a set of table
 * bookmarks with an anchor for Shift ranges. ordered() turns that set into a cached list of shown
 * bookmarks in table-row order, and any table row change or selection edit marks that cache stale.
 * Without multi-select, the selection is just the table's current record.
 */
#include "journalgrid.h"

#include "datagridview.h"
#include "filterpopup.h"
#include "griddelegate.h"
#include "gridfooter.h"
#include "gridheader.h"
#include "gridproxy.h"
#include "tablemodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// "карточки" after "из 1", "из 21"; "карточек" otherwise.
QString cardsGenitive(int n) {
    // Picks the form by the last digits: 21 gives 21 % 10 == 1 and 21 % 100 == 21, so "карточки";
    // 11 and 111 give 11 % 100 == 11, so "карточек"; 5 gives "карточек".
    return n % 10 == 1 && n % 100 != 11 ? QStringLiteral("карточки") : QStringLiteral("карточек");
}

// Keeps the views quiet while the table walks through many records.
class ControlsDisabled {
public:
    // The constructor disables and the destructor enables again, so the table wakes on every way
    // out of the scope. Copying is deleted so that each disable is undone exactly once.
    explicit ControlsDisabled(Table *table)
        : m_table(table) {
        m_table->disableControls();
    }
    ~ControlsDisabled() { m_table->enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    Table *m_table;
};

// The names are in column order, so model column c is the field of GridColumn c.
QStringList fieldNames(const QList<GridColumn> &columns) {
    QStringList names;
    for (const GridColumn &c : columns)
        names.append(c.fieldName);
    return names;
}
} // namespace

JournalGrid::JournalGrid(Table *table, const QList<GridColumn> &columns, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
    , m_columns(columns)
    , m_model(new TableModel(table, fieldNames(columns), this))
    , m_proxy(new GridProxy(m_model, this)) {
    // Column indexes with footer Sum become sum columns. Columns with a sortIndex become ascending
    // sort keys ordered by that index: column 3 with sortIndex 0 and column 1 with sortIndex 1
    // give keys [3, 1].
    QList<int> sums;
    QList<std::pair<int, int>> keyed; // sort index, column
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (columns[c].footer == GridColumn::Sum)
            sums.append(int(c));
        if (columns[c].sortIndex >= 0)
            keyed.append({columns[c].sortIndex, int(c)});
    }
    m_proxy->setSumColumns(sums);
    std::sort(keyed.begin(), keyed.end());
    QList<GridProxy::SortKey> keys;
    for (const auto &[index, column] : keyed)
        keys.append({column, Qt::AscendingOrder});
    m_proxy->setSortKeys(keys);

    m_view = new DataGridView(m_proxy, this);
    m_header = new GridHeader(m_proxy, m_view);
    m_view->useHorizontalHeader(m_header);
    m_view->setItemDelegate(new GridDelegate(
        m_model, columns,
        [this](const QModelIndex &index) {
            // The delegate passes each row's bookmark (BookmarkRole) to isSelected to learn
            // whether the row is selected.
            return isSelected(index.data(TableModel::BookmarkRole).toLongLong());
        },
        m_view));
    // A designed width too narrow for its caption, sort mark and filter button is widened.
    for (qsizetype c = 0; c < columns.size(); ++c)
        m_view->setColumnWidth(int(c),
                               std::max(columns[c].width, m_header->sectionSizeHint(int(c))));
    // The footer asks footerText for each column's text.
    m_footer = new GridFooter(
        m_view, [this](int column) { return footerText(column); }, this);

    // The bar stays hidden until updateFilterBar finds a non-empty filter status.
    m_filterBar = new QFrame(this);
    m_filterBar->setObjectName("filterBar");
    m_filterBar->setAutoFillBackground(true);
    QPalette barPalette = m_filterBar->palette();
    barPalette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc8));
    m_filterBar->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(m_filterBar);
    barLayout->setContentsMargins(6, 2, 2, 2);
    m_filterText = new QLabel(m_filterBar);
    auto *clear = new QToolButton(m_filterBar);
    clear->setObjectName("clearFilters");
    clear->setText(QStringLiteral("Снять фильтр"));
    clear->setAutoRaise(true);
    barLayout->addWidget(m_filterText, 1);
    barLayout->addWidget(clear);
    m_filterBar->hide();
    // Clearing every filter repaints the header and has the view follow the table again, as
    // applyFilter does for a single column.
    connect(clear, &QToolButton::clicked, this, [this] {
        m_proxy->clearFilters();
        m_header->viewport()->update();
        m_view->followTable();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    connect(m_header, &GridHeader::sortClicked, this,
            [this](int column, Qt::KeyboardModifiers modifiers) {
                // Either Shift or Control extends the sort with a further key; a plain click sorts
                // by the column alone.
                m_proxy->sortByHeader(column,
                                      modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
                m_view->followTable();
                // The current card moved with the sort; it stays in sight.
                if (m_view->currentIndex().isValid())
                    m_view->scrollTo(m_view->currentIndex());
            });
    connect(m_header, &GridHeader::filterButtonClicked, this, &JournalGrid::showFilterList);
    // A refilter may hide any row, so every selected bookmark is checked. A single edited row that
    // fails the filters only drops its own bookmark.
    connect(m_proxy, &GridProxy::rowsRefiltered, this, &JournalGrid::dropHiddenFromSelection);
    connect(m_proxy, &GridProxy::rowFilteredOut, this, [this](int sourceRow) {
        if (m_selected.remove(m_table->rowBookmark(sourceRow)))
            selectionEdited();
    });
    // The shown count in the filter bar can change on a reset, an edit, an insert or a removal, so
    // each one refreshes the bar.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &JournalGrid::updateFilterBar);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, &JournalGrid::updateFilterBar);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &JournalGrid::updateFilterBar);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &JournalGrid::updateFilterBar);
    connect(m_view, &DataGridView::rowClicked, this, &JournalGrid::onRowClicked);
    connect(m_view, &DataGridView::rowKeyMoved, this, &JournalGrid::onRowKeyMoved);
    m_tableConnections << connect(table, &Table::currentChanged, this,
                                  &JournalGrid::onCurrentRecordChanged);
    // ordered() sorts by table row number, so any insert, removal or reset of table rows makes the
    // cache stale.
    const auto rowsMoved = [this] { m_orderedValid = false; };
    m_tableConnections << connect(table, &Table::rowsReset, this, rowsMoved)
                       << connect(table, &Table::rowInserted, this, rowsMoved)
                       << connect(table, &Table::rowRemoved, this, rowsMoved);
    m_tableConnections << connect(table, &Table::stateChanged, this, [this](Table::State state) {
        // A closed table's bookmarks mean nothing to the next open.
        if (state == Table::Inactive)
            clearSelection();
    });
    // In single-select mode this selects the current record from the start.
    onCurrentRecordChanged();
}

JournalGrid::~JournalGrid() {
    // An open cell editor commits while the children go: nothing may reach this half-gone grid.
    disconnect(m_proxy, nullptr, this, nullptr);
    disconnect(m_view, nullptr, this, nullptr);
    disconnect(m_header, nullptr, this, nullptr);
}

void JournalGrid::setErrorHandler(std::function<void(const QString &)> handler) {
    m_view->setErrorHandler(std::move(handler));
}

// An out-of-range column gives an empty text. A Count footer shows the count note, when one is
// set, in place of the number of visible records.
QString JournalGrid::footerText(int column) const {
    if (column < 0 || column >= m_columns.size())
        return QString();
    switch (m_columns[column].footer) {
    case GridColumn::Count:
        return m_countNote.isEmpty() ? QString::number(m_proxy->visibleRecordCount()) : m_countNote;
    case GridColumn::Sum:
        return m_proxy->sumText(column);
    case GridColumn::NoFooter:
        break;
    }
    return QString();
}

// ---- filters ----

FilterPopup *JournalGrid::showFilterList(int column) {
    // The popup lists every distinct value of the column and marks the current filter. Its choice
    // goes to applyFilter, where all == true clears the column's filter.
    auto *popup = new FilterPopup(m_proxy->distinctValues(column), m_proxy->hasColumnFilter(column),
                                  m_proxy->columnFilter(column), this);
    connect(popup, &FilterPopup::chosen, this,
            [this, column](bool all, const QString &value) { applyFilter(column, all, value); });

    QListView *list = popup->list();
    const int left = m_header->sectionViewportPosition(column);
    const QPoint below = m_header->mapToGlobal(QPoint(left, m_header->height()));
    // The height fits at most 16 rows plus the frames. With 40 values, 20-pixel rows and a 1-pixel
    // frame: 16 * 20 + 2 + 2 = 324. The width is the section's width, but at least 160, and the
    // popup opens just below the column's header section.
    const int rows = std::min(int(list->model()->rowCount()), 16);
    popup->resize(std::max(m_header->sectionSize(column), 160),
                  rows * list->sizeHintForRow(0) + 2 * popup->frameWidth() + 2);
    popup->move(below.x(), below.y());
    popup->show();
    list->scrollTo(list->currentIndex());
    list->setFocus();
    return popup;
}

void JournalGrid::applyFilter(int column, bool all, const QString &value) {
    if (all)
        m_proxy->clearColumnFilter(column);
    else
        m_proxy->setColumnFilter(column, value);
    // Set or cleared, the filter state changes, so the header is repainted.
    m_header->viewport()->update();
    // A current card the filter hides would stay in the card pane while the grid shows
    // others: the first shown card becomes current.
    if (!m_proxy->isShown(m_table->recNo()) && m_proxy->rowCount() > 0 &&
        m_table->state() == Table::Browse)
        m_view->setCurrentIndex(m_proxy->index(0, std::max(m_view->currentIndex().column(), 0)));
    m_view->followTable();
}

// Empty when there is no filter or the table is closed, which hides the bar. The whole count comes
// from the table and the shown count from the proxy: 3 shown of 21 gives "Показано 3 из 21
// карточки".
QString JournalGrid::filterStatus() const {
    if (!m_proxy->hasFilters() || !m_table->isOpen())
        return QString();
    const int all = m_table->recordCount();
    return QStringLiteral("Показано %1 из %2 %3")
        .arg(m_proxy->visibleRecordCount())
        .arg(all)
        .arg(cardsGenitive(all));
}

void JournalGrid::updateFilterBar() {
    const QString status = filterStatus();
    m_filterText->setText(status);
    m_filterBar->setVisible(!status.isEmpty());
}

// erase returns the next iterator, so the loop advances only past kept bookmarks. A bookmark with
// no shown row is removed. selectionEdited runs only if something went, which avoids a needless
// selectionChanged.
void JournalGrid::dropHiddenFromSelection() {
    bool dropped = false;
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        if (m_proxy->isShown(m_table->rowOfBookmark(*it))) {
            ++it;
        } else {
            it = m_selected.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        selectionEdited();
}

// ---- selection ----

Table::Bookmark JournalGrid::bookmarkOfViewRow(int viewRow) const {
    // Maps the view row to a table row through the view, then takes that row's bookmark.
    return m_table->rowBookmark(m_view->sourceRow(viewRow));
}

// Every selection change passes through here. It marks the ordered cache stale, drops a count note
// so the footer shows the live count again, repaints the rows and emits selectionChanged.
void JournalGrid::selectionEdited() {
    m_orderedValid = false;
    if (!m_countNote.isEmpty()) {
        m_countNote.clear();
        m_footer->update();
    }
    m_view->viewport()->update();
    Q_EMIT selectionChanged();
}

// NoBookmark leaves the selection empty but still becomes the anchor.
void JournalGrid::selectOnly(Table::Bookmark bookmark) {
    m_selected.clear();
    if (bookmark != Table::NoBookmark)
        m_selected.insert(bookmark);
    m_anchor = bookmark;
    selectionEdited();
}

// The range is inclusive in either direction: selectRange(7, 3) covers view rows 3 to 7. A
// negative start is clamped to 0, and rows without a bookmark are skipped. Nothing is emitted
// here; each caller calls selectionEdited itself.
void JournalGrid::selectRange(int fromViewRow, int toViewRow) {
    const auto [first, last] = std::minmax(fromViewRow, toViewRow);
    for (int row = std::max(first, 0); row <= last; ++row) {
        const Table::Bookmark bookmark = bookmarkOfViewRow(row);
        if (bookmark != Table::NoBookmark)
            m_selected.insert(bookmark);
    }
}

void JournalGrid::onRowClicked(int viewRow, Qt::KeyboardModifiers modifiers,
                               Qt::MouseButton button) {
    // In single-select mode clicks change nothing here; the selection follows the current record
    // through onCurrentRecordChanged.
    if (!m_multiSelect)
        return;
    const Table::Bookmark bookmark = bookmarkOfViewRow(viewRow);
    if (button == Qt::RightButton) {
        // The popup menu acts on the selection it was opened over, as in a file manager.
        if (!m_selected.contains(bookmark))
            selectOnly(bookmark);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (modifiers & Qt::ShiftModifier) {
        // The range runs from the anchor's view row to the clicked row. If the anchor is not
        // shown, only the clicked row is selected. Ctrl+Shift adds the range to the selection, and
        // the anchor stays where it was.
        const int anchorRow = m_view->viewRow(m_table->rowOfBookmark(m_anchor));
        if (!(modifiers & Qt::ControlModifier))
            m_selected.clear();
        selectRange(anchorRow >= 0 ? anchorRow : viewRow, viewRow);
        selectionEdited();
    } else if (modifiers & Qt::ControlModifier) {
        // remove returns false when the bookmark was absent, and only then is it added, so
        // Ctrl+click toggles the row. Either way the row becomes the anchor.
        if (!m_selected.remove(bookmark) && bookmark != Table::NoBookmark)
            m_selected.insert(bookmark);
        m_anchor = bookmark;
        selectionEdited();
    } else {
        selectOnly(bookmark);
    }
}

void JournalGrid::onRowKeyMoved(int viewRow, int previousRow, Qt::KeyboardModifiers modifiers) {
    if (!m_multiSelect)
        return;
    if (modifiers & Qt::ShiftModifier) {
        // With no shown anchor, the row left behind, or the new row when there is none, becomes
        // the anchor. The range then replaces the selection rather than adding to it.
        int anchorRow = m_view->viewRow(m_table->rowOfBookmark(m_anchor));
        if (anchorRow < 0) {
            anchorRow = previousRow >= 0 ? previousRow : viewRow;
            m_anchor = bookmarkOfViewRow(anchorRow);
        }
        m_selected.clear();
        selectRange(anchorRow, viewRow);
        selectionEdited();
    } else {
        // Ctrl+Home and Ctrl+End included: the highlight follows the current card.
        selectOnly(bookmarkOfViewRow(viewRow));
    }
}

// Keeps the current record as the whole selection in single-select mode. A closed table gives an
// empty selection.
void JournalGrid::onCurrentRecordChanged() {
    if (!m_multiSelect)
        selectOnly(m_table->isOpen() ? m_table->bookmark() : Table::NoBookmark);
}

void JournalGrid::setMultiSelect(bool on) {
    m_multiSelect = on;
    // Switched on, nothing is selected until the user clicks or moves: a print run started
    // at once must not print the card that merely has the focus.
    selectOnly(!on && m_table->isOpen() ? m_table->bookmark() : Table::NoBookmark);
}

// The result is rebuilt only after invalidation. It keeps only bookmarks whose rows still exist
// and are shown, in table-row order: selected rows 9, 2 and 5 with row 5 filtered out give the
// bookmarks of rows 2 and 9.
const std::vector<Table::Bookmark> &JournalGrid::ordered() const {
    if (m_orderedValid)
        return m_ordered;
    std::vector<std::pair<int, Table::Bookmark>> rows;
    rows.reserve(size_t(m_selected.size()));
    for (const Table::Bookmark bookmark : m_selected) {
        const int row = m_table->rowOfBookmark(bookmark);
        if (row >= 0 && m_proxy->isShown(row))
            rows.emplace_back(row, bookmark);
    }
    std::sort(rows.begin(), rows.end());
    m_ordered.clear();
    m_ordered.reserve(rows.size());
    for (const auto &[row, bookmark] : rows)
        m_ordered.push_back(bookmark);
    m_orderedValid = true;
    return m_ordered;
}

int JournalGrid::selectedCount() const {
    // A closed table reports no selection, even while bookmarks are still held.
    return m_table->isOpen() ? int(ordered().size()) : 0;
}

Table::Bookmark JournalGrid::selectedRow(int i) const {
    const auto &rows = ordered();
    return i >= 0 && size_t(i) < rows.size() && m_table->isOpen() ? rows[size_t(i)]
                                                                  : Table::NoBookmark;
}

QList<Table::Bookmark> JournalGrid::selectedBookmarks() const {
    if (!m_table->isOpen())
        return {};
    const auto &rows = ordered();
    return QList<Table::Bookmark>(rows.begin(), rows.end());
}

void JournalGrid::clearSelection() {
    m_selected.clear();
    m_anchor = Table::NoBookmark;
    selectionEdited();
}

// Adds every shown row to the selection and keeps what was already there; the anchor is unchanged.
// The record being inserted is skipped, since it has no stored bookmark yet.
void JournalGrid::selectAll() {
    if (!m_table->isOpen())
        return;
    const int shown = m_proxy->rowCount();
    m_selected.reserve(shown);
    for (int viewRow = 0; viewRow < shown; ++viewRow) {
        const int row = m_view->sourceRow(viewRow);
        if (!m_proxy->isPendingRow(row))
            m_selected.insert(m_table->rowBookmark(row));
    }
    selectionEdited();
}

// Bookmarks the table cannot find are dropped, yet the first given bookmark becomes the anchor
// whether it was found or not.
void JournalGrid::selectBookmarks(const QList<Table::Bookmark> &bookmarks) {
    m_selected.clear();
    for (const Table::Bookmark bookmark : bookmarks)
        if (m_table->rowOfBookmark(bookmark) >= 0)
            m_selected.insert(bookmark);
    m_anchor = bookmarks.isEmpty() ? Table::NoBookmark : bookmarks.constFirst();
    selectionEdited();
}

// The note stands in the Count footer until the next selection edit clears it.
void JournalGrid::setCountNote(const QString &note) {
    m_countNote = note;
    m_footer->update();
}

// The bookmarks are taken in table-row order and walked from the last row to the first. A bookmark
// the table cannot go to is only dropped from the selection. The views are quiet for the whole
// loop and wake at the block's end, before selectionEdited notifies anyone.
void JournalGrid::deleteSelection() {
    const QList<Table::Bookmark> rows = selectedBookmarks();
    {
        ControlsDisabled quiet(m_table);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            if (m_table->gotoBookmark(*it))
                m_table->remove();
            m_selected.remove(*it);
            m_orderedValid = false;
        }
        // Emptied before the table wakes the views, so a single-row grid picks the new
        // current record.
        m_selected.clear();
        m_anchor = Table::NoBookmark;
    }
    selectionEdited();
}
