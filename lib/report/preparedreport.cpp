#include "preparedreport.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <optional>

QFont fontForStyle(const TextStyle &style) {
    QFont font(style.family);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    // Unhinted outlines: glyph advances scale exactly, so lines measured when the pages were
    // built keep their width on every device.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

PreparedReport::Page &PreparedReport::addPage(const QSizeF &sizeMm) {
    m_pages.push_back(Page{sizeMm, {}});
    return m_pages.back();
}

int PreparedReport::styleIndex(const TextStyle &style) {
    qsizetype index = m_styles.indexOf(style);
    if (index < 0) {
        m_styles.append(style);
        index = m_styles.size() - 1;
    }
    return static_cast<int>(index);
}

QList<PageSource::TextRun> PreparedReport::pageTexts(int page) const {
    QList<TextRun> runs;
    for (const Item &item : m_pages.at(page).items) {
        if (const auto *text = std::get_if<TextItem>(&item))
            runs.append({text->text, text->rect});
    }
    return runs;
}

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
        Barcode::paint(m_painter, barcode.rect, barcode.type, barcode.data, barcode.options);
    }

    // Text goes through a transform with the page scale taken out, so fonts are made at their
    // real size on the device (no tiny fonts blown up by the painter), whatever the zoom.
    void operator()(const PreparedReport::TextItem &text) {
        if (text.lines.isEmpty() || m_scale <= 0)
            return;
        QTransform local = QTransform::fromTranslate(text.rect.left(), text.rect.top());
        if (text.rotated)
            local =
                QTransform().rotate(-90) * QTransform::fromTranslate(0, text.rect.height()) * local;
        m_painter->setWorldTransform(QTransform::fromScale(1 / m_scale, 1 / m_scale) * local *
                                     m_pageTransform);
        m_painter->setFont(font(text.style));
        m_painter->setPen(m_styles.at(text.style).color);
        for (const PreparedReport::TextLine &line : text.lines)
            m_painter->drawText(line.baseline * m_scale, line.text);
        m_painter->setWorldTransform(m_pageTransform);
    }

private:
    static QPen pen(double width, const QColor &color, Qt::PenCapStyle cap) {
        // A zero width would be a one-pixel cosmetic pen: too thin for print, so not allowed.
        QPen p(color, std::max(width, 0.05), Qt::SolidLine, cap, Qt::MiterJoin);
        return p;
    }

    const QFont &font(int style) {
        std::optional<QFont> &f = m_fonts[style];
        if (!f) {
            TextStyle scaled = m_styles.at(style);
            scaled.size = scaled.size * m_scale * kMmPerInch / m_dpi;
            f = fontForStyle(scaled);
        }
        return *f;
    }

    QPainter *m_painter;
    const QList<TextStyle> &m_styles;
    std::vector<std::optional<QFont>> m_fonts;
    QTransform m_pageTransform;
    double m_scale = 1;
    int m_dpi = 96;
};

} // namespace

void PreparedReport::paintPage(int page, QPainter *painter, const QRectF &target) const {
    const Page &p = m_pages.at(page);
    if (p.sizeMm.isEmpty())
        return;
    painter->save();
    painter->translate(target.topLeft());
    painter->scale(target.width() / p.sizeMm.width(), target.height() / p.sizeMm.height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    ItemPainter itemPainter(painter, m_styles);
    for (const Item &item : p.items)
        std::visit(itemPainter, item);
    painter->restore();
}
