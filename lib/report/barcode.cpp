// Codes drawn as vectors: the bars put on whole device dots, the digits as glyph runs shaped
// once per code. The values are checked in barcodevalue, encoded in zintencoder.
#include "barcode.h"

#include "zintencoder.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr qreal kMmPerInch = 25.4;

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

QFont barcodeFont() {
    QFont font;
    font.setFamilies(
        {QStringLiteral("OCR-B"), QStringLiteral("OCR B"), QStringLiteral("DejaVu Sans")});
    // Laid out at a fixed size and scaled, because logical units may be millimetres.
    font.setPixelSize(100);
    return font;
}

// An encoded value in zint's vector units, with its digits already shaped: tags repeat their
// codes (copies of a card), and a preview repaints them, so each is encoded once.
// The bars and extents as encoded (the ink's left and right, with the digits, must stay inside
// the frame, while the quiet zones may reach past it onto the tag's margin); the lines of text
// shaped, those with nothing to draw left out.
struct Symbol : EncodedBarcode {
    struct Text : EncodedBarcode::Line {
        QList<QGlyphRun> runs; // in barcodeFont() or fallback fonts, from the line's origin
        qreal advance = 0;
    };
    QList<Text> texts;
};

using SymbolRef = std::shared_ptr<const Symbol>;

// Shapes the human-readable lines. Digits, nearly all they hold, have fixed advances and no
// kerning, so each digit is looked up in the font once and a line of digits is put together from
// those; any other line is laid out in full, with kerning and fallback fonts.
class TextShaper {
public:
    Symbol::Text shape(const QString &text) {
        Symbol::Text t;
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(text.size());
        positions.reserve(text.size());
        for (const QChar c : text) {
            if (!isDigit(c))
                return layOut(text);
            const Glyph &glyph = glyphOf(c);
            if (glyph.index == 0)
                return layOut(text);
            indexes.append(glyph.index);
            positions.append(QPointF(t.advance, 0));
            t.advance += glyph.advance;
        }
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        t.runs.append(run);
        return t;
    }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };

    const Glyph &glyphOf(QChar c) {
        auto it = m_glyphs.find(c.unicode());
        if (it == m_glyphs.end()) {
            Glyph glyph;
            const QList<quint32> indexes = m_raw.glyphIndexesForString(QString(c));
            glyph.index = indexes.size() == 1 ? indexes.front() : 0;
            if (glyph.index != 0)
                glyph.advance = m_raw.advancesForGlyphIndexes(indexes).value(0).x();
            it = m_glyphs.insert(c.unicode(), glyph);
        }
        return *it;
    }

    Symbol::Text layOut(const QString &text) const {
        Symbol::Text t;
        t.advance = QFontMetricsF(m_font).horizontalAdvance(text);
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // The layout puts the line's top at 0; drawing wants the baseline there.
        const qreal ascent = layout.lineAt(0).ascent();
        t.runs = layout.glyphRuns();
        for (QGlyphRun &run : t.runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF &p : positions)
                p.ry() -= ascent;
            run.setPositions(positions);
        }
        return t;
    }

    QFont m_font = barcodeFont();
    QRawFont m_raw = QRawFont::fromFont(m_font);
    QHash<char16_t, Glyph> m_glyphs;
};

// The shaper is asked for on the first text only, so codes without one need no fonts.
Symbol buildSymbol(const EncodedBarcode &encoded, const std::function<TextShaper &()> &shaper) {
    Symbol result;
    static_cast<EncodedBarcode &>(result) = encoded;
    result.lines.clear(); // kept shaped in texts
    for (const EncodedBarcode::Line &line : encoded.lines) {
        Symbol::Text text = shaper().shape(line.text);
        if (text.advance <= 0 || text.runs.isEmpty())
            continue;
        static_cast<EncodedBarcode::Line &>(text) = line;
        result.texts.append(std::move(text));
    }
    return result;
}

struct SymbolKey {
    BarcodeType type;
    QString value;
    bool showText;
    bool operator==(const SymbolKey &) const = default;
    friend size_t qHash(const SymbolKey &key, size_t seed = 0) {
        return qHashMulti(seed, int(key.type), key.value, key.showText);
    }
};

