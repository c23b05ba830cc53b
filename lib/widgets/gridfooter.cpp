/*
 * Draws a strip under a QTableView with one sunken cell for each column whose text callback gives
 * a non-null string, each cell placed at its header section's viewport position. The constructor
 * connects the header's resize and move signals, the horizontal scroll bar and the model's change
 * signals to a repaint. paintEvent asks the callback for every column while painting, so the texts
 * show the model's current state.
 */
#include "gridfooter.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QTableView>

GridFooter::GridFooter(QTableView *view, std::function<QString(int)> text, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_text(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QHeaderView *header = view->horizontalHeader();
    const auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    QAbstractItemModel *model = view->model();
    connect(model, &QAbstractItemModel::dataChanged, this, repaint);
    connect(model, &QAbstractItemModel::rowsInserted, this, repaint);
    connect(model, &QAbstractItemModel::rowsRemoved, this, repaint);
    connect(model, &QAbstractItemModel::modelReset, this, repaint);
}

QSize GridFooter::sizeHint() const {
    // One line of text plus 8 pixels of padding; the width follows the view's own hint.
    return QSize(m_view->sizeHint().width(), fontMetrics().height() + 8);
}

QRect GridFooter::cellRect(int column) const {
    const QHeaderView *header = m_view->horizontalHeader();
    // The view's frame and its vertical header sit left of the first column, so both are added to
    // turn a section's viewport position into footer coordinates.
    const int left = m_view->frameWidth() + m_view->verticalHeader()->width() +
                     header->sectionViewportPosition(column);
    return QRect(left, 1, header->sectionSize(column), height() - 2);
}

void GridFooter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const int columns = m_view->model()->columnCount();
    const int viewLeft = m_view->frameWidth() + m_view->verticalHeader()->width();
    // The clip spans only the viewport, so a cell scrolled partly out of view never draws under
    // the vertical header.
    painter.setClipRect(QRect(viewLeft, 0, m_view->viewport()->width(), height()));
    for (int column = 0; column < columns; ++column) {
        const QString text = m_text(column);
        // A null text leaves the column without a cell; an empty non-null text still gets a frame.
        if (text.isNull())
            continue;
        const QRect cell = cellRect(column);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = cell.adjusted(1, 0, -1, 0);
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
        painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    }
}
