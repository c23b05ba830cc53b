// A template file read from any bytes and, when it reads, built into pages over a few records.
#include "fuzzapp.h"
#include "report.h"
#include "templatefile.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The page builder needs the application and its fonts before any template is built.
    startFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    ReportDocument document;
    QString error;
    // A template that does not read ends the run; only one that reads goes on to build pages.
    if (!templateFromBytes(bytes, QStringLiteral("fuzz.frf"), &document, &error))
        return 0;
    // Three records: a short name with an ordinary price, a long name without spaces and a
    // negative price with no barcode, and no name with a very large price.
    MemoryDataSource source(
        QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
        {QStringLiteral("Card_Name"), QStringLiteral("Card_Price"), QStringLiteral("Barcode")});
    source.addRecord({QStringLiteral("Платье летнее"), 1999.5, QStringLiteral("4601234567893")});
    source.addRecord({QStringLiteral("Очень длинное наименование товара без пробелов_________"),
                      -0.5, QString()});
    source.addRecord({QString(), 99999999999.99, QStringLiteral("ABC-123")});
    Report report;
    report.setDocument(document);
    report.addDataSource(&source);
    // Only FirmName gets a value; every other name keeps the value it came with.
    report.setValueCallback([](const QString &name, QVariant &value) {
        if (name == QLatin1String("FirmName"))
            value = QStringLiteral("Наш магазин");
    });
    // A failed build is kept in error and not looked at; the run only needs to finish.
    report.prepare({}, {}, nullptr, &error);
    return 0;
}
