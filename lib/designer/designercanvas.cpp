/*
 * Draws the current page of a report document in a QGraphicsView whose scene unit is the
 * millimetre, and turns mouse, key, wheel and drag-and-drop input into edits on the
 * DesignerDocument. drawBackground paints the paper, bands, captions, grid and column lines, and
 * rebuild makes one ObjectItem per object. The document's change and page signals call rebuild, so
 * every committed edit throws the scene away and builds it again. A press picks a Drag mode,
 * dragTo previews it by shifting items and setting snap guides, and finishDrag commits it once and
 * rebuilds. Band positions are never stored: bandRects works them out from the page each time they
 * are needed.
 */
#include "designercanvas.h"

#include "designerdata.h"
#include "designerdocument.h"
#include "objectpainter.h"
#include "sampleview.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Constants in pixels are turned into millimetres through pixelsToMm, so the distance they cover
// on the paper shrinks as the zoom grows.
constexpr double kPageGap = 10;     // mm of grey around the paper
constexpr double kHandlePixels = 6; // resize handles, on screen
constexpr double kGripPixels = 4;   // how near a band edge the mouse must be to grab it
constexpr double kSnapPixels = 5;   // how near another object's edge snaps
constexpr double kFineStep = 0.1;   // mm, arrow keys with Ctrl
constexpr double kClickPixels = 3;  // a press that moves less is a click, not a drag
// Bounds for setZoom, which clamps every request into this range.
constexpr double kMinZoom = 0.25, kMaxZoom = 8;
// Compared in drawBackground with the grid step in millimetres times the view's pixels per
// millimetre.
constexpr double kGridPixels = 4; // grid lines closer than this are not drawn

// The scene is in millimetres: lengths leave their unit here.
QRectF toScene(MmPoint topLeft, MmSize size) {
    // Each Mm is unwrapped with value(), so one scene unit is one millimetre; only the view's
    // transform turns it into pixels.
    return QRectF(topLeft.x.value(), topLeft.y.value(), size.width.value(), size.height.value());
}

// Colour of the snap guide lines drawn in drawForeground.
const QColor kGuideColor(230, 0, 160);

// Band kinds not listed fall through to white. In data view drawBackground ignores these colours
// and paints every band white.
QColor bandColor(BandKind kind) {
    switch (kind) {
    case BandKind::ReportTitle:
    case BandKind::ReportSummary:
        return QColor(255, 244, 214);
    case BandKind::PageHeader:
    case BandKind::PageFooter:
        return QColor(226, 239, 255);
    case BandKind::MasterData:
        return QColor(230, 248, 230);
    }
    return Qt::white;
}

} // namespace

// A view of one object: where it stands and how it looks are read from the document each time
// it is drawn; a drag only shifts or sizes the view until the edit is committed.
class ObjectItem : public QGraphicsItem {
public:
    // The item's position is its band's top-left corner plus the object's offset within the band.
    // Its size is read from the document only here, so a later change to the object shows only
    // after rebuild makes a new item.
    ObjectItem(const DesignerDocument *document, const ObjectRef &ref, const QPointF &bandOrigin,
               std::shared_ptr<const PreparedReport> printed = {})
        : m_document(document)
        , m_ref(ref)
        , m_printed(std::move(printed)) {
        const ReportObject *object = document->object(ref);
        m_size = QSizeF(object->width.value(), object->height.value());
        setPos(bandOrigin + QPointF(object->x.value(), object->y.value()));
    }

    const ObjectRef &ref() const { return m_ref; }
    // Takes a rectangle in scene millimetres during a drag. prepareGeometryChange must come before
    // m_size changes, so the scene drops the old bounds from its index and repaints them.
    void preview(const QRectF &pageRect) {
        prepareGeometryChange();
        setPos(pageRect.topLeft());
        m_size = pageRect.size();
    }

    // One millimetre of margin on each side leaves room for strokes on the frame's edge;
    // drawForeground takes it off again before outlining the selection.
    QRectF boundingRect() const override {
        return QRectF(QPointF(0, 0), m_size).adjusted(-1, -1, 1, 1);
    }
    // Reads the object again on each paint, so content changes show without moving the item. An
    // object that is gone paints nothing.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override {
        const ReportObject *object = m_document->object(m_ref);
        if (!object)
            return;
        // As printed: the object's own page, laid so that its frame covers the item.
        if (m_printed && object->kind() != ObjectKind::SubReport &&
            m_ref.index < m_printed->pageCount()) {
            // The object's index within its band is used as a page number of the prepared report.
            // A sub-report, or an index past the page count, falls back to the sketch. The page
            // rectangle starts at minus kSamplePad on both axes, so padding around the rendered
            // page lies outside the item's top-left corner.
            const QSizeF page = m_printed->pageSizeMm(m_ref.index);
            m_printed->paintPage(m_ref.index, painter,
                                 QRectF(QPointF(-kSamplePad, -kSamplePad), page));
            return;
        }
        paintObjectSketch(painter, *object, QRectF(QPointF(0, 0), m_size));
    }

private:
    const DesignerDocument *m_document;
    ObjectRef m_ref;
    QSizeF m_size;
    std::shared_ptr<const PreparedReport> m_printed;
};

DesignerCanvas::DesignerCanvas(DesignerDocument *document, QWidget *parent)
    : QGraphicsView(parent)
    , m_document(document) {
    // The scene is a member, so it lives exactly as long as the view.
    setScene(&m_scene);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The selection, guides and rubber band are painted over the whole view in drawForeground
    // rather than by items, so every update repaints the full viewport.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // Ctrl+wheel zoom keeps the point under the mouse in place.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setAcceptDrops(true);
    connect(document, &DesignerDocument::changed, this, &DesignerCanvas::rebuild);
    connect(document, &DesignerDocument::currentPageChanged, this, &DesignerCanvas::rebuild);
    // A selection change only needs a repaint. Page and content changes rebuild the items.
    connect(document, &DesignerDocument::selectionChanged, viewport(),
            qOverload<>(&QWidget::update));
    setZoom(1);
    rebuild();
}

