/*
 * Turns a report template into bytes and back. The bytes are a first line holding a marker word
 * and a format version, then an indented JSON tree of pages, bands, objects and template
 * variables. Writing walks the document through pageToJson, bandToJson and objectToJson, rounding
 * lengths to hundredths and leaving out several optional values when they are unset. Reading
 * checks the first line, parses the JSON, refuses trees with too many objects, and then walks the
 * tree with one Reader. That Reader keeps the first problem found and a stack of the places where
 * reading was. Afterwards, sub-report page numbers, sub-report cycles and variable cycles are
 * checked, and the caller's document is replaced only when nothing failed.
 */
#include "templatefile.h"

#include "expression.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <utility>

namespace {

// First word of a template's first line. templateFromBytes rejects any file whose first line is
// not this word followed by a version.
const QByteArray kMagic = QByteArrayLiteral("VESTORA-FRF");
// Written after the marker. Reading refuses a higher version with its own message, and treats a
// version below 1 as damage.
constexpr int kFormatVersion = 1;
// Compared with the file's size before readAll, so a larger file is never loaded.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
constexpr double kMaxLength = 10000;   // mm; anything beyond is a damaged value, not a template
// Paper sides above this fail readPage, even though a single length may reach kMaxLength.
constexpr double kMaxPaperSide = 2000; // mm
// Counted by objectCount on the raw JSON before any object is built.
constexpr int kMaxObjects = 10000;     // in the whole template
// variablesRead stops following names at this depth, so a longer chain is not searched for
// variables.
constexpr int kMaxNameNesting = 32;    // names inside names, as the report resolves them

// Pairs an enum value with its spelling in the file. nameOf reads the table one way for writing;
// Reader::choice reads it the other way for reading.
template <typename E> using NameTable = std::initializer_list<std::pair<E, const char *>>;

const NameTable<HAlign> kHAligns = {
    {HAlign::Left, "left"}, {HAlign::Center, "center"}, {HAlign::Right, "right"}};
const NameTable<VAlign> kVAligns = {
    {VAlign::Top, "top"}, {VAlign::Center, "center"}, {VAlign::Bottom, "bottom"}};
const NameTable<ShapeKind> kShapeKinds = {
    {ShapeKind::Rectangle, "rectangle"},       {ShapeKind::RoundedRectangle, "roundedRectangle"},
    {ShapeKind::Ellipse, "ellipse"},           {ShapeKind::Triangle, "triangle"},
    {ShapeKind::DiagonalDown, "diagonalDown"}, {ShapeKind::DiagonalUp, "diagonalUp"}};
const NameTable<ObjectKind> kObjectKinds = {
    {ObjectKind::Text, "text"},       {ObjectKind::Picture, "picture"},
    {ObjectKind::Line, "line"},       {ObjectKind::Shape, "shape"},
    {ObjectKind::Barcode, "barcode"}, {ObjectKind::SubReport, "subreport"}};
const NameTable<BandKind> kBandKinds = {{BandKind::ReportTitle, "reportTitle"},
                                        {BandKind::PageHeader, "pageHeader"},
                                        {BandKind::MasterData, "masterData"},
                                        {BandKind::PageFooter, "pageFooter"},
                                        {BandKind::ReportSummary, "reportSummary"}};
const NameTable<Orientation> kOrientations = {{Orientation::Portrait, "portrait"},
                                              {Orientation::Landscape, "landscape"}};
const NameTable<ColumnOrder> kColumnOrders = {{ColumnOrder::AcrossThenDown, "acrossThenDown"},
                                              {ColumnOrder::DownThenAcross, "downThenAcross"}};

// Linear search. A value missing from the table gives an empty string, which Reader::choice then
// rejects as an unknown value when the file is read back.
template <typename E> QString nameOf(const NameTable<E> &table, E value) {
    for (const auto &[v, name] : table) {
        if (v == value)
            return QString::fromLatin1(name);
    }
    return {};
}

// Hundredths of a millimetre (or of a point) are all a template keeps.
double rounded(double value) {
    // Example: 12.3456 becomes 1234.56, rounds to 1235, and gives 12.35. A tiny negative such as
    // -0.001 rounds to -0, which the check below turns into 0.
    const double r = std::round(value * 100) / 100;
    return r == 0 ? 0 : r; // no "-0" in the file
}

// Lengths are written as plain millimetre numbers, rounded to hundredths.
QJsonValue lengthValue(Mm length) {
    return rounded(length.value());
}

QString colorText(const QColor &color) {
    // Opaque colours are written as #rrggbb and others as #aarrggbb, alpha first. Reader::color
    // accepts only texts that start with #.
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

// The same width/colour block that Reader::pen reads back.
QJsonObject penObject(Mm width, const QColor &color) {
    return {{"width", lengthValue(width)}, {"color", colorText(color)}};
}

QJsonObject frameObject(const Frame &frame) {
    QJsonObject result;
    // Only visible sides are written. readObject treats a side's key being present as the side
    // being visible, so the width and colour of an invisible side are not saved.
    const std::pair<const char *, const FrameLine *> sides[] = {{"left", &frame.left},
                                                                {"top", &frame.top},
                                                                {"right", &frame.right},
                                                                {"bottom", &frame.bottom}};
    for (const auto &[key, line] : sides) {
        if (line->visible)
            result.insert(QLatin1String(key), penObject(line->width, line->color));
    }
    return result;
}

// Content keys go into the same JSON object as the object's common keys, so every content type
// must avoid key names that the common part uses.
void writeContent(QJsonObject &out, const TextContent &text) {
    out.insert("text", text.text);
    QJsonObject font{{"family", text.fontFamily},
                     {"size", rounded(text.fontSize)},
                     {"bold", text.bold},
                     {"italic", text.italic},
                     {"underline", text.underline}};
    // Written only when set, so templates without it keep their bytes.
    if (text.strikeOut)
        font.insert("strikeOut", true);
    out.insert("font", font);
    out.insert("color", colorText(text.color));
    out.insert("align", nameOf(kHAligns, text.hAlign));
    out.insert("valign", nameOf(kVAligns, text.vAlign));
    out.insert("wordWrap", text.wordWrap);
    // Only a flag is stored: rotated texts are written as 90 and all others as 0. Reading accepts
    // only these two values.
    out.insert("rotation", text.rotated ? 90 : 0);
    out.insert("shrinkToFit", text.shrinkToFit);
    // Compared with a default-built TextContent. The key is left out while the size equals that
    // default, and reading then falls back to the same default.
    if (text.minShrinkSize != TextContent().minShrinkSize)
        out.insert("minShrinkSize", rounded(text.minShrinkSize));
}

void writeContent(QJsonObject &out, const PictureContent &picture) {
    // Raw picture bytes as Base64. Reading refuses non-empty data that does not start with one of
    // the two image signatures it tests.
    out.insert("data", QString::fromLatin1(picture.data.toBase64()));
}

void writeContent(QJsonObject &out, const LineContent &line) {
    out.insert("pen", penObject(line.penWidth, line.color));
}

void writeContent(QJsonObject &out, const ShapeContent &shape) {
    out.insert("shape", nameOf(kShapeKinds, shape.kind));
    out.insert("pen", penObject(shape.penWidth, shape.penColor));
    // An invalid colour means no fill and is not written. The key is shapeFill rather than fill,
    // so it does not clash with the object's own fill written by objectToJson.
    if (shape.fillColor.isValid())
        out.insert("shapeFill", colorText(shape.fillColor));
}

void writeContent(QJsonObject &out, const BarcodeContent &barcode) {
    out.insert("symbology", barcode.symbology);
    out.insert("expression", barcode.expression);
    out.insert("showText", barcode.showText);
    // Written as the stored integer. Reading accepts 0 to 270 in steps of 90.
    out.insert("rotation", barcode.rotation);
    out.insert("color", colorText(barcode.color));
}

void writeContent(QJsonObject &out, const SubReportContent &sub) {
    // Index of the page laid into this object's frame. Reading allows -1 to 10000 here, and
    // templateFromBytes later checks it against the page count.
    out.insert("page", sub.page);
}

QJsonObject objectToJson(const ReportObject &object) {
    // The kind name comes from the content alternative the object holds. readObject uses it to
    // decide which content to build before reading the content keys.
    QJsonObject out{{"name", object.name},
                    {"kind", nameOf(kObjectKinds, object.kind())},
                    {"x", lengthValue(object.x)},
                    {"y", lengthValue(object.y)},
                    {"width", lengthValue(object.width)},
                    {"height", lengthValue(object.height)}};
    if (object.frame.isVisible())
        out.insert("frame", frameObject(object.frame));
    if (object.fill.isValid())
        out.insert("fill", colorText(object.fill));
    if (!object.group.isEmpty())
        out.insert("group", object.group);
    if (object.locked)
        out.insert("locked", true);
    // Calls the writeContent overload that matches the alternative held in object.content.
    std::visit([&out](const auto &content) { writeContent(out, content); }, object.content);
    return out;
}

QJsonObject bandToJson(const ReportBand &band) {
    QJsonArray objects;
    for (const ReportObject &object : band.objects)
        objects.append(objectToJson(object));
    // dataSource is always written, even when empty. Reading gives an empty name when the key is
    // missing.
    return {{"kind", nameOf(kBandKinds, band.kind)}, {"name", band.name},
            {"height", lengthValue(band.height)},    {"canSplit", band.canSplit},
            {"dataSource", band.dataSource},         {"objects", objects}};
}

QJsonObject pageToJson(const ReportPage &page) {
    QJsonArray bands;
    for (const ReportBand &band : page.bands)
        bands.append(bandToJson(band));
    // Column count, gap and order always go into the columns block. rowGap is added only when it
    // differs from a default Mm.
    QJsonObject columns{{"count", page.columns},
                        {"gap", lengthValue(page.columnGap)},
                        {"order", nameOf(kColumnOrders, page.columnOrder)}};
    // Written only when set, so templates without it keep their bytes.
    if (page.rowGap != Mm())
        columns.insert("rowGap", lengthValue(page.rowGap));
    // Paper and margins are nested blocks. readPage reads them through Reader::object, which gives
    // an empty block for a missing key, so each value then falls back to the page's default.
    return {{"paper", QJsonObject{{"width", lengthValue(page.paperWidth)},
                                  {"height", lengthValue(page.paperHeight)}}},
            {"orientation", nameOf(kOrientations, page.orientation)},
            {"margins", QJsonObject{{"left", lengthValue(page.marginLeft)},
                                    {"top", lengthValue(page.marginTop)},
                                    {"right", lengthValue(page.marginRight)},
                                    {"bottom", lengthValue(page.marginBottom)}}},
            {"columns", columns},
            {"bands", bands}};
}

// Reads values out of the JSON tree; the first problem found is kept, with where it was.
class Reader {
public:
    // Stays empty while reading succeeds. fail keeps only the first message, so later checks
    // cannot overwrite the first cause.
    QString error;
    // Stack of the enclosing page, band and object. readPage, readBand and readObject push a place
    // before their own reads and pop it afterwards.
    QStringList where;

    bool ok() const { return error.isEmpty(); }

    void fail(const QString &what) {
        if (!error.isEmpty())
            return;
        // With an empty stack the message stands alone. Otherwise the places come first, outermost
        // first and joined by commas, then a colon and the message.
        error =
            where.isEmpty() ? what : where.join(QStringLiteral(", ")) + QStringLiteral(": ") + what;
    }

    // A missing key gives the fallback without an error. A non-number, NaN, infinity or a value
    // outside min..max records an error and also returns the fallback, so reading can go on with a
    // usable value.
    double number(const QJsonObject &o, const char *key, double fallback, double min, double max) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble()) {
            fail(QStringLiteral("в поле «%1» ожидалось число").arg(QLatin1String(key)));
            return fallback;
        }
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < min || d > max) {
            fail(QStringLiteral("значение поля «%1» вне допустимых пределов")
                     .arg(QLatin1String(key)));
            return fallback;
        }
        return d;
    }

    // Every length is kept within ±kMaxLength. The min argument lets sizes, margins and pens
    // demand 0 or more, and paper sides 1 or more.
    Mm length(const QJsonObject &o, const char *key, Mm fallback, double min = -kMaxLength) {
        return Mm(number(o, key, fallback.value(), min, kMaxLength));
    }

    // The range is checked on the double first, then a fractional value is rejected: 90.5 fails,
    // while 90.0 gives 90. A missing key returns the fallback without a range check.
    int integer(const QJsonObject &o, const char *key, int fallback, int min, int max) {
        const double d = number(o, key, fallback, min, max);
        if (d != std::floor(d)) {
            fail(QStringLiteral("в поле «%1» ожидалось целое число").arg(QLatin1String(key)));
            return fallback;
        }
        return static_cast<int>(d);
    }

    // A value of another type records an error, and toBool then returns the fallback because the
    // value is not a bool.
    bool boolean(const QJsonObject &o, const char *key, bool fallback) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            fail(QStringLiteral("в поле «%1» ожидалось true или false").arg(QLatin1String(key)));
        return v.toBool(fallback);
    }

    QString string(const QJsonObject &o, const char *key, const QString &fallback = {}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isString())
            fail(QStringLiteral("в поле «%1» ожидался текст").arg(QLatin1String(key)));
        // A non-string value records an error, and toString then returns the fallback.
        return v.toString(fallback);
    }

    // An empty or missing text gives the fallback, so an empty string cannot clear a colour. A
    // text that QColor::fromString accepts without a leading # is still recorded as an error, but
    // the parsed colour is returned.
    QColor color(const QJsonObject &o, const char *key, const QColor &fallback) {
        const QString text = string(o, key);
        if (text.isEmpty())
            return fallback;
        const QColor c = QColor::fromString(text);
        if (!c.isValid() || !text.startsWith(QLatin1Char('#')))
            fail(QStringLiteral("неверный цвет «%1» в поле «%2»").arg(text, QLatin1String(key)));
        return c.isValid() ? c : fallback;
    }

    // A missing key gives the fallback. A present key whose text matches no name in the table
    // fails, and so does an empty text. A non-string value has already been recorded as an error
    // by string.
    template <typename E>
    E choice(const QJsonObject &o, const char *key, const NameTable<E> &table, E fallback) {
        const QString text = string(o, key);
        if (text.isEmpty() && !o.contains(QLatin1String(key)))
            return fallback;
        for (const auto &[value, name] : table) {
            if (text == QLatin1String(name))
                return value;
        }
        fail(QStringLiteral("неизвестное значение «%1» в поле «%2»").arg(text, QLatin1String(key)));
        return fallback;
    }

    // A missing key gives an empty block, and later reads treat every key in it as missing. Only a
    // value of the wrong type is an error.
    QJsonObject object(const QJsonObject &o, const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isObject())
            fail(QStringLiteral("в поле «%1» ожидался блок значений").arg(QLatin1String(key)));
        return v.toObject();
    }

    // As with object: a missing list is empty, and only a non-list value is an error.
    QJsonArray array(const QJsonObject &o, const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isArray())
            fail(QStringLiteral("в поле «%1» ожидался список").arg(QLatin1String(key)));
        return v.toArray();
    }

    // Elements of a list that must all be blocks.
    QList<QJsonObject> objects(const QJsonObject &o, const char *key) {
        QList<QJsonObject> result;
        for (const QJsonValue &v : array(o, key)) {
            if (!v.isObject()) {
                fail(QStringLiteral("в списке «%1» ожидались блоки значений")
                         .arg(QLatin1String(key)));
                // Stops at the first element that is not a block. The blocks before it are still
                // returned and read, but the error is already recorded.
                break;
            }
            result.append(v.toObject());
        }
        return result;
    }

    // The current width and colour serve as fallbacks, so a missing pen block keeps them. Widths
    // must be 0 or more.
    void pen(const QJsonObject &o, const char *key, Mm *width, QColor *color) {
        const QJsonObject p = object(o, key);
        *width = length(p, "width", *width, 0);
        *color = this->color(p, "color", *color);
    }
};

