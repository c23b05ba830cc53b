#include "itempainter.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <optional>

namespace {

class ItemPainter {
public:
    ItemPainter(QPainter *painter, const QList<TextStyle> &styles)
        : m_painter(painter)
        , m_styles(styles)
        , m_fonts(styles.size())
        , m_pageTransform(painter->worldTransform()) {
        // Device pixels per millimetre; text is drawn unscaled at this size (see paint(TextItem)).
        m_scale = std::sqrt(std::fabs(m_pageTransform.determinant()));
        const QPaintDevice *device = painter->device();
        m_dpi = device ? device->logicalDpiY() : 96;
    }

    void operator()(const PreparedReport::BoxItem &box) {
        if (box.fill.isValid())
            m_painter->fillRect(box.rect, box.fill);
        const QRectF &r = box.rect;
        const Frame &f = box.frame;
        if (f.left.visible && f.left == f.top && f.left == f.right && f.left == f.bottom) {
            // The usual tag border: one rectangle instead of four lines.
            m_painter->setPen(pen(f.left.width.value(), f.left.color, Qt::SquareCap));
            m_painter->setBrush(QBrush());
            m_painter->drawRect(r);
            return;
        }
        const std::pair<const FrameLine *, QLineF> sides[] = {
            {&box.frame.left, QLineF(r.topLeft(), r.bottomLeft())},
            {&box.frame.top, QLineF(r.topLeft(), r.topRight())},
            {&box.frame.right, QLineF(r.topRight(), r.bottomRight())},
            {&box.frame.bottom, QLineF(r.bottomLeft(), r.bottomRight())}};
        for (const auto &[side, line] : sides) {
            if (side->visible) {
                m_painter->setPen(pen(side->width.value(), side->color, Qt::SquareCap));
                m_painter->drawLine(line);
            }
        }
    }

    void operator()(const PreparedReport::LineItem &line) {
        m_painter->setPen(pen(line.width, line.color, Qt::FlatCap));
        m_painter->drawLine(line.line);
    }

    void operator()(const PreparedReport::ShapeItem &item) {
        const ShapeContent &shape = item.shape;
        const QRectF &r = item.rect;
        m_painter->setPen(pen(shape.penWidth.value(), shape.penColor, Qt::SquareCap));
        m_painter->setBrush(shape.fillColor.isValid() ? QBrush(shape.fillColor) : QBrush());
        switch (shape.kind) {
        case ShapeKind::Rectangle:
            m_painter->drawRect(r);
            break;
        case ShapeKind::RoundedRectangle: {
            const double radius = std::min(r.width(), r.height()) / 4;
            m_painter->drawRoundedRect(r, radius, radius);
            break;
        }
        case ShapeKind::Ellipse:
            m_painter->drawEllipse(r);
            break;
        case ShapeKind::Triangle: {
            const QPointF points[] = {QPointF(r.center().x(), r.top()), r.bottomRight(),
                                      r.bottomLeft()};
            m_painter->drawPolygon(points, 3);
            break;
        }
        case ShapeKind::DiagonalDown:
            m_painter->drawLine(r.topLeft(), r.bottomRight());
            break;
        case ShapeKind::DiagonalUp:
            m_painter->drawLine(r.bottomLeft(), r.topRight());
            break;
        }
        m_painter->setBrush(QBrush());
    }

    void operator()(const PreparedReport::PictureItem &picture) {
        m_painter->drawImage(picture.rect, picture.image);
    }

    void operator()(const PreparedReport::BarcodeItem &barcode) {
        Barcode::paint(m_painter, barcode.rect, barcode.type, barcode.data, barcode.options,
                       barcode.encoded.get());
    }

