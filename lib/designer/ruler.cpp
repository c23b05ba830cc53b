/*
 * Draws a millimetre ruler beside the canvas and keeps it in step with the canvas view. `stepFor`
 * picks a tick spacing and a label spacing from fixed ascending lists, so the marks stay legible
 * at the current zoom. `pixelOf` turns a paper millimetre into the ruler's own pixel coordinate
 * through the canvas viewport transform. `paintEvent` walks every tick between the millimetres at
 * the ruler's two ends. The ruler repaints on each view change of the canvas, and it moves its red
 * marker to the cursor's x or y, chosen by orientation.
 */
#include "ruler.h"

#include "designercanvas.h"

#include <QPainter>

#include <cmath>

namespace {

// The smallest of the steps that leaves at least this many pixels between marks.
double stepFor(double pixelsPerMm, double minPixels, std::initializer_list<double> steps) {
    // The lists are ascending, so the first step wide enough is the smallest one. At 3 px/mm with
    // a 4 px minimum, 0.5 gives 1.5 px and 1 gives 3 px, so 2 is chosen (6 px).
    for (double step : steps) {
        if (step * pixelsPerMm >= minPixels)
            return step;
    }
    // When even the largest step is too narrow, the largest one is used anyway. Both callers pass
    // non-empty lists.
    return *(steps.end() - 1);
}

} // namespace

Ruler::Ruler(Qt::Orientation orientation, DesignerCanvas *canvas, QWidget *parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_canvas(canvas) {
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
    // `qOverload<>` selects the argument-less overload of `QWidget::update`, which a plain member
    // pointer cannot name unambiguously.
    connect(canvas, &DesignerCanvas::viewChanged, this, qOverload<>(&QWidget::update));
    connect(canvas, &DesignerCanvas::cursorMoved, this, [this](const QPointF &mm) {
        setMarker(m_orientation == Qt::Horizontal ? mm.x() : mm.y());
    });
}

QSize Ruler::sizeHint() const {
    return {kThickness, kThickness};
}

void Ruler::setMarker(double mm) {
    m_marker = mm;
    update();
}

double Ruler::pixelOf(double mm) const {
    const QPointF scene = m_orientation == Qt::Horizontal ? QPointF(mm, 0) : QPointF(0, mm);
    const QPointF inView = m_canvas->viewportTransform().map(scene);
    // Going through global coordinates gives the viewport's origin in the ruler's own pixels,
    // whatever widgets lie between the two.
    const QPoint global = m_canvas->viewport()->mapToGlobal(QPoint(0, 0));
    const QPoint own = mapFromGlobal(global);
    // Only the coordinate along the ruler is kept; the other axis is irrelevant to where a mark
    // stands.
    return m_orientation == Qt::Horizontal ? own.x() + inView.x() : own.y() + inView.y();
}

void Ruler::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(242, 242, 242));
    const bool horizontal = m_orientation == Qt::Horizontal;
    const double length = horizontal ? width() : height();
    // The canvas transform's horizontal scale is used as pixels per millimetre for both
    // orientations.
    const double perMm = m_canvas->transform().m11();
    // A zero or negative scale would divide by zero below, so nothing but the background is
    // painted.
    if (perMm <= 0)
        return;
    const double tick = stepFor(perMm, 4, {0.5, 1, 2, 5, 10, 20, 50, 100});
    const double label = stepFor(perMm, 36, {5, 10, 20, 50, 100, 200, 500});
    // Since pixelOf(mm) = pixelOf(0) + mm·perMm, inverting it at pixel 0 and at the ruler's length
    // gives the millimetres visible at its two ends.
    const double from = (0 - pixelOf(0)) / perMm;
    const double to = (length - pixelOf(0)) / perMm;
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 90));
    // Flooring and ceiling to whole ticks draws a tick partly past each end, so the ruler edges
    // never lack marks.
    const long first = static_cast<long>(std::floor(from / tick));
    const long last = static_cast<long>(std::ceil(to / tick));
    for (long i = first; i <= last; ++i) {
        const double mm = i * tick;
        const double at = pixelOf(mm);
        // The 1e-6 tolerance absorbs floating error in i·tick, so multiples of the label step are
        // still recognised.
        const bool labelled = std::abs(mm / label - std::round(mm / label)) < 1e-6;
        const bool half = std::abs(mm / (label / 2) - std::round(mm / (label / 2))) < 1e-6;
        // With kThickness 22, a labelled mark is 20 px, a half-label mark 11 px and any other 5
        // px. With tick 2 and label 20, 20 mm gets 20 px, 10 mm gets 11 px and 4 mm gets 5 px.
        const int mark = labelled ? kThickness - 2 : half ? kThickness / 2 : kThickness / 4;
        if (horizontal) {
            painter.drawLine(QPointF(at, kThickness), QPointF(at, kThickness - mark));
            if (labelled)
                painter.drawText(QPointF(at + 2, 10), QString::number(mm));
        } else {
            painter.drawLine(QPointF(kThickness, at), QPointF(kThickness - mark, at));
            if (labelled) {
                // save and restore keep the translation and rotation from leaking into the next
                // tick's drawing.
                painter.save();
                painter.translate(10, at + 2);
                painter.rotate(-90);
                // After the −90° rotation, drawing at minus the text width makes the label read
                // upward and end 2 px below its tick.
                painter.drawText(
                    QPointF(-QFontMetrics(font).horizontalAdvance(QString::number(mm)), 0),
                    QString::number(mm));
                painter.restore();
            }
        }
    }
    // A grey line along the inner edge separates the ruler from the canvas.
    painter.setPen(QColor(160, 160, 160));
    if (horizontal)
        painter.drawLine(0, kThickness - 1, width(), kThickness - 1);
    else
        painter.drawLine(kThickness - 1, 0, kThickness - 1, height());
    // The mouse position.
    const double at = pixelOf(m_marker);
    // The marker starts at −1e9, so it stays off the ruler until the canvas first reports the
    // cursor.
    if (at >= 0 && at <= length) {
        painter.setPen(QPen(QColor(220, 0, 0), 1));
        if (horizontal)
            painter.drawLine(QPointF(at, 0), QPointF(at, kThickness));
        else
            painter.drawLine(QPointF(0, at), QPointF(kThickness, at));
    }
}
