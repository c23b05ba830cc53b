/*
 * A QTableView over a GridProxy that keeps its current cell and a Table's current record in step.
 * Moves from the table side (the table's currentChanged signal, proxy resets, row inserts and
 * removals) call followTable, which sets the view's current index from the record. A user move in
 * the view calls moveTableTo, which moves the table by bookmark. m_syncing is raised during each
 * of these, so the echo from the other side is ignored. Errors from the model or from moving go to
 * an optional handler or to the warning log, and row clicks and vertical key moves are reported by
 * signals.
 */
#include "datagridview.h"

#include "dataerror.h"
#include "gridproxy.h"
#include "rowindicator.h"
#include "table.h"
#include "tablemodel.h"

#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>

DataGridView::DataGridView(GridProxy *proxy, QWidget *parent)
    : QTableView(parent)
    , m_proxy(proxy)
    , m_model(proxy->tableModel())
    , m_table(proxy->table()) {
    // The row indicator reads the table directly to draw its marks.
    setVerticalHeader(new RowIndicator(this, m_table));
    setModel(proxy);
    // Selection is the owner's business; the view only tracks the current cell.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    useHorizontalHeader(horizontalHeader());
    // Model errors share the view's handler, falling back to the log.
    m_model->errorHandler = [this](const QString &message) { reportError(message); };

    // Only the table connection goes through m_tableConnections, which disconnects it when the
    // view is destroyed.
    m_tableConnections << connect(m_table, &Table::currentChanged, this, [this] {
        if (!m_syncing)
            followTable();
    });
    connect(proxy, &QAbstractItemModel::modelReset, this, &DataGridView::followTable);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &DataGridView::followTable);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &DataGridView::followTable);
    connect(static_cast<RowIndicator *>(verticalHeader()), &RowIndicator::rowPressed, this,
            &DataGridView::onIndicatorPressed);
    // Places the current cell on the table's record at once.
    followTable();
}

void DataGridView::useHorizontalHeader(QHeaderView *header) {
    // The header is replaced only when a different one is passed, then set up either way.
    if (header != horizontalHeader())
        setHorizontalHeader(header);
    header->setHighlightSections(false);
    // QTableView makes a header press select the column and move the current cell there.
    disconnect(header, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, this, nullptr);
}

void DataGridView::setErrorHandler(std::function<void(const QString &)> handler) {
    m_errorHandler = std::move(handler);
}

void DataGridView::reportError(const QString &message) const {
    if (m_errorHandler)
        m_errorHandler(message);
    else
        qWarning().noquote() << message;
}

int DataGridView::sourceRow(int viewRow) const {
    // Column 0 serves only to carry the row through the proxy mapping.
    return m_proxy->mapToSource(m_proxy->index(viewRow, 0)).row();
}

int DataGridView::viewRow(int sourceRow) const {
    return m_proxy->mapFromSource(m_model->index(sourceRow, 0)).row();
}

void DataGridView::followTable() {
    // A record outside the model's rows leaves target invalid, which clears the current cell.
    const int row = m_table->recNo();
    // Keeps the user's column, using 0 when there is none. Example: current column 3 and recNo 5
    // target the proxy cell mapped from source (5, 3).
    const int column = std::max(currentIndex().column(), 0);
    QModelIndex target;
    if (row >= 0 && row < m_model->rowCount())
        target = m_proxy->mapFromSource(m_model->index(row, column));
    // Nothing to do if already there, which also avoids scrolling again.
    if (target == currentIndex())
        return;
    QScopedValueRollback guard(m_syncing, true);
    // NoUpdate, since this view keeps no selection.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    if (target.isValid())
        scrollTo(target);
}

