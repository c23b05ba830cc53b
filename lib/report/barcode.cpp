#include "barcode.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <QTransform>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <zint.h>

namespace {

constexpr qreal kMmPerInch = 25.4;

struct TypeInfo {
    BarcodeType type;
    const char *name;
    const char *title;
};

constexpr TypeInfo typeInfos[] = {
    {BarcodeType::Code2of5Interleaved, "I2of5", "2 of 5 Interleaved"},
    {BarcodeType::Code2of5Industrial, "Ind2of5", "2 of 5 Industrial"},
    {BarcodeType::Code2of5Matrix, "Mat2of5", "2 of 5 Matrix"},
    {BarcodeType::Code39, "Code39", "Code 39"},
    {BarcodeType::Code39Extended, "Code39Ext", "Code 39 Extended"},
    {BarcodeType::Code128A, "Code128A", "Code 128 A"},
    {BarcodeType::Code128B, "Code128B", "Code 128 B"},
    {BarcodeType::Code128C, "Code128C", "Code 128 C"},
    {BarcodeType::Code93, "Code93", "Code 93"},
    {BarcodeType::Code93Extended, "Code93Ext", "Code 93 Extended"},
    {BarcodeType::Msi, "MSI", "MSI"},
    {BarcodeType::PostNet, "PostNet", "PostNet"},
    {BarcodeType::Codabar, "Codabar", "Codabar"},
    {BarcodeType::Ean8, "EAN8", "EAN-8"},
    {BarcodeType::Ean13, "EAN13", "EAN-13"},
    {BarcodeType::UpcA, "UPCA", "UPC-A"},
    {BarcodeType::UpcE0, "UPCE0", "UPC-E0"},
    {BarcodeType::UpcE1, "UPCE1", "UPC-E1"},
    {BarcodeType::UpcSupp2, "UPCSupp2", "UPC Supp 2"},
    {BarcodeType::UpcSupp5, "UPCSupp5", "UPC Supp 5"},
    {BarcodeType::Ean128A, "EAN128A", "EAN-128 A"},
    {BarcodeType::Ean128B, "EAN128B", "EAN-128 B"},
    {BarcodeType::Ean128C, "EAN128C", "EAN-128 C"},
    {BarcodeType::QrCode, "QR", "QR Code"},
    {BarcodeType::Gs1DataMatrix, "GS1DataMatrix", "GS1 DataMatrix"},
};

const TypeInfo &infoOf(BarcodeType type) {
    for (const TypeInfo &info : typeInfos) {
        if (info.type == type)
            return info;
    }
    Q_UNREACHABLE();
}

// What zint is handed for one value, after our own checks.
struct Encoding {
    int symbology = 0;
    int inputMode = DATA_MODE;
    int option2 = 0;
    int eci = 0;
    QByteArray data;
};

using SymbolPtr = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

bool fail(QString *error, const QString &reason) {
    if (error)
        *error = reason;
    return false;
}

bool allOf(const QString &s, bool (*pred)(QChar)) {
    return std::all_of(s.cbegin(), s.cend(), pred);
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAscii(QChar c) {
    return c.unicode() < 128;
}
bool isPrintableAscii(QChar c) {
    return c.unicode() >= 32 && c.unicode() < 127;
}
bool isCode128A(QChar c) {
    return c.unicode() < 96;
}
bool isCode39(QChar c) {
    return isDigit(c) || (c >= u'A' && c <= u'Z') || QStringView(u" -.$/+%").contains(c);
}
bool isCodabarBody(QChar c) {
    return isDigit(c) || QStringView(u"-$:/.+").contains(c);
}
bool isCodabarGuard(QChar c) {
    return QStringView(u"ABCDabcd").contains(c);
}

// GS1 modulo-10 check digit of digits (without the check digit).
QChar gs1CheckDigit(const QString &digits) {
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits[i].digitValue() * weight;
        weight = 4 - weight;
    }
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// Number system + 6 digits of a UPC-E code expanded to the 11 digits of its UPC-A form.
QString expandUpcE(const QString &e) {
    const QChar ns = e[0];
    const QString d = e.mid(1);
    switch (d[5].digitValue()) {
    case 0:
    case 1:
    case 2:
        return ns + d.left(2) + d[5] + QStringLiteral("0000") + d.mid(2, 3);
    case 3:
        return ns + d.left(3) + QStringLiteral("00000") + d.mid(3, 2);
    case 4:
        return ns + d.left(4) + QStringLiteral("00000") + d[4];
    default:
        return ns + d.left(5) + QStringLiteral("0000") + d[5];
    }
}

// A GTIN-like value: `bodyLength` digits, optionally followed by its check digit, which must match.
bool checkGtin(const QString &value, int bodyLength, const QString &title, QString *body,
               QString *error) {
    if (!allOf(value, isDigit))
        return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    if (value.size() != bodyLength && value.size() != bodyLength + 1)
        return fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    *body = value.left(bodyLength);
    const QChar check = gs1CheckDigit(*body);
    if (value.size() == bodyLength + 1 && value.back() != check)
        return fail(
            error,
            QStringLiteral("Неверная контрольная цифра %1 (должна быть %2)").arg(title, check));
    return true;
}

bool checkUpcE(const QString &value, QChar numberSystem, const QString &title, QString *body,
               QString *error) {
    if (!allOf(value, isDigit))
        return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    // 6 digits, or the number system first, or the number system and the check digit around them.
    if (value.size() == 6)
        *body = numberSystem + value;
    else if (value.size() == 7 || value.size() == 8)
        *body = value.left(7);
    else
        return fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    if (body->front() != numberSystem)
        return fail(error, QStringLiteral("%1 начинается с цифры %2").arg(title, numberSystem));
    const QChar check = gs1CheckDigit(expandUpcE(*body));
    if (value.size() == 8 && value.back() != check)
        return fail(
            error,
            QStringLiteral("Неверная контрольная цифра %1 (должна быть %2)").arg(title, check));
    return true;
}

// GS1 data with application identifiers in brackets, "[01]04601234567893[10]ABC", or in
// parentheses. `valueChar` limits the characters of the data fields.
bool checkGs1(const QString &value, bool (*valueChar)(QChar), const QString &title, Encoding *enc,
              QString *error) {
    const QChar open = value.front();
    if (open != u'[' && open != u'(')
        return fail(error, QStringLiteral("Для %1 нужны коды AI в скобках: [01]…").arg(title));
    const QChar close = open == u'[' ? u']' : u')';
    bool inAi = false;
    for (QChar c : value) {
        if (c == open || c == close)
            inAi = c == open;
        else if (!isPrintableAscii(c) || (!inAi && !valueChar(c)))
            return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    }
    enc->inputMode = GS1_MODE | (open == u'(' ? GS1PARENS_MODE : 0);
    enc->data = value.toLatin1();
    return true;
}

bool prepare(BarcodeType type, const QString &value, Encoding *enc, QString *error) {
    const QString title = barcodeTypeTitle(type);
    if (value.isEmpty())
        return fail(error, QStringLiteral("Пустое значение штрихкода"));
    const auto requireChars = [&](bool (*pred)(QChar)) {
        return allOf(value, pred) ||
               fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    };
    QString body;
    enc->data = value.toLatin1();
    switch (type) {
    case BarcodeType::Code2of5Interleaved:
        enc->symbology = BARCODE_C25INTER;
        return requireChars(isDigit);
    case BarcodeType::Code2of5Industrial:
        enc->symbology = BARCODE_C25IND;
        return requireChars(isDigit);
    case BarcodeType::Code2of5Matrix:
        enc->symbology = BARCODE_C25STANDARD;
        return requireChars(isDigit);
    case BarcodeType::Code39:
        // zint would quietly upper-case letters, which encodes another value.
        enc->symbology = BARCODE_CODE39;
        return requireChars(isCode39);
    case BarcodeType::Code39Extended:
        enc->symbology = BARCODE_EXCODE39;
        return requireChars(isAscii);
    case BarcodeType::Code128A:
        enc->symbology = BARCODE_CODE128;
        return requireChars(isCode128A);
    case BarcodeType::Code128B:
        enc->symbology = BARCODE_CODE128B;
        return requireChars(isPrintableAscii);
    case BarcodeType::Code128C:
        enc->symbology = BARCODE_CODE128;
        if (!requireChars(isDigit))
            return false;
        return value.size() % 2 == 0 ||
               fail(error, QStringLiteral("Для %1 нужно чётное число цифр").arg(title));
    case BarcodeType::Code93:
        // zint's Code 93 is the full-ASCII one; the plain code takes the Code 39 set.
        enc->symbology = BARCODE_CODE93;
        return requireChars(isCode39);
    case BarcodeType::Code93Extended:
        enc->symbology = BARCODE_CODE93;
        return requireChars(isAscii);
    case BarcodeType::Msi:
        enc->symbology = BARCODE_MSI_PLESSEY;
        enc->option2 = 1; // modulo-10 check digit
        return requireChars(isDigit);
    case BarcodeType::PostNet:
        enc->symbology = BARCODE_POSTNET;
        if (!requireChars(isDigit))
            return false;
        return value.size() == 5 || value.size() == 9 || value.size() == 11 ||
               fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    case BarcodeType::Codabar: {
        enc->symbology = BARCODE_CODABAR;
        const bool guarded = isCodabarGuard(value.front());
        if (guarded && (value.size() < 2 || !isCodabarGuard(value.back())))
            return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
        body = guarded ? value.mid(1, value.size() - 2) : value;
        if (!allOf(body, isCodabarBody))
            return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
        // Without its own start and stop characters the value gets A…B.
        enc->data = (guarded ? value.toUpper() : u'A' + value + u'B').toLatin1();
        return true;
    }
    case BarcodeType::Ean8:
    case BarcodeType::Ean13:
    case BarcodeType::UpcA: {
        // zint computes the check digit itself; a given one is checked here first.
        const int length = type == BarcodeType::Ean8 ? 7 : type == BarcodeType::Ean13 ? 12 : 11;
        enc->symbology = type == BarcodeType::UpcA ? BARCODE_UPCA : BARCODE_EANX;
        if (!checkGtin(value, length, title, &body, error))
            return false;
        enc->data = body.toLatin1();
        return true;
    }
    case BarcodeType::UpcE0:
    case BarcodeType::UpcE1:
        enc->symbology = BARCODE_UPCE;
        if (!checkUpcE(value, type == BarcodeType::UpcE0 ? u'0' : u'1', title, &body, error))
            return false;
        enc->data = body.toLatin1();
        return true;
    case BarcodeType::UpcSupp2:
    case BarcodeType::UpcSupp5:
        enc->symbology = BARCODE_EANX;
        if (!requireChars(isDigit))
            return false;
        return value.size() == (type == BarcodeType::UpcSupp2 ? 2 : 5) ||
               fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    case BarcodeType::Ean128A:
        enc->symbology = BARCODE_GS1_128;
        return checkGs1(value, isCode128A, title, enc, error);
    case BarcodeType::Ean128B:
        enc->symbology = BARCODE_GS1_128;
        return checkGs1(value, isPrintableAscii, title, enc, error);
    case BarcodeType::Ean128C:
        enc->symbology = BARCODE_GS1_128;
        return checkGs1(value, isDigit, title, enc, error);
    case BarcodeType::QrCode:
        enc->symbology = BARCODE_QRCODE;
        enc->inputMode = UNICODE_MODE;
        enc->data = value.toUtf8();
        // Beyond Latin-1, say it is UTF-8 rather than let zint fall back to Shift JIS.
        if (!std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 256; }))
            enc->eci = 26;
        return true;
    case BarcodeType::Gs1DataMatrix:
        enc->symbology = BARCODE_DATAMATRIX;
        return checkGs1(value, isPrintableAscii, title, enc, error);
    }
    Q_UNREACHABLE();
}

