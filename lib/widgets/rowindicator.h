#pragma once

#include "connectionguard.h"

#include <QHeaderView>

class QAbstractItemView;
class Table;

// The row indicator column of a data grid: a marker on the current row showing the table's
// state ("▶" browsing, "I" editing, "*" a record being inserted). Rows have one fixed height.
class RowIndicator : public QHeaderView {
    Q_OBJECT
public:
    RowIndicator(QAbstractItemView *view, Table *table);

    // The marker painted on that row ("" on rows that are not current).
    QString marker(int row) const;

Q_SIGNALS:
    void rowPressed(int row, Qt::KeyboardModifiers modifiers);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QAbstractItemView *m_view;
    Table *m_table;
    ConnectionGuard m_tableConnections;
};