void DataGridView::moveTableTo(const QModelIndex &index) {
    // An invalid index maps to row -1 and does nothing.
    const int row = m_proxy->mapToSource(index).row();
    if (row < 0 || row == m_table->recNo())
        return;
    const Table::Bookmark bookmark = m_table->rowBookmark(row);
    // A row without a bookmark cannot be reached in the table.
    if (bookmark == Table::NoBookmark)
        return;
    {
        // Moving posts a pending edit first; the table may refuse and stay where it is.
        QScopedValueRollback guard(m_syncing, true);
        try {
            m_table->gotoBookmark(bookmark);
        } catch (const DataError &error) {
            reportError(error.message());
        }
    }
    // Runs even if the move failed, so the view returns to the record the table still holds.
    followTable();
}

void DataGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    // Repaints the indicator so its current-row mark moves with the cell.
    verticalHeader()->viewport()->update();
    // Only moves made by the user are passed on to the table.
    if (!m_syncing && current.isValid())
        moveTableTo(current);
}

void DataGridView::onIndicatorPressed(int row, Qt::KeyboardModifiers modifiers) {
    // The header reports a view row; the current column is kept.
    const QModelIndex index = m_proxy->index(row, std::max(currentIndex().column(), 0));
    setCurrentIndex(index);
    // Signals only if the move held; a refused table move puts the current cell back.
    if (currentIndex() == index)
        Q_EMIT rowClicked(row, modifiers, Qt::LeftButton);
}

void DataGridView::mousePressEvent(QMouseEvent *event) {
    // Kept as a persistent index because the base handler's move may post a record and change the
    // rows.
    const QPersistentModelIndex pressed = indexAt(event->position().toPoint());
    QTableView::mousePressEvent(event);
    // Reports the click only when the current cell ended up on the pressed row.
    if (pressed.isValid() && currentIndex().row() == pressed.row())
        Q_EMIT rowClicked(pressed.row(), event->modifiers(), event->button());
}

void DataGridView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        // The window's insert and delete commands, not the grid's.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter starts editing. While an editor is open, the key goes to the base handler instead.
        if (state() != EditingState && currentIndex().isValid()) {
            edit(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        // The editor handles the first Esc; this one drops the record's changes.
        if (m_table->state() == Table::Edit || m_table->state() == Table::Insert) {
            m_table->cancel();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }

    const QPersistentModelIndex before = currentIndex();
    // Compared after the base handler, so a key that does not change the record emits nothing.
    const Table::Bookmark recordBefore = m_table->bookmark();
    QTableView::keyPressEvent(event);
    static const QList<int> verticalMoves = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                             Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    if (verticalMoves.contains(event->key()) && currentIndex().isValid() &&
        m_table->bookmark() != recordBefore)
        Q_EMIT rowKeyMoved(currentIndex().row(), before.isValid() ? before.row() : -1,
                           event->modifiers());
}

QModelIndex DataGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    // Ctrl+Home and Ctrl+End go to the first and last card and stay in the column.
    if (current.isValid() && (modifiers & Qt::ControlModifier) &&
        (cursorAction == MoveHome || cursorAction == MoveEnd) && m_proxy->rowCount() > 0)
        return m_proxy->index(cursorAction == MoveHome ? 0 : m_proxy->rowCount() - 1,
                              current.column());
    if (!current.isValid() || (cursorAction != MoveNext && cursorAction != MovePrevious))
        return QTableView::moveCursor(cursorAction, modifiers);
    // Tab runs through the cells of a row and on to the next row; it stops at the ends.
    int row = current.row();
    int column = current.column();
    const int columns = m_proxy->columnCount();
    // Example with 4 columns: at (2, 3), MoveNext gives (3, 0); on the last row it stays at (2,
    // 3).
    if (cursorAction == MoveNext && ++column >= columns) {
        column = 0;
        if (++row >= m_proxy->rowCount())
            return current;
    } else if (cursorAction == MovePrevious && --column < 0) {
        // At (0, 0), MovePrevious stays put; at (2, 0) it goes to (1, 3) with 4 columns.
        column = columns - 1;
        if (--row < 0)
            return current;
    }
    return m_proxy->index(row, column);
}
