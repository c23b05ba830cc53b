/*
 * Encodes one prepared page as a PDF page: a deflated content stream, a media box in points, and
 * the image streams that page meets first. encode takes the encoder's mutex, selects this thread's
 * font cache for the encoder, clears fonts of styles that changed, then visits every item with
 * PdfContent. PdfContent writes operators in 1200-dpi dots measured from the top left. Text goes
 * out as Identity glyph ids through the shared PdfFonts, marking used glyphs and their characters
 * for later subsetting; fonts that cannot be embedded are drawn as filled outlines. Font and image
 * indices persist across pages, so each image is written once per encoder.
 */
#include "pdfpage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPageSize>
#include <QPainterPath>
#include <QTextLayout>

#include <zlib.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <map>
#include <new>

namespace {

// 1200 dots per inch over 25.4 mm is about 47.24 dots per millimetre, the factor turning every
// item's millimetres into content-stream units.
constexpr double kDotsPerMm = PdfPageEncoder::kDpi / kMmPerInch;
// Each encoder takes the next number as its key into the per-thread font caches, so two encoders
// never share an entry.
std::atomic<quint64> encoders{0};
// Page contents are mostly numbers and glyph ids; the fastest level loses little on them.
constexpr int kCompression = 1;

// Used to decide when a barcode or text transform can be left out, which saves a q, cm and Q
// wrapper.
bool isIdentity(const QTransform &t) {
    return std::fabs(t.m11() - 1) < 1e-9 && std::fabs(t.m22() - 1) < 1e-9 &&
           std::fabs(t.m12()) < 1e-9 && std::fabs(t.m21()) < 1e-9 && std::fabs(t.dx()) < 1e-6 &&
           std::fabs(t.dy()) < 1e-6 && t.isAffine();
}

} // namespace

// The buffer is sized by compressBound first and trimmed to the length actually written; any
// compress2 failure is reported as bad_alloc.
QByteArray deflate(const char *data, std::size_t length) {
    uLongf size = compressBound(uLong(length));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(data), uLong(length), kCompression) != Z_OK)
        throw std::bad_alloc(); // zlib fails only for want of memory
    out.resize(qsizetype(size));
    return out;
}

// A page's content stream in dots (1200 dpi) from the top left, as QPdfWriter sets it up.
class PdfContent {
public:
    PdfContent(PdfPageEncoder &encoder, const QList<TextStyle> &styles, PdfPage &page)
        : m_encoder(encoder)
        , m_styles(styles)
        , m_page(page) {
        m_out.reserve(64 * 1024);
    }

    std::string &out() { return m_out; }

