#pragma once

#include "connectionguard.h"
#include "gridcolumn.h"
#include "table.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <vector>

class DataGridView;
class GridFooter;
class GridHeader;
class GridProxy;
class FilterPopup;
class QLabel;
class TableModel;

// The journal grid: every record of a table in a sortable, filterable grid with a footer line
// and a selection of records kept by bookmark.
//
// Sorting and filtering happen in the grid only; the table's record order never changes.
// Header click: sort by that column (again: reverse); Shift or Ctrl + click: add the column as
// a further sort key (again: reverse it). The arrow at the right of a header opens the list of
// the column's values; "(Все)" drops that column's filter. While a filter is on, a bar above
// the grid says how many of the cards are shown.
//
// Selection. Multi-select on: a plain click or keyboard move selects the focused row alone,
// Ctrl+click adds or removes a row, Shift+click and Shift+arrows select the range from the
// anchor row; a right-click keeps the selection when it falls on a selected row and selects
// the row alone otherwise. Multi-select off: the focused row is the selection. Only shown rows
// are selected: a row a filter hides leaves the selection. The selected records are handed out
// in the table's record order, whatever the display order.
class JournalGrid : public QWidget {
    Q_OBJECT
public:
    JournalGrid(Table *table, const QList<GridColumn> &columns, QWidget *parent = nullptr);
    ~JournalGrid() override;

    Table *table() const { return m_table; }
    DataGridView *view() const { return m_view; }
    GridProxy *proxy() const { return m_proxy; }
    GridHeader *header() const { return m_header; }
    GridFooter *footer() const { return m_footer; }

    // Refused edits and failed moves are reported here (the caller shows them).
    void setErrorHandler(std::function<void(const QString &)> handler);

    bool multiSelect() const { return m_multiSelect; }
    // On: nothing is selected until the next click or key. Off: the focused row is selected.
    void setMultiSelect(bool on);

    int selectedCount() const;
    // The i-th selected record in the table's record order; NoBookmark when out of range.
    Table::Bookmark selectedRow(int i) const;
    QList<Table::Bookmark> selectedBookmarks() const;
    bool isSelected(Table::Bookmark bookmark) const { return m_selected.contains(bookmark); }
    void clearSelection();
    // Every record the grid shows.
    void selectAll();
    // Exactly these records (those the table has).
    void selectBookmarks(const QList<Table::Bookmark> &bookmarks);
    // A text the count footer shows in place of the count until the selection next changes.
    void setCountNote(const QString &note);
    // Deletes the selected records from the last to the first in the table's order, asking
    // nothing, then empties the selection. A DataError of the table ends it; the records
    // deleted so far stay deleted and the rest stay selected.
    void deleteSelection();

    // Opens the value list of a column's filter (as the header's arrow does).
    FilterPopup *showFilterList(int column);
    // Sets or drops a column's filter as a choice in its list does.
    void applyFilter(int column, bool all, const QString &value);
    // "Показано N из M карточек" while a filter is on; empty otherwise.
    QString filterStatus() const;

Q_SIGNALS:
    void selectionChanged();

private:
    void onRowClicked(int viewRow, Qt::KeyboardModifiers modifiers, Qt::MouseButton button);
    void dropHiddenFromSelection();
    void updateFilterBar();
    void onRowKeyMoved(int viewRow, int previousRow, Qt::KeyboardModifiers modifiers);
    void onCurrentRecordChanged();
    Table::Bookmark bookmarkOfViewRow(int viewRow) const;
    void selectRange(int fromViewRow, int toViewRow);
    void selectionEdited();
    void selectOnly(Table::Bookmark bookmark);
    const std::vector<Table::Bookmark> &ordered() const;
    QString footerText(int column) const;

    Table *m_table;
    QList<GridColumn> m_columns;
    TableModel *m_model;
    GridProxy *m_proxy;
    DataGridView *m_view;
    GridHeader *m_header;
    GridFooter *m_footer;
    QWidget *m_filterBar;
    QLabel *m_filterText;

    bool m_multiSelect = false;
    QString m_countNote;
    QSet<Table::Bookmark> m_selected;
    Table::Bookmark m_anchor = Table::NoBookmark;
    // The selection in the table's record order, rebuilt when the selection or the rows change.
    mutable std::vector<Table::Bookmark> m_ordered;
    mutable bool m_orderedValid = false;
    ConnectionGuard m_tableConnections;
};