void readContent(Reader &r, const QJsonObject &in, TextContent &text) {
    text.text = r.string(in, "text");
    const QJsonObject font = r.object(in, "font");
    text.fontFamily = r.string(font, "family", text.fontFamily);
    text.fontSize = r.number(font, "size", text.fontSize, 1, 500);
    // Font flags fall back to false when missing, not to the current values as wordWrap and the
    // font size do.
    text.bold = r.boolean(font, "bold", false);
    text.italic = r.boolean(font, "italic", false);
    text.underline = r.boolean(font, "underline", false);
    text.strikeOut = r.boolean(font, "strikeOut", false);
    text.color = r.color(in, "color", text.color);
    text.hAlign = r.choice(in, "align", kHAligns, text.hAlign);
    text.vAlign = r.choice(in, "valign", kVAligns, text.vAlign);
    text.wordWrap = r.boolean(in, "wordWrap", text.wordWrap);
    // The range 0..90 still lets a value like 45 through, so the next check narrows it to the two
    // allowed values.
    const int rotation = r.integer(in, "rotation", 0, 0, 90);
    if (rotation != 0 && rotation != 90)
        r.fail(QStringLiteral("поворот текста может быть только 0 или 90"));
    text.rotated = rotation == 90;
    text.shrinkToFit = r.boolean(in, "shrinkToFit", false);
    text.minShrinkSize = r.number(in, "minShrinkSize", text.minShrinkSize, 1, 500);
}