    // Text goes through a transform with the page scale taken out, so fonts are made at their
    // real size on the device (no tiny fonts blown up by the painter), whatever the zoom. Lines
    // measured with glyphs are drawn as those glyphs at those places: what was laid out is what
    // is drawn, and nothing is shaped again.
    void operator()(const PreparedReport::TextItem &text) {
        if (text.lines.isEmpty() || m_scale <= 0)
            return;
        if (text.clip) {
            // No ink outside the frame: the clip is set in page space and dropped afterwards.
            const Space space = m_space;
            m_painter->save();
            m_painter->setWorldTransform(m_pageTransform);
            m_painter->setClipRect(text.rect, Qt::IntersectClip);
            m_space = Space::Page;
            PreparedReport::TextItem unclipped = text;
            unclipped.clip = false;
            (*this)(unclipped);
            m_painter->restore();
            m_space = space;
            return;
        }
        // Upright texts share one transform and are shifted by their glyph positions, so the
        // painter's state changes once for a run of texts rather than for each of them.
        QPointF shift = text.rect.topLeft() * m_scale;
        if (text.rotated) {
            const QTransform local =
                QTransform().rotate(-90) *
                QTransform::fromTranslate(text.rect.left(), text.rect.bottom());
            m_painter->setWorldTransform(QTransform::fromScale(1 / m_scale, 1 / m_scale) * local *
                                         m_pageTransform);
            m_space = Space::Other;
            shift = QPointF();
        } else if (m_space != Space::Text) {
            m_painter->setWorldTransform(QTransform::fromScale(1 / m_scale, 1 / m_scale) *
                                         m_pageTransform);
            m_space = Space::Text;
        }
        const TextStyle &style = m_styles.at(text.style);
        m_painter->setPen(style.color);
        for (const PreparedReport::TextLine &line : text.lines) {
            if (line.glyphs.isEmpty()) {
                m_painter->setFont(fonts(text.style).font);
                m_painter->drawText(shift + line.baseline * m_scale, line.text);
                continue;
            }
            QList<QPointF> positions(line.offsets.size());
            for (qsizetype i = 0; i < positions.size(); ++i)
                positions[i] = QPointF(onDot(line.offsets[i] * m_scale), 0);
            const QRawFont &raw = fonts(text.style).raw;
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(line.glyphs);
            run.setPositions(positions);
            const QPointF exact = shift + line.baseline * m_scale;
            const QPointF origin(onDot(exact.x()), onDot(exact.y()));
            m_painter->drawGlyphRun(origin, run);
            if (style.underline || style.strikeOut) {
                const LineDecorations d = lineDecorations(raw);
                const double width = line.width * m_scale;
                if (style.underline)
                    m_painter->fillRect(
                        QRectF(origin.x(), origin.y() + d.underline, width, d.thickness),
                        style.color);
                if (style.strikeOut)
                    m_painter->fillRect(
                        QRectF(origin.x(), origin.y() + d.strikeOut, width, d.thickness),
                        style.color);
            }
        }
    }

    // Back to millimetres for anything but text.
    void usePageSpace() {
        if (m_space != Space::Page) {
            m_painter->setWorldTransform(m_pageTransform);
            m_space = Space::Page;
        }
    }

private:
    // On print and PDF resolutions glyphs are put on whole dots, a shift nobody can see that
    // lets a PDF write short whole numbers for them; a screen keeps the fractions.
    double onDot(double dots) const { return m_scale >= kFineDotsPerMm ? std::round(dots) : dots; }
    static constexpr double kFineDotsPerMm = 20; // about 500 dpi

    static QPen pen(double width, const QColor &color, Qt::PenCapStyle cap) {
        // A zero width would be a one-pixel cosmetic pen: too thin for print, so not allowed.
        QPen p(color, std::max(width, 0.05), Qt::SolidLine, cap, Qt::MiterJoin);
        return p;
    }

    struct DeviceFonts {
        QFont font;
        QRawFont raw;
    };

    const DeviceFonts &fonts(int style) {
        std::optional<DeviceFonts> &f = m_fonts[style];
        if (!f) {
            const TextStyle &base = m_styles.at(style);
            TextStyle scaled = base;
            scaled.size = base.size * m_scale * kMmPerInch / m_dpi;
            f = DeviceFonts{fontForStyle(scaled), rawFontForStyle(base, m_scale)};
        }
        return *f;
    }

    QPainter *m_painter;
    const QList<TextStyle> &m_styles;
    std::vector<std::optional<DeviceFonts>> m_fonts;
    QTransform m_pageTransform;
    enum class Space { Page, Text, Other } m_space = Space::Page;
    double m_scale = 1;
    int m_dpi = 96;
};

} // namespace

void paintItems(const PreparedReport::Page &page, const QList<TextStyle> &styles, QPainter *painter,
                const QRectF &target) {
    painter->save();
    painter->translate(target.topLeft());
    painter->scale(target.width() / page.sizeMm.width(), target.height() / page.sizeMm.height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    ItemPainter itemPainter(painter, styles);
    for (const PreparedReport::Item &item : page.items) {
        if (!std::holds_alternative<PreparedReport::TextItem>(item))
            itemPainter.usePageSpace();
        std::visit(itemPainter, item);
    }
    painter->restore();
}
