#pragma once

#include "barcodevalue.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>

class QFontMetricsF;
class QPainter;
struct EncodedBarcode;

struct BarcodeOptions {
    bool showText = true; // human-readable line under linear codes
    int rotation = 0;     // 0, 90, 180 or 270 degrees, counter-clockwise
    QColor color = Qt::black;
    // Laid out for this resolution instead of the device's: a PDF for a label printer. 0: the
    // device's own.
    double dpi = 0;
    bool operator==(const BarcodeOptions &) const = default;
};

// What a value gives when it is drawn.
struct BarcodeCheck {
    QString error;     // why it cannot be drawn; empty when it can
    QString completed; // a GTIN given without its check digit: the digits printed
};

// A code laid out for drawing, shared by the painter and the PDF writer.
struct BarcodeDrawing {
    QString error; // why the value cannot be drawn (an error box instead); empty when it can
    QColor color;
    QList<QRectF> bars;      // filled without antialiasing, through barTransform
    QTransform barTransform; // bars to the painter's world coordinates
    struct Run {
        QGlyphRun glyphs;     // positions around the origin
        QTransform transform; // to the painter's world coordinates
    };
    QList<Run> runs; // the human-readable digits
};

// zint stays behind this class: nothing else includes its header.
class Barcode {
public:
    // Screens lay codes out as a PDF does, so a preview shows the widths that print.
    static constexpr double kLayoutDpi = 1200;

    // Checks that the value can be encoded; on failure gives a short reason.
    static bool validate(BarcodeType type, const QString &data, QString *error = nullptr);
    static BarcodeCheck check(BarcodeType type, const QString &data);

    // The module (mm) the code gets in a frame of sizeMm (unrotated: bars across the width) at
    // dpi: the fitted module rounded to whole dots. 0 when the value cannot be drawn.
    static double moduleWidth(BarcodeType type, const QString &data, bool showText,
                              const QSizeF &sizeMm, double dpi);
    // The symbology's nominal module (mm); below 80 % of it scanners may fail.
    static double nominalModule(BarcodeType type);

    // Draws the code as vectors fitted into rect (painter's logical coordinates). When the
    // painter's device is a printer or an image, bar edges are put on whole device dots.
    // A value that cannot be encoded draws an error box with the reason inside rect instead
    // and returns false.
    static bool paint(QPainter *painter, const QRectF &rect, BarcodeType type, const QString &data,
                      const BarcodeOptions &options = {}, QString *error = nullptr);
    // The same with the value encoded beforehand (see encode), perhaps on another thread.
    static bool paint(QPainter *painter, const QRectF &rect, BarcodeType type, const QString &data,
                      const BarcodeOptions &options, const EncodedBarcode *encoded,
                      QString *error = nullptr);
    // The drawing paint() makes in rect, for a painter whose world transform is world and whose
    // device transform is toDevice (screen: a screen's device, laid out as a PDF is).
    static BarcodeDrawing layout(const QRectF &rect, BarcodeType type, const QString &data,
                                 const BarcodeOptions &options, const EncodedBarcode *encoded,
                                 const QTransform &world, const QTransform &toDevice, bool screen);
    static void draw(QPainter *painter, const BarcodeDrawing &drawing);
    // The error box's reason: its font (laid out at 100 units and scaled), the room inside a box,
    // and the scale at which the wrapped reason fits there (0 when it never does).
    static QFont errorFont();
    static QRectF errorTextRoom(const QRectF &box);
    static qreal errorTextScale(const QFontMetricsF &metrics, const QRectF &room,
                                const QString &reason);
    // The value encoded, for painting later: plain data, free to go to another thread.
    static std::shared_ptr<const EncodedBarcode> encode(BarcodeType type, const QString &data,
                                                        bool showText);
};
