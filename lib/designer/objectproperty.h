#pragma once

#include "reportdocument.h"

#include <QVariant>

// The editable properties of a template object, read and written as QVariant so that one
// undo command and one panel serve all of them. Lengths are doubles in millimetres, colours
// QColor, choices ints (the enum's value), flags bool.
enum class ObjectProperty {
    X,
    Y,
    Width,
    Height,
    FillColor,
    FrameVisible, // all four sides at once
    FrameWidth,
    FrameColor,
    Text, // text of a text object, value expression of a barcode
    FontFamily,
    FontSize,
    Bold,
    Italic,
    Underline,
    TextColor,
    HAlign,
    VAlign,
    WordWrap,
    Rotated,  // text turned to read upwards
    Rotation, // barcode: 0, 90, 180 or 270 degrees counter-clockwise
    ShapeKind,
    PenWidth,
    PenColor, // line and shape outline, barcode bars
    Symbology,
    ShowText,
    PictureData,
    StrikeOut, // a line through the letters (an old price)
    ShrinkToFit,
    MinShrinkSize, // points
    DisplayFormat, // the format tail of the text's brackets ("#,##0.00"); empty for none
    FrameLeft,
    FrameTop,
    FrameRight,
    FrameBottom,
};

// Whether the property means anything for this object.
bool hasProperty(const ReportObject &object, ObjectProperty property);
// An invalid QVariant when the object has no such property.
QVariant objectProperty(const ReportObject &object, ObjectProperty property);
// False (and the object untouched) when the object has no such property or the value does
// not fit it (a negative size, an unknown symbology).
bool setObjectProperty(ReportObject &object, ObjectProperty property, const QVariant &value);

// The format tail of a text's brackets: the first one's, and a text with every bracket given
// format (none when empty). Literal text stays as it was.
QString textFormat(const QString &text);
QString withFormat(const QString &text, const QString &format);