// Per thread, because the shaped digits hold font engines, which belong to one thread. Emptied
// before the application object goes, while the fonts can still be released.
class SymbolCache {
public:
    // encoded, when given, is the value already encoded (on another thread): only its digits
    // are shaped here.
    SymbolRef get(BarcodeType type, const QString &value, bool showText,
                  const EncodedBarcode *encoded = nullptr) {
        const SymbolKey key{type, value, showText};
        if (const SymbolRef *found = m_symbols.object(key))
            return *found;
        const auto shape = [this]() -> TextShaper & { return shaper(); };
        SymbolRef symbol = std::make_shared<const Symbol>(
            encoded ? buildSymbol(*encoded, shape)
                    : buildSymbol(encodeBarcode(type, value, showText), shape));
        m_symbols.insert(key, new SymbolRef(symbol));
        return symbol;
    }
    static SymbolCache &instance() {
        thread_local SymbolCache cache;
        return cache;
    }

private:
    SymbolCache() = default;

    TextShaper &shaper() {
        if (!m_shaper) {
            m_shaper.emplace();
            // Font engines must go before the application object; only the main thread's
            // cache lives that long.
            const QCoreApplication *app = QCoreApplication::instance();
            if (!m_cleanupAdded && app && QThread::currentThread() == app->thread()) {
                qAddPostRoutine([] {
                    instance().m_symbols.clear();
                    instance().m_shaper.reset();
                });
                m_cleanupAdded = true;
            }
        }
        return *m_shaper;
    }

    QCache<SymbolKey, SymbolRef> m_symbols{kCapacity};
    std::optional<TextShaper> m_shaper;
    bool m_cleanupAdded = false;
    static constexpr qsizetype kCapacity = 512; // a few sheets of different tags
};

// How zint's vector coordinates land in the local, unrotated frame of the element.
struct Layout {
    qreal sx = 1;     // along the bars' direction
    qreal sy = 1;     // bar height
    qreal sText = 1;  // text and the guard bars reaching into it
    qreal barsH = 0;  // zint height of the plain bars
    qreal module = 0; // local units
    QPointF origin;
    bool onDots = false; // modules are whole device dots and start on one

    qreal mapY(qreal y) const {
        return origin.y() + (y <= barsH ? y * sy : barsH * sy + (y - barsH) * sText);
    }
    QRectF mapRect(const QRectF &r) const {
        const qreal top = mapY(r.y());
        return QRectF(origin.x() + r.x() * sx, top, r.width() * sx, mapY(r.bottom()) - top);
    }
};

// Device dots per local unit along x and y, when local axes fall on device axes.
bool deviceScale(const QTransform &t, qreal *ppuX, qreal *ppuY) {
    const bool straight = qFuzzyIsNull(t.m12()) && qFuzzyIsNull(t.m21());
    const bool quarter = qFuzzyIsNull(t.m11()) && qFuzzyIsNull(t.m22());
    if ((!straight && !quarter) || !t.isAffine())
        return false;
    *ppuX = std::hypot(t.m11(), t.m12());
    *ppuY = std::hypot(t.m21(), t.m22());
    return true;
}

// How big a line of digits is drawn: zint's size at the text scale, narrowed to the room zint
// leaves for it. Local units per font pixel of barcodeFont().
qreal textScale(const Symbol::Text &text, qreal sx, qreal sText) {
    // zint sizes text for its narrow OCR-B digits; ours are wider, so a little smaller.
    qreal k = 0.85 * text.fontSize * sText / 100;
    if (text.width > 0)
        k = std::min(k, text.width * sx / text.advance);
    return k;
}

qreal textScaleOf(const Symbol &symbol, qreal sx, qreal height) {
    const qreal tail = symbol.height - symbol.barsH;
    return tail > 0 ? std::min(sx, 0.4 * height / tail) : sx;
}

// Left and right ends of the bars and digits, in local units from the symbol's origin.
std::pair<qreal, qreal> inkExtent(const Symbol &symbol, qreal sx, qreal sText) {
    qreal left = symbol.inkLeft * sx;
    qreal right = symbol.inkRight * sx;
    for (const Symbol::Text &text : symbol.texts) {
        const qreal w = text.advance * textScale(text, sx, sText);
        const qreal x = text.x * sx;
        const qreal start = text.halign == 1 ? x : text.halign == 2 ? x - w : x - w / 2;
        left = std::min(left, start);
        right = std::max(right, start + w);
    }
    return {left, right};
}

