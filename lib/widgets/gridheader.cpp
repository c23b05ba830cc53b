#include "gridheader.h"

#include "gridproxy.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr int ButtonWidth = 14;
constexpr int ArrowWidth = 10;
} // namespace

GridHeader::GridHeader(GridProxy *proxy, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_proxy(proxy) {
    setSectionsClickable(true);
    setSortIndicatorShown(false);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT sortClicked(section, m_releaseModifiers); });
    connect(proxy, &QAbstractItemModel::layoutChanged, viewport(), qOverload<>(&QWidget::update));
}

QRect GridHeader::buttonRect(const QRect &section) const {
    return QRect(section.right() - ButtonWidth, section.top() + 2, ButtonWidth - 1,
                 section.height() - 4);
}

QRect GridHeader::filterButtonRect(int logicalIndex) const {
    return buttonRect(
        QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()));
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();

    const QRect button = buttonRect(rect);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = button;
    opt.state |= QStyle::State_Raised;
    if (m_proxy->hasColumnFilter(logicalIndex))
        opt.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, painter, this);
    opt.rect = button.adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, painter, this);

    const QList<GridProxy::SortKey> keys = m_proxy->sortKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i].column != logicalIndex)
            continue;
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = QRect(button.left() - ArrowWidth - 2, rect.center().y() - ArrowWidth / 2,
                           ArrowWidth, ArrowWidth);
        style()->drawPrimitive(keys[i].order == Qt::AscendingOrder ? QStyle::PE_IndicatorArrowUp
                                                                   : QStyle::PE_IndicatorArrowDown,
                               &arrow, painter, this);
        if (keys.size() > 1) {
            QFont small = font();
            small.setPointSizeF(small.pointSizeF() * 0.7);
            painter->setFont(small);
            painter->drawText(arrow.rect.translated(-ArrowWidth, 0), Qt::AlignCenter,
                              QString::number(i + 1));
        }
    }
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    size.rwidth() += ButtonWidth + 2 * ArrowWidth;
    return size;
}

void GridHeader::mousePressEvent(QMouseEvent *event) {
    const int section = logicalIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && section >= 0 &&
        filterButtonRect(section).contains(event->position().toPoint())) {
        // The button opens the filter list; it neither sorts nor starts a drag.
        m_buttonPressed = true;
        event->accept();
        Q_EMIT filterButtonClicked(section);
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event) {
    if (m_buttonPressed) {
        m_buttonPressed = false;
        event->accept();
        return;
    }
    m_releaseModifiers = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
}
