// A workbook from any bytes, read as the import reads a chosen .xlsx (and, failing that, .ods):
// the zip, the sheet list, shared strings, styles and cells.
#include "sheet.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {
QString filePath;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static QTemporaryDir dir;
    filePath = dir.filePath(QStringLiteral("book.xlsx"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    for (const auto reader : {readXlsx, readOds}) {
        try {
            const SheetFile file = reader(filePath, {});
            for (const SheetRow &row : file.sheet.rows)
                for (const SheetCell &cell : row)
                    cell.displayText();
        } catch (const SheetError &) {
        }
    }
    return 0;
}
