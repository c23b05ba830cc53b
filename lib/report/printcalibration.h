#pragma once

#include <QPointF>
#include <QString>
#include <QTransform>

// How one printer misplaces the page, as measured on its calibration page, and the correction
// that undoes it. The printer is taken to put a point p of the page at
// cross + shift + scale × (p − cross): the cross comes out shifted, the rulers drawn from it
// stretched or shrunk.
struct PrintCalibration {
    double shiftX = 0, shiftY = 0; // mm the cross came out right of / below its place
    double scaleX = 1, scaleY = 1; // measured ruler length / printed ruler length

    static constexpr double kMaxShift = 20;       // mm; more is a typing error
    static constexpr double kMaxScaleError = 0.1; // 10 %

    bool isIdentity() const { return shiftX == 0 && shiftY == 0 && scaleX == 1 && scaleY == 1; }
    // From the answers: shifts in mm, the rulers' measured lengths against their printed
    // lengths. Fails with the reason when a value is out of bounds.
    static bool fromMeasurement(double shiftX, double shiftY, double rulerX, double rulerY,
                                double printedX, double printedY, PrintCalibration *out,
                                QString *error);
    // Page millimetres to the millimetres to draw at, so that they land in place.
    QTransform correction() const;
    bool operator==(const PrintCalibration &) const = default;
};

// Where the calibration page puts its cross (mm from the paper's top left corner).
inline constexpr QPointF kCalibrationCross(20, 20);
