#pragma once

#include "barcodevalue.h"

#include <QList>
#include <QRectF>

// A code as zint lays it out, in zint's vector units: the bars, and the human-readable lines
// with the anchors zint gives them. Plain data: it may be made on one thread and drawn on another.
struct EncodedBarcode {
    struct Line {
        QString text;
        qreal x = 0, y = 0; // anchor on the baseline
        qreal fontSize = 0;
        qreal width = 0; // room zint leaves for the text, 0 for none
        int halign = 0;  // 0 centre, 1 left, 2 right
    };
    QString error; // why the value cannot be drawn; empty when it can
    QList<QRectF> bars;
    QList<Line> lines;
    qreal width = 0;
    qreal height = 0;
    qreal barsH = 0;       // height of the plain bars
    qreal moduleUnits = 2; // zint's vector draws a module 2 units wide at scale 1
    // Where the bars start and end.
    qreal inkLeft = 0;
    qreal inkRight = 0;
    QString completed; // a GTIN given without its check digit, with the digit added
};

// Checks the value (see checkBarcodeValue) and encodes it; zint's warnings count as failures,
// so a code that is off the standard is never drawn. The one place that includes zint.
EncodedBarcode encodeBarcode(BarcodeType type, const QString &value, bool showText);
