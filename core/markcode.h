#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "datasource.h"

#include <memory>

class Connection;

// Marking codes: GS1 element strings the marking system hands out, one per item.
namespace MarkCode {

constexpr QChar GroupSeparator = QChar(0x1D);

// A code taken apart. `code` is the code as received with its group separators made the real
// character 0x1D: one after every variable-length field that is not the last, none elsewhere.
struct Parsed {
    QString code;
    QString gtin;        // 01, fourteen digits
    QString serial;      // 21
    QString key;         // 91
    QString crypto;      // 92
    QString shortCrypto; // 93
    // The fields with their AIs in brackets, "[01]…[21]…", as the report engine's GS1
    // DataMatrix takes them: it writes FNC1 and the separators itself.
    QString bracketed;
};

struct ParseResult {
    bool ok = false;
    Parsed parsed;
    QString error; // why the text is not a code, as the user is told
};

// The text as it stands in a list: the separator may be the real character, "\x1d", "<GS>",
// "\u001d", or missing after the fixed-length GTIN.
ParseResult parse(const QString &text);

// Whether the last digit of a GTIN (8, 12, 13 or 14 digits) is its check digit.
bool checkDigitValid(const QString &digits);
// The GTIN-14 a card barcode stands for (EAN-13, UPC-A, EAN-8 padded with leading zeros), or
// an empty text when the barcode is none of these.
QString gtinOfBarcode(const QString &barcode);

struct Rejected {
    int row = 0; // 1-based line of the file
    QString reason;
};

struct ImportSummary {
    QString fileError; // set when the file could not be read at all: nothing was imported
    int imported = 0;
    int alreadyPresent = 0;   // in the base already or repeated in the file
    QStringList unlinked;     // imported codes no card's barcode matches
    QList<Rejected> rejected; // in row order
    // "Загружено: …" lines for the user.
    QString text() const;
};

// Reads a list: one code per line (column 0) or in the given 1-based column of a CSV file
// (delimiter ';', ',' or tab, as the first line shows; a first row that is no code is the
// header). UTF-8 or UTF-16 with a byte-order mark; any other encoding is refused.
struct Row {
    int row = 0;
    QString text;
};
QList<Row> readRows(const QByteArray &bytes, int column, QString *error);

// The first rows of a list cut into CSV cells as readRows cuts them, for choosing the column.
struct ListPreview {
    QList<QStringList> rows;
    int columns = 0; // the most cells of a row
    // The column that holds the most codes (1-based), 0 when whole lines are codes: a list of
    // one code per line needs no choice even when its codes hold a delimiter.
    int codeColumn = 0;
};
ListPreview previewList(const QByteArray &bytes, int maxRows, QString *error);

// Imports the list into the base in one transaction: a database error leaves the base as it
// was and is thrown as DataError.
ImportSummary importList(Connection *connection, const QByteArray &bytes, int column = 0,
                         const QDateTime &at = QDateTime::currentDateTime());

struct Counts {
    int total = 0;
    int printed = 0;
};
Counts countsForCard(Connection *connection, qint64 cardId);
// "Коды маркировки: N, напечатано M".
QString countsText(const Counts &counts);

// Labels to print: codes of the given cards, oldest first per card, cards in the order given.
struct Label {
    qint64 codeId = 0;
    qint64 cardId = 0;
    QString code;
    bool printedBefore = false;
};
struct LabelChoice {
    QList<Label> labels;
    QList<qint64> cardsWithoutCodes; // nothing left to print for them
    QStringList reprinted;           // codes printed before that reprint takes again
};
// Not yet printed codes of each card (with reprint, the printed ones too, after them); at most
// perCard of each card when perCard > 0.
LabelChoice chooseLabels(Connection *connection, const QList<qint64> &cardIds, bool reprint,
                         int perCard = 0);
// Every card with a code, ascending.
QList<qint64> cardsWithCodes(Connection *connection);

// tbl_Mark, offered to marking-code templates as frDBDataSet1: Code (bracketed, for the
// DataMatrix), GTIN, Serial, Card_Name, Razmer, Articul.
std::unique_ptr<MemoryDataSource> labelSource(Connection *connection, const QList<Label> &labels);

// Marks the labels' codes printed, in one transaction.
void markPrinted(Connection *connection, const QList<Label> &labels,
                 const QDateTime &at = QDateTime::currentDateTime());

} // namespace MarkCode
