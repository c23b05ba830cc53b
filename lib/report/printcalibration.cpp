/*
 * Turns the answers read off a printer's calibration page into a PrintCalibration and builds the
 * transform that undoes that printer's shift and scale. fromMeasurement checks the answers and
 * stores them, and correction inverts the printer model around kCalibrationCross.
 */
#include "printcalibration.h"

#include <QLocale>

#include <cmath>
#include <utility>

bool PrintCalibration::fromMeasurement(double shiftX, double shiftY, double rulerX, double rulerY,
                                       double printedX, double printedY, PrintCalibration *out,
                                       QString *error) {
    // Formats the lengths quoted in the error with the Russian decimal comma.
    const QLocale ru(QLocale::Russian);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!std::isfinite(shiftX) || !std::isfinite(shiftY) || std::abs(shiftX) > kMaxShift ||
        std::abs(shiftY) > kMaxShift)
        return fail(QStringLiteral("Сдвиг больше %1 мм — похоже на ошибку при вводе. Измерьте "
                                   "ещё раз.")
                        .arg(kMaxShift));
    for (const auto &[ruler, printed] :
         {std::pair(rulerX, printedX), std::pair(rulerY, printedY)}) {
        // A printed length of zero or less is refused before the division. The 1e-9 lets exactly
        // 10 % pass: ruler 110 against printed 100 computes as 0.10000000000000009, not 0.1.
        if (!std::isfinite(ruler) || printed <= 0 ||
            std::abs(ruler / printed - 1) > kMaxScaleError + 1e-9)
            return fail(QStringLiteral("Линейка %1 мм не может выйти длиной %2 мм: это больше "
                                       "10 % разницы — похоже на ошибку при вводе.")
                            .arg(ru.toString(printed), ru.toString(ruler)));
    }
    *out = PrintCalibration{shiftX, shiftY, rulerX / printedX, rulerY / printedY};
    return true;
}

// The inverse of what the printer does: q → cross + (q − cross − shift) / scale.
QTransform PrintCalibration::correction() const {
    const QPointF c = kCalibrationCross;
    QTransform t;
    // Worked on x with cross 20, shift 2 and scale 1.1: q = 20 goes to 20 − 22/1.1 + 20/1.1 ≈
    // 18.18. The printer then puts that at 20 + 2 + 1.1 × (18.18 − 20) = 20, back in place.
    t.translate(c.x() - (c.x() + shiftX) / scaleX, c.y() - (c.y() + shiftY) / scaleY);
    t.scale(1 / scaleX, 1 / scaleY);
    return t;
}
