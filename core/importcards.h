#pragma once

#include "sheet.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Connection;

// Goods cards from a spreadsheet: the mapping of columns to card fields, the matching of rows
// to existing cards, the checks, and the writing in one transaction. The import dialog and
// vestora-import both run this.

// The card fields a column can fill.
enum class CardField {
    Skip,
    Group,
    Name,
    Price,
    Unit,
    Copies,
    Article,
    Barcode,
    Certificate,
    Memo,
    Mark,
    Country,
    Size,
    Material,
    Contragent
};

// Every field in the order the mapping drop-down offers them ("не загружать" first).
QList<CardField> allCardFields();
QString cardFieldTitle(CardField field);
// The field's key in mapping files: "name", "price", … ("skip").
QString cardFieldKey(CardField field);
std::optional<CardField> cardFieldFromKey(const QString &key);
// What a header text names; Skip when nothing.
CardField guessCardField(const QString &header);

struct ImportMapping {
    bool headerRow = true;    // the first row names the columns and is not imported
    QList<CardField> columns; // one per column; missing ones are Skip
    CardField field(int column) const { return columns.value(column, CardField::Skip); }
    bool maps(CardField field) const { return columns.contains(field); }
};

// A mapping guessed from the sheet's first row: its texts when they look like a header,
// else the kinds of values in the first rows.
ImportMapping guessMapping(const Sheet &sheet);

// Mapping files (--mapping, and the remembered ones): {"headerRow": true,
// "columns": ["article", "name", "skip", "price"]} or "columns" as an object from header
// text (or column letter) to field key. Throws ImportError.
ImportMapping mappingFromJson(const QJsonObject &json, const Sheet &sheet);
QJsonObject mappingToJson(const ImportMapping &mapping);

// Mappings remembered per header row in a JSON file, so the next file of a supplier maps
// itself.
class MappingMemory {
public:
    explicit MappingMemory(const QString &path);
    std::optional<ImportMapping> find(const Sheet &sheet) const;
    // Remembers (and writes at once) the mapping for the sheet's first row; false when the
    // file could not be written.
    bool remember(const Sheet &sheet, const ImportMapping &mapping);

private:
    QString m_path;
};

struct ImportOptions {
    enum class Copies { FromFile, One, Keep };
    bool updatePrices = true;
    bool updateOther = false;
    Copies copies = Copies::FromFile;
    // New cards without a group or unit in the file get these.
    QString defaultGroup = QStringLiteral("Группа");
    QString defaultUnit = QStringLiteral("шт.");
};

struct RejectedRow {
    int row = 0;    // the row's number in the file, from 1
    QString column; // the column's header (or letter); empty when the row as a whole
    QString value;
    QString reason; // "цена «abc» не число"
    QStringList cells;
};

struct ImportWarning {
    int row = 0;
    QString column;
    QString text;
};

struct ImportSummary {
    int added = 0;
    int updated = 0;
    int priceChanged = 0;
    int unchanged = 0; // matched a card and changed nothing
    int skipped() const { return int(rejected.size()); }
    QList<RejectedRow> rejected;
    QList<ImportWarning> warnings;
    QList<QPair<QString, QString>> newReferences; // list title, name: "Страна", "Турция"
    QList<qint64> addedIds;                       // after a run
    QList<qint64> updatedIds;
    bool cancelled = false;
    bool written = false;

    // "будет добавлено 812, обновлено 37 (цена изменится у 21), пропущено 4" before the
    // run, "добавлено …" after it.
    QString text() const;
    // "Страна: «Турция», «Китай»; Размер: «52»", each list once.
    QString newReferencesText() const;
    // The rejected rows with their reasons, one a line.
    QStringList rejectedLines() const;
};

class ImportError : public std::exception {
public:
    explicit ImportError(const QString &message)
        : m_message(message)
        , m_utf8(message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Rows at which the dialog shows a progress bar with Cancel.
constexpr int kImportProgressRows = 1000;

class CardImporter {
public:
    // Told done/total as the run goes; returning false cancels it.
    using Progress = std::function<bool(int done, int total)>;

    CardImporter(Connection *connection, const Sheet &sheet, const ImportMapping &mapping,
                 const ImportOptions &options);

    // What a run would do, writing nothing. Throws ImportError, DataError.
    ImportSummary analyse();
    // Checks again and writes every accepted row in one transaction; a cancelled or failed
    // run leaves the base as it was. Throws ImportError (the base unchanged), DataError.
    ImportSummary run(const Progress &progress = {});

    // The rejected rows as CSV (UTF-8 with a byte-order mark, ";"), the header first and the
    // reason in a last column, ready to fix and import again. False when not written.
    static bool saveRejected(const QString &path, const Sheet &sheet, const ImportMapping &mapping,
                             const ImportSummary &summary);
    // A column's name in messages: its header text, else its letter.
    static QString columnName(const Sheet &sheet, const ImportMapping &mapping, int column);

private:
    // Checks every row and matches it; with `write`, writes each card as it goes.
    ImportSummary pass(bool write, const Progress &progress);
    static ImportSummary cancelledSummary();

    Connection *m_connection;
    const Sheet &m_sheet;
    ImportMapping m_mapping;
    ImportOptions m_options;
    bool m_priceHistory = false;
};
