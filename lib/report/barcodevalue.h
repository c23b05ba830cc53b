#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Barcode symbologies and what each accepts as a value: the names templates store, the check
// digits, UPC-E and GS1 rules. Plain text work: no encoder, no fonts, no painting.

// Symbologies a template can use. The names (barcodeTypeName) are what template files store.
enum class BarcodeType {
    Code2of5Interleaved,
    Code2of5Industrial,
    Code2of5Matrix,
    Code39,
    Code39Extended,
    Code128A,
    Code128B,
    Code128C,
    Code93,
    Code93Extended,
    Msi,
    PostNet,
    Codabar,
    Ean8,
    Ean13,
    UpcA,
    UpcE0,
    UpcE1,
    UpcSupp2,
    UpcSupp5,
    Ean128A,
    Ean128B,
    Ean128C,
    QrCode,
    Gs1DataMatrix,
};

QList<BarcodeType> allBarcodeTypes();
QString barcodeTypeName(BarcodeType type); // stable name stored in files, e.g. "EAN13"
bool barcodeTypeFromName(const QString &name, BarcodeType *type);
QString barcodeTypeTitle(BarcodeType type); // shown in the designer, e.g. "EAN-13"

bool isMatrixBarcode(BarcodeType type);
// The symbology's nominal module (mm); below 80 % of it scanners may fail.
double nominalBarcodeModule(BarcodeType type);

// A value checked for its symbology: what the encoder is handed, or why it cannot be.
struct BarcodeValue {
    enum class Input { Data, Gs1, Gs1Parens, Unicode };
    QString error;   // why the value cannot be encoded; empty when it can
    QByteArray data; // the characters to encode, check digit left to the encoder
    Input input = Input::Data;
    bool utf8 = false; // Unicode input beyond Latin-1, to be marked as UTF-8
    // A GTIN given without its check digit: the digits that print, check digit added.
    QString completed;
};
BarcodeValue checkBarcodeValue(BarcodeType type, const QString &value);

// The GS1 modulo-10 check digit of digits (given without it).
QChar gs1CheckDigit(const QString &digits);
// Number system and six digits of a UPC-E code as the eleven digits of its UPC-A form.
QString expandUpcE(const QString &numberSystemAndDigits);
