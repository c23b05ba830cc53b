/*
 * Paints the program icon as vector shapes on a 64-unit grid and rasterises it at any pixel size;
 * vestoraIcon bundles several such sizes into one QIcon.
 */
#include "appicon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap vestoraIconPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit drawing onto the pixmap, e.g. size 16 gives 0.25, so every coordinate below
    // is in grid units.
    p.scale(size / 64.0, size / 64.0);

    // Tag body: a rectangle with a cut corner, tilted a little.
    p.translate(32, 32);
    // After the move to the centre, shapes are given around the origin, and the whole tag turns 30
    // degrees counter-clockwise.
    p.rotate(-30);
    QPainterPath tag;
    tag.moveTo(-12, -26);
    tag.lineTo(12, -26);
    tag.lineTo(20, -16);
    tag.lineTo(20, 26);
    tag.lineTo(-20, 26);
    tag.lineTo(-20, -16);
    tag.closeSubpath();
    QLinearGradient g(-20, -26, 20, 26);
    g.setColorAt(0, QColor(120, 190, 90));
    g.setColorAt(1, QColor(40, 120, 60));
    p.setPen(QPen(QColor(30, 80, 40), 2));
    p.setBrush(g);
    p.drawPath(tag);

    // Hole and string.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, -16), 4, 4);
    p.setPen(QPen(QColor(150, 110, 60), 2));
    p.drawLine(QPointF(0, -20), QPointF(6, -34));

    // Price lines.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-11, 0), QPointF(11, 0));
    p.drawLine(QPointF(-11, 9), QPointF(5, 9));
    p.drawLine(QPointF(-11, 18), QPointF(8, 18));
    return pm;
}

QIcon vestoraIcon() {
    QIcon icon;
    // With several sizes, QIcon can pick a pixmap close to each requested size.
    for (int s : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(vestoraIconPixmap(s));
    return icon;
}
