#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// One cell as the file holds it: a text, a number, a date, a yes/no, or an error (a formula
// with no cached value, #DIV/0! and the like).
struct SheetCell {
    enum class Kind { Empty, Text, Number, Date, Boolean, Error };
    Kind kind = Kind::Empty;
    QString text;      // Text, Error: the text; other kinds: empty
    double number = 0; // Number, Boolean (0/1)
    QDate date;        // Date

    static SheetCell fromText(const QString &t);
    static SheetCell fromNumber(double n);
    static SheetCell fromDate(const QDate &d);
    static SheetCell error(const QString &why);

    bool isEmpty() const { return kind == Kind::Empty || (kind == Kind::Text && text.isEmpty()); }
    // The cell as a person reads it: whole numbers without a decimal point or an exponent,
    // dates as dd.MM.yyyy.
    QString displayText() const;
    bool operator==(const SheetCell &) const = default;
};

using SheetRow = QList<SheetCell>;

// One sheet: its rows top to bottom, trailing empty rows and cells dropped.
struct Sheet {
    QString name;
    QList<SheetRow> rows;
    int columnCount() const;
    SheetCell cell(int row, int column) const;
};

// A file that cannot be read; message() is the text shown to the user.
class SheetError : public std::exception {
public:
    explicit SheetError(const QString &message)
        : m_message(message)
        , m_utf8(message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Most filled cells a sheet may hold (a price list of 100,000 rows has about a million); more
// is refused rather than filling memory.
constexpr qint64 kMaxSheetCells = 4'000'000;

enum class TextEncoding { Auto, Utf8, Windows1251 };

struct SheetReadOptions {
    int sheetIndex = 0;                         // xlsx/ods: which sheet, from 0
    TextEncoding encoding = TextEncoding::Auto; // csv
    QChar separator;                            // csv; null: detected
    qint64 maxFileBytes = 50ll * 1024 * 1024;   // larger files are refused unread
};

// What was read and how.
struct SheetFile {
    enum class Format { Csv, Xlsx, Ods };
    Format format = Format::Csv;
    QStringList sheetNames; // xlsx/ods: every sheet of the workbook; csv: one empty name
    Sheet sheet;            // the chosen sheet
    TextEncoding encoding = TextEncoding::Utf8; // csv: the encoding used
    QChar separator;                            // csv: the separator used
};

// Reads a .csv/.txt, .xlsx or .ods file. The format is told by the file's first bytes, not
// its name; a name that promises another format is an error. Throws SheetError.
SheetFile readSheetFile(const QString &path, const SheetReadOptions &options = {});

// The readers behind readSheetFile, for data already in memory. Throw SheetError.
SheetFile readCsv(const QByteArray &bytes, const SheetReadOptions &options = {});
SheetFile readXlsx(const QString &path, const SheetReadOptions &options = {});
SheetFile readOds(const QString &path, const SheetReadOptions &options = {});

// A number as shops type it: "1 499,90", "1499.9", "1 499,90 ₽", "1499,90 руб.", "-5",
// "1,499.90". Gives the number as plain decimal text ("1499.90", digits kept as typed), or
// nothing when the text is no number.
std::optional<QString> normalizeNumber(const QString &text);
std::optional<double> parseNumber(const QString &text);

// CSV text of rows: fields joined by the separator and quoted when they need it, CRLF ends.
QString toCsv(const QList<QStringList> &rows, QChar separator = QLatin1Char(';'));