void readContent(Reader &r, const QJsonObject &in, PictureContent &picture) {
    // AbortOnBase64DecodingErrors makes any invalid Base64 character fail the decode instead of
    // being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(r.string(in, "data").toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const bool png = decoded.decoded.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = decoded.decoded.startsWith("\xff\xd8\xff");
    // Empty data passes and leaves the picture empty. Non-empty data must decode and must begin
    // with one of the two signatures tested.
    if (!decoded || (!decoded.decoded.isEmpty() && !png && !jpeg))
        r.fail(QStringLiteral("рисунок повреждён или не в формате PNG или JPEG"));
    else
        picture.data = decoded.decoded;
}

void readContent(Reader &r, const QJsonObject &in, LineContent &line) {
    r.pen(in, "pen", &line.penWidth, &line.color);
}

void readContent(Reader &r, const QJsonObject &in, ShapeContent &shape) {
    shape.kind = r.choice(in, "shape", kShapeKinds, shape.kind);
    r.pen(in, "pen", &shape.penWidth, &shape.penColor);
    // A missing shapeFill gives an invalid colour, meaning no fill.
    shape.fillColor = r.color(in, "shapeFill", QColor());
}

void readContent(Reader &r, const QJsonObject &in, BarcodeContent &barcode) {
    barcode.symbology = r.string(in, "symbology", barcode.symbology);
    // A missing symbology keeps the default-built value. Only an empty result is an error; the
    // name itself is not checked against known symbologies here.
    if (barcode.symbology.isEmpty())
        r.fail(QStringLiteral("не указан вид штрихкода"));
    barcode.expression = r.string(in, "expression");
    barcode.showText = r.boolean(in, "showText", barcode.showText);
    // The 0..270 range plus the multiple-of-90 check below leave only 0, 90, 180 and 270.
    barcode.rotation = r.integer(in, "rotation", 0, 0, 270);
    if (barcode.rotation % 90 != 0)
        r.fail(QStringLiteral("поворот штрихкода может быть только 0, 90, 180 или 270"));
    barcode.color = r.color(in, "color", barcode.color);
}

