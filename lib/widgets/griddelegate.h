#pragma once

#include "gridcolumn.h"

#include <QList>
#include <QStyledItemDelegate>
#include <functional>

class TableModel;

// Paints and edits the cells of a data grid by its column list: column colours, bold money and
// spin columns, rows the grid reports as selected; opens the editor of the column's kind.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // isSelected: whether the row of a (view) index is selected; may be empty.
    GridDelegate(TableModel *model, const QList<GridColumn> &columns,
                 std::function<bool(const QModelIndex &)> isSelected, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const GridColumn *column(const QModelIndex &index) const;

    TableModel *m_model;
    QList<GridColumn> m_columns;
    std::function<bool(const QModelIndex &)> m_isSelected;
};
