#include "barcode.h"

#include <QPainter>

// Placeholder until the zint adapter lands: every value is refused visibly.
QList<BarcodeType> allBarcodeTypes() { return {}; }
QString barcodeTypeName(BarcodeType) { return {}; }
bool barcodeTypeFromName(const QString &, BarcodeType *) { return false; }
QString barcodeTypeTitle(BarcodeType) { return {}; }

bool Barcode::validate(BarcodeType, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("barcodes unavailable");
    return false;
}

bool Barcode::paint(QPainter *painter, const QRectF &rect, BarcodeType type, const QString &data,
                    const BarcodeOptions &, QString *error)
{
    QString reason;
    validate(type, data, &reason);
    painter->save();
    painter->setPen(Qt::red);
    painter->drawRect(rect);
    painter->drawText(rect, Qt::AlignCenter, reason);
    painter->restore();
    if (error)
        *error = reason;
    return false;
}