    // A number given in units of 10^-decimals, written without trailing zeros.
    void fixed(long long scaled, int decimals) {
        // Digits are produced from the right. Fractional digits that are trailing zeros are
        // dropped, and the point appears only when some fractional digit is nonzero: 12500 with 4
        // decimals gives 1.25, -30000 gives -3, and 5 gives 0.0005. Negation goes through unsigned
        // so the most negative value is handled.
        char buffer[32];
        char *p = buffer + sizeof buffer;
        const bool negative = scaled < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(scaled) : scaled;
        int digits = 0;
        bool any = false;
        while (digits < decimals) {
            const char d = char('0' + v % 10);
            v /= 10;
            ++digits;
            if (any || d != '0') {
                *--p = d;
                any = true;
            }
        }
        if (any)
            *--p = '.';
        do {
            *--p = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            *--p = '-';
        m_out.append(p, buffer + sizeof buffer - p);
    }
    void num(double v) {
        // Four decimals, rounded half away from zero: 0.12345 becomes 1235 in units of 10^-4,
        // written 0.1235.
        fixed(std::llround(v * 1e4), 4);
        m_out.push_back(' ');
    }
    // Nine significant digits, the rest cut off, as Qt's PDF engine writes text matrices: the
    // words then stand where they stood, to the last digit pdftotext gives.
    void num9(double v) {
        // Whole values below 10^15 in magnitude are written as plain integers.
        if (v == std::floor(v) && std::fabs(v) < 1e15) {
            fixed(static_cast<long long>(v), 0);
            m_out.push_back(' ');
            return;
        }
        char buffer[48];
        // Twelve fixed decimals are formatted first, then cut after the ninth significant digit
        // once past the point. Digits before the point are never cut, and trailing zeros and a
        // bare point are removed: 12.3456789012 becomes 12.3456789.
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 12);
        char *end = r.ptr;
        int digits = 0;
        bool point = false;
        for (char *p = buffer; p < r.ptr; ++p) {
            if (*p == '.') {
                point = true;
                continue;
            }
            if (*p >= '0' && *p <= '9' && (digits > 0 || *p != '0'))
                ++digits;
            if (digits > 9 && point) {
                end = p;
                break;
            }
        }
        while (point && end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
        // A value that trims down to minus zero is written as 0.
        if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0')
            end = buffer + 1, buffer[0] = '0';
        m_out.append(buffer, end - buffer);
        m_out.push_back(' ');
    }
    void op(const char *text) {
        m_out.append(text);
        m_out.push_back('\n');
    }
    // Paths, clips, transforms and pictures go outside text objects.
    void endText() {
        if (m_inText) {
            m_out.append("ET\n");
            m_inText = false;
        }
    }
    void rect(const QRectF &r) {
        endText();
        num(r.x());
        num(r.y());
        num(r.width());
        num(r.height());
        m_out.append("re\n");
    }
    void matrix(const QTransform &t) {
        endText();
        num(t.m11());
        num(t.m12());
        num(t.m21());
        num(t.m22());
        num(t.dx());
        num(t.dy());
    }
    void color(const QColor &c, bool stroke) {
        // Fill and stroke colours are cached so that a repeated colour writes nothing.
        QColor &last = stroke ? m_stroke : m_fill;
        if (last == c)
            return;
        last = c;
        const QColor rgb = c.toRgb();
        num(rgb.redF());
        num(rgb.greenF());
        num(rgb.blueF());
        op(stroke ? "RG" : "rg");
    }
    void pen(double widthMm, const QColor &c, int cap) {
        color(c, true);
        // Widths below 0.05 mm are raised to it so hairlines still show. The join is miter with
        // limit 2, and cap uses PDF's codes (0 butt, 2 projecting square).
        num(std::max(widthMm, 0.05) * kDotsPerMm);
        m_out.append("w ");
        num(cap);
        op("J 0 j 2 M");
    }
    void save() {
        endText();
        op("q");
    }
    void restore() {
        endText();
        op("Q");
        // Both cached colours are forgotten because Q brings back whatever was in force at the
        // matching q.
        m_fill = m_stroke = QColor();
        m_font = -1; // the text state goes back with the graphics state
    }
    void path(const QPainterPath &p) {
        endText();
        // Each moveTo after the first closes the previous subpath with h. A curve element is
        // followed by its second control point and end point, hence the skip by two.
        for (int i = 0; i < p.elementCount(); ++i) {
            const QPainterPath::Element &e = p.elementAt(i);
            if (e.isMoveTo()) {
                if (i > 0)
                    op("h");
                num(e.x);
                num(e.y);
                m_out.append("m\n");
            } else if (e.isLineTo()) {
                num(e.x);
                num(e.y);
                m_out.append("l\n");
            } else if (e.isCurveTo()) {
                const QPainterPath::Element &c2 = p.elementAt(i + 1);
                const QPainterPath::Element &end = p.elementAt(i + 2);
                num(e.x);
                num(e.y);
                num(c2.x);
                num(c2.y);
                num(end.x);
                num(end.y);
                m_out.append("c\n");
                i += 2;
            }
        }
    }

    // Glyphs of one font along the text x axis: ids at xs (from origin, in the units of t's
    // source, where the font is size units tall), t to dots, y down.
    void glyphs(const QRawFont &raw, const QTransform &t, QPointF origin, const quint32 *ids,
                const double *xs, qsizetype n, const QColor &c, QStringView text = {}) {
        if (n == 0)
            return;
        // The index also names the font resource, written as /F<index>.
        const int index = m_encoder.fontIndex(raw);
        PdfFonts::Font &font = m_encoder.m_fonts.font(index);
        if (!font.embeddable) {
            outlines(raw, t, origin, ids, xs, n, c);
            return;
        }
        const double size = raw.pixelSize();
        color(c, false);
        // Lines follow each other in one text object, the font set when it changes.
        if (!m_inText) {
            m_out.append("BT\n");
            m_inText = true;
        }
        // Tf is written only when font or size changes inside the current text state; restore
        // resets m_font so the next text after Q sets it again.
        if (index != m_font || size != m_size) {
            m_out.append("/F");
            fixed(index, 0);
            m_out.push_back(' ');
            num9(size);
            m_out.append("Tf ");
            m_font = index;
            m_size = size;
        }
        // The text matrix is t with its y axis reversed, because the page's cm already flips y and
        // glyphs must stand upright. Its origin is the run origin mapped by t.
        const QPointF at = t.map(origin);
        num9(t.m11());
        num9(t.m12());
        num9(-t.m21());
        num9(-t.m22());
        num9(at.x());
        num9(at.y());
        m_out.append("Tm [<");
        static const char hex[] = "0123456789abcdef";
        // Characters are recorded per glyph only when the text has exactly one unit per glyph.
        // Otherwise glyphs are marked used without text, and toUnicode falls back to the font's
        // cmap.
        const bool mapped = text.size() == n;
        double pen = 0;
        const double perUnit = size / 1000;
        for (qsizetype i = 0; i < n; ++i) {
            // Ids beyond the font's glyph count draw glyph 0.
            const quint32 g = ids[i] < quint32(font.numGlyphs) ? ids[i] : 0;
            // The PDF pen advances by each glyph's /W width. Where that differs from the wanted x,
            // a TJ adjustment in thousandths of the size moves it, positive values moving left.
            // With size 100, pen 50 and wanted 52, adjust is -20 and the pen lands on 52. The pen
            // is tracked with the rounded value, so rounding errors do not pile up.
            const double adjust = (pen - xs[i]) / perUnit;
            const long long scaled = std::llround(adjust * 1e5);
            if (scaled != 0) {
                m_out.append("> ");
                fixed(scaled, 5);
                m_out.append(" <");
                pen -= scaled / 1e5 * perUnit;
            }
            const char digits[4] = {hex[(g >> 12) & 15], hex[(g >> 8) & 15], hex[(g >> 4) & 15],
                                    hex[g & 15]};
            m_out.append(digits, 4);
            pen += font.widths[g] * perUnit;
            m_encoder.m_fonts.use(index, g, mapped ? text.mid(i, 1) : QStringView());
        }
        m_out.append(">] TJ\n");
    }

    // A fallback font PDF cannot hold as TrueType (the styles' own fonts were checked before):
    // its glyphs drawn as filled outlines.
    void outlines(const QRawFont &raw, const QTransform &t, QPointF origin, const quint32 *ids,
                  const double *xs, qsizetype n, const QColor &c) {
        color(c, false);
        // Outlines come from the same raw font at its pixel size, each placed at its x offset,
        // then mapped by t and filled with the nonzero rule.
        QPainterPath all;
        for (qsizetype i = 0; i < n; ++i)
            all.addPath(raw.pathForGlyph(ids[i]).translated(origin + QPointF(xs[i], 0)));
        path(t.map(all));
        op("f");
    }

    void runs(const QList<QGlyphRun> &glyphRuns, const QTransform &t, QPointF origin,
              const QColor &c) {
        for (const QGlyphRun &run : glyphRuns) {
            const QList<quint32> ids = run.glyphIndexes();
            // Places cut to 64ths of a unit, as Qt's own engines take them.
            QList<QPointF> positions = run.positions();
            for (QPointF &p : positions)
                p = QPointF(std::trunc(p.x() * 64) / 64, std::trunc(p.y() * 64) / 64);
            // One text operator for each stretch on one baseline.
            qsizetype start = 0;
            while (start < ids.size()) {
                qsizetype end = start + 1;
                // A stretch ends where y changes; offsets are taken from its first glyph, whose
                // position becomes the stretch's origin.
                while (end < ids.size() && positions[end].y() == positions[start].y())
                    ++end;
                std::vector<double> xs;
                for (qsizetype i = start; i < end; ++i)
                    xs.push_back(positions[i].x() - positions[start].x());
                glyphs(run.rawFont(), t, origin + positions[start], ids.constData() + start,
                       xs.data(), end - start, c);
                start = end;
            }
        }
    }

    void operator()(const PreparedReport::BoxItem &box) {
        // When all four sides are equal, the frame is one stroked rectangle. Otherwise each
        // visible side is drawn as its own line. Projecting caps (2) let the sides meet at the
        // corners.
        const QRectF r(box.rect.topLeft() * kDotsPerMm, box.rect.size() * kDotsPerMm);
        if (box.fill.isValid()) {
            color(box.fill, false);
            rect(r);
            op("f");
        }
        const Frame &f = box.frame;
        if (f.left.visible && f.left == f.top && f.left == f.right && f.left == f.bottom) {
            pen(f.left.width.value(), f.left.color, 2);
            rect(r);
            op("S");
            return;
        }
        const std::pair<const FrameLine *, QLineF> sides[] = {
            {&f.left, QLineF(r.topLeft(), r.bottomLeft())},
            {&f.top, QLineF(r.topLeft(), r.topRight())},
            {&f.right, QLineF(r.topRight(), r.bottomRight())},
            {&f.bottom, QLineF(r.bottomLeft(), r.bottomRight())}};
        for (const auto &[side, line] : sides) {
            if (side->visible) {
                pen(side->width.value(), side->color, 2);
                this->line(line);
            }
        }
    }

    void line(const QLineF &l) {
        endText();
        num(l.x1());
        num(l.y1());
        m_out.append("m ");
        num(l.x2());
        num(l.y2());
        op("l S");
    }

    void operator()(const PreparedReport::LineItem &item) {
        // The line width is in millimetres and pen converts it; the line gets butt caps.
        pen(item.width, item.color, 0);
        line(QLineF(item.line.p1() * kDotsPerMm, item.line.p2() * kDotsPerMm));
    }

    void operator()(const PreparedReport::ShapeItem &item) {
        const ShapeContent &shape = item.shape;
        const QRectF r(item.rect.topLeft() * kDotsPerMm, item.rect.size() * kDotsPerMm);
        // The pen is set even for shapes that are only filled. The rounded rectangle's radius is a
        // quarter of the shorter side: 40 by 20 dots gives 5. The diagonals return as single lines
        // before any fill.
        pen(shape.penWidth.value(), shape.penColor, 2);
        const bool fill = shape.fillColor.isValid();
        if (fill)
            color(shape.fillColor, false);
        QPainterPath p;
        switch (shape.kind) {
        case ShapeKind::Rectangle:
            p.addRect(r);
            break;
        case ShapeKind::RoundedRectangle: {
            const double radius = std::min(r.width(), r.height()) / 4;
            p.addRoundedRect(r, radius, radius);
            break;
        }
        case ShapeKind::Ellipse:
            p.addEllipse(r);
            break;
        case ShapeKind::Triangle:
            p.moveTo(r.center().x(), r.top());
            p.lineTo(r.bottomRight());
            p.lineTo(r.bottomLeft());
            p.closeSubpath();
            break;
        case ShapeKind::DiagonalDown:
            line(QLineF(r.topLeft(), r.bottomRight()));
            return;
        case ShapeKind::DiagonalUp:
            line(QLineF(r.bottomLeft(), r.topRight()));
            return;
        }
        path(p);
        // h closes the last subpath; B fills with the nonzero rule and then strokes.
        op(fill ? "h B" : "h S");
    }

    void operator()(const PreparedReport::PictureItem &picture) {
        if (picture.image.isNull())
            return;
        // The image stream is created on first sight and attached to the page being encoded; later
        // pages only refer to /Im<index>.
        const int index = m_encoder.imageIndex(picture.image, m_page);
        const QRectF r(picture.rect.topLeft() * kDotsPerMm, picture.rect.size() * kDotsPerMm);
        // The cm maps the unit square onto the rect with y reversed: unit (0,0) lands at the
        // bottom-left and unit y 1 at the top, so the first image row, which PDF places at y 1, is
        // drawn at the top.
        save();
        num(r.width());
        m_out.append("0 0 ");
        num(-r.height());
        num(r.x());
        num(r.bottom());
        m_out.append("cm /Im");
        fixed(index, 0);
        m_out.append(" Do\n");
        restore();
    }

    void operator()(const PreparedReport::BarcodeItem &item) {
        const QTransform world = QTransform::fromScale(kDotsPerMm, kDotsPerMm);
        // world scales millimetres to dots, so bars and label runs come back in page dots. A
        // layout error draws the error box instead of the code.
        const BarcodeDrawing drawing = Barcode::layout(
            item.rect, item.type, item.data, item.options, item.encoded.get(), world, world, false);
        if (!drawing.error.isEmpty()) {
            errorBox(item.rect, drawing.error);
            return;
        }
        if (!drawing.bars.isEmpty()) {
            // All bars form one filled path, wrapped in q, cm and Q only when their transform is
            // not the identity.
            const bool plain = isIdentity(drawing.barTransform);
            if (!plain) {
                save();
                matrix(drawing.barTransform);
                op("cm");
            }
            color(drawing.color, false);
            for (const QRectF &bar : drawing.bars)
                rect(bar);
            op("f");
            if (!plain)
                restore();
        }
        for (const BarcodeDrawing::Run &run : drawing.runs)
            runs({run.glyphs}, run.transform, QPointF(), drawing.color);
    }

    void errorBox(const QRectF &rectMm, const QString &reason) {
        const QRectF r(rectMm.topLeft() * kDotsPerMm, rectMm.size() * kDotsPerMm);
        color(QColor(255, 236, 236), false);
        color(QColor(210, 0, 0), true);
        // Zero width draws the thinnest line the output device can show.
        op("0 w");
        rect(r);
        op("B");
        // The reason, wrapped and centred, as large as fits up to a third of the height.
        const QFont font(Barcode::errorFont(), &m_encoder.m_device);
        const QRectF inner = Barcode::errorTextRoom(r);
        const qreal k = Barcode::errorTextScale(QFontMetricsF(font), inner, reason);
        if (k <= 0)
            return;
        // The reason is laid out at the font's own size in lines inner.width()/k wide, then the
        // whole layout is scaled by k.
        QTextLayout layout(reason, font, &m_encoder.m_device);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(inner.width() / k);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        // Centred as QPainter::drawText centres it, the height taken in whole units.
        const qreal top = (inner.height() / k - std::ceil(height)) / 2;
        // Applied to points left to right: shift down by top in layout units, scale by k, then
        // move to inner's top-left corner.
        const QTransform t = QTransform::fromTranslate(0, top) * QTransform::fromScale(k, k) *
                             QTransform::fromTranslate(inner.left(), inner.top());
        runs(layout.glyphRuns(), t, QPointF(), QColor(160, 0, 0));
    }

    void operator()(const PreparedReport::TextItem &text) {
        if (text.lines.isEmpty())
            return;
        // Clipped text gets its own q, clip path and W n scope, closed by the restore at the end.
        if (text.clip) {
            save();
            rect(QRectF(text.rect.topLeft() * kDotsPerMm, text.rect.size() * kDotsPerMm));
            op("W n");
        }
        QPointF shift = text.rect.topLeft() * kDotsPerMm;
        QTransform t;
        // Rotated text is laid out along the rect turned -90 degrees about its bottom-left corner.
        // The rotation, defined in millimetres, is wrapped between the two dot scalings so it
        // works on dots, and shift is dropped because t now carries the position.
        if (text.rotated) {
            const QTransform local =
                QTransform().rotate(-90) *
                QTransform::fromTranslate(text.rect.left(), text.rect.bottom());
            t = QTransform::fromScale(1 / kDotsPerMm, 1 / kDotsPerMm) * local *
                QTransform::fromScale(kDotsPerMm, kDotsPerMm);
            shift = QPointF();
        }
        const TextStyle &style = m_styles.at(text.style);
        const PdfPageEncoder::StyleFonts &fonts = m_encoder.styleFonts(m_styles, text.style);
        for (const PreparedReport::TextLine &line : text.lines) {
            QPointF origin;
            double width = line.width * kDotsPerMm;
            double underline = 0, strikeOut = 0, thickness = 0;
            if (line.glyphs.isEmpty()) {
                // Shaped with fallback fonts as QPainter::drawText does it, decorations from
                // the style's own font.
                origin = shift + line.baseline * kDotsPerMm;
                QTextLayout layout(line.text, fonts.qfont, &m_encoder.m_device);
                layout.beginLayout();
                QTextLine l = layout.createLine();
                layout.endLayout();
                QList<QGlyphRun> glyphRuns = layout.glyphRuns();
                for (QGlyphRun &run : glyphRuns) {
                    QList<QPointF> positions = run.positions();
                    for (QPointF &p : positions)
                        p.ry() -= l.ascent();
                    run.setPositions(positions);
                }
                runs(glyphRuns, t, origin, style.color);
                const QFontMetricsF metrics(fonts.qfont, &m_encoder.m_device);
                width = l.naturalTextWidth();
                thickness = std::max(metrics.lineWidth(), 1.0);
                underline = metrics.underlinePos();
                // strikeOutPos is measured upwards from the baseline, so it is negated for the
                // y-down page and centred on the line thickness.
                strikeOut = -metrics.strikeOutPos() - thickness / 2;
            } else {
                const QPointF exact = shift + line.baseline * kDotsPerMm;
                // The baseline and the glyph offsets are rounded to whole dots, and the
                // decorations below use the same rounded origin.
                origin = QPointF(std::round(exact.x()), std::round(exact.y()));
                m_xs.resize(line.offsets.size());
                for (qsizetype i = 0; i < line.offsets.size(); ++i)
                    m_xs[i] = std::round(line.offsets[i] * kDotsPerMm);
                glyphs(fonts.raw, t, origin, line.glyphs.constData(), m_xs.data(),
                       line.glyphs.size(), style.color, line.text);
                const LineDecorations d = lineDecorations(fonts.raw);
                thickness = d.thickness;
                underline = d.underline;
                strikeOut = d.strikeOut;
            }
            if (!style.underline && !style.strikeOut)
                continue;
            // Decorations are filled rectangles in the text's own frame, drawn under t when t is
            // not the identity.
            const bool plain = isIdentity(t);
            if (!plain) {
                save();
                matrix(t);
                op("cm");
            }
            color(style.color, false);
            if (style.underline)
                rect(QRectF(origin.x(), origin.y() + underline, width, thickness));
            if (style.strikeOut)
                rect(QRectF(origin.x(), origin.y() + strikeOut, width, thickness));
            op("f");
            if (!plain)
                restore();
        }
        if (text.clip)
            restore();
    }

private:
    PdfPageEncoder &m_encoder;
    const QList<TextStyle> &m_styles;
    PdfPage &m_page;
    std::string m_out;
    QColor m_fill, m_stroke;
    bool m_inText = false;
    int m_font = -1;
    double m_size = 0;
    std::vector<double> m_xs;
};

PdfPageEncoder::PdfPageEncoder()
    : m_id(++encoders) {
    // The one-pixel mono image serves only as a paint device with 1200-dpi metrics, so fonts and
    // layouts measure in dots (about 47244 dots per metre).
    m_device = QImage(1, 1, QImage::Format_Mono);
    m_device.setDotsPerMeterX(qRound(kDpi / kMmPerInch * 1000));
    m_device.setDotsPerMeterY(qRound(kDpi / kMmPerInch * 1000));
}

PdfPageEncoder::~PdfPageEncoder() {
    releaseFonts();
}

std::map<quint64, PdfPageEncoder::ThreadFonts> &PdfPageEncoder::threadFonts() {
    // One cache per thread, keyed by encoder id, holding the raw fonts and style fonts that thread
    // has built.
    thread_local std::map<quint64, ThreadFonts> fonts;
    return fonts;
}

int PdfPageEncoder::fontIndex(const QRawFont &raw) {
    // A linear search by QRawFont equality. A face not yet known on this thread goes to the shared
    // PdfFonts, whose own key makes threads meeting the same face get the same index.
    for (const auto &[known, index] : m_current->known)
        if (known == raw)
            return index;
    const int index = m_fonts.indexOf(raw);
    m_current->known.emplace_back(raw, index);
    return index;
}

const PdfPageEncoder::StyleFonts &PdfPageEncoder::styleFonts(const QList<TextStyle> &styles,
                                                             int style) {
    // Fonts are built lazily per style index at dot size; encode clears the entry when the style
    // at that index has changed.
    std::optional<StyleFonts> &f = m_current->styleFonts[style];
    if (!f) {
        const TextStyle &base = styles.at(style);
        StyleFonts fonts;
        fonts.raw = rawFontForStyle(base, kDotsPerMm);
        fonts.qfont = QFont(fontForStyle(base), &m_device);
        f = fonts;
    }
    return *f;
}

int PdfPageEncoder::imageIndex(const QImage &image, PdfPage &page) {
    // Keyed by QImage::cacheKey: copies of one image share one image stream, while an image
    // changed after its first use gets a new key and a new stream.
    const auto found = m_images.constFind(image.cacheKey());
    if (found != m_images.cend())
        return *found;
    const int index = m_imageCount++;
    m_images.insert(image.cacheKey(), index);
    PdfPage::Image out;
    out.index = index;
    const QByteArray size = "/Width " + QByteArray::number(image.width()) + " /Height " +
                            QByteArray::number(image.height()) + " /BitsPerComponent 8";
    // Pixels are written as packed 8-bit RGB rows without row padding, then deflated. An alpha
    // channel becomes a separate DeviceGray stream of the same size holding one alpha byte per
    // pixel.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(qsizetype(image.width()) * image.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    out.image.dictionary = "/Type /XObject /Subtype /Image " + size +
                           " /ColorSpace /DeviceRGB /Interpolate true /Filter /FlateDecode";
    out.image.data = deflate(pixels);
    if (image.hasAlphaChannel()) {
        const QImage alpha = image.convertToFormat(QImage::Format_ARGB32);
        QByteArray mask;
        mask.reserve(qsizetype(image.width()) * image.height());
        for (int y = 0; y < alpha.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
            for (int x = 0; x < alpha.width(); ++x)
                mask.append(char(qAlpha(line[x])));
        }
        out.mask = PdfPage::Stream{"/Type /XObject /Subtype /Image " + size +
                                       " /ColorSpace /DeviceGray /Filter /FlateDecode",
                                   deflate(mask)};
    }
    page.images.push_back(std::move(out));
    return index;
}

PdfPage PdfPageEncoder::encode(const PreparedReport::Page &page, const QList<TextStyle> &styles) {
    // The mutex serialises calls on one encoder, since m_current, the shared fonts and the image
    // table are touched by each one.
    const std::lock_guard lock(m_mutex);
    m_current = &threadFonts()[m_id];
    // Styles are only ever added during a run; a changed one is made again.
    ThreadFonts &fonts = *m_current;
    // resize keeps existing entries; only indices whose style differs from the remembered one are
    // cleared, so a list grown from 3 to 4 styles builds only the fourth.
    fonts.styleFonts.resize(styles.size());
    for (qsizetype i = 0; i < styles.size(); ++i)
        if (i >= fonts.styles.size() || !(fonts.styles[i] == styles[i]))
            fonts.styleFonts[i].reset();
    fonts.styles = styles;

    PdfPage result;
    // The media box in points comes from the page's exact millimetre size, not snapped to a named
    // paper size.
    result.mediaBox =
        QPageSize(page.sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
            .sizePoints();
    PdfContent content(*this, styles, result);
    std::string &out = content.out();
    // Dots from the top left, as the pages are painted.
    out.append("0.06 0 0 -0.06 0 ");
    // A scale of 0.06 (72/1200) turns dots into points, and the negative y scale with the page
    // height as offset puts the origin at the top left.
    out.append(std::to_string(result.mediaBox.height()));
    out.append(" cm\n");
    for (const PreparedReport::Item &item : page.items)
        std::visit(content, item);
    // A text object left open by the last item is closed before the stream is compressed.
    content.endText();
    result.contents = deflate(out.data(), out.size());
    return result;
}

void PdfPageEncoder::releaseFonts() {
    const std::lock_guard lock(m_mutex);
    // threadFonts is thread-local, so only the calling thread's cache for this encoder is dropped.
    threadFonts().erase(m_id);
    m_current = nullptr;
}
