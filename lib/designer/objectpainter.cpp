/*
 * Draws a sketch of a report object for the designer: its background fill first, then its content
 * by type, then its frame on top. Text is drawn in a scaled coordinate system so fonts keep their
 * point size at any zoom. Pictures that fail to load, barcodes of unknown symbology and nested
 * reports become hatched placeholders. Barcodes show a sample value picked by barcodeSample,
 * because the expression may name data rather than hold a printable code.
 */
#include "objectpainter.h"

#include "barcode.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {

// Text is laid out in hundredths of a millimetre: fonts take whole pixel sizes, and this keeps
// them true to the point size at any zoom.
constexpr double kTextUnits = 100;
// Millimetres per typographic point, used to turn a point size into text units.
constexpr double kMmPerPoint = kMmPerInch / kPointsPerInch;

void paintFrame(QPainter *painter, const Frame &frame, const QRectF &rect) {
    const auto side = [&](const FrameLine &line, QPointF a, QPointF b) {
        if (!line.visible)
            return;
        // Flat caps end each side exactly at the corner instead of half a pen width beyond it.
        // Each side has its own colour and width.
        painter->setPen(QPen(line.color, line.width.value(), Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(a, b);
    };
    side(frame.left, rect.topLeft(), rect.bottomLeft());
    side(frame.top, rect.topLeft(), rect.topRight());
    side(frame.right, rect.topRight(), rect.bottomRight());
    side(frame.bottom, rect.bottomLeft(), rect.bottomRight());
}

void paintText(QPainter *painter, const TextContent &text, const QRectF &rect) {
    QFont font(text.fontFamily);
    // The pixel size is in hundredths of a millimetre and rounded. It is at least 1, so a tiny
    // size still makes a valid font.
    font.setPixelSize(std::max(1, qRound(text.fontSize * kMmPerPoint * kTextUnits)));
    font.setBold(text.bold);
    font.setItalic(text.italic);
    font.setUnderline(text.underline);
    font.setStrikeOut(text.strikeOut);
    painter->save();
    // The raw text of a bracket is often wider than what it prints; it stays in its frame.
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setFont(font);
    painter->setPen(text.color);
    // From here one unit is a hundredth of a millimetre and the layout box starts at the origin: a
    // 20 × 5 mm rect becomes 2000 × 500.
    painter->translate(rect.topLeft());
    painter->scale(1 / kTextUnits, 1 / kTextUnits);
    QSizeF size = rect.size() * kTextUnits;
    if (text.rotated) {
        // Moving to the bottom-left and turning by −90° makes the text run upwards. The transposed
        // size gives a 20 × 5 mm rect a layout box 500 wide and 2000 tall, so the line length
        // follows the rect's height.
        painter->translate(0, size.height());
        painter->rotate(-90);
        size.transpose();
    }
    Qt::Alignment align;
    // Any value other than Left or Center aligns right; the vertical value works the same way and
    // ends at bottom.
    align |= text.hAlign == HAlign::Left     ? Qt::AlignLeft
             : text.hAlign == HAlign::Center ? Qt::AlignHCenter
                                             : Qt::AlignRight;
    align |= text.vAlign == VAlign::Top      ? Qt::AlignTop
             : text.vAlign == VAlign::Center ? Qt::AlignVCenter
                                             : Qt::AlignBottom;
    QTextOption option(align);
    // Word wrap can also break inside a word that is longer than the line.
    option.setWrapMode(text.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::NoWrap);
    painter->drawText(QRectF(QPointF(0, 0), size), text.text, option);
    painter->restore();
}

void paintShape(QPainter *painter, const ShapeContent &shape, const QRectF &rect) {
    painter->setPen(QPen(shape.penColor, shape.penWidth.value()));
    // An invalid fill colour means no fill, which leaves only the outline.
    painter->setBrush(shape.fillColor.isValid() ? QBrush(shape.fillColor) : Qt::NoBrush);
    switch (shape.kind) {
    case ShapeKind::Rectangle:
        painter->drawRect(rect);
        break;
    case ShapeKind::RoundedRectangle: {
        // The radius is a quarter of the shorter side: a 20 × 8 rect gets corners of radius 2.
        const double radius = std::min(rect.width(), rect.height()) / 4;
        painter->drawRoundedRect(rect, radius, radius);
        break;
    }
    case ShapeKind::Ellipse:
        painter->drawEllipse(rect);
        break;
    case ShapeKind::Triangle: {
        // The apex sits at the middle of the top edge and the base runs along the bottom.
        const QPointF points[] = {
            {rect.center().x(), rect.top()}, rect.bottomRight(), rect.bottomLeft()};
        painter->drawPolygon(points, 3);
        break;
    }
    case ShapeKind::DiagonalDown:
        painter->drawLine(rect.topLeft(), rect.bottomRight());
        break;
    case ShapeKind::DiagonalUp:
        painter->drawLine(rect.bottomLeft(), rect.topRight());
        break;
    }
}

void paintPlaceholder(QPainter *painter, const QRectF &rect, const QString &label) {
    // A width of 0 gives a cosmetic pen, one device pixel wide at any zoom.
    painter->setPen(QPen(Qt::gray, 0));
    painter->setBrush(QBrush(QColor(0, 0, 0, 40), Qt::BDiagPattern));
    painter->drawRect(rect);
    TextContent text;
    text.text = label;
    text.fontSize = 7;
    text.color = Qt::darkGray;
    paintText(painter, text, rect);
}

} // namespace

QString barcodeSample(const BarcodeContent &barcode) {
    BarcodeType type;
    // An unknown symbology gives an empty sample.
    if (!barcodeTypeFromName(barcode.symbology, &type))
        return {};
    // An expression with a bracket refers to data, so its text is not the code. A plain expression
    // that validates is shown as written.
    if (!barcode.expression.contains(QLatin1Char('[')) &&
        Barcode::validate(type, barcode.expression))
        return barcode.expression;
    // The fixed candidates are tried in order and the first one the symbology accepts is used. If
    // none passes, the sample is empty.
    for (const char *candidate : {"4600000000008", "46000007", "123456789012", "0123456", "12345",
                                  "12", "1234567890", "A12345B", "ABC123"}) {
        if (Barcode::validate(type, QLatin1String(candidate)))
            return QLatin1String(candidate);
    }
    return {};
}

void paintObjectSketch(QPainter *painter, const ReportObject &object, const QRectF &rect) {
    // Saved and restored so that the pen, brush, clip and transform changes made below do not
    // reach the caller.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The background goes down first and the frame is drawn last, over the content.
    if (object.fill.isValid())
        painter->fillRect(rect, object.fill);
    std::visit(
        [&](const auto &content) {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, TextContent>) {
                paintText(painter, content, rect);
            } else if constexpr (std::is_same_v<T, PictureContent>) {
                const QImage image = QImage::fromData(content.data);
                if (image.isNull()) {
                    paintPlaceholder(painter, rect, QStringLiteral("Рисунок"));
                } else {
                    // Scaled to fit with its aspect ratio kept and placed at the top-left corner,
                    // not centred.
                    const QSizeF size =
                        QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
                    painter->drawImage(QRectF(rect.topLeft(), size), image);
                }
            } else if constexpr (std::is_same_v<T, LineContent>) {
                painter->setPen(QPen(content.color, content.penWidth.value()));
                // A line always runs from the top-left to the bottom-right of its rect.
                painter->drawLine(rect.topLeft(), rect.bottomRight());
            } else if constexpr (std::is_same_v<T, ShapeContent>) {
                paintShape(painter, content, rect);
            } else if constexpr (std::is_same_v<T, BarcodeContent>) {
                BarcodeType type;
                BarcodeOptions options{content.showText, content.rotation, content.color};
                if (barcodeTypeFromName(content.symbology, &type))
                    Barcode::paint(painter, rect, type, barcodeSample(content), options);
                else
                    paintPlaceholder(painter, rect, content.symbology);
            } else {
                // Any remaining content type is shown this way. Its page index counts from zero,
                // so page 0 is shown as 1.
                paintPlaceholder(
                    painter, rect,
                    QStringLiteral("Вложенный отчёт: страница %1").arg(content.page + 1));
            }
        },
        object.content);
    paintFrame(painter, object.frame, rect);
    painter->restore();
}
