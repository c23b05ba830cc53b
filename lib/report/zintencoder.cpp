/*
 * Turns a barcode type and value into zint's vector layout and copies it out as plain
 * EncodedBarcode data. encodeBarcode first runs checkBarcodeValue on the text. encode then sets up
 * a zint symbol: its symbology, input mode, ECI, human-readable text, quiet zones and warnings
 * treated as failures. It encodes the value and builds the vector, with a unique_ptr that calls
 * ZBarcode_Delete owning the symbol. encodeBarcode then walks zint's linked lists of rectangles
 * and strings to fill in the bars, the text lines, the ink extent and the height of the plain
 * bars.
 */
#include "zintencoder.h"

#include <memory>

#include <zint.h>

namespace {

using SymbolPtr = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// zint's symbology for ours, and its option 2.
std::pair<int, int> zintSymbology(BarcodeType type) {
    // Several of our types map to one zint symbology with option 2 at 0: Code128A and C, the three
    // Ean128 kinds, EAN-8, EAN-13 and both UPC add-ons, both UPC-E kinds.
    switch (type) {
    case BarcodeType::Code2of5Interleaved:
        return {BARCODE_C25INTER, 0};
    case BarcodeType::Code2of5Industrial:
        return {BARCODE_C25IND, 0};
    case BarcodeType::Code2of5Matrix:
        return {BARCODE_C25STANDARD, 0};
    case BarcodeType::Code39:
        return {BARCODE_CODE39, 0};
    case BarcodeType::Code39Extended:
        return {BARCODE_EXCODE39, 0};
    case BarcodeType::Code128A:
    case BarcodeType::Code128C:
        return {BARCODE_CODE128, 0};
    case BarcodeType::Code128B:
        return {BARCODE_CODE128B, 0};
    case BarcodeType::Code93:
    case BarcodeType::Code93Extended:
        return {BARCODE_CODE93, 0};
    case BarcodeType::Msi:
        return {BARCODE_MSI_PLESSEY, 1}; // modulo-10 check digit
    case BarcodeType::PostNet:
        return {BARCODE_POSTNET, 0};
    case BarcodeType::Codabar:
        return {BARCODE_CODABAR, 0};
    case BarcodeType::Ean8:
    case BarcodeType::Ean13:
    case BarcodeType::UpcSupp2:
    case BarcodeType::UpcSupp5:
        return {BARCODE_EANX, 0};
    case BarcodeType::UpcA:
        return {BARCODE_UPCA, 0};
    case BarcodeType::UpcE0:
    case BarcodeType::UpcE1:
        return {BARCODE_UPCE, 0};
    case BarcodeType::Ean128A:
    case BarcodeType::Ean128B:
    case BarcodeType::Ean128C:
        return {BARCODE_GS1_128, 0};
    case BarcodeType::QrCode:
        return {BARCODE_QRCODE, 0};
    case BarcodeType::Gs1DataMatrix:
        return {BARCODE_DATAMATRIX, 0};
    }
    // Reached only for a value outside the listed enumerators; such a value is encoded as Code
    // 128.
    return {BARCODE_CODE128, 0};
}

int zintInputMode(BarcodeValue::Input input) {
    switch (input) {
    case BarcodeValue::Input::Data:
        return DATA_MODE;
    case BarcodeValue::Input::Gs1:
        return GS1_MODE;
    case BarcodeValue::Input::Gs1Parens:
        return GS1_MODE | GS1PARENS_MODE;
    case BarcodeValue::Input::Unicode:
        return UNICODE_MODE;
    }
    // As above, a value outside the enumerators is passed to zint as plain data.
    return DATA_MODE;
}

// On failure error is set and a null pointer returned, so callers test the pointer rather than the
// message.
SymbolPtr encode(BarcodeType type, const BarcodeValue &value, bool showText, QString *error) {
    SymbolPtr symbol(ZBarcode_Create(), ZBarcode_Delete);
    const auto [symbology, option2] = zintSymbology(type);
    symbol->symbology = symbology;
    symbol->input_mode = zintInputMode(value.input);
    symbol->option_2 = option2;
    symbol->eci = value.utf8 ? 26 : 0; // rather than let zint fall back to Shift JIS
    // Matrix codes never get human-readable text, whatever showText asks.
    symbol->show_hrt = showText && !isMatrixBarcode(type);
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->warn_level = WARN_FAIL_ALL;
    const int rc = ZBarcode_Encode(symbol.get(),
                                   reinterpret_cast<const unsigned char *>(value.data.constData()),
                                   int(value.data.size()));
    // Only ZINT_ERROR_TOO_LONG gets its own message; every other error code, warnings included
    // under WARN_FAIL_ALL, gets the generic one.
    if (rc >= ZINT_ERROR) {
        const QString title = barcodeTypeTitle(type);
        *error = rc == ZINT_ERROR_TOO_LONG
                     ? QStringLiteral("Слишком длинное значение для %1").arg(title)
                     : QStringLiteral("Недопустимое значение для %1").arg(title);
        return SymbolPtr(nullptr, ZBarcode_Delete);
    }
    // The vector must be built before encodeBarcode reads symbol->vector; a failure here is
    // reported like an invalid value.
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR) {
        *error = QStringLiteral("Недопустимое значение для %1").arg(barcodeTypeTitle(type));
        return SymbolPtr(nullptr, ZBarcode_Delete);
    }
    return symbol;
}

} // namespace

EncodedBarcode encodeBarcode(BarcodeType type, const QString &value, bool showText) {
    EncodedBarcode result;
    const BarcodeValue checked = checkBarcodeValue(type, value);
    if (!checked.error.isEmpty()) {
        result.error = checked.error;
        return result;
    }
    const SymbolPtr symbol = encode(type, checked, showText, &result.error);
    if (!symbol)
        return result;
    const zint_vector &vec = *symbol->vector;
    result.width = vec.width;
    result.height = vec.height;
    // With the default scale of 1 this gives the 2 units per module that the header's default
    // holds.
    result.moduleUnits = 2 * symbol->scale;
    result.barsH = vec.height;
    // The rectangles are counted first so that bars is allocated once.
    qsizetype bars = 0;
    for (const zint_vector_rect *r = vec.rectangles; r; r = r->next)
        ++bars;
    result.bars.reserve(bars);
    // Starting at the opposite edges lets the min and max below close in on the drawn bars; with
    // no rectangles they stay crossed and the check after the loop restores the full width.
    result.inkLeft = vec.width;
    result.inkRight = 0;
    for (const zint_vector_rect *r = vec.rectangles; r; r = r->next) {
        result.bars.append(QRectF(r->x, r->y, r->width, r->height));
        result.inkLeft = std::min<qreal>(result.inkLeft, r->x);
        result.inkRight = std::max<qreal>(result.inkRight, r->x + r->width);
        // With human-readable text, barsH becomes the smallest bottom edge among all bars, the
        // height of the bars that stop above the text; without text it stays the full vector
        // height.
        if (vec.strings)
            result.barsH = std::min<qreal>(result.barsH, r->y + r->height);
    }
    if (result.inkRight <= result.inkLeft) {
        result.inkLeft = 0;
        result.inkRight = vec.width;
    }
    // completed is copied only once the value has encoded without error.
    result.completed = checked.completed;
    for (const zint_vector_string *s = vec.strings; s; s = s->next)
        result.lines.append({QString::fromUtf8(reinterpret_cast<const char *>(s->text)), s->x, s->y,
                             s->fsize, s->width, s->halign});
    return result;
}