// Pixels per millimetre are the logical dpi divided by kMmPerInch, times the zoom; the same factor
// is used on both axes. A request of 10 becomes 8, and a request of 0.1 becomes 0.25.
void DesignerCanvas::setZoom(double zoom) {
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    const double pixelsPerMm = logicalDpiX() / kMmPerInch * m_zoom;
    setTransform(QTransform::fromScale(pixelsPerMm, pixelsPerMm));
    Q_EMIT zoomChanged(m_zoom);
    Q_EMIT viewChanged();
}

// Emits viewChanged after scrolling as setZoom does after zooming, so anything that follows the
// visible area hears of both.
void DesignerCanvas::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    Q_EMIT viewChanged();
}

// A ref whose object no longer exists counts as unlocked.
bool DesignerCanvas::anyLocked(const QList<ObjectRef> &refs) const {
    return std::any_of(refs.cbegin(), refs.cend(), [this](const ObjectRef &ref) {
        const ReportObject *object = m_document->object(ref);
        return object && object->locked;
    });
}

void DesignerCanvas::setShowGrid(bool on) {
    m_showGrid = on;
    viewport()->update();
}

// The early return avoids a rebuild, which renders a sample for every band in data view.
void DesignerCanvas::setDataView(bool on) {
    if (m_dataView == on)
        return;
    m_dataView = on;
    rebuild();
}

void DesignerCanvas::setTool(Tool tool) {
    m_tool = tool;
    viewport()->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

// A step of zero or less becomes 1 mm, so the grid loop in drawBackground never divides by zero.
void DesignerCanvas::setGridStep(double step) {
    m_grid = step > 0 ? step : 1;
    viewport()->update();
}

// m11 is the horizontal scale of the view transform, in pixels per millimetre. setZoom scales both
// axes alike, so it serves for vertical lengths too. Example: at 3.78 px/mm, 6 pixels are about
// 1.59 mm.
double DesignerCanvas::pixelsToMm(double pixels) const {
    return pixels / transform().m11();
}

// The result is indexed like page.bands, not in print order, so rects[b] always belongs to band b.
// Example: with bands listed as [MasterData 20 mm, PageHeader 10 mm], a top margin of 10 mm, and
// PageHeader sorting before MasterData, PageHeader gets y 10 to 20 and MasterData y 20 to 40, yet
// rects[0] is still MasterData. An invalid current page gives an empty list.
QList<QRectF> DesignerCanvas::bandRects() const {
    QList<QRectF> rects;
    const auto &pages = m_document->document().pages;
    const int pageIndex = m_document->currentPage();
    if (pageIndex < 0 || pageIndex >= pages.size())
        return rects;
    const ReportPage &page = pages[pageIndex];
    // Bands stand in the order they print: by kind, then as listed.
    QList<int> order;
    for (int i = 0; i < page.bands.size(); ++i)
        order.append(i);
    // stable_sort keeps bands of the same kind in their listed order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return page.bands[a].kind < page.bands[b].kind; });
    rects.resize(page.bands.size());
    // Laid out in millimetres; the scene's rectangles are made from them at the end.
    Mm y = page.marginTop;
    for (int i : order) {
        const ReportBand &band = page.bands[i];
        // Only a MasterData band on a page with more than one column is narrowed to one column;
        // every other band spans the content width.
        const bool columned = band.kind == BandKind::MasterData && page.columns > 1;
        const Mm width = columned ? page.columnWidth() : page.contentWidth();
        rects[i] = toScene({page.marginLeft, y}, {width, band.height});
        y += band.height;
    }
    return rects;
}

// The vertical test is half-open, so a point on a shared edge belongs to the lower band.
// Horizontally, kPageGap of slack lets a click in the grey beside the paper still pick a band.
// Returns -1 when no band covers that height.
int DesignerCanvas::bandAt(const QPointF &mm) const {
    const QList<QRectF> rects = bandRects();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF &r = rects[i];
        if (mm.y() >= r.top() && mm.y() < r.bottom() && mm.x() >= r.left() - kPageGap &&
            mm.x() <= r.right() + kPageGap)
            return i;
    }
    return -1;
}

QRectF DesignerCanvas::objectRect(const ObjectRef &ref) const {
    const ReportObject *object = m_document->object(ref);
    const QList<QRectF> rects = bandRects();
    // Gives an empty rectangle for a missing object or a band index past the current page's bands.
    if (!object || ref.band >= rects.size())
        return {};
    const QPointF band = rects[ref.band].topLeft();
    return toScene(MmPoint{Mm(band.x()), Mm(band.y())} + MmPoint{object->x, object->y},
                   {object->width, object->height});
}

