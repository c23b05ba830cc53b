/*
 * Draws the single printer-calibration page in millimetres: a cross at kCalibrationCross, one
 * ruler running right from it and one running down, and, where the paper has room, instructions
 * naming the printer. The constructor fixes the ruler lengths from the paper size. paintPage and
 * pageTexts both read them, so the lengths quoted in the instructions are the lengths drawn. The
 * instruction text comes from pageTexts in both painting and searching, so the same runs are drawn
 * and searched.
 */
#include "calibrationpage.h"

#include "printcalibration.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRulerMax = 100;
constexpr double kEdge = 3; // mm kept clear of the paper's edge

// The longest whole ten of millimetres that fits, but at least 10.
double rulerLength(double room) {
    // With room 57.5 the result is floor(5.75) * 10 = 50; room 250 is held to 100; room 4 still
    // gives 10.
    return std::clamp(std::floor(room / 10) * 10, 10.0, kRulerMax);
}

} // namespace

// Room for each ruler is the paper's size less the cross's offset and the 3 mm edge.
CalibrationPage::CalibrationPage(const QSizeF &paperMm, const QString &printerName)
    : m_paper(paperMm)
    , m_printer(printerName)
    , m_rulerX(rulerLength(paperMm.width() - kCalibrationCross.x() - kEdge))
    , m_rulerY(rulerLength(paperMm.height() - kCalibrationCross.y() - kEdge)) {}

QString CalibrationPage::title() const {
    return QStringLiteral("Калибровка принтера");
}

void CalibrationPage::paintPage(int, QPainter *painter, const QRectF &target) const {
    painter->save();
    painter->translate(target.topLeft());
    // After this scale one painter unit is one millimetre of paper, so the 0.15 pen and the font
    // sizes below are in mm.
    painter->scale(target.width() / m_paper.width(), target.height() / m_paper.height());
    const QPointF c = kCalibrationCross;
    painter->setPen(QPen(Qt::black, 0.15));
    // The cross: long arms to lay a ruler against, a circle to find it by.
    painter->drawLine(QPointF(c.x() - 15, c.y()), QPointF(c.x() + 5, c.y()));
    painter->drawLine(QPointF(c.x(), c.y() - 15), QPointF(c.x(), c.y() + 5));
    painter->drawEllipse(c, 2.0, 2.0);
    // Rulers from the cross: a tick each millimetre, longer each five and ten.
    painter->drawLine(c, c + QPointF(m_rulerX, 0));
    painter->drawLine(c, c + QPointF(0, m_rulerY));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(2);
    painter->setFont(font);
    // Rulers are whole tens, so the last tick is a long one. Each ten gets a number in a 10 mm box
    // centred under its tick.
    for (int mm = 1; mm <= int(m_rulerX); ++mm) {
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 2.5 : 1.5;
        painter->drawLine(c + QPointF(mm, 0), c + QPointF(mm, tick));
        if (mm % 10 == 0)
            painter->drawText(QRectF(c.x() + mm - 5, c.y() + 4.3, 10, 2.5), Qt::AlignCenter,
                              QString::number(mm));
    }
    for (int mm = 1; mm <= int(m_rulerY); ++mm) {
        const double tick = mm % 10 == 0 ? 4 : mm % 5 == 0 ? 2.5 : 1.5;
        painter->drawLine(c + QPointF(0, mm), c + QPointF(tick, mm));
        if (mm % 10 == 0)
            painter->drawText(QRectF(c.x() + 4.5, c.y() + mm - 1.25, 8, 2.5),
                              Qt::AlignLeft | Qt::AlignVCenter, QString::number(mm));
    }
    // These are the runs pageTexts reports, so what is drawn matches what a search finds.
    const QList<TextRun> texts = pageTexts(0);
    font.setPixelSize(3);
    painter->setFont(font);
    for (const TextRun &run : texts)
        painter->drawText(run.rectMm, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, run.text);
    painter->restore();
}

QList<PageSource::TextRun> CalibrationPage::pageTexts(int) const {
    const QPointF c = kCalibrationCross;
    const double left = c.x() + 15;
    const double width = m_paper.width() - left - kEdge;
    // The instructions only where the paper has room for them beside the rulers.
    if (width < 40 || m_paper.height() < c.y() + 40)
        return {};
    // The title is 10 mm below the cross and 5 mm high. The body is 16 mm below and 30 mm high,
    // and paintPage wraps it within that box.
    return {{QStringLiteral("Калибровка принтера «%1»").arg(m_printer),
             QRectF(left, c.y() + 10, width, 5)},
            {QStringLiteral("Центр креста должен стоять в %1 мм от левого и %2 мм от верхнего "
                            "края листа. Измерьте, на сколько он сдвинут вправо и вниз, и "
                            "длину каждой линейки (%3 и %4 мм), и введите в окне калибровки.")
                 .arg(c.x())
                 .arg(c.y())
                 .arg(m_rulerX)
                 .arg(m_rulerY),
             QRectF(left, c.y() + 16, width, 30)}};
}
