/*
 * Builds the designer's toolbar icons by name. Names found in a fixed table become the current Qt
 * style's standard icons. Every other name is painted into a transparent pixmap by draw(), which
 * compares the name against a chain of literal names and prefixes. When nothing matches, draw()
 * paints the name's first letter in upper case, so every name yields some icon. Drawing uses
 * 24-unit logical coordinates on a pixmap twice that size with device pixel ratio 2, so the icons
 * stay sharp on high-density screens.
 */
#include "designericons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

// Logical edge of an icon; the pixmap behind it is kSize * 2 pixels wide, at ratio 2.
constexpr int kSize = 24;

// Built once on first use as a function-local static. A name in this table never reaches draw(),
// so for example "fileSave" always follows the desktop style.
const QHash<QString, QStyle::StandardPixmap> &standardIcons() {
    static const QHash<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("fileNew"), QStyle::SP_FileIcon},
        {QStringLiteral("fileOpen"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("fileSave"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("editUndo"), QStyle::SP_ArrowBack},
        {QStringLiteral("editRedo"), QStyle::SP_ArrowForward},
        {QStringLiteral("editDelete"), QStyle::SP_TrashIcon},
    };
    return icons;
}

// Fills r with the blue used for the boxes being arranged, outlined with the current pen. It then
// clears the brush so that shapes drawn later stay unfilled.
void drawBox(QPainter &p, const QRectF &r) {
    p.setBrush(QColor(120, 160, 220));
    p.drawRect(r);
    p.setBrush(Qt::NoBrush);
}