void readContent(Reader &r, const QJsonObject &in, SubReportContent &sub) {
    // Defaults to -1 when missing, and that value never becomes an edge in subReportCycle.
    sub.page = r.integer(in, "page", -1, -1, 10000);
}

// Builds an empty content of the chosen kind, so std::visit in readObject reaches the matching
// readContent. The final return runs only for a kind outside the listed cases.
ObjectContent contentOfKind(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return TextContent{};
    case ObjectKind::Picture:
        return PictureContent{};
    case ObjectKind::Line:
        return LineContent{};
    case ObjectKind::Shape:
        return ShapeContent{};
    case ObjectKind::Barcode:
        return BarcodeContent{};
    case ObjectKind::SubReport:
        return SubReportContent{};
    }
    return TextContent{};
}

ReportObject readObject(Reader &r, const QJsonObject &in) {
    ReportObject object;
    object.name = r.string(in, "name");
    // Pushed after the name is read, so an error in the name itself is reported at the band level.
    r.where.append(QStringLiteral("объект «%1»").arg(object.name));
    // A missing kind gives a text object.
    object.content = contentOfKind(r.choice(in, "kind", kObjectKinds, ObjectKind::Text));
    object.x = r.length(in, "x", Mm());
    object.y = r.length(in, "y", Mm());
    object.width = r.length(in, "width", Mm(), 0);
    object.height = r.length(in, "height", Mm(), 0);
    const QJsonObject frame = r.object(in, "frame");
    const std::pair<const char *, FrameLine *> sides[] = {{"left", &object.frame.left},
                                                          {"top", &object.frame.top},
                                                          {"right", &object.frame.right},
                                                          {"bottom", &object.frame.bottom}};
    for (const auto &[key, line] : sides) {
        // A side is visible exactly when its key is present, and its pen starts from the
        // FrameLine's current values.
        line->visible = frame.contains(QLatin1String(key));
        if (line->visible)
            r.pen(frame, key, &line->width, &line->color);
    }
    object.fill = r.color(in, "fill", QColor());
    object.group = r.string(in, "group");
    object.locked = r.boolean(in, "locked", false);
    // Content keys are read from the same JSON object as the common keys.
    std::visit([&](auto &content) { readContent(r, in, content); }, object.content);
    // Each push is matched by a pop, so a place appears in messages only while its own values are
    // read.
    r.where.removeLast();
    return object;
}

