/*
 * Gives the preview tests a fixed PageSource with three pages of different paper sizes, each
 * holding known text runs at known rectangles in millimetres. The count, sizes and texts come
 * straight from the pages list, and paintPage draws each run into its rectangle scaled to the
 * target, so tests can find words both in the text runs and in the painted image.
 */
#pragma once

#include "pagesource.h"

#include <QFont>
#include <QPainter>

// Three pages of different paper, each with known words at known places.
class FakePages : public PageSource {
public:
    struct Page {
        QSizeF sizeMm;
        QList<TextRun> texts;
    };

    QList<Page> pages = {
        {QSizeF(100, 60),
         {{QStringLiteral("Alpha label"), QRectF(10, 10, 60, 8)},
          {QStringLiteral("Юбка летняя"), QRectF(10, 30, 60, 8)}}},
        {QSizeF(210, 297),
         {{QStringLiteral("Bravo sheet"), QRectF(20, 20, 80, 10)},
          {QStringLiteral("second alpha"), QRectF(20, 250, 80, 10)}}},
        {QSizeF(148, 210), {{QStringLiteral("Charlie end"), QRectF(30, 100, 80, 10)}}},
    };

    QString title() const override { return QStringLiteral("Веснота"); }
    int pageCount() const override { return int(pages.size()); }
    QSizeF pageSizeMm(int page) const override { return pages[page].sizeMm; }
    QList<TextRun> pageTexts(int page) const override { return pages[page].texts; }

    void paintPage(int page, QPainter *painter, const QRectF &target) const override {
        // Work in tenths of a millimetre so a 5 mm font has a whole pixel size.
        const qreal k = target.width() / pages[page].sizeMm.width() / 10;
        // save and restore undo the translation, scale, font and pen for the caller.
        painter->save();
        painter->translate(target.topLeft());
        painter->scale(k, k);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(50);
        painter->setFont(font);
        painter->setPen(Qt::black);
        for (const TextRun &run : pages[page].texts) {
            // Millimetre rectangles times 10 match the tenth-millimetre units set by the scale.
            const QRectF r(run.rectMm.topLeft() * 10, run.rectMm.size() * 10);
            painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, run.text);
        }
        painter->restore();
    }
};
