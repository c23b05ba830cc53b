/*
 * Maps each ObjectProperty onto a field of a ReportObject or of its content kind, read as a
 * QVariant and written back after the value is checked. objectProperty decides which kinds carry
 * which property: where the object's content lacks the field it returns an invalid QVariant.
 * hasProperty and setObjectProperty both rest on that answer, so the setter can dereference the
 * text, barcode and pen pointers without checking the kind again. Frame-wide properties read the
 * left side and write all four sides. The display format is not stored: it is read from and
 * rewritten into the text's brackets by textFormat and withFormat.
 */
#include "objectproperty.h"

#include "barcode.h"
#include "expression.h"

#include <functional>
#include <type_traits>

namespace {

// Width and Height below this are refused; at 0.0 a zero size passes and only negative sizes fail.
constexpr double kMinSize = 0.0;

// The colour shown for the whole frame is the left side's; FrameColor writes all four sides alike.
QColor frameColor(const Frame &frame) {
    return frame.left.color;
}

// Applies change to each side in the order left, top, right, bottom.
void setAllSides(Frame &frame, const std::function<void(FrameLine &)> &change) {
    for (FrameLine *line : {&frame.left, &frame.top, &frame.right, &frame.bottom})
        change(*line);
}

// The pen of the kinds that have one; const-ness follows the object.
template <typename Object> auto *penWidth(Object &object) {
    using Length = std::conditional_t<std::is_const_v<Object>, const Mm, Mm>;
    // Every return is cast to the same Length pointer so that auto return deduction agrees across
    // branches, the nullptr one included; Length is const Mm for a const object, so one template
    // serves both the getter and the setter.
    if (auto *line = object.template as<LineContent>())
        return static_cast<Length *>(&line->penWidth);
    if (auto *shape = object.template as<ShapeContent>())
        return static_cast<Length *>(&shape->penWidth);
    return static_cast<Length *>(nullptr);
}

// Same scheme as penWidth, but barcodes count too: their bar colour is the pen colour. Any other
// kind yields null, which the getter turns into an invalid QVariant.
template <typename Object> auto *penColor(Object &object) {
    using Color = std::conditional_t<std::is_const_v<Object>, const QColor, QColor>;
    if (auto *line = object.template as<LineContent>())
        return static_cast<Color *>(&line->color);
    if (auto *shape = object.template as<ShapeContent>())
        return static_cast<Color *>(&shape->penColor);
    if (auto *barcode = object.template as<BarcodeContent>())
        return static_cast<Color *>(&barcode->color);
    return static_cast<Color *>(nullptr);
}

// Any property other than the first three sides falls to the bottom line through default, so
// callers pass only the four Frame side values.
FrameLine *side(Frame &frame, ObjectProperty property) {
    switch (property) {
    case ObjectProperty::FrameLeft:
        return &frame.left;
    case ObjectProperty::FrameTop:
        return &frame.top;
    case ObjectProperty::FrameRight:
        return &frame.right;
    default:
        return &frame.bottom;
    }
}

} // namespace

// Walks the segments and returns the format of the first expression segment that has a non-empty
// one; literal segments and unformatted brackets are skipped, and a text with none gives an empty
// string.
QString textFormat(const QString &text) {
    for (const TextSegment &segment : splitTextSegments(text)) {
        if (segment.isExpression && !segment.format.isEmpty())
            return segment.format;
    }
    return {};
}

// Literal segments are copied as they were; each expression is rebuilt from its name alone, so any
// earlier format is replaced. With format "#0.00" a bracket named price becomes "[price #0.00]";
// with an empty format it becomes "[price]".
QString withFormat(const QString &text, const QString &format) {
    QString result;
    for (const TextSegment &segment : splitTextSegments(text)) {
        if (!segment.isExpression) {
            result += segment.text;
            continue;
        }
        result += QLatin1Char('[') + segment.name;
        if (!format.isEmpty())
            result += QLatin1Char(' ') + format;
        result += QLatin1Char(']');
    }
    return result;
}

// A property counts as present exactly when the getter returns a valid QVariant, so the getter's
// switch is the one place that decides it.
bool hasProperty(const ReportObject &object, ObjectProperty property) {
    return objectProperty(object, property).isValid();
}

