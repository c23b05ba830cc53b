#pragma once

#include "reportdocument.h"

#include <QRectF>

class QPainter;

// Draws an object as the designer shows it: the content as written (expressions unexpanded),
// in rect given in millimetres of the painter's coordinates.
void paintObjectSketch(QPainter *painter, const ReportObject &object, const QRectF &rect);

// A value the symbology accepts, so that an unbound barcode still shows its look.
QString barcodeSample(const BarcodeContent &barcode);