void DesignerCanvas::rebuild() {
    // Any drag is dropped here, because the items it would preview are deleted by clear just
    // below.
    m_drag = Drag::None;
    m_scene.clear();
    m_items.clear();
    const auto &pages = m_document->document().pages;
    const int pageIndex = m_document->currentPage();
    if (pageIndex < 0 || pageIndex >= pages.size())
        return;
    const ReportPage &page = pages[pageIndex];
    const QList<QRectF> rects = bandRects();
    // The sample report is built once for the page; outside data view an empty Report stands in,
    // and it is never rendered.
    const Report sample =
        m_dataView ? sampleReport(m_document->report(), m_document->data()) : Report();
    for (int b = 0; b < page.bands.size(); ++b) {
        std::shared_ptr<const PreparedReport> printed;
        // A data band over a source with no record to show keeps its expressions.
        const ReportBand &band = page.bands[b];
        const ReportDataSource *source =
            band.dataSource.isEmpty() ? nullptr : sample.dataSource(band.dataSource);
        // Only a MasterData band bound to a source can be empty: when the sample lacks that source
        // or it has no records, the band's objects keep their sketches and show their expressions.
        const bool empty = band.kind == BandKind::MasterData && !band.dataSource.isEmpty() &&
                           (!source || source->recordCount() == 0);
        if (m_dataView && !empty)
            printed = renderBandObjects(sample, band, m_document->document().variables);
        for (const ObjectRef &ref : m_document->objectsOf(pageIndex, b)) {
            auto *item = new ObjectItem(m_document, ref, rects[b].topLeft(), printed);
            m_scene.addItem(item);
            m_items.append(item);
        }
    }
    // The scene reaches below the paper when the bands together are taller than the page, so they
    // can still be scrolled to, and kPageGap of grey surrounds both.
    double bottom = page.height().value();
    for (const QRectF &r : rects)
        bottom = std::max(bottom, r.bottom());
    m_scene.setSceneRect(-kPageGap, -kPageGap, page.width().value() + 2 * kPageGap,
                         bottom + 2 * kPageGap);
    viewport()->update();
}

// The label being designed outlined, and the labels around it on the sheet in grey, where no
// other band stands.
void DesignerCanvas::drawLabelCells(QPainter *painter, const ReportPage &page,
                                    const QList<QRectF> &rects, const QRectF &content) const {
    // The first MasterData band in index order is taken as the label. Without one nothing is
    // drawn.
    int master = -1;
    for (int b = 0; b < rects.size() && master < 0; ++b) {
        if (page.bands[b].kind == BandKind::MasterData)
            master = b;
    }
    if (master < 0)
        return;
    const QRectF label = rects[master];
    // Example: column width 50 mm, column gap 5 mm, label height 30 mm, row gap 2 mm: cells start
    // every 55 mm across and every 32 mm down.
    const double pitchX = (page.columnWidth() + page.columnGap).value();
    const double pitchY = label.height() + page.rowGap.value();
    if (label.isEmpty() || pitchX <= 0 || pitchY <= 0)
        return;
    painter->setBrush(QColor(0, 0, 0, 16));
    painter->setPen(QPen(QColor(150, 150, 150), 0));
    constexpr int kMaxCells = 100; // a side; more would only be noise
    for (int row = 0; row < kMaxCells; ++row) {
        const double top = label.top() + row * pitchY;
        // Rows stop at the first one that would pass the content's bottom; the 1e-6 lets a row
        // that fits exactly still be drawn.
        if (top + label.height() > content.bottom() + 1e-6)
            break;
        for (int column = 0; column < std::min(page.columns, kMaxCells); ++column) {
            // The first cell is the label band itself, outlined after the loop instead.
            if (row == 0 && column == 0)
                continue;
            const QRectF cell(label.left() + column * pitchX, top, label.width(), label.height());
            // A cell shrunk by 0.01 mm is tested, so a band that only touches its edge does not
            // count as covering it.
            const bool covered = std::any_of(rects.begin(), rects.end(), [&](const QRectF &r) {
                return &r != &rects[master] &&
                       r.intersects(cell.adjusted(0.01, 0.01, -0.01, -0.01));
            });
            if (!covered)
                painter->drawRect(cell);
        }
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(90, 90, 90), 0));
    painter->drawRect(label);
}