// The text and barcode contents are looked up once and are null for other kinds; each case wraps
// its field, or returns an invalid QVariant when the needed content is missing. Lengths come back
// as doubles in millimetres through value(), enums as ints.
QVariant objectProperty(const ReportObject &object, ObjectProperty property) {
    const TextContent *text = object.as<TextContent>();
    const BarcodeContent *barcode = object.as<BarcodeContent>();
    switch (property) {
    case ObjectProperty::X:
        return object.x.value();
    case ObjectProperty::Y:
        return object.y.value();
    case ObjectProperty::Width:
        return object.width.value();
    case ObjectProperty::Height:
        return object.height.value();
    case ObjectProperty::FillColor:
        return object.fill;
    case ObjectProperty::FrameVisible:
        return object.frame.isVisible();
    case ObjectProperty::FrameWidth:
        return object.frame.left.width.value();
    case ObjectProperty::FrameColor:
        return frameColor(object.frame);
    // One property for two kinds: a text object's text, otherwise a barcode's expression; other
    // kinds have no Text.
    case ObjectProperty::Text:
        if (text)
            return text->text;
        if (barcode)
            return barcode->expression;
        return {};
    case ObjectProperty::FontFamily:
        return text ? QVariant(text->fontFamily) : QVariant();
    case ObjectProperty::FontSize:
        return text ? QVariant(text->fontSize) : QVariant();
    case ObjectProperty::Bold:
        return text ? QVariant(text->bold) : QVariant();
    case ObjectProperty::Italic:
        return text ? QVariant(text->italic) : QVariant();
    case ObjectProperty::Underline:
        return text ? QVariant(text->underline) : QVariant();
    case ObjectProperty::StrikeOut:
        return text ? QVariant(text->strikeOut) : QVariant();
    case ObjectProperty::TextColor:
        return text ? QVariant(text->color) : QVariant();
    case ObjectProperty::HAlign:
        return text ? QVariant(static_cast<int>(text->hAlign)) : QVariant();
    case ObjectProperty::VAlign:
        return text ? QVariant(static_cast<int>(text->vAlign)) : QVariant();
    case ObjectProperty::WordWrap:
        return text ? QVariant(text->wordWrap) : QVariant();
    case ObjectProperty::Rotated:
        return text ? QVariant(text->rotated) : QVariant();
    // Only barcodes carry Rotation; text objects use the Rotated flag instead.
    case ObjectProperty::Rotation:
        return barcode ? QVariant(barcode->rotation) : QVariant();
    case ObjectProperty::ShapeKind:
        if (const auto *shape = object.as<ShapeContent>())
            return static_cast<int>(shape->kind);
        return {};
    case ObjectProperty::PenWidth:
        if (const Mm *width = penWidth(object))
            return width->value();
        return {};
    case ObjectProperty::PenColor:
        if (const QColor *color = penColor(object))
            return *color;
        return {};
    case ObjectProperty::Symbology:
        return barcode ? QVariant(barcode->symbology) : QVariant();
    case ObjectProperty::ShowText:
        return barcode ? QVariant(barcode->showText) : QVariant();
    case ObjectProperty::PictureData:
        if (const auto *picture = object.as<PictureContent>())
            return picture->data;
        return {};
    case ObjectProperty::ShrinkToFit:
        return text ? QVariant(text->shrinkToFit) : QVariant();
    case ObjectProperty::MinShrinkSize:
        return text ? QVariant(text->minShrinkSize) : QVariant();
    // Derived from the brackets: when they carry different formats, only the first formatted one
    // is shown.
    case ObjectProperty::DisplayFormat:
        return text ? QVariant(textFormat(text->text)) : QVariant();
    case ObjectProperty::FrameLeft:
    case ObjectProperty::FrameTop:
    case ObjectProperty::FrameRight:
    case ObjectProperty::FrameBottom: {
        // A copy, because side takes a non-const Frame and the object is const here.
        Frame frame = object.frame;
        return side(frame, property)->visible;
    }
    }
    // Reached only for a value outside the enumerators, since each has a case above.
    return {};
}