bool isMatrix(BarcodeType type) {
    return type == BarcodeType::QrCode || type == BarcodeType::Gs1DataMatrix;
}

// Encodes a value that passed prepare(); zint's warnings count as failures, so a code that is
// off the standard is never drawn.
SymbolPtr encode(BarcodeType type, const QString &value, bool showText, QString *error) {
    Encoding enc;
    if (!prepare(type, value, &enc, error))
        return SymbolPtr(nullptr, ZBarcode_Delete);
    SymbolPtr symbol(ZBarcode_Create(), ZBarcode_Delete);
    symbol->symbology = enc.symbology;
    symbol->input_mode = enc.inputMode;
    symbol->option_2 = enc.option2;
    symbol->eci = enc.eci;
    symbol->show_hrt = showText && !isMatrix(type);
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->warn_level = WARN_FAIL_ALL;
    const int rc =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(enc.data.constData()),
                        int(enc.data.size()));
    if (rc >= ZINT_ERROR) {
        const QString title = barcodeTypeTitle(type);
        fail(error, rc == ZINT_ERROR_TOO_LONG
                        ? QStringLiteral("Слишком длинное значение для %1").arg(title)
                        : QStringLiteral("Недопустимое значение для %1").arg(title));
        return SymbolPtr(nullptr, ZBarcode_Delete);
    }
    return symbol;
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
struct Symbol {
    struct Text {
        QList<QGlyphRun> runs; // in barcodeFont() or fallback fonts, from the line's origin
        qreal advance = 0;
        qreal x = 0, y = 0; // zint's anchor point on the baseline
        qreal fontSize = 0;
        qreal width = 0; // room zint leaves for the text, 0 for none
        int halign = 0;  // 0 centre, 1 left, 2 right
    };
    QString error; // why the value cannot be drawn; empty when it can
    QList<QRectF> bars;
    QList<Text> texts;
    qreal width = 0;
    qreal height = 0;
    qreal barsH = 0;       // zint height of the plain bars
    qreal moduleUnits = 2; // zint's vector draws a module 2 units wide at scale 1
    // Where the bars start and end; with the digits (see inkExtent) they must stay inside the
    // frame, while the quiet zones may reach past it onto the tag's margin.
    qreal inkLeft = 0;
    qreal inkRight = 0;
    QString completed; // a GTIN given without its check digit, with the digit zint added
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
Symbol buildSymbol(BarcodeType type, const QString &value, bool showText,
                   const std::function<TextShaper &()> &shaper) {
    Symbol result;
    SymbolPtr symbol = encode(type, value, showText, &result.error);
    if (symbol && ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
        symbol.reset();
    if (!symbol) {
        if (result.error.isEmpty())
            result.error =
                QStringLiteral("Недопустимое значение для %1").arg(barcodeTypeTitle(type));
        return result;
    }
    const zint_vector &vec = *symbol->vector;
    result.width = vec.width;
    result.height = vec.height;
    result.moduleUnits = 2 * symbol->scale;
    result.barsH = vec.height;
    qsizetype bars = 0;
    for (const zint_vector_rect *r = vec.rectangles; r; r = r->next)
        ++bars;
    result.bars.reserve(bars);
    result.inkLeft = vec.width;
    result.inkRight = 0;
    for (const zint_vector_rect *r = vec.rectangles; r; r = r->next) {
        result.bars.append(QRectF(r->x, r->y, r->width, r->height));
        result.inkLeft = std::min<qreal>(result.inkLeft, r->x);
        result.inkRight = std::max<qreal>(result.inkRight, r->x + r->width);
        if (vec.strings)
            result.barsH = std::min<qreal>(result.barsH, r->y + r->height);
    }
    if (result.inkRight <= result.inkLeft) {
        result.inkLeft = 0;
        result.inkRight = vec.width;
    }
    if (type == BarcodeType::Ean13 || type == BarcodeType::Ean8 || type == BarcodeType::UpcA) {
        const int body = type == BarcodeType::Ean8 ? 7 : type == BarcodeType::Ean13 ? 12 : 11;
        if (value.size() == body)
            result.completed = value + gs1CheckDigit(value);
    }
    for (const zint_vector_string *s = vec.strings; s; s = s->next) {
        Symbol::Text text =
            shaper().shape(QString::fromUtf8(reinterpret_cast<const char *>(s->text)));
        if (text.advance <= 0 || text.runs.isEmpty())
            continue;
        text.x = s->x;
        text.y = s->y;
        text.fontSize = s->fsize;
        text.width = s->width;
        text.halign = s->halign;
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
    SymbolRef get(BarcodeType type, const QString &value, bool showText) {
        const SymbolKey key{type, value, showText};
        if (const SymbolRef *found = m_symbols.object(key))
            return *found;
        SymbolRef symbol = std::make_shared<const Symbol>(
            buildSymbol(type, value, showText, [this]() -> TextShaper & { return shaper(); }));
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
void layoutResolution(const QPainter *painter, double dpi, qreal *dotsPerUnitX, qreal *dotsPerUnitY,
                      qreal *grid) {
    qreal ppuX = 0;
    qreal ppuY = 0;
    const bool straight = deviceScale(painter->deviceTransform(), &ppuX, &ppuY);
    const QPaintDevice *device = painter->device();
    const int type = device ? device->devType() : QInternal::UnknownDevice;
    const bool screen = type == QInternal::Widget || type == QInternal::Pixmap ||
                        type == QInternal::OpenGL || type == QInternal::Picture;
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

void drawSymbol(QPainter *painter, const Symbol &symbol, bool matrix, QSizeF local,
                const QColor &color, double dpi) {
    const QTransform frame = painter->worldTransform();
    const QTransform toDevice = painter->deviceTransform();
    qreal ppuX = 0;
    qreal ppuY = 0;
    qreal grid = 0;
    layoutResolution(painter, dpi, &ppuX, &ppuY, &grid);
    Layout l = layoutSymbol(symbol, matrix, local, matrix ? std::min(ppuX, ppuY) : ppuX);
    if (grid > 0) {
        // Start on a whole dot of the page's grid, so every bar edge is on one.
        const QPointF dev = toDevice.map(l.origin) / grid;
        l.origin =
            toDevice.inverted().map(QPointF(std::round(dev.x()), std::round(dev.y())) * grid);
        l.onDots = grid == 1;
    }
    // All bars in one call: a PDF gets one fill of many rectangles instead of a fill each. Bars
    // on whole dots are given in dots, so a PDF holds short whole numbers for them.
    QVarLengthArray<QRectF, 128> bars;
    bars.reserve(symbol.bars.size());
    // Laid out for another device's dots, bar edges stand on that device's dot boundaries; a
    // tenth of a dot off each side keeps a rasteriser that fills every touched dot from
    // widening the bars by one.
    const qreal trim = grid > 0 && grid != 1 ? 0.1 / ppuX : 0;
    for (const QRectF &bar : symbol.bars)
        bars.append(l.onDots ? onWholeDots(toDevice.mapRect(l.mapRect(bar)))
                             : l.mapRect(bar).adjusted(trim, 0, -trim, 0));
    if (l.onDots)
        painter->setWorldTransform(toDevice.inverted() * frame);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRects(bars.constData(), int(bars.size()));

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setPen(color);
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
        painter->setWorldTransform(QTransform::fromScale(runScale, runScale) * frame);
        painter->drawGlyphRun(QPointF(), run);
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
}

void drawErrorBox(QPainter *painter, const QRectF &rect, const QString &reason) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(210, 0, 0), 0));
    painter->setBrush(QColor(255, 236, 236));
    painter->drawRect(rect);
    const QFont font = barcodeFont();
    const QFontMetricsF metrics(font);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QRectF inner = rect.adjusted(rect.width() * 0.05, rect.height() * 0.05,
                                       -rect.width() * 0.05, -rect.height() * 0.05);
    // Shrink from a third of the height until the wrapped reason fits.
    qreal k = inner.height() / 3 / 100;
    for (int i = 0; i < 40 && k > 0; ++i, k *= 0.85) {
        const QRectF box(0, 0, inner.width() / k, inner.height() / k);
        const QRectF need = metrics.boundingRect(box, flags, reason);
        if (need.width() <= box.width() && need.height() <= box.height())
            break;
    }
    if (k > 0) {
        painter->setFont(font);
        painter->setPen(QColor(160, 0, 0));
        painter->translate(inner.topLeft());
        painter->scale(k, k);
        painter->drawText(QRectF(0, 0, inner.width() / k, inner.height() / k), flags, reason);
    }
    painter->restore();
}

} // namespace

QList<BarcodeType> allBarcodeTypes() {
    QList<BarcodeType> types;
    for (const TypeInfo &info : typeInfos)
        types.append(info.type);
    return types;
}

QString barcodeTypeName(BarcodeType type) {
    return QString::fromLatin1(infoOf(type).name);
}

bool barcodeTypeFromName(const QString &name, BarcodeType *type) {
    for (const TypeInfo &info : typeInfos) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0) {
            *type = info.type;
            return true;
        }
    }
    return false;
}