ReportBand readBand(Reader &r, const QJsonObject &in, int index) {
    ReportBand band;
    band.name = r.string(in, "name");
    // Bands are numbered from 1 in messages.
    r.where.append(QStringLiteral("полоса %1 «%2»").arg(index + 1).arg(band.name));
    band.kind = r.choice(in, "kind", kBandKinds, band.kind);
    band.height = r.length(in, "height", band.height, 0);
    band.canSplit = r.boolean(in, "canSplit", false);
    band.dataSource = r.string(in, "dataSource");
    for (const QJsonObject &o : r.objects(in, "objects"))
        band.objects.append(readObject(r, o));
    r.where.removeLast();
    return band;
}

ReportPage readPage(Reader &r, const QJsonObject &in, int index) {
    ReportPage page;
    r.where.append(QStringLiteral("страница %1").arg(index + 1));
    const QJsonObject paper = r.object(in, "paper");
    page.paperWidth = r.length(paper, "width", page.paperWidth, 1);
    page.paperHeight = r.length(paper, "height", page.paperHeight, 1);
    // Checked after reading, because a single length may reach kMaxLength, which is above
    // kMaxPaperSide.
    if (page.paperWidth.value() > kMaxPaperSide || page.paperHeight.value() > kMaxPaperSide)
        r.fail(QStringLiteral("бумага больше 2 м по стороне (%1 × %2 мм)")
                   .arg(page.paperWidth.value())
                   .arg(page.paperHeight.value()));
    page.orientation = r.choice(in, "orientation", kOrientations, page.orientation);
    const QJsonObject margins = r.object(in, "margins");
    page.marginLeft = r.length(margins, "left", page.marginLeft, 0);
    page.marginTop = r.length(margins, "top", page.marginTop, 0);
    page.marginRight = r.length(margins, "right", page.marginRight, 0);
    page.marginBottom = r.length(margins, "bottom", page.marginBottom, 0);
    const QJsonObject columns = r.object(in, "columns");
    page.columns = r.integer(columns, "count", 1, 1, 100);
    page.columnGap = r.length(columns, "gap", Mm(), 0);
    page.columnOrder = r.choice(columns, "order", kColumnOrders, page.columnOrder);
    page.rowGap = r.length(columns, "rowGap", Mm(), 0);
    // The space left for printing must stay positive in both directions, and then per column once
    // the gaps are taken. These checks are made only while no earlier error has been recorded.
    if (r.ok() &&
        (page.contentWidth() <= Mm() || page.height() - page.marginTop - page.marginBottom <= Mm()))
        r.fail(QStringLiteral("поля страницы не оставляют места для печати"));
    else if (r.ok() && page.columnWidth() <= Mm())
        r.fail(QStringLiteral("колонки с промежутками не помещаются на странице"));
    const QList<QJsonObject> bands = r.objects(in, "bands");
    for (int i = 0; i < bands.size(); ++i)
        page.bands.append(readBand(r, bands[i], i));
    r.where.removeLast();
    return page;
}

