/*
 * Draws and handles the column header of a grid sorted and filtered by GridProxy. layoutIn splits
 * each section from its right edge leftwards: first the filter button, then a place number and an
 * arrow for each sort key on the column, and the caption gets whatever width is left. paintSection
 * lets the style draw a blank section face and then paints these parts itself.
 * sectionSizeFromContents reserves room for every mark. A press on the button emits
 * filterButtonClicked and is kept from QHeaderView; other clicks come out as sortClicked, with the
 * modifiers read at release.
 */
#include "gridheader.h"

#include "gridproxy.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

namespace {
// Pixel sizes of the parts, shared by layoutIn and by the width reserved in
// sectionSizeFromContents.
constexpr int ButtonWidth = 15;
constexpr int ArrowWidth = 9;
constexpr int Gap = 3;
constexpr int Margin = 4;

// A small triangle pointing down or up, centred in the rect.
void drawTriangle(QPainter *painter, const QRect &rect, bool down, const QColor &colour) {
    const QPointF c = QRectF(rect).center();
    // w is half the shorter side; the base reaches w/1.2 either side of the centre and the height
    // is 0.6·w. For a 9×9 rect, w is 4.5, the base runs ±3.75 and h is 2.7.
    const qreal w = std::min(rect.width(), rect.height()) / 2.0;
    const qreal h = w * 0.6;
    QPainterPath path;
    if (down) {
        path.moveTo(c.x() - w / 1.2, c.y() - h / 2);
        path.lineTo(c.x() + w / 1.2, c.y() - h / 2);
        // The tip goes one pixel past half the height, so the triangle is a little taller than h.
        path.lineTo(c.x(), c.y() + h / 2 + 1);
    } else {
        path.moveTo(c.x() - w / 1.2, c.y() + h / 2);
        path.lineTo(c.x() + w / 1.2, c.y() + h / 2);
        path.lineTo(c.x(), c.y() - h / 2 - 1);
    }
    path.closeSubpath();
    // save and restore keep the antialiasing, pen and brush set here out of the caller's later
    // painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPath(path);
    painter->restore();
}
} // namespace

GridHeader::GridHeader(GridProxy *proxy, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_proxy(proxy) {
    setSectionsClickable(true);
    // Qt's own indicator stays off because paintSection draws an arrow for every key the proxy
    // holds.
    setSortIndicatorShown(false);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionClicked, this,
            [this](int section) { Q_EMIT sortClicked(section, m_releaseModifiers); });
    // Sort keys and filters change the marks while the sections stay the same, so the proxy's
    // layout changes and resets repaint the viewport.
    connect(proxy, &QAbstractItemModel::layoutChanged, viewport(), qOverload<>(&QWidget::update));
    connect(proxy, &QAbstractItemModel::modelReset, viewport(), qOverload<>(&QWidget::update));
}

QFont GridHeader::placeFont() const {
    QFont small = font();
    // Place numbers use three quarters of the header font's point size.
    small.setPointSizeF(small.pointSizeF() * 0.75);
    return small;
}

GridHeader::SectionLayout GridHeader::layoutIn(const QRect &section, int logicalIndex) const {
    SectionLayout l;
    // For a section starting at x=100 that is 80 wide, right() is 179, so the button starts at
    // 164, is 14 wide, and leaves 2 pixels above and below.
    l.button = QRect(section.right() - ButtonWidth, section.top() + 2, ButtonWidth - 1,
                     section.height() - 4);
    // right is the rightmost free pixel; each part placed moves it left past the part and a gap.
    int right = l.button.left() - Gap;
    const QList<GridProxy::SortKey> keys = m_proxy->sortKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i].column != logicalIndex)
            continue;
        // A place number appears only when more than one key sorts; a single key needs no rank.
        // Continuing the example with two keys, where "2" is 6 wide: the place spans 156–161 and
        // the arrow spans 147–155.
        if (keys.size() > 1) {
            const int w = QFontMetrics(placeFont()).horizontalAdvance(QString::number(i + 1));
            l.place = QRect(right - w + 1, section.top(), w, section.height());
            right = l.place.left() - 1;
        }
        l.arrow = QRect(right - ArrowWidth + 1, section.center().y() - ArrowWidth / 2, ArrowWidth,
                        ArrowWidth);
        right = l.arrow.left() - Gap;
    }
    l.caption = QRect(section.left() + Margin, section.top(),
                      std::max(0, right - section.left() - Margin + 1), section.height());
    return l;
}

