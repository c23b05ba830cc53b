#pragma once

#include <QString>

class PageSource;
class QPrinter;

// Prints the pages on the physical paper: full page, each page's own size and orientation,
// millimetres mapped straight to printer dots, so nothing is scaled by the driver. Honours the
// page range and, when the printer cannot make copies itself, the copy count and collation
// chosen in the print dialog. On failure gives a reason and returns false.
bool printPages(const PageSource &pages, QPrinter *printer, QString *error = nullptr);

// Gives the printer the paper of one page, landscape when it is wider than tall, printed from
// the paper's edge.
void setPrinterPage(QPrinter *printer, const PageSource &pages, int page);
