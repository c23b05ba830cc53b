#pragma once

#include "pdftext.h"
#include "previewwindow.h"

#include <QPrinter>

// Prints what a preview window shows to a PDF file through its print command and gives the
// PDF's text.
inline QString printedText(PreviewWindow *preview, const QString &pdf) {
    preview->setPrintDialog([&](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    preview->print();
    return pdfText(pdf);
}
