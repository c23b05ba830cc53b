/*
 * Stores and reads a printer's shift and scale corrections as four keys in one settings section.
 * Each key is prefixed with the escaped printer name.
 */
#include "printercalibration.h"

#include "inifile.h"

#include <cmath>

namespace {

// A printer name may hold what the file's syntax uses ('=' ends a key, ';' starts a comment).
QString keyOf(const QString &printer, const char *value) {
    QString name = printer;
    // '%' is escaped first so the escapes added after it are not escaped a second time; "A=B"
    // gives the key "A%3DB.ShiftX".
    name.replace(QLatin1Char('%'), QStringLiteral("%25"))
        .replace(QLatin1Char('='), QStringLiteral("%3D"))
        .replace(QLatin1Char(';'), QStringLiteral("%3B"))
        .replace(QLatin1Char('['), QStringLiteral("%5B"))
        .replace(QLatin1Char(']'), QStringLiteral("%5D"));
    return name + QLatin1Char('.') + QLatin1String(value);
}

double readNumber(const IniFile &settings, const QString &key, double fallback) {
    bool ok = false;
    const double value = settings.readString(kCalibrationSection, key, QString()).toDouble(&ok);
    // A missing key, text that is no number, or an infinite or NaN value gives the fallback.
    return ok && std::isfinite(value) ? value : fallback;
}

} // namespace

PrintCalibration readPrintCalibration(const IniFile &settings, const QString &printer) {
    // Without a printer name there is nothing to look up, so there is no correction.
    if (printer.isEmpty())
        return {};
    PrintCalibration c;
    c.shiftX = readNumber(settings, keyOf(printer, "ShiftX"), 0);
    c.shiftY = readNumber(settings, keyOf(printer, "ShiftY"), 0);
    c.scaleX = readNumber(settings, keyOf(printer, "ScaleX"), 1);
    c.scaleY = readNumber(settings, keyOf(printer, "ScaleY"), 1);
    // Checked as typed values are: a file edited by hand cannot throw the print off the paper.
    PrintCalibration checked;
    // Scales are stored as factors and passed in as percentages measured against a nominal 100.
    // Only the pass or fail result is used, and any failure discards all four values.
    if (!PrintCalibration::fromMeasurement(c.shiftX, c.shiftY, c.scaleX * 100, c.scaleY * 100, 100,
                                           100, &checked, nullptr))
        return {};
    return c;
}

void writePrintCalibration(IniFile &settings, const QString &printer,
                           const PrintCalibration &calibration) {
    const auto write = [&](const char *name, double value) {
        // Ten significant digits, so a factor such as 1.0125 is written back as 1.0125.
        settings.writeString(kCalibrationSection, keyOf(printer, name),
                             QString::number(value, 'g', 10));
    };
    write("ShiftX", calibration.shiftX);
    write("ShiftY", calibration.shiftY);
    write("ScaleX", calibration.scaleX);
    write("ScaleY", calibration.scaleY);
}