// Everything is painted in scene millimetres: the dark rectangle offset by 1 mm behind the paper
// shows as its shadow.
void DesignerCanvas::drawBackground(QPainter *painter, const QRectF &rect) {
    painter->fillRect(rect, QColor(160, 160, 160));
    const auto &pages = m_document->document().pages;
    const int pageIndex = m_document->currentPage();
    if (pageIndex < 0 || pageIndex >= pages.size())
        return;
    const ReportPage &page = pages[pageIndex];
    const QRectF paper(0, 0, page.width().value(), page.height().value());
    painter->fillRect(paper.translated(1, 1), QColor(90, 90, 90));
    painter->fillRect(paper, Qt::white);

    // The printable area between the four margins; the grid, column lines and dashed outline are
    // all drawn in it.
    const QRectF content(page.marginLeft.value(), page.marginTop.value(),
                         page.contentWidth().value(),
                         (page.height() - page.marginTop - page.marginBottom).value());
    const QList<QRectF> rects = bandRects();
    for (int b = 0; b < rects.size(); ++b) {
        const ReportBand &band = page.bands[b];
        const QRectF &r = rects[b];
        // As printed the tag is white paper.
        painter->fillRect(r, m_dataView ? QColor(Qt::white) : bandColor(band.kind));
        // The current band's bottom line is solid blue, the others dashed grey. Width 0 makes a
        // cosmetic pen, one pixel wide at any zoom.
        painter->setPen(QPen(b == m_document->currentBand() ? QColor(0, 90, 200) : Qt::gray, 0,
                             b == m_document->currentBand() ? Qt::SolidLine : Qt::DashLine));
        painter->drawLine(QPointF(content.left(), r.bottom()),
                          QPointF(content.right(), r.bottom()));
        if (m_dataView)
            continue; // the tag alone, as it prints
        QString caption = band.name.isEmpty() ? bandKindName(band.kind) : band.name;
        if (!band.dataSource.isEmpty())
            caption += QStringLiteral(": ") + band.dataSource;
        TextContent label;
        label.text = caption;
        label.fontSize = 6;
        label.color = QColor(110, 110, 110);
        label.wordWrap = false;
        // The caption goes through the same sketch painter as objects, as a throwaway text object
        // 4 mm high placed 0.5 mm in and 0.3 mm down from the band's corner.
        paintObjectSketch(painter,
                          ReportObject{{}, Mm(0), Mm(0), Mm(r.width()), Mm(4), {}, {}, label},
                          QRectF(r.left() + 0.5, r.top() + 0.3, r.width() - 1, 4));
    }
    drawLabelCells(painter, page, rects, content);
    // Grid lines only where they are far enough apart to be told from each other; every
    // tenth millimetre darker. Counted from the content's corner, where snapping counts too.
    if (m_showGrid && m_grid * transform().m11() >= kGridPixels) {
        const QRectF area = content.intersected(rect);
        const auto lines = [&](double from, double to, double origin, auto draw) {
            // first and last are the indices of the grid lines inside [from, to], counted from
            // origin; the 1e-6 keeps a line lying exactly on an edge. Example: origin 15, grid 5,
            // from 17 to 42: first is ceil(0.4) = 1, last is floor(5.4) = 5, giving lines at 20,
            // 25, 30, 35 and 40.
            const long first = static_cast<long>(std::ceil((from - origin) / m_grid - 1e-6));
            const long last = static_cast<long>(std::floor((to - origin) / m_grid + 1e-6));
            for (long i = first; i <= last; ++i) {
                const double at = origin + i * m_grid;
                const double mm = at - origin;
                // A line is major when its distance from the content corner is a whole multiple of
                // 10 mm; with a 2.5 mm step every fourth line is darker.
                const bool major = std::abs(mm / 10 - std::round(mm / 10)) < 1e-6;
                painter->setPen(QPen(major ? QColor(0, 0, 0, 55) : QColor(0, 0, 0, 22), 0));
                draw(at);
            }
        };
        lines(area.left(), area.right(), content.left(), [&](double x) {
            painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        });
        lines(area.top(), area.bottom(), content.top(), [&](double y) {
            painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        });
    }
    painter->setPen(QPen(QColor(0, 0, 255, 110), 0, Qt::DashLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(content);
    // For each column after the first, a line where that column starts and, when there is a gap,
    // another where the previous column ends. Example: content left 10 mm, column width 50 mm, gap
    // 5 mm: for column 1, lines at 65 and 60.
    for (int c = 1; c < page.columns; ++c) {
        const double x = content.left() + c * (page.columnWidth() + page.columnGap).value();
        painter->drawLine(QPointF(x, content.top()), QPointF(x, content.bottom()));
        if (page.columnGap > Mm(0))
            painter->drawLine(QPointF(x - page.columnGap.value(), content.top()),
                              QPointF(x - page.columnGap.value(), content.bottom()));
    }
}

void DesignerCanvas::drawForeground(QPainter *painter, const QRectF &) {
    const QList<ObjectRef> selection = m_document->selection();
    // The handles keep the same size on screen at any zoom.
    const double handle = pixelsToMm(kHandlePixels);
    painter->setBrush(Qt::NoBrush);
    for (const ObjectItem *item : std::as_const(m_items)) {
        if (!selection.contains(item->ref()))
            continue;
        // Takes off the item's 1 mm padding, so the outline lies on the object's frame.
        const QRectF r = item->mapRectToScene(item->boundingRect().adjusted(1, 1, -1, -1));
        const bool locked = anyLocked({item->ref()});
        // Locked objects are outlined in red and get no handles.
        painter->setPen(QPen(locked ? QColor(200, 40, 40) : QColor(0, 90, 200), 0, Qt::DashLine));
        painter->drawRect(r);
        if (selection.size() != 1 || locked)
            continue;
        painter->setPen(QPen(Qt::black, 0));
        painter->setBrush(QColor(0, 90, 200));
        // Handles are numbered 0 to 7 clockwise from the top-left corner; handleAt, resizedRect
        // and the cursor table in mouseMoveEvent rely on this same order.
        const QList<QPointF> points = {r.topLeft(),     {r.center().x(), r.top()},
                                       r.topRight(),    {r.right(), r.center().y()},
                                       r.bottomRight(), {r.center().x(), r.bottom()},
                                       r.bottomLeft(),  {r.left(), r.center().y()}};
        for (const QPointF &p : points)
            painter->drawRect(QRectF(p - QPointF(handle / 2, handle / 2), QSizeF(handle, handle)));
        painter->setBrush(Qt::NoBrush);
    }
    // The rectangle a field dragged in from outside would take, set by dragMoveEvent.
    if (!m_dropGhost.isNull()) {
        painter->setPen(QPen(QColor(0, 90, 200), 0, Qt::DashLine));
        painter->setBrush(QColor(0, 90, 200, 40));
        painter->drawRect(m_dropGhost);
        painter->setBrush(Qt::NoBrush);
    }
    if (!m_guideXs.isEmpty() || !m_guideYs.isEmpty()) {
        // Guides run across the whole scene rectangle, grey border included.
        const QRectF paper = sceneRect();
        painter->setPen(QPen(kGuideColor, 0));
        for (double x : std::as_const(m_guideXs))
            painter->drawLine(QPointF(x, paper.top()), QPointF(x, paper.bottom()));
        for (double y : std::as_const(m_guideYs))
            painter->drawLine(QPointF(paper.left(), y), QPointF(paper.right(), y));
    }
    if (m_drag == Drag::Rubber) {
        painter->setPen(QPen(QColor(0, 90, 200), 0, Qt::DotLine));
        painter->drawRect(m_rubber.normalized());
    } else if (m_drag == Drag::BandHeight) {
        // value() gives an empty rectangle if m_dragBand is out of range. The line marks the
        // band's top plus the height being dragged.
        const QRectF band = bandRects().value(m_dragBand);
        painter->setPen(QPen(QColor(0, 90, 200), 0));
        painter->drawLine(QPointF(band.left(), band.top() + m_bandHeight),
                          QPointF(band.right(), band.top() + m_bandHeight));
    }
}

ObjectRef DesignerCanvas::objectAt(const QPointF &mm, bool *found) const {
    // Two pixels of slack let a zero-height line object be hit.
    const double slack = pixelsToMm(2); // lines have no area
    // The smallest object under the point wins, the topmost among equals: a frame drawn over a
    // whole tag must not hide the texts inside it.
    const ObjectItem *best = nullptr;
    double bestArea = 0;
    // Walks from the last added item, which lies on top in the scene. The strict comparison keeps
    // the first of equal areas, so the topmost wins ties. Example: a 100 × 50 mm frame around a 30
    // × 5 mm text: a click on the text picks the text, whose area is 150 against 5000. found must
    // point to a bool.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        const QRectF rect = objectRect((*it)->ref());
        const double area = rect.width() * rect.height();
        if (rect.adjusted(-slack, -slack, slack, slack).contains(mm) &&
            (!best || area < bestArea)) {
            best = *it;
            bestArea = area;
        }
    }
    *found = best != nullptr;
    return best ? best->ref() : ObjectRef{};
}

// Works only with exactly one object selected, like the handles drawn by drawForeground. Returns
// the handle's index in the shared clockwise order, or -1.
int DesignerCanvas::handleAt(const QPointF &mm) const {
    const QList<ObjectRef> selection = m_document->selection();
    if (selection.size() != 1)
        return -1;
    const QRectF r = objectRect(selection.first());
    // A handle is hit up to kHandlePixels from its centre on each axis, which is twice the
    // half-size it is drawn with.
    const double half = pixelsToMm(kHandlePixels);
    const QList<QPointF> points = {
        r.topLeft(),     {r.center().x(), r.top()},    r.topRight(),   {r.right(), r.center().y()},
        r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
    for (int i = 0; i < points.size(); ++i) {
        if (std::abs(points[i].x() - mm.x()) <= half && std::abs(points[i].y() - mm.y()) <= half)
            return i;
    }
    return -1;
}

// Returns the first band whose bottom edge lies within the grip distance and whose width covers
// the point. mousePressEvent and mouseMoveEvent only ask when no object is under the mouse.
int DesignerCanvas::bandEdgeAt(const QPointF &mm) const {
    const QList<QRectF> rects = bandRects();
    const double grip = pixelsToMm(kGripPixels);
    for (int i = 0; i < rects.size(); ++i) {
        if (std::abs(rects[i].bottom() - mm.y()) <= grip && mm.x() >= rects[i].left() &&
            mm.x() <= rects[i].right())
            return i;
    }
    return -1;
}

// With object snapping off, no rectangles are passed and only snapGrid() and the tolerance remain.
// Otherwise the band rectangles are targets too, besides every object not being moved.
SnapTargets DesignerCanvas::targetsExcept(const QList<ObjectRef> &moving) const {
    QList<QRectF> others;
    if (m_snapObjects) {
        for (const ObjectItem *item : m_items) {
            if (!moving.contains(item->ref()))
                others.append(objectRect(item->ref()));
        }
        for (const QRectF &band : bandRects())
            others.append(band);
    }
    return SnapTargets::fromRects(others, snapGrid(), pixelsToMm(kSnapPixels));
}

// Keeps the lines the box lines up with, for drawForeground; the caller repaints.
void DesignerCanvas::setGuides(const QRectF &box, const QList<ObjectRef> &moving) {
    const Guides guides = guidesFor(box, targetsExcept(moving));
    m_guideXs = guides.xs;
    m_guideYs = guides.ys;
}

// Also clears the drop ghost. The caller repaints.
void DesignerCanvas::clearGuides() {
    m_guideXs.clear();
    m_guideYs.clear();
    m_dropGhost = QRectF();
}

// Tool::Select is built like Text, so every tool value yields an object. Sizes are in millimetres;
// a line has zero height and only a width.
ReportObject DesignerCanvas::newObject(Tool tool, Mm x, Mm y) {
    ReportObject object;
    object.x = x;
    object.y = y;
    switch (tool) {
    case Tool::Select:
    case Tool::Text: {
        TextContent text;
        text.text = QStringLiteral("Текст");
        object = ReportObject{QStringLiteral("Текст"), x, y, Mm(40), Mm(8), {}, {}, text};
        break;
    }
    case Tool::Picture:
        object =
            ReportObject{QStringLiteral("Рисунок"), x, y, Mm(30), Mm(30), {}, {}, PictureContent{}};
        break;
    case Tool::Line:
        object = ReportObject{QStringLiteral("Линия"), x, y, Mm(30), Mm(0), {}, {}, LineContent{}};
        break;
    case Tool::Shape:
        object =
            ReportObject{QStringLiteral("Фигура"), x, y, Mm(30), Mm(20), {}, {}, ShapeContent{}};
        break;
    case Tool::Barcode:
        object = ReportObject{
            QStringLiteral("Штрихкод"), x, y, Mm(40), Mm(15), {}, {}, BarcodeContent{}};
        break;
    case Tool::SubReport:
        object = ReportObject{QStringLiteral("Вложенный"), x, y, Mm(60), Mm(20), {}, {},
                              SubReportContent{}};
        break;
    }
    return object;
}

// The new object's corner is the click position relative to its band, snapped to the grid. A click
// outside every band does nothing and keeps the tool. After an insert the tool returns to Select
// and toolDone is emitted.
void DesignerCanvas::insertAt(const QPointF &mm) {
    const int band = bandAt(mm);
    if (band < 0)
        return;
    const QRectF rect = bandRects()[band];
    const Mm x(::snapToGrid(mm.x() - rect.left(), snapGrid()));
    const Mm y(::snapToGrid(mm.y() - rect.top(), snapGrid()));
    const ReportObject object = newObject(m_tool, x, y);
    const int page = m_document->currentPage();
    if (m_tool == Tool::SubReport)
        m_document->insertSubReport(page, band, object);
    else
        m_document->insertObjects(page, band, {object});
    setTool(Tool::Select);
    Q_EMIT toolDone();
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event) {
    // Only the left button drives the canvas; other buttons go to QGraphicsView.
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    const QPointF mm = mapToScene(event->position().toPoint());
    m_pressMm = mm;
    m_dragging = false;
    // Any tool other than Select inserts on press and starts no drag.
    if (m_tool != Tool::Select) {
        insertAt(mm);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    QList<ObjectRef> selection = m_document->selection();
    // The order of the tests matters: handles first, so a handle over another object still
    // resizes; band edges only where no object is hit; then objects; then a rubber band on empty
    // space.
    m_handle = handleAt(mm);
    // With a locked selection a press on a handle is not a resize and falls through to picking.
    if (m_handle >= 0 && !anyLocked(selection)) {
        m_drag = Drag::Resize;
        m_dragRefs = selection;
        m_dragBox = objectRect(selection.first());
        return;
    }
    bool found = false;
    const ObjectRef hit = objectAt(mm, &found);
    // Assigns m_dragBand inside the test; it is read only in BandHeight mode.
    if (!found && (m_dragBand = bandEdgeAt(mm)) >= 0) {
        m_drag = Drag::BandHeight;
        m_bandHeight = bandRects()[m_dragBand].height();
        return;
    }
    if (found) {
        const QList<ObjectRef> picked = m_document->withGroups({hit});
        // Shift toggles the whole group of the clicked object: when the clicked object was
        // selected the group is removed, otherwise each member is removed and appended again, so
        // none appears twice.
        if (shift) {
            const bool remove = selection.contains(hit);
            for (const ObjectRef &ref : picked) {
                selection.removeAll(ref);
                if (!remove)
                    selection.append(ref);
            }
            m_document->setSelection(selection);
            return;
        }
        // A press on an object already selected keeps the whole selection, so all of it moves
        // together.
        if (!selection.contains(hit))
            selection = picked;
        // The clicked object leads: alignment follows it.
        selection.removeAll(hit);
        selection.prepend(hit);
        m_document->setSelection(selection);
        if (anyLocked(selection))
            return; // picked, but it stays where it stands
        m_drag = Drag::Move;
        m_dragRefs = selection;
        m_dragBox = QRectF();
        // m_dragBox is the union of the selected objects' rectangles in scene millimetres;
        // snapping and the drop band are judged from it.
        for (const ObjectRef &ref : selection)
            m_dragBox = m_dragBox.isNull() ? objectRect(ref) : m_dragBox.united(objectRect(ref));
        return;
    }
    // On empty space the selection is cleared unless Shift is held, and the current band becomes
    // the one under the mouse, or -1 outside every band.
    if (!shift)
        m_document->setSelection({});
    m_document->setCurrentBand(bandAt(mm));
    m_drag = Drag::Rubber;
    m_rubber = QRectF(mm, mm);
}

// The grabbed edges follow the mouse by as much as it moved, then snap; a handle clicked
// without moving changes nothing.
QRectF DesignerCanvas::resizedRect(const QRectF &start, const QPointF &mm) const {
    const QPointF delta = mm - m_pressMm;
    if (!isDrag(delta))
        return start;
    const SnapTargets targets = targetsExcept(m_dragRefs);
    const auto sx = [&](double x) {
        return snapEdge(x + delta.x(), targets.xs, targets.grid, targets.tolerance);
    };
    const auto sy = [&](double y) {
        return snapEdge(y + delta.y(), targets.ys, targets.grid, targets.tolerance);
    };
    QRectF r = start;
    if (m_handle == 0 || m_handle == 6 || m_handle == 7)
        r.setLeft(std::min(sx(start.left()), r.right()));
    if (m_handle == 2 || m_handle == 3 || m_handle == 4)
        r.setRight(std::max(sx(start.right()), r.left()));
    if (m_handle == 0 || m_handle == 1 || m_handle == 2)
        r.setTop(std::min(sy(start.top()), r.bottom()));
    if (m_handle == 4 || m_handle == 5 || m_handle == 6)
        r.setBottom(std::max(sy(start.bottom()), r.top()));
    return r;
}

// Once dragTo has seen the threshold crossed, m_dragging stays true, so moving back near the press
// point still moves. Example at 3.78 px/mm: three pixels are about 0.79 mm of Manhattan length.
bool DesignerCanvas::isDrag(const QPointF &deltaMm) const {
    return m_dragging || deltaMm.manhattanLength() >= pixelsToMm(kClickPixels);
}

QPointF DesignerCanvas::moveOffset(const QPointF &mm) const {
    const QPointF delta = mm - m_pressMm;
    // Below the drag threshold the offset is zero, so a plain click never nudges objects onto a
    // snap target.
    return isDrag(delta) ? snapMove(m_dragBox, delta, targetsExcept(m_dragRefs)) : QPointF();
}

void DesignerCanvas::dragTo(const QPointF &mm) {
    // Move previews each dragged item at its document rectangle plus the offset; Resize previews
    // only the first ref, which is the sole selected object. Guides appear only once the press has
    // become a drag.
    m_dragging = isDrag(mm - m_pressMm);
    switch (m_drag) {
    case Drag::None:
        break;
    case Drag::Move: {
        const QPointF offset = moveOffset(mm);
        for (ObjectItem *item : std::as_const(m_items)) {
            if (m_dragRefs.contains(item->ref()))
                item->preview(objectRect(item->ref()).translated(offset));
        }
        if (m_dragging)
            setGuides(m_dragBox.translated(offset), m_dragRefs);
        break;
    }
    case Drag::Resize:
        for (ObjectItem *item : std::as_const(m_items)) {
            if (item->ref() == m_dragRefs.first())
                item->preview(resizedRect(m_dragBox, mm));
        }
        if (m_dragging)
            setGuides(resizedRect(m_dragBox, mm), m_dragRefs);
        break;
    case Drag::BandHeight: {
        const QRectF band = bandRects()[m_dragBand];
        // The band height is snapped to the grid and never negative; drawForeground shows it as a
        // line until release.
        m_bandHeight = std::max(0.0, ::snapToGrid(mm.y() - band.top(), snapGrid()));
        break;
    }
    case Drag::Rubber:
        // m_rubber may have a negative size here; it is normalised wherever it is used.
        m_rubber.setBottomRight(mm);
        break;
    }
    viewport()->update();
}

void DesignerCanvas::finishDrag(const QPointF &mm) {
    // The mode is reset and the guides cleared before the document is edited, since the document's
    // changed signal calls rebuild during the edit.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    clearGuides();
    switch (drag) {
    case Drag::None:
        break;
    case Drag::Move: {
        const QPointF offset = moveOffset(mm);
        if (offset.isNull())
            break;
        // Dropped over another band: the objects go into it, where they were dropped.
        const int target = bandAt(m_dragBox.center() + offset);
        const bool sameBand = std::all_of(m_dragRefs.cbegin(), m_dragRefs.cend(), [&](auto &r) {
            return r.band == m_dragRefs.first().band;
        });
        if (target >= 0 && sameBand && target != m_dragRefs.first().band) {
            const QRectF band = bandRects()[target];
            QList<ReportObject> moved;
            for (const ObjectRef &ref : m_dragRefs) {
                ReportObject o = *m_document->object(ref);
                const QRectF r = objectRect(ref).translated(offset);
                // The new position is relative to the target band's top-left corner, from where
                // the object was dropped on the page.
                o.x = Mm(r.left() - band.left());
                o.y = Mm(r.top() - band.top());
                moved.append(o);
            }
            m_document->moveToBand(m_dragRefs, target, moved);
        } else {
            m_document->moveObjects(m_dragRefs, Mm(offset.x()), Mm(offset.y()));
        }
        break;
    }
    case Drag::Resize: {
        const ObjectRef ref = m_dragRefs.first();
        const QRectF r = resizedRect(m_dragBox, mm);
        // A handle released without a real drag leaves the rectangle unchanged and makes no edit.
        if (r == m_dragBox)
            break;
        const QPointF origin = bandRects()[ref.band].topLeft();
        ReportObject o = *m_document->object(ref);
        o.x = Mm(r.left() - origin.x());
        o.y = Mm(r.top() - origin.y());
        o.width = Mm(r.width());
        o.height = Mm(r.height());
        m_document->changeObjects({ref}, {o}, QStringLiteral("Размер"));
        break;
    }
    case Drag::BandHeight: {
        // Copies the band's settings and changes only its height.
        ReportBand settings = *m_document->band(m_document->currentPage(), m_dragBand);
        settings.height = Mm(m_bandHeight);
        m_document->changeBand(m_document->currentPage(), m_dragBand, settings);
        break;
    }
    case Drag::Rubber: {
        // Adds every object touching the rubber band, even partly, to the selection the press
        // left, then widens it to whole groups.
        const QRectF area = m_rubber.normalized();
        QList<ObjectRef> selection = m_document->selection();
        for (const ObjectItem *item : std::as_const(m_items)) {
            if (area.intersects(objectRect(item->ref())) && !selection.contains(item->ref()))
                selection.append(item->ref());
        }
        m_document->setSelection(m_document->withGroups(selection));
        break;
    }
    }
    rebuild(); // drops previews the document did not take
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event) {
    const QPointF mm = mapToScene(event->position().toPoint());
    // Emitted on every move, during drags as well.
    Q_EMIT cursorMoved(mm);
    if (m_drag != Drag::None) {
        dragTo(mm);
        return;
    }
    if (m_tool != Tool::Select)
        return;
    // Indexed by handle number: corners take diagonal cursors, side handles vertical or horizontal
    // ones.
    static const Qt::CursorShape handleCursors[] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const int handle = handleAt(mm);
    bool found = false;
    objectAt(mm, &found);
    // The split cursor shows only where a press would start a band-height drag, that is, on a band
    // edge with no object under the mouse.
    viewport()->setCursor(handle >= 0                     ? handleCursors[handle]
                          : !found && bandEdgeAt(mm) >= 0 ? Qt::SplitVCursor
                                                          : Qt::ArrowCursor);
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event) {
    // A release without a drag in progress goes to QGraphicsView.
    if (event->button() == Qt::LeftButton && m_drag != Drag::None)
        finishDrag(mapToScene(event->position().toPoint()));
    else
        QGraphicsView::mouseReleaseEvent(event);
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    bool found = false;
    const ObjectRef hit = objectAt(mapToScene(event->position().toPoint()), &found);
    // Selects only the object hit and asks for it to be edited.
    if (found && event->button() == Qt::LeftButton) {
        m_document->setSelection({hit});
        Q_EMIT editRequested();
    }
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event) {
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    // Escape returns to the Select tool and clears the selection.
    case Qt::Key_Escape:
        setTool(Tool::Select);
        m_document->setSelection({});
        return;
    default:
        QGraphicsView::keyPressEvent(event);
        return;
    }
    QList<ObjectRef> selection = m_document->selection();
    // Locked objects are left out; if nothing remains, the key does nothing.
    selection.removeIf([this](const ObjectRef &ref) { return anyLocked({ref}); });
    if (selection.isEmpty())
        return;
    // The step is kFineStep with Ctrl or with grid snapping off, otherwise one grid step. Example:
    // grid 2.5 mm, Right moves +2.5 mm and Ctrl+Right +0.1 mm. Shift resizes by the step instead
    // of moving.
    step *= (event->modifiers() & Qt::ControlModifier) || !m_snapGrid ? kFineStep : m_grid;
    // Repeated presses fold into one undo step.
    if (event->modifiers() & Qt::ShiftModifier)
        m_document->resizeObjects(selection, Mm(step.x()), Mm(step.y()), true);
    else
        m_document->moveObjects(selection, Mm(step.x()), Mm(step.y()), true);
}

void DesignerCanvas::wheelEvent(QWheelEvent *event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // 1.25 and 0.8 are inverses, so one notch in and one out return to the same zoom unless a
        // clamp intervened. Example: 1, then 1.25, then 1.5625.
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void DesignerCanvas::contextMenuEvent(QContextMenuEvent *event) {
    const QPointF mm = mapToScene(event->pos());
    bool found = false;
    const ObjectRef hit = objectAt(mm, &found);
    // A click beside the selection works on what is under the mouse, as in other editors.
    if (found && !m_document->selection().contains(hit))
        m_document->setSelection({hit});
    else if (!found)
        m_document->setCurrentBand(bandAt(mm));
    Q_EMIT contextMenuRequested(event->globalPos());
}

QString DesignerCanvas::fieldMimeType() {
    return QStringLiteral("application/x-vestora-designer-field");
}

// Writes label, expression and barcode flag in this order; fieldFrom reads them back in the same
// order.
QByteArray DesignerCanvas::fieldMimeData(const DesignerField &field) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << field.label << field.expression << field.barcode;
    return bytes;
}

namespace {

// Refuses data without the format, data the stream cannot read, and a field with an empty
// expression.
bool fieldFrom(const QMimeData *data, DesignerField *field) {
    if (!data || !data->hasFormat(DesignerCanvas::fieldMimeType()))
        return false;
    QDataStream in(data->data(DesignerCanvas::fieldMimeType()));
    in >> field->label >> field->expression >> field->barcode;
    return in.status() == QDataStream::Ok && !field->expression.isEmpty();
}

} // namespace

// The object's name is the field's label. A barcode field becomes a barcode object carrying the
// expression; any other field becomes a text object whose text is the expression. Both get sizes
// fitted for fields.
ReportObject DesignerCanvas::fieldObject(const DesignerField &field, Mm x, Mm y) {
    ReportObject object = newObject(field.barcode ? Tool::Barcode : Tool::Text, x, y);
    object.name = field.label;
    if (auto *barcode = object.as<BarcodeContent>()) {
        barcode->expression = field.expression;
        object.width = Mm(36);
        object.height = Mm(14);
    } else if (auto *text = object.as<TextContent>()) {
        // One line of a tag's usual print, wide enough for a name or a price.
        text->text = field.expression;
        text->fontSize = 9;
        text->wordWrap = false;
        text->shrinkToFit = true;
        text->vAlign = VAlign::Center;
        object.width = Mm(30);
        object.height = Mm(5);
    }
    return object;
}

// The box's top-left lies at the mouse, sized as the field's object would be, then shifted by
// snapMove with no delta so it lines up with the grid and other objects. Outside every band, band
// is -1 and the rectangle is null.
QRectF DesignerCanvas::dropRect(const QPointF &mm, const DesignerField &field, int *band) const {
    *band = bandAt(mm);
    if (*band < 0)
        return {};
    const ReportObject object = fieldObject(field, Mm(0), Mm(0));
    const QRectF box(mm, QSizeF(object.width.value(), object.height.value()));
    return box.translated(snapMove(box, QPointF(), targetsExcept({})));
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event) {
    DesignerField field;
    if (fieldFrom(event->mimeData(), &field))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event) {
    DesignerField field;
    int band = -1;
    const QRectF rect = fieldFrom(event->mimeData(), &field)
                            ? dropRect(mapToScene(event->position().toPoint()), field, &band)
                            : QRectF();
    // Guides and ghost are cleared and worked out again on every move; an ignored event refuses
    // the drop at that point.
    clearGuides();
    if (rect.isNull()) {
        event->ignore();
    } else {
        m_dropGhost = rect;
        setGuides(rect, {});
        event->acceptProposedAction();
    }
    Q_EMIT cursorMoved(mapToScene(event->position().toPoint()));
    viewport()->update();
}

void DesignerCanvas::dragLeaveEvent(QDragLeaveEvent *) {
    clearGuides();
    viewport()->update();
}

void DesignerCanvas::dropEvent(QDropEvent *event) {
    clearGuides();
    viewport()->update();
    DesignerField field;
    int band = -1;
    // The drop rectangle is worked out again from the event rather than taken from the ghost.
    const QRectF rect = fieldFrom(event->mimeData(), &field)
                            ? dropRect(mapToScene(event->position().toPoint()), field, &band)
                            : QRectF();
    if (rect.isNull()) {
        event->ignore();
        return;
    }
    const QPointF origin = bandRects()[band].topLeft();
    // The object's position is relative to its band's top-left corner.
    const ReportObject object =
        fieldObject(field, Mm(rect.left() - origin.x()), Mm(rect.top() - origin.y()));
    m_document->insertObjects(m_document->currentPage(), band, {object});
    event->acceptProposedAction();
    // Focus moves to the canvas, so the arrow keys next act on it.
    setFocus();
}