GridHeader::SectionLayout GridHeader::sectionLayout(int logicalIndex) const {
    // The section's current viewport position and size, which are the same coordinates
    // paintSection receives.
    return layoutIn(
        QRect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height()),
        logicalIndex);
}

QRect GridHeader::filterButtonRect(int logicalIndex) const {
    return sectionLayout(logicalIndex).button;
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    // The style draws the section's face; caption and marks are placed here, side by side.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    // Text and indicator are cleared so the style draws only the face; the caption is drawn later
    // into its own rect.
    opt.text.clear();
    opt.sortIndicator = QStyleOptionHeader::None;
    // The style may change pen, brush or clip, so its drawing is wrapped in save and restore.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();

    const SectionLayout l = layoutIn(rect, logicalIndex);
    const QPalette &pal = palette();
    const QString caption =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                : QString();
    painter->save();
    painter->setPen(pal.color(QPalette::ButtonText));
    painter->setFont(font());
    painter->drawText(l.caption, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(caption, Qt::ElideRight, l.caption.width()));
    painter->restore();

    // A descending key points the arrow down and an ascending key points it up.
    if (!l.arrow.isNull()) {
        const QList<GridProxy::SortKey> keys = m_proxy->sortKeys();
        for (const GridProxy::SortKey &key : keys) {
            if (key.column == logicalIndex)
                drawTriangle(painter, l.arrow, key.order == Qt::DescendingOrder,
                             pal.color(QPalette::ButtonText));
        }
    }
    // The number shown is the key's position in the sort, counted from 1.
    if (!l.place.isNull()) {
        const QList<GridProxy::SortKey> keys = m_proxy->sortKeys();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i].column != logicalIndex)
                continue;
            painter->save();
            painter->setFont(placeFont());
            painter->setPen(pal.color(QPalette::ButtonText));
            painter->drawText(l.place, Qt::AlignCenter, QString::number(i + 1));
            painter->restore();
        }
    }

    // The filter button: raised when no filter is on, filled with the highlight while one is.
    const bool filtered = m_proxy->hasColumnFilter(logicalIndex);
    painter->save();
    if (filtered) {
        painter->fillRect(l.button, pal.color(QPalette::Highlight));
        painter->setPen(pal.color(QPalette::Highlight).darker(130));
        // Shrunk by one pixel because a one-pixel outline would otherwise reach one pixel past the
        // filled rect on the right and bottom.
        painter->drawRect(l.button.adjusted(0, 0, -1, -1));
    } else {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = l.button;
        button.state |= QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &button, painter, this);
    }
    painter->restore();
    // The drop arrow is inset 3 pixels; on the highlighted fill it takes the highlighted-text
    // colour so it still shows.
    drawTriangle(painter, l.button.adjusted(3, 3, -3, -3), true,
                 pal.color(filtered ? QPalette::HighlightedText : QPalette::ButtonText));
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Room for the caption with every mark beside it, whatever the sort keys become.
    const QString caption =
        model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                : QString();
    // Space for the widest case: button, gap, arrow, gap, and a one-digit place number plus a
    // pixel. The width is reserved even when no key is on the column, so sorting never makes the
    // caption jump.
    const int marks =
        ButtonWidth + Gap + ArrowWidth + Gap + QFontMetrics(placeFont()).horizontalAdvance("9") + 1;
    size.setWidth(
        std::max(size.width(), Margin + fontMetrics().horizontalAdvance(caption) + 2 + marks));
    return size;
}

void GridHeader::mousePressEvent(QMouseEvent *event) {
    // logicalIndexAt returns -1 outside any section, which the condition checks before asking for
    // a button rect.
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
    // Stored before the base handler runs, because that handler emits the sectionClicked the
    // constructor's lambda re-emits.
    m_releaseModifiers = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
}