// The hasProperty check first ensures that each case's content pointer is non-null for the
// property it writes. Each check below returns false before any assignment, so a refused value
// leaves the object as it was.
bool setObjectProperty(ReportObject &object, ObjectProperty property, const QVariant &value) {
    if (!hasProperty(object, property) || !value.isValid())
        return false;
    TextContent *text = object.as<TextContent>();
    BarcodeContent *barcode = object.as<BarcodeContent>();
    const double number = value.toDouble();
    switch (property) {
    case ObjectProperty::X:
        object.x = Mm(number);
        return true;
    case ObjectProperty::Y:
        object.y = Mm(number);
        return true;
    case ObjectProperty::Width:
    case ObjectProperty::Height:
        if (number < kMinSize)
            return false;
        (property == ObjectProperty::Width ? object.width : object.height) = Mm(number);
        return true;
    case ObjectProperty::FillColor:
        object.fill = value.value<QColor>();
        return true;
    case ObjectProperty::FrameVisible:
        // Sets every side, overriding any earlier per-side choice.
        setAllSides(object.frame, [&](FrameLine &line) { line.visible = value.toBool(); });
        return true;
    case ObjectProperty::FrameWidth:
        if (number < 0)
            return false;
        setAllSides(object.frame, [&](FrameLine &line) { line.width = Mm(number); });
        return true;
    case ObjectProperty::FrameColor:
        setAllSides(object.frame, [&](FrameLine &line) { line.color = value.value<QColor>(); });
        return true;
    case ObjectProperty::Text:
        (text ? text->text : barcode->expression) = value.toString();
        return true;
    case ObjectProperty::FontFamily:
        text->fontFamily = value.toString();
        return true;
    case ObjectProperty::FontSize:
        // Zero and negative sizes are refused.
        if (number <= 0)
            return false;
        text->fontSize = number;
        return true;
    case ObjectProperty::Bold:
        text->bold = value.toBool();
        return true;
    case ObjectProperty::Italic:
        text->italic = value.toBool();
        return true;
    case ObjectProperty::Underline:
        text->underline = value.toBool();
        return true;
    case ObjectProperty::StrikeOut:
        text->strikeOut = value.toBool();
        return true;
    case ObjectProperty::TextColor:
        text->color = value.value<QColor>();
        return true;
    case ObjectProperty::HAlign: {
        const int align = value.toInt();
        // Only ints from 0 up to the value of HAlign::Right are taken; anything else is refused
        // before the cast.
        if (align < 0 || align > static_cast<int>(HAlign::Right))
            return false;
        text->hAlign = static_cast<HAlign>(align);
        return true;
    }
    case ObjectProperty::VAlign: {
        const int align = value.toInt();
        if (align < 0 || align > static_cast<int>(VAlign::Bottom))
            return false;
        text->vAlign = static_cast<VAlign>(align);
        return true;
    }
    case ObjectProperty::WordWrap:
        text->wordWrap = value.toBool();
        return true;
    case ObjectProperty::Rotated:
        text->rotated = value.toBool();
        return true;
    case ObjectProperty::Rotation: {
        const int degrees = value.toInt();
        // Only 0, 90, 180 and 270 pass: 45 fails the multiple-of-90 test, 360 the upper bound and
        // -90 the lower bound.
        if (degrees < 0 || degrees > 270 || degrees % 90 != 0)
            return false;
        barcode->rotation = degrees;
        return true;
    }
    case ObjectProperty::ShapeKind: {
        const int kind = value.toInt();
        if (kind < 0 || kind > static_cast<int>(ShapeKind::DiagonalUp))
            return false;
        // Non-null because the getter gives ShapeKind only for shape content.
        object.as<ShapeContent>()->kind = static_cast<ShapeKind>(kind);
        return true;
    }
    case ObjectProperty::PenWidth:
        if (number < 0)
            return false;
        *penWidth(object) = Mm(number);
        return true;
    case ObjectProperty::PenColor:
        *penColor(object) = value.value<QColor>();
        return true;
    case ObjectProperty::Symbology: {
        BarcodeType type;
        // The name must be one barcodeTypeFromName knows; the parsed type is then discarded and
        // the name is stored as given.
        if (!barcodeTypeFromName(value.toString(), &type))
            return false;
        barcode->symbology = value.toString();
        return true;
    }
    case ObjectProperty::ShowText:
        barcode->showText = value.toBool();
        return true;
    case ObjectProperty::PictureData:
        object.as<PictureContent>()->data = value.toByteArray();
        return true;
    case ObjectProperty::ShrinkToFit:
        text->shrinkToFit = value.toBool();
        return true;
    case ObjectProperty::MinShrinkSize:
        // Accepts 1 to 500 points inclusive.
        if (number < 1 || number > 500)
            return false;
        text->minShrinkSize = number;
        return true;
    case ObjectProperty::DisplayFormat: {
        // Trimmed, so " #0.00 " is taken as "#0.00"; an empty value removes every format.
        const QString format = value.toString().trimmed();
        // The tail is what follows " #" in a bracket: a format that does not start with "#"
        // would not be read back as one.
        if (!format.isEmpty() && !format.startsWith(QLatin1Char('#')))
            return false;
        // A ']' would close the bracket early once withFormat writes the format into it.
        if (format.contains(QLatin1Char(']')))
            return false;
        // Every bracket in the text receives the same format, not just the first one.
        text->text = withFormat(text->text, format);
        return true;
    }
    case ObjectProperty::FrameLeft:
    case ObjectProperty::FrameTop:
    case ObjectProperty::FrameRight:
    case ObjectProperty::FrameBottom:
        // Changes one side only; FrameVisible keeps being derived from the frame as a whole.
        side(object.frame, property)->visible = value.toBool();
        return true;
    }
    // Reached only for a value outside the enumerators.
    return false;
}
