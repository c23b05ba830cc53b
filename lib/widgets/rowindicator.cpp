/*
 * Paints a grid's vertical header as a row indicator: every section gets the style's header
 * background, and the current row also gets a marker chosen from the table's state. A table state
 * change repaints the viewport. A left press on a section becomes rowPressed, in place of the
 * header's own section selection.
 */
#include "rowindicator.h"

#include "table.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

RowIndicator::RowIndicator(QAbstractItemView *view, Table *table)
    : QHeaderView(Qt::Vertical, view)
    , m_view(view)
    , m_table(table) {
    setSectionResizeMode(QHeaderView::Fixed);
    // Sections are the font height plus 6 pixels tall, and the header is the browse marker's width
    // plus 10 pixels.
    setDefaultSectionSize(fontMetrics().height() + 6);
    setMinimumSectionSize(fontMetrics().height() + 2);
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("▶")) + 10);
    setHighlightSections(false);
    m_tableConnections << connect(table, &Table::stateChanged, viewport(),
                                  qOverload<>(&QWidget::update));
}

QString RowIndicator::marker(int row) const {
    // Only the view's current row carries a marker, and an Inactive table shows none even there.
    if (row < 0 || row != m_view->currentIndex().row())
        return QString();
    switch (m_table->state()) {
    case Table::Insert:
        return QStringLiteral("*");
    case Table::Edit:
        return QStringLiteral("I");
    case Table::Browse:
        return QStringLiteral("▶");
    case Table::Inactive:
        break;
    }
    return QString();
}

void RowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    const QString mark = marker(logicalIndex);
    if (!mark.isEmpty())
        painter->drawText(rect, Qt::AlignCenter, mark);
}

void RowIndicator::mousePressEvent(QMouseEvent *event) {
    // Rows are neither resized nor dragged here; a press picks the row like a cell click.
    const int row = logicalIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && row >= 0)
        Q_EMIT rowPressed(row, event->modifiers());
    event->accept();
}

// Every row asks for the same default height, so content never resizes a section.
QSize RowIndicator::sectionSizeFromContents(int) const {
    return QSize(width(), defaultSectionSize());
}
