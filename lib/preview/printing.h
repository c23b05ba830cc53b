#pragma once

#include "printcalibration.h"

#include <QString>

class PageSource;
class QPrinter;

// Prints the pages on the physical paper: full page, each page's own size and orientation,
// millimetres mapped straight to printer dots, so nothing is scaled by the driver. Honours the
// page range and, when the printer cannot make copies itself, the copy count and collation
// chosen in the print dialog. The printer's own calibration, when given, moves and scales what is
// drawn so that it lands in place; the page itself stays the template's paper. On failure gives
// a reason and returns false.
bool printPages(const PageSource &pages, QPrinter *printer, QString *error = nullptr,
                const PrintCalibration &calibration = {});

// Why the printer chosen cannot be printed to (gone since it was chosen), or empty. A file
// output is always there.
QString printerMissing(const QPrinter &printer);

// Gives the printer the paper of one page, printed from the paper's edge: a standard paper
// wider than tall in landscape, label stock of any other size as it is.
void setPrinterPage(QPrinter *printer, const PageSource &pages, int page);
