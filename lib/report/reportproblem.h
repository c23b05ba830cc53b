#pragma once

#include <QList>
#include <QString>

// Something on a built page that would not print as the template means it: a barcode that
// cannot be drawn, a text that does not fit, an expression that fails. Found while the pages
// are built, so the caller can list them before anything prints.
struct ReportProblem {
    enum class Severity { Warning, Error };
    enum class Kind {
        Expression,      // a bracketed name or expression that gives an error
        TextFit,         // a text cut at its frame, even at its smallest size
        Barcode,         // a value the symbology cannot encode
        CheckDigitAdded, // a GTIN printed with a check digit the value did not have (warning)
        BarcodeWidth,    // a frame too narrow for a readable module at the resolution (warning)
        Picture,         // a picture that cannot be read
    };

    Severity severity = Severity::Error;
    Kind kind = Kind::Expression;
    QString objectName;
    QString expression; // the object's text or barcode expression as written in the template
    QString source;     // the data source of the band; empty outside data bands
    int record = -1;    // the source's record being printed
    QString value;      // the text or barcode value the object got
    QString reason;     // what is wrong, starting in lower case
    QString printed;    // CheckDigitAdded: the digits that print

    bool isError() const { return severity == Severity::Error; }
};

// How pages are built for printing.
struct PrepareOptions {
    // Faulty texts and codes are left empty rather than marked: for a customer's tag.
    bool omitFaulty = false;
    double dpi = 1200; // the device resolution codes are checked for
    // Codes are also laid out for dpi rather than for the device they are painted on: a PDF
    // that goes to a printer of that resolution.
    bool layoutForDpi = false;
    // The first page's master data starts in this cell (1 is the first), the ones before it
    // left empty: a sheet of labels already partly used.
    int startLabel = 1;
};

// The field names (without table) a template expression refers to: [tbl."Barcode"] → Barcode.
QStringList referencedFields(const QString &expression);
bool hasErrors(const QList<ReportProblem> &problems);