// dotsPerUnit is the resolution the code is laid out for (device dots per local unit).
Layout layoutSymbol(const Symbol &symbol, bool matrix, QSizeF local, qreal dotsPerUnit) {
    Layout l;
    l.barsH = symbol.barsH;
    const qreal modulesAcross = symbol.width / symbol.moduleUnits;
    if (matrix) {
        const qreal modulesDown = symbol.height / symbol.moduleUnits;
        const qreal fitted = std::min(local.width() / modulesAcross, local.height() / modulesDown);
        const qreal dots = std::max<qreal>(1, std::floor(fitted * dotsPerUnit + 1e-6));
        l.module = dots / dotsPerUnit;
        l.sx = l.sy = l.sText = l.module / symbol.moduleUnits;
        l.origin = QPointF((local.width() - symbol.width * l.sx) / 2,
                           (local.height() - symbol.height * l.sy) / 2);
        return l;
    }
    // The module in whole dots: the nearest to the one that fills the frame with its quiet
    // zones, at least one dot, and fewer while the bars and digits would leave the frame.
    qreal dots = std::max<qreal>(1, std::round(local.width() / modulesAcross * dotsPerUnit));
    std::pair<qreal, qreal> ink;
    while (true) {
        l.module = dots / dotsPerUnit;
        l.sx = l.module / symbol.moduleUnits;
        // The digits are sized for the rounded bars, so they keep clear of the guards.
        l.sText = textScaleOf(symbol, l.sx, local.height());
        ink = inkExtent(symbol, l.sx, l.sText);
        if (dots <= 1 || ink.second - ink.first <= local.width() + 1e-9)
            break;
        --dots;
    }
    // Bars stretch to the height; the text below keeps the proportions of the rounded bars,
    // squeezed if the element is flat.
    const qreal tail = symbol.height - l.barsH;
    l.sy = (local.height() - tail * l.sText) / l.barsH;
    // Centred with its quiet zones, then moved so that no bar or digit leaves the frame.
    qreal x = (local.width() - symbol.width * l.sx) / 2;
    x = std::max(x, -ink.first);
    x = std::min(x, local.width() - ink.second);
    l.origin = QPointF(x, 0);
    return l;
}

// The resolution a code is laid out for, in dots per local unit, and how many device dots one
// of those dots is (0: not on the device's grid). Printers and images use their own dots, or
// the resolution asked for (a PDF meant for a label printer); a screen shows what a PDF gets,
// so the preview has the widths that print.
void layoutResolution(const QTransform &toDevice, bool screen, double dpi, qreal *dotsPerUnitX,
                      qreal *dotsPerUnitY, qreal *grid) {
    qreal ppuX = 0;
    qreal ppuY = 0;
    const bool straight = deviceScale(toDevice, &ppuX, &ppuY);
    *grid = 0;
    if (!straight || screen || dpi > 0) {
        // Pages are painted in millimetres.
        *dotsPerUnitX = *dotsPerUnitY = (dpi > 0 ? dpi : Barcode::kLayoutDpi) / kMmPerInch;
        if (straight && !screen && dpi > 0 && std::fabs(ppuX - ppuY) < 1e-6)
            *grid = ppuX / *dotsPerUnitX;
        return;
    }
    *dotsPerUnitX = ppuX;
    *dotsPerUnitY = ppuY;
    *grid = 1;
}

QRectF onWholeDots(const QRectF &r) {
    return QRectF(QPointF(std::round(r.left()), std::round(r.top())),
                  QPointF(std::round(r.right()), std::round(r.bottom())));
}

