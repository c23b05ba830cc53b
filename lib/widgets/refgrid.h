#pragma once

#include "datagridview.h"
#include "gridcolumn.h"

// The grid of a reference list: the caller's columns, rows sorted ascending by one column (the
// table's own order untouched), the row indicator, cells edited in place. Leaving a row posts
// its changes and Esc drops them; rows are never inserted or deleted here.
class RefGrid : public DataGridView {
    Q_OBJECT
public:
    RefGrid(Table *table, const QList<GridColumn> &columns, int sortColumn = 0,
            QWidget *parent = nullptr);
};