// Each drawing works on a 24 × 24 square.
void draw(QPainter &p, const QString &name) {
    // ink outlines every drawing by default; guide is the line that the align and centre icons
    // arrange their boxes against.
    const QPen ink(QColor(40, 40, 40), 1.6);
    const QPen guide(QColor(230, 0, 160), 1.2);
    p.setPen(ink);
    // The font is a copy; the bold 15-pixel size serves the letter icons "T" and the fallback
    // letter.
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    const QRectF all(0, 0, kSize, kSize);
    if (name == QLatin1String("tool0")) { // select: an arrow
        QPainterPath arrow;
        arrow.moveTo(6, 3);
        arrow.lineTo(6, 19);
        arrow.lineTo(10, 15);
        arrow.lineTo(13, 21);
        arrow.lineTo(15, 20);
        arrow.lineTo(12, 14);
        arrow.lineTo(17, 14);
        arrow.closeSubpath();
        // A white fill under the ink outline keeps the arrow readable on dark toolbars.
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    } else if (name == QLatin1String("tool1")) {
        p.drawText(all, Qt::AlignCenter, QStringLiteral("T"));
    } else if (name == QLatin1String("tool2")) { // picture: a hill under the sun
        p.drawRect(QRectF(3, 5, 18, 14));
        p.drawLine(QPointF(4, 18), QPointF(10, 11));
        p.drawLine(QPointF(10, 11), QPointF(14, 15));
        p.drawEllipse(QPointF(16, 9), 2, 2);
    } else if (name == QLatin1String("tool3")) {
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
    } else if (name == QLatin1String("tool4")) {
        p.drawRect(QRectF(3, 6, 12, 10));
        p.drawEllipse(QRectF(10, 10, 11, 10));
    } else if (name == QLatin1String("tool5") || name == QLatin1String("barcode")) {
        // No pen, so each bar is exactly its given width. For example, the first bar spans x 3 to
        // 4.5 and the next starts at 4.5 + 0.9 = 5.4.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        double x = 3;
        for (double w : {1.5, 1.0, 2.5, 1.0, 1.0, 2.0, 1.5, 1.0, 2.5}) {
            p.drawRect(QRectF(x, 4, w, 16));
            x += w + 0.9;
        }
    } else if (name == QLatin1String("tool6")) {
        p.drawRect(QRectF(3, 3, 18, 18));
        p.drawRect(QRectF(7, 9, 10, 8));
    } else if (name.startsWith(QLatin1String("align"))) {
        // Two boxes against the line they are aligned to.
        const bool vertical = name.endsWith(QLatin1String("Top")) ||
                              name.endsWith(QLatin1String("VCenter")) ||
                              name.endsWith(QLatin1String("Bottom"));
        // The boxes have unequal lengths, 12 and 7, so the shared edge or centre line shows which
        // alignment is meant.
        QRectF a(0, 0, 12, 5), b(0, 0, 7, 5);
        double at = 12;
        if (!vertical) {
            // at is the x of the vertical guide: 4 for Left, 20 for Right, and 12 for anything
            // else.
            at = name.endsWith(QLatin1String("Left"))    ? 4
                 : name.endsWith(QLatin1String("Right")) ? 20
                                                         : 12;
            // Sets the box's row, then puts its left edge, right edge or centre on at. For the
            // centre case, a (width 12) starts at x 6 and b (width 7) starts at 8.5.
            const auto place = [&](QRectF &r, double y) {
                r.moveTop(y);
                // Exact comparison of doubles holds because at is only ever one of the literals 4,
                // 12 or 20.
                if (at == 4)
                    r.moveLeft(4);
                else if (at == 20)
                    r.moveRight(20);
                else
                    r.moveLeft(12 - r.width() / 2);
            };
            place(a, 5);
            place(b, 14);
            drawBox(p, a);
            drawBox(p, b);
            p.setPen(guide);
            p.drawLine(QPointF(at, 2), QPointF(at, 22));
        } else {
            // This mirrors the horizontal case: the boxes are 5 wide and 12 or 7 tall, sit in
            // columns x 5 and 14, and the guide runs across at y 4, 12 or 20.
            a = QRectF(0, 0, 5, 12);
            b = QRectF(0, 0, 5, 7);
            at = name.endsWith(QLatin1String("Top"))      ? 4
                 : name.endsWith(QLatin1String("Bottom")) ? 20
                                                          : 12;
            const auto place = [&](QRectF &r, double x) {
                r.moveLeft(x);
                if (at == 4)
                    r.moveTop(4);
                else if (at == 20)
                    r.moveBottom(20);
                else
                    r.moveTop(12 - r.height() / 2);
            };
            place(a, 5);
            place(b, 14);
            drawBox(p, a);
            drawBox(p, b);
            p.setPen(guide);
            p.drawLine(QPointF(2, at), QPointF(22, at));
        }
    } else if (name == QLatin1String("distributeH")) {
        // Three equal 4-wide boxes at x 3, 10 and 17 leave identical gaps of 3 between them.
        for (double x : {3.0, 10.0, 17.0})
            drawBox(p, QRectF(x, 7, 4, 10));
    } else if (name == QLatin1String("distributeV")) {
        for (double y : {3.0, 10.0, 17.0})
            drawBox(p, QRectF(7, y, 10, 4));
    } else if (name == QLatin1String("centreH") || name == QLatin1String("centreV")) {
        // The outer square stands for the band. The 8-unit box spans 8 to 16, so its middle sits
        // on the guide at 12.
        p.drawRect(QRectF(2, 2, 20, 20));
        drawBox(p, QRectF(8, 8, 8, 8));
        p.setPen(guide);
        if (name == QLatin1String("centreH"))
            p.drawLine(QPointF(12, 2), QPointF(12, 22));
        else
            p.drawLine(QPointF(2, 12), QPointF(22, 12));
    } else if (name == QLatin1String("dataView")) {
        p.drawRect(QRectF(2, 3, 20, 18));
        // A smaller size fits three digits inside the 20-wide frame; setFont is needed again
        // because font is a local copy.
        font.setPixelSize(10);
        p.setFont(font);
        p.drawText(QRectF(2, 3, 20, 18), Qt::AlignCenter, QStringLiteral("123"));
    } else if (name == QLatin1String("grid")) {
        p.setPen(QPen(QColor(90, 90, 90), 1));
        // i takes the values 3, 9, 15 and 21, giving four lines each way, 6 apart, which form a 3
        // × 3 grid.
        for (int i = 3; i <= 21; i += 6) {
            p.drawLine(i, 3, i, 21);
            p.drawLine(3, i, 21, i);
        }
    } else if (name == QLatin1String("snapGrid") || name == QLatin1String("snapObjects")) {
        // A magnet.
        p.setPen(QPen(QColor(200, 30, 30), 3.2, Qt::SolidLine, Qt::FlatCap));
        // Two legs drop from y 4 to 13. arcTo on the 12-unit square centred at (12, 13) starts at
        // 180° and sweeps 180°, tracing the lower half from (6, 13) to (18, 13). The flat cap
        // keeps the leg ends square.
        QPainterPath magnet;
        magnet.moveTo(6, 4);
        magnet.lineTo(6, 13);
        magnet.arcTo(QRectF(6, 7, 12, 12), 180, 180);
        magnet.lineTo(18, 4);
        p.drawPath(magnet);
        // The baseline is the only difference between the two snap icons.
        if (name == QLatin1String("snapGrid")) {
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.drawLine(1, 22, 23, 22);
        }
    } else if (name == QLatin1String("group")) {
        // The dashed frame round two overlapping boxes marks them as one group; the ungroup icon
        // shows the boxes apart with no frame.
        p.setPen(QPen(QColor(40, 40, 40), 1, Qt::DashLine));
        p.drawRect(QRectF(2, 2, 20, 20));
        drawBox(p, QRectF(5, 5, 8, 6));
        drawBox(p, QRectF(10, 13, 9, 6));
    } else if (name == QLatin1String("ungroup")) {
        drawBox(p, QRectF(3, 3, 8, 6));
        drawBox(p, QRectF(13, 15, 8, 6));
    } else if (name == QLatin1String("lock")) {
        p.drawRect(QRectF(5, 11, 14, 10));
        // drawArc takes angles in sixteenths of a degree, so 0 to 180 * 16 is the upper
        // half-ellipse that forms the shackle over the body.
        p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
    } else if (name == QLatin1String("bringToFront") || name == QLatin1String("sendToBack")) {
        const bool front = name == QLatin1String("bringToFront");
        // The second square is painted over the first. bringToFront puts the blue box on top of a
        // white one, and sendToBack puts the white one over the blue.
        p.setBrush(Qt::white);
        if (front)
            p.drawRect(QRectF(3, 3, 12, 12));
        else
            drawBox(p, QRectF(3, 3, 12, 12));
        if (front)
            drawBox(p, QRectF(9, 9, 12, 12));
        else
            p.drawRect(QRectF(9, 9, 12, 12));
    } else if (name == QLatin1String("filePreview")) {
        p.drawRect(QRectF(3, 2, 13, 17));
        p.drawEllipse(QRectF(10, 10, 8, 8));
        p.drawLine(QPointF(17, 17), QPointF(22, 22));
    } else if (name == QLatin1String("editCut")) {
        p.drawEllipse(QRectF(3, 14, 6, 6));
        p.drawEllipse(QRectF(15, 14, 6, 6));
        p.drawLine(QPointF(8, 15), QPointF(17, 3));
        p.drawLine(QPointF(16, 15), QPointF(7, 3));
    } else if (name == QLatin1String("editCopy")) {
        p.drawRect(QRectF(3, 3, 11, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 8, 11, 13));
    } else if (name == QLatin1String("editPaste")) {
        p.drawRect(QRectF(4, 4, 14, 17));
        p.setBrush(QColor(120, 160, 220));
        p.drawRect(QRectF(8, 2, 6, 4));
    } else if (name == QLatin1String("zoomIn") || name == QLatin1String("zoomOut")) {
        p.drawEllipse(QRectF(3, 3, 13, 13));
        p.drawLine(QPointF(14, 14), QPointF(21, 21));
        // The horizontal bar through the lens centre (9.5, 9.5) draws minus; zoomIn adds the
        // vertical bar to make plus.
        p.drawLine(QPointF(6, 9.5), QPointF(13, 9.5));
        if (name == QLatin1String("zoomIn"))
            p.drawLine(QPointF(9.5, 6), QPointF(9.5, 13));
    } else {
        // Fallback for unknown names. An empty name gives empty text, so the icon stays blank.
        p.drawText(all, Qt::AlignCenter, name.left(1).toUpper());
    }
}

} // namespace

QIcon designerIcon(const QString &name) {
    // The standard-icon branch needs a QApplication, since it asks the application style for the
    // picture.
    if (const auto it = standardIcons().constFind(name); it != standardIcons().cend())
        return QApplication::style()->standardIcon(*it);
    // 48 × 48 pixels at ratio 2 make a 24 × 24 logical icon, so draw()'s coordinates map one to
    // one onto logical units.
    QPixmap pixmap(kSize * 2, kSize * 2);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, name);
    return QIcon(pixmap);
}
