#pragma once

#include "mm.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <variant>

// The template as a plain value: pages, bands, objects and the variable dictionary.
// Everything is copyable and comparable, so an editor can snapshot and restore any part.
// Object geometry is in millimetres relative to the object's band.

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct FrameLine {
    bool visible = false;
    Mm width = Mm(0.2);
    QColor color = Qt::black;
    bool operator==(const FrameLine &) const = default;
};

struct Frame {
    FrameLine left, top, right, bottom;
    bool isVisible() const {
        return left.visible || top.visible || right.visible || bottom.visible;
    }
    bool operator==(const Frame &) const = default;
};

struct TextContent {
    QString text; // may hold bracketed expressions, see expression.h
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false; // a line through the middle of the letters
    QColor color = Qt::black;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool rotated = false;     // turned 90° counter-clockwise, reading upwards
    bool shrinkToFit = false; // smaller font until the text fits the object
    double minShrinkSize = 5; // points: shrinking stops here, then the text wraps and is cut
    bool operator==(const TextContent &) const = default;
};

struct PictureContent {
    QByteArray data; // PNG or JPEG file bytes; drawn scaled to fit, keeping the aspect ratio
    bool operator==(const PictureContent &) const = default;
};

// A straight line from the object's top left corner to its bottom right one.
struct LineContent {
    Mm penWidth = Mm(0.2);
    QColor color = Qt::black;
    bool operator==(const LineContent &) const = default;
};

enum class ShapeKind { Rectangle, RoundedRectangle, Ellipse, Triangle, DiagonalDown, DiagonalUp };

struct ShapeContent {
    ShapeKind kind = ShapeKind::Rectangle;
    Mm penWidth = Mm(0.2);
    QColor penColor = Qt::black;
    QColor fillColor; // invalid: not filled
    bool operator==(const ShapeContent &) const = default;
};

struct BarcodeContent {
    QString symbology = QStringLiteral("EAN13"); // barcodeTypeName() of the symbology
    QString expression; // text with bracketed expressions giving the value to encode
    bool showText = true;
    int rotation = 0; // 0, 90, 180 or 270 degrees counter-clockwise
    QColor color = Qt::black;
    bool operator==(const BarcodeContent &) const = default;
};

// Another page of the same template, laid into the object's frame.
struct SubReportContent {
    int page = -1; // index into ReportDocument::pages
    bool operator==(const SubReportContent &) const = default;
};

using ObjectContent = std::variant<TextContent, PictureContent, LineContent, ShapeContent,
                                   BarcodeContent, SubReportContent>;

enum class ObjectKind { Text, Picture, Line, Shape, Barcode, SubReport };

struct ReportObject {
    QString name;
    Mm x, y, width, height;
    Frame frame;
    QColor fill; // invalid: transparent
    ObjectContent content;
    QString group{};     // objects of one group are picked and moved together in the designer
    bool locked = false; // the designer's mouse and arrow keys leave it where it stands

    ObjectKind kind() const { return static_cast<ObjectKind>(content.index()); }
    template <typename T> T *as() { return std::get_if<T>(&content); }
    template <typename T> const T *as() const { return std::get_if<T>(&content); }
    bool operator==(const ReportObject &) const = default;
};

enum class BandKind { ReportTitle, PageHeader, MasterData, PageFooter, ReportSummary };

struct ReportBand {
    BandKind kind = BandKind::MasterData;
    QString name;
    Mm height = Mm(20);
    bool canSplit = false; // may continue on the next page when it does not fit
    QString dataSource;    // master data only: ReportDataSource::name(); empty runs once
    QList<ReportObject> objects;
    bool operator==(const ReportBand &) const = default;
};

enum class Orientation { Portrait, Landscape };
enum class ColumnOrder { AcrossThenDown, DownThenAcross };

struct ReportPage {
    Mm paperWidth = Mm(210); // as the paper is held in portrait
    Mm paperHeight = Mm(297);
    Orientation orientation = Orientation::Portrait;
    Mm marginLeft = Mm(10), marginTop = Mm(10), marginRight = Mm(10), marginBottom = Mm(10);
    int columns = 1;
    Mm columnGap;
    Mm rowGap; // between the rows of the master data band's cells, as columnGap across
    ColumnOrder columnOrder = ColumnOrder::AcrossThenDown;
    QList<ReportBand> bands;

    Mm width() const { return orientation == Orientation::Portrait ? paperWidth : paperHeight; }
    Mm height() const { return orientation == Orientation::Portrait ? paperHeight : paperWidth; }
    Mm contentWidth() const { return width() - marginLeft - marginRight; }
    Mm columnWidth() const;
    const ReportBand *band(BandKind kind) const; // the first band of that kind, or null
    bool operator==(const ReportPage &) const = default;
};

struct TemplateVariable {
    QString name;
    QString expression; // evaluated like the inside of a bracket
    bool operator==(const TemplateVariable &) const = default;
};

struct ReportDocument {
    QList<ReportPage> pages;
    QList<TemplateVariable> variables;

    bool isEmpty() const { return pages.isEmpty() && variables.isEmpty(); }
    // Pages laid into sub-report objects; they are not printed on their own.
    QList<int> subReportPages() const;
    // A name not used by any object yet: prefix followed by the lowest free number.
    QString uniqueObjectName(const QString &prefix) const;
    ReportObject *findObject(const QString &name);
    bool operator==(const ReportDocument &) const = default;
};

QString bandKindName(BandKind kind);