// Objects in all bands of all pages, counted before any is read.
qsizetype objectCount(const QJsonObject &root) {
    // Uses plain toArray and toObject, which give empty results for wrong types. Malformed parts
    // therefore count as zero here and are reported later by the Reader.
    qsizetype count = 0;
    for (const QJsonValue &page : root.value(QLatin1String("pages")).toArray()) {
        for (const QJsonValue &band : page.toObject().value(QLatin1String("bands")).toArray())
            count += band.toObject().value(QLatin1String("objects")).toArray().size();
    }
    return count;
}

// A node of the graph (next[i]: where i leads) that leads back to itself, or -1. Depth first
// without recursion, as a damaged file may chain thousands of nodes.
int firstCycle(const QList<QList<int>> &next) {
    enum State : char { Unseen, OnPath, Done };
    QList<char> state(next.size(), Unseen);
    for (qsizetype start = 0; start < next.size(); ++start) {
        if (state[start] != Unseen)
            continue;
        // An explicit stack of pairs, each a node and the index of its next edge to try, replaces
        // recursion.
        QList<std::pair<int, qsizetype>> path{{static_cast<int>(start), 0}}; // node, next edge
        state[start] = OnPath;
        while (!path.isEmpty()) {
            // These are references into path.last(), so edge++ below advances the stored index.
            // path.append may reallocate the list, but node and edge are not used after it in the
            // same pass.
            auto &[node, edge] = path.last();
            if (edge == next[node].size()) {
                state[node] = Done;
                path.removeLast();
                continue;
            }
            const int to = next[node][edge++];
            // Reaching a node still on the current path closes a cycle, and that node is returned.
            // Example: next = {{1},{2},{0}} goes 0 → 1 → 2 → 0, finds 0 on the path, and returns
            // 0.
            if (state[to] == OnPath)
                return to;
            // Done nodes have been fully explored without a cycle, so they are not entered again.
            if (state[to] == Unseen) {
                state[to] = OnPath;
                path.append({to, 0});
            }
        }
    }
    return -1;
}

