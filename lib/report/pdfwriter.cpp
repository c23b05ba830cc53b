#include "pdfwriter.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

constexpr int kResolution = 1200;

QPageSize pageSizeOf(const PageStream &pages, int page) {
    return QPageSize(pages.pageSizeMm(page), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

} // namespace

bool writePdf(const PageSource &pages, const QString &path, QString *error) {
    PageSourceStream stream(pages);
    return writePdf(stream, path, error);
}

bool writePdf(PageStream &pages, const QString &path, QString *error,
              const std::function<bool()> &keep) {
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл «%1»: %2.")
                         .arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (pages.pageCount() == 0)
        return fail(QStringLiteral("в отчёте нет ни одной страницы"));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setTitle(pages.title());
        writer.setCreator(QStringLiteral("Веснота"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(pageSizeOf(pages, 0));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("не удалось начать документ PDF"));
        for (int i = 0; i < pages.pageCount(); ++i) {
            if (i > 0) {
                writer.setPageSize(pageSizeOf(pages, i));
                writer.newPage();
            }
            const QSizeF mm = pages.pageSizeMm(i);
            const QRectF target(0, 0, mm.width() * kResolution / 25.4,
                                mm.height() * kResolution / 25.4);
            if (!pages.paintNextPage(&painter, target)) {
                painter.end();
                // A run over its budget says so itself; a stopped one leaves no file.
                if (error)
                    *error = pages.error();
                return false;
            }
        }
        painter.end();
    }
    if (keep && !keep()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
