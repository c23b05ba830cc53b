#pragma once

#include "previewwindow.h"

#include <QPrinter>
#include <QProcess>

// Prints what a preview window shows to a PDF file through its print command and gives the
// PDF's text.
inline QString printedText(PreviewWindow *preview, const QString &pdf) {
    preview->setPrintDialog([&](QPrinter *printer, QWidget *) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    preview->print();
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}