// frame maps the code's local, unrotated frame to the painter's world; toDevice to the device.
BarcodeDrawing layoutDrawing(const Symbol &symbol, bool matrix, QSizeF local, const QColor &color,
                             double dpi, const QTransform &frame, const QTransform &toDevice,
                             bool screen) {
    BarcodeDrawing drawing;
    drawing.color = color;
    qreal ppuX = 0;
    qreal ppuY = 0;
    qreal grid = 0;
    layoutResolution(toDevice, screen, dpi, &ppuX, &ppuY, &grid);
    Layout l = layoutSymbol(symbol, matrix, local, matrix ? std::min(ppuX, ppuY) : ppuX);
    if (grid > 0) {
        // Start on a whole dot of the page's grid, so every bar edge is on one.
        const QPointF dev = toDevice.map(l.origin) / grid;
        l.origin =
            toDevice.inverted().map(QPointF(std::round(dev.x()), std::round(dev.y())) * grid);
        l.onDots = grid == 1;
    }
    // Bars on whole dots are given in dots, so a PDF holds short whole numbers for them.
    drawing.bars.reserve(symbol.bars.size());
    // Laid out for another device's dots, bar edges stand on that device's dot boundaries; a
    // tenth of a dot off each side keeps a rasteriser that fills every touched dot from
    // widening the bars by one.
    const qreal trim = grid > 0 && grid != 1 ? 0.1 / ppuX : 0;
    for (const QRectF &bar : symbol.bars)
        drawing.bars.append(l.onDots ? onWholeDots(toDevice.mapRect(l.mapRect(bar)))
                                     : l.mapRect(bar).adjusted(trim, 0, -trim, 0));
    drawing.barTransform = l.onDots ? toDevice.inverted() * frame : frame;

    // Lines of one size and font go out as one glyph run, placed in a frame scaled to that size.
    QGlyphRun run;
    QList<quint32> indexes;
    QList<QPointF> positions;
    qreal runScale = 0;
    const auto flush = [&] {
        if (indexes.isEmpty())
            return;
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        drawing.runs.append({run, QTransform::fromScale(runScale, runScale) * frame});
        indexes.clear();
        positions.clear();
    };
    for (const Symbol::Text &text : symbol.texts) {
        const qreal k = textScale(text, l.sx, l.sText);
        const qreal shift = text.halign == 1   ? 0
                            : text.halign == 2 ? -text.advance
                                               : -text.advance / 2;
        const QPointF anchor =
            QPointF(l.origin.x() + text.x * l.sx, l.mapY(text.y)) / k + QPointF(shift, 0);
        for (const QGlyphRun &glyphs : text.runs) {
            if (k != runScale || glyphs.rawFont() != run.rawFont()) {
                flush();
                run.setRawFont(glyphs.rawFont());
                runScale = k;
            }
            indexes.append(glyphs.glyphIndexes());
            for (const QPointF &p : glyphs.positions())
                positions.append(anchor + p);
        }
    }
    flush();
    return drawing;
}

void drawErrorBox(QPainter *painter, const QRectF &rect, const QString &reason) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(210, 0, 0), 0));
    painter->setBrush(QColor(255, 236, 236));
    painter->drawRect(rect);
    const QFont font = Barcode::errorFont();
    const QRectF inner = Barcode::errorTextRoom(rect);
    const qreal k = Barcode::errorTextScale(QFontMetricsF(font), inner, reason);
    if (k > 0) {
        painter->setFont(font);
        painter->setPen(QColor(160, 0, 0));
        painter->translate(inner.topLeft());
        painter->scale(k, k);
        painter->drawText(QRectF(0, 0, inner.width() / k, inner.height() / k),
                          Qt::AlignCenter | Qt::TextWordWrap, reason);
    }
    painter->restore();
}

} // namespace

QFont Barcode::errorFont() {
    return barcodeFont();
}

QRectF Barcode::errorTextRoom(const QRectF &box) {
    return box.adjusted(box.width() * 0.05, box.height() * 0.05, -box.width() * 0.05,
                        -box.height() * 0.05);
}

qreal Barcode::errorTextScale(const QFontMetricsF &metrics, const QRectF &room,
                              const QString &reason) {
    // Shrink from a third of the height until the wrapped reason fits.
    qreal k = room.height() / 3 / 100;
    for (int i = 0; i < 40 && k > 0; ++i, k *= 0.85) {
        const QRectF box(0, 0, room.width() / k, room.height() / k);
        const QRectF need = metrics.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, reason);
        if (need.width() <= box.width() && need.height() <= box.height())
            return k;
    }
    return k > 0 ? k : 0;
}

bool Barcode::validate(BarcodeType type, const QString &data, QString *error) {
    const SymbolRef symbol = SymbolCache::instance().get(type, data, false);
    if (error)
        *error = symbol->error;
    return symbol->error.isEmpty();
}

