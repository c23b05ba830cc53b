#pragma once

#include "printcalibration.h"

class IniFile;

// Each printer's calibration in the settings file, a section of its own keyed by printer name.
// A printer never calibrated, or values out of bounds, read as no correction.
PrintCalibration readPrintCalibration(const IniFile &settings, const QString &printer);
// Throws IniWriteError.
void writePrintCalibration(IniFile &settings, const QString &printer,
                           const PrintCalibration &calibration);

inline const QString kCalibrationSection = QStringLiteral("PrinterCalibration");
