#include "printing.h"

#include "pagesource.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

bool fail(QString *error, const QString &reason) {
    if (error)
        *error = reason;
    return false;
}

// Pages in print order: the chosen range, repeated for copies the printer does not make itself.
QList<int> printOrder(const PageSource &pages, const QPrinter &printer) {
    int first = 0;
    int last = pages.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QList<int> order;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c) {
            for (int p = first; p <= last; ++p)
                order.append(p);
        }
    } else {
        for (int p = first; p <= last; ++p) {
            for (int c = 0; c < copies; ++c)
                order.append(p);
        }
    }
    return order;
}

} // namespace

void setPrinterPage(QPrinter *printer, const PageSource &pages, int page) {
    const QSizeF mm = pages.pageSizeMm(page);
    // A standard paper turned sideways is that paper in landscape, as office printers expect
    // it. Any other size is label stock: the paper as it feeds through the printer, printed
    // unturned, so a 58 × 40 mm roll label is not laid sideways onto a 40 mm wide page.
    const bool landscape =
        mm.width() > mm.height() && QPageSize::id(mm.transposed(), QPageSize::Millimeter,
                                                  QPageSize::FuzzyMatch) != QPageSize::Custom;
    // A size close to a standard paper becomes that paper, so the driver picks the right tray.
    const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    printer->setPageLayout(layout);
}

QString printerMissing(const QPrinter &printer) {
    if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
        return {};
    if (!QPrinterInfo::printerInfo(printer.printerName()).isNull())
        return {};
    return QStringLiteral("Принтер «%1» недоступен: он отключён или удалён. Проверьте принтер "
                          "и напечатайте ещё раз.")
        .arg(printer.printerName());
}

bool printPages(const PageSource &pages, QPrinter *printer, QString *error,
                const PrintCalibration &calibration) {
    if (const QString missing = printerMissing(*printer); !missing.isEmpty())
        return fail(error, missing);
    const QList<int> order = printOrder(pages, *printer);
    if (order.isEmpty())
        return fail(error, QStringLiteral("Нет страниц для печати"));
    setPrinterPage(printer, pages, order.front());
    QPainter painter;
    if (!painter.begin(printer))
        return fail(error, QStringLiteral("Не удалось начать печать на принтере «%1»")
                               .arg(printer->printerName().isEmpty() ? printer->outputFileName()
                                                                     : printer->printerName()));
    const qreal dotsPerMm = printer->resolution() / 25.4;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const int page = order[i];
        if (i > 0) {
            setPrinterPage(printer, pages, page);
            if (!printer->newPage())
                break;
        }
        painter.save();
        painter.scale(dotsPerMm, dotsPerMm);
        painter.setTransform(calibration.correction(), true);
        pages.paintPage(page, &painter, QRectF(QPointF(0, 0), pages.pageSizeMm(page)));
        painter.restore();
    }
    painter.end();
    if (printer->printerState() == QPrinter::Error || printer->printerState() == QPrinter::Aborted)
        return fail(error, QStringLiteral("Печать прервана с ошибкой"));
    return true;
}
