#pragma once

#include "connectionguard.h"

#include <QTableView>
#include <functional>

class GridProxy;
class Table;
class TableModel;

// A table view over a GridProxy that keeps the view's current row and the table's current
// record together, shows the row indicator, and edits in place: Enter or typing opens the cell
// editor, Tab walks the cells row after row, Esc closes the editor and a second Esc cancels the
// record's changes. Ins and Del are left to the window.
class DataGridView : public QTableView {
    Q_OBJECT
public:
    DataGridView(GridProxy *proxy, QWidget *parent = nullptr);

    Table *table() const { return m_table; }
    GridProxy *proxy() const { return m_proxy; }
    // Receives the messages of refused edits and failed moves.
    void setErrorHandler(std::function<void(const QString &)> handler);
    void reportError(const QString &message) const;

    // The table row of a view row (-1 when none).
    int sourceRow(int viewRow) const;
    int viewRow(int sourceRow) const;

    // Whether a cell editor is open.
    bool isEditing() const { return state() == EditingState; }

    // Installs a column header; its clicks sort or filter, they never move the current cell.
    void useHorizontalHeader(QHeaderView *header);

    // Puts the current cell on the table's current record.
    void followTable();

Q_SIGNALS:
    // The user clicked a row (after the current record moved there).
    void rowClicked(int viewRow, Qt::KeyboardModifiers modifiers, Qt::MouseButton button);
    // The user moved the current row with the keyboard, from previousRow.
    void rowKeyMoved(int viewRow, int previousRow, Qt::KeyboardModifiers modifiers);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void moveTableTo(const QModelIndex &index);
    void onIndicatorPressed(int row, Qt::KeyboardModifiers modifiers);

    GridProxy *m_proxy;
    TableModel *m_model;
    Table *m_table;
    std::function<void(const QString &)> m_errorHandler;
    bool m_syncing = false;
    ConnectionGuard m_tableConnections;
};
