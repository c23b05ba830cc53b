// A CSV price list from any bytes: encoding and separator found, rows split, every cell read as
// a number the way shops type them.
#include "sheet.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        const SheetFile file =
            readCsv(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (const SheetRow &row : file.sheet.rows)
            for (const SheetCell &cell : row)
                parseNumber(cell.displayText());
    } catch (const SheetError &) {
    }
    return 0;
}