// The first page that lays itself into its own frame, through any chain of sub-reports; -1
// when none does. Such a page would be built forever.
int subReportCycle(const ReportDocument &document) {
    // Edges are added only for sub-report pages in range, which keeps every index valid for
    // firstCycle. Out-of-range pages are reported separately by templateFromBytes.
    const qsizetype n = document.pages.size();
    QList<QList<int>> next(n);
    for (qsizetype i = 0; i < n; ++i) {
        for (const ReportBand &band : document.pages[i].bands) {
            for (const ReportObject &object : band.objects) {
                if (const auto *sub = object.as<SubReportContent>();
                    sub && sub->page >= 0 && sub->page < n)
                    next[i].append(sub->page);
            }
        }
    }
    return firstCycle(next);
}

// Indexes of the variables a bracket's inside reads, directly or through names that are
// themselves expressions.
void variablesRead(const QString &text, const QHash<QString, int> &variables, int depth,
                   QSet<int> *out) {
    // A text that is a variable name, compared case-folded, counts as that variable and is not
    // looked into further.
    const int variable = variables.value(text.toCaseFolded(), -1);
    if (variable >= 0) {
        out->insert(variable);
        return;
    }
    // Past kMaxNameNesting levels no more names are followed, so a very deep chain of names ends
    // here.
    if (depth >= kMaxNameNesting)
        return;
    // Each name the parsed text uses is looked up in turn, either as a variable or as a further
    // expression.
    for (const QString &name : Expression::parse(text).names()) {
        if (name != text) // a plain name that is no variable reads nothing further
            variablesRead(name, variables, depth + 1, out);
    }
}

// The first variable that reads itself through any chain of variables, or -1.
int variableCycle(const QList<TemplateVariable> &list) {
    QHash<QString, int> variables;
    for (qsizetype i = 0; i < list.size(); ++i)
        variables.insert(list[i].name.toCaseFolded(), static_cast<int>(i));
    const qsizetype n = list.size();
    QList<QList<int>> next(n);
    for (qsizetype i = 0; i < n; ++i) {
        QSet<int> read;
        // Edges run from variable i to every variable its expression reads. firstCycle then finds
        // one that reads itself, for example a reading b while b reads a.
        variablesRead(list[i].expression, variables, 0, &read);
        next[i] = read.values();
    }
    return firstCycle(next);
}

// Wraps a reason in the damaged-template message, with the path in the platform's separators.
// Reasons are passed without a final full stop, because this message adds one.
QString readError(const QString &fileName, const QString &reason) {
    return QStringLiteral("Файл шаблона «%1» повреждён: %2.")
        .arg(QDir::toNativeSeparators(fileName), reason);
}

} // namespace

