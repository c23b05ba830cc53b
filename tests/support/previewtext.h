#pragma once

#include "pdftext.h"
#include "previewwindow.h"

#include <QPrinter>

// Prints what a preview window shows to a PDF file through its print command and gives the
// PDF's text. A sheet's start label is left as the preview has it.
inline QString printedText(PreviewWindow *preview, const QString &pdf) {
    preview->setStartDialog([](int *, int, QWidget *) { return true; });
    preview->setPrintDialog([&](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    preview->print();
    return pdfText(pdf);
}