BarcodeCheck Barcode::check(BarcodeType type, const QString &data) {
    const SymbolRef symbol = SymbolCache::instance().get(type, data, false);
    return {symbol->error, symbol->error.isEmpty() ? symbol->completed : QString()};
}

double Barcode::moduleWidth(BarcodeType type, const QString &data, bool showText,
                            const QSizeF &sizeMm, double dpi) {
    const SymbolRef symbol = SymbolCache::instance().get(type, data, showText);
    if (!symbol->error.isEmpty() || sizeMm.isEmpty() || dpi <= 0)
        return 0;
    return layoutSymbol(*symbol, isMatrixBarcode(type), sizeMm, dpi / kMmPerInch).module;
}

double Barcode::nominalModule(BarcodeType type) {
    return nominalBarcodeModule(type);
}

std::shared_ptr<const EncodedBarcode> Barcode::encode(BarcodeType type, const QString &data,
                                                      bool showText) {
    // Copies of a card come one after another.
    thread_local SymbolKey lastKey{BarcodeType::Ean13, {}, false};
    thread_local std::shared_ptr<const EncodedBarcode> last;
    const SymbolKey key{type, data, showText};
    if (!last || !(key == lastKey)) {
        last = std::make_shared<const EncodedBarcode>(encodeBarcode(type, data, showText));
        lastKey = key;
    }
    return last;
}

bool Barcode::paint(QPainter *painter, const QRectF &rect, BarcodeType type, const QString &data,
                    const BarcodeOptions &options, QString *error) {
    return paint(painter, rect, type, data, options, nullptr, error);
}

BarcodeDrawing Barcode::layout(const QRectF &rect, BarcodeType type, const QString &data,
                               const BarcodeOptions &options, const EncodedBarcode *encoded,
                               const QTransform &world, const QTransform &toDevice, bool screen) {
    const SymbolRef symbol = SymbolCache::instance().get(type, data, options.showText, encoded);
    if (!symbol->error.isEmpty()) {
        BarcodeDrawing drawing;
        drawing.error = symbol->error;
        return drawing;
    }
    if (rect.isEmpty())
        return {};
    const int rotation = ((options.rotation % 360) + 360) % 360 / 90 * 90;
    const bool across = rotation == 90 || rotation == 270;
    const QSizeF local = across ? rect.size().transposed() : rect.size();
    // Rotation is counter-clockwise on the page, whose y axis points down.
    const QTransform turn = QTransform::fromTranslate(-local.width() / 2, -local.height() / 2) *
                            QTransform().rotate(-rotation) *
                            QTransform::fromTranslate(rect.center().x(), rect.center().y());
    return layoutDrawing(*symbol, isMatrixBarcode(type), local, options.color, options.dpi,
                         turn * world, turn * toDevice, screen);
}

void Barcode::draw(QPainter *painter, const BarcodeDrawing &drawing) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(drawing.color);
    // All bars in one call: a PDF gets one fill of many rectangles instead of a fill each.
    painter->setWorldTransform(drawing.barTransform);
    painter->drawRects(drawing.bars.constData(), int(drawing.bars.size()));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(drawing.color);
    for (const BarcodeDrawing::Run &run : drawing.runs) {
        painter->setWorldTransform(run.transform);
        painter->drawGlyphRun(QPointF(), run.glyphs);
    }
    painter->restore();
}

bool Barcode::paint(QPainter *painter, const QRectF &rect, BarcodeType type, const QString &data,
                    const BarcodeOptions &options, const EncodedBarcode *encoded, QString *error) {
    const QPaintDevice *device = painter->device();
    const int devType = device ? device->devType() : QInternal::UnknownDevice;
    const bool screen = devType == QInternal::Widget || devType == QInternal::Pixmap ||
                        devType == QInternal::OpenGL || devType == QInternal::Picture;
    const BarcodeDrawing drawing =
        layout(rect, type, data, options, encoded, painter->worldTransform(),
               painter->deviceTransform(), screen);
    if (error)
        *error = drawing.error;
    if (!drawing.error.isEmpty()) {
        drawErrorBox(painter, rect, drawing.error);
        return false;
    }
    draw(painter, drawing);
    return true;
}