QByteArray templateToBytes(const ReportDocument &document) {
    QJsonArray pages;
    for (const ReportPage &page : document.pages)
        pages.append(pageToJson(page));
    QJsonArray variables;
    for (const TemplateVariable &v : document.variables)
        variables.append(QJsonObject{{"name", v.name}, {"expression", v.expression}});
    const QJsonObject root{{"pages", pages}, {"variables", variables}};
    // Marker, a space, the version and a newline, followed by the indented JSON. templateFromBytes
    // splits the bytes at that first newline.
    return kMagic + ' ' + QByteArray::number(kFormatVersion) + '\n' +
           QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool templateFromBytes(const QByteArray &withBom, const QString &fileName, ReportDocument *document,
                       QString *error) {
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Editors that save "UTF-8 with BOM" put three bytes before the first line.
    const QByteArray bytes = withBom.startsWith("\xEF\xBB\xBF") ? withBom.mid(3) : withBom;
    const qsizetype lineEnd = bytes.indexOf('\n');
    // Without a newline the whole file is taken as the first line, and the body below is empty.
    const QByteArray firstLine = bytes.left(lineEnd < 0 ? bytes.size() : lineEnd).trimmed();
    const QList<QByteArray> magic = firstLine.split(' ');
    // Exactly two space-separated words are required. A doubled space yields an empty part and
    // fails.
    if (magic.size() != 2 || magic[0] != kMagic)
        return fail(QStringLiteral("Файл «%1» не является шаблоном ценников.")
                        .arg(QDir::toNativeSeparators(fileName)));
    bool numeric = false;
    // A second word of 0, a negative number or text is reported as a damaged version. A number
    // above kFormatVersion is reported as coming from a newer program.
    const int version = magic[1].toInt(&numeric);
    if (!numeric || version < 1)
        return fail(readError(fileName, QStringLiteral("неверная версия формата")));
    if (version > kFormatVersion)
        return fail(QStringLiteral("Файл шаблона «%1» записан более новой версией программы "
                                   "(версия формата %2).")
                        .arg(QDir::toNativeSeparators(fileName))
                        .arg(version));

    const QByteArray body = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const int line = 2 + body.left(parseError.offset).count('\n');
        return fail(readError(
            fileName,
            QStringLiteral("ошибка в строке %1 (%2)").arg(line).arg(parseError.errorString())));
    }
    // Only an object can hold pages and variables, so a top-level array or any other value is
    // rejected.
    if (!json.isObject())
        return fail(readError(fileName, QStringLiteral("нет описания шаблона")));

    Reader r;
    const QJsonObject root = json.object();
    // Counted on the raw tree before anything is built, so an oversized template fails before its
    // objects are allocated.
    if (const qsizetype count = objectCount(root); count > kMaxObjects)
        return fail(readError(
            fileName,
            QStringLiteral("в шаблоне %1 объектов, больше %2").arg(count).arg(kMaxObjects)));
    ReportDocument result;
    // Pages are read into a local result, so *document is left unchanged on any failure.
    const QList<QJsonObject> pages = r.objects(root, "pages");
    for (int i = 0; i < pages.size(); ++i)
        result.pages.append(readPage(r, pages[i], i));
    for (const QJsonObject &v : r.objects(root, "variables")) {
        TemplateVariable variable{r.string(v, "name"), r.string(v, "expression")};
        // An unnamed variable is still appended. The recorded error stops the load at the end.
        if (variable.name.isEmpty())
            r.fail(QStringLiteral("переменная без имени"));
        result.variables.append(variable);
    }
    // Page numbers in messages are 1-based, which is why page + 1 is shown.
    for (int page : result.subReportPages()) {
        if (page >= result.pages.size())
            r.fail(QStringLiteral("вложенный отчёт ссылается на несуществующую страницу %1")
                       .arg(page + 1));
    }
    // The cycle checks run only when nothing has failed so far, so the graph is built from a fully
    // read document.
    if (r.ok()) {
        if (const int page = subReportCycle(result); page >= 0)
            r.fail(QStringLiteral("подотчёт ссылается сам на себя (страница %1)").arg(page + 1));
    }
    if (r.ok()) {
        if (const int variable = variableCycle(result.variables); variable >= 0)
            r.fail(QStringLiteral("переменная «%1» ссылается сама на себя")
                       .arg(result.variables[variable].name));
    }
    // Every recorded failure is wrapped with the file name, and the document is replaced only past
    // this point.
    if (!r.ok())
        return fail(readError(fileName, r.error));
    *document = std::move(result);
    return true;
}

bool readTemplateFile(const QString &path, ReportDocument *document, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл шаблона «%1»: %2.")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // Checked after open and before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxFileSize) {
        if (error)
            *error = readError(path, QStringLiteral("файл слишком велик"));
        return false;
    }
    // The path also serves as the name shown in messages.
    return templateFromBytes(file.readAll(), path, document, error);
}

bool writeTemplateFile(const QString &path, const ReportDocument &document, QString *error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing template as it was.
    QSaveFile file(path);
    const QByteArray bytes = templateToBytes(document);
    // A failed open, a short write or a failed commit falls through to the error. An uncommitted
    // QSaveFile discards its temporary file.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Не удалось записать файл шаблона «%1»: %2.")
                     .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}
