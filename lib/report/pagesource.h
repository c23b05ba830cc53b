#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Built pages as the preview, the printer and the PDF writer see them.
class PageSource {
public:
    struct TextRun {
        QString text;
        QRectF rectMm; // where the text stands on its page, in millimetres from the top left
    };

    virtual ~PageSource() = default;
    virtual QString title() const = 0;
    virtual int pageCount() const = 0;
    virtual QSizeF pageSizeMm(int page) const = 0;
    // Paints the page so that it fills target (painter's logical coordinates).
    virtual void paintPage(int page, QPainter *painter, const QRectF &target) const = 0;
    virtual QList<TextRun> pageTexts(int page) const = 0;
};