QString barcodeTypeTitle(BarcodeType type) {
    return QString::fromUtf8(infoOf(type).title);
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
    return layoutSymbol(*symbol, isMatrix(type), sizeMm, dpi / kMmPerInch).module;
}

double Barcode::nominalModule(BarcodeType type) {
    switch (type) {
    case BarcodeType::Ean8:
    case BarcodeType::Ean13:
    case BarcodeType::UpcA:
    case BarcodeType::UpcE0:
    case BarcodeType::UpcE1:
    case BarcodeType::UpcSupp2:
    case BarcodeType::UpcSupp5:
        return 0.33;
    default:
        return 0.25;
    }
}

bool Barcode::paint(QPainter *painter, const QRectF &rect, BarcodeType type, const QString &data,
                    const BarcodeOptions &options, QString *error) {
    const SymbolRef symbol = SymbolCache::instance().get(type, data, options.showText);
    if (error)
        *error = symbol->error;
    if (!symbol->error.isEmpty()) {
        drawErrorBox(painter, rect, symbol->error);
        return false;
    }
    if (rect.isEmpty())
        return true;
    const int rotation = ((options.rotation % 360) + 360) % 360 / 90 * 90;
    const bool across = rotation == 90 || rotation == 270;
    const QSizeF local = across ? rect.size().transposed() : rect.size();
    painter->save();
    // Rotation is counter-clockwise on the page, whose y axis points down.
    painter->translate(rect.center());
    painter->rotate(-rotation);
    painter->translate(-local.width() / 2, -local.height() / 2);
    drawSymbol(painter, *symbol, isMatrix(type), local, options.color, options.dpi);
    painter->restore();
    return true;
}
