/*
 * Builds a reference-list grid whose proxy sorts the table's rows ascending by one column, with
 * each column's width and in-place editor taken from the caller's column list.
 */
#include "refgrid.h"

#include "griddelegate.h"
#include "gridproxy.h"
#include "tablemodel.h"

#include <QHeaderView>

namespace {
// The TableModel is parented to the proxy, and the constructor parents the proxy to the grid, so
// destroying the grid frees both.
GridProxy *sortedModel(Table *table, const QList<GridColumn> &columns, int sortColumn) {
    QStringList names;
    for (const GridColumn &c : columns)
        names.append(c.fieldName);
    auto *proxy = new GridProxy(new TableModel(table, names));
    proxy->tableModel()->setParent(proxy);
    proxy->setSortKeys({{sortColumn, Qt::AscendingOrder}});
    return proxy;
}
} // namespace

RefGrid::RefGrid(Table *table, const QList<GridColumn> &columns, int sortColumn, QWidget *parent)
    : DataGridView(sortedModel(table, columns, sortColumn), parent) {
    proxy()->setParent(this);
    setItemDelegate(new GridDelegate(proxy()->tableModel(), columns, {}, this));
    for (qsizetype c = 0; c < columns.size(); ++c)
        setColumnWidth(int(c), columns[c].width);
    horizontalHeader()->setSortIndicator(sortColumn, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
}
