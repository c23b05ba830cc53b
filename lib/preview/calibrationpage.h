#pragma once

#include "pagesource.h"

// The page a printer is calibrated with: a millimetre cross where kCalibrationCross says and a
// ruler from it in each direction, 100 mm where the paper allows (shorter on small labels).
class CalibrationPage : public PageSource {
public:
    CalibrationPage(const QSizeF &paperMm, const QString &printerName);

    double rulerX() const { return m_rulerX; } // mm, as drawn
    double rulerY() const { return m_rulerY; }

    QString title() const override;
    int pageCount() const override { return 1; }
    QSizeF pageSizeMm(int) const override { return m_paper; }
    void paintPage(int page, QPainter *painter, const QRectF &target) const override;
    QList<TextRun> pageTexts(int page) const override;

private:
    QSizeF m_paper;
    QString m_printer;
    double m_rulerX = 100;
    double m_rulerY = 100;
};
