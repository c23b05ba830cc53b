// CSV as spreadsheets and shop programs write it: RFC 4180 quoting, ";" "," or tab between
// fields, UTF-8 (with or without a byte-order mark) or Windows-1251.
#include "cp1251.h"
#include "sheet.h"

#include <QStringDecoder>
#include <map>

namespace {

// Splits text into records of fields. Quotes open only at a field's start; "" inside quotes is
// one quote. Line ends: CRLF, LF or CR. maxRecords < 0: all of them.
QList<QStringList> parse(const QString &text, QChar separator, int maxRecords = -1) {
    // quoted is true between an opening and a closing quote, fieldStarted once the field has a
    // character or an opening quote, afterQuote from a closing quote to the end of the field.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, fieldStarted = false, afterQuote = false;
    const qsizetype n = text.size();
    const QChar *p = text.constData();
    // cells counts fields across all records, so endField throws as soon as the whole file passes
    // kMaxSheetCells.
    qint64 cells = 0;
    auto endField = [&] {
        if (++cells > kMaxSheetCells)
            throw SheetError(QStringLiteral("В файле слишком много ячеек: загружается до %1.")
                                 .arg(kMaxSheetCells));
        record.append(field);
        field.clear();
        fieldStarted = false;
        afterQuote = false;
    };
    auto endRecord = [&] {
        endField();
        // A blank line stays an (empty) row, so row numbers match the file's.
        records.append(record);
        record.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        // Inside quotes, separators and line ends are kept as text; a doubled quote appends one
        // quote and skips the second.
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && p[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // The LF of a CRLF is skipped so that it does not end a second, empty record.
            if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            endRecord();
            // detectSeparator stops early here after its sample of records.
            if (maxRecords >= 0 && records.size() >= maxRecords)
                return records;
        } else if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (afterQuote && (c == u' ' || c == u'\t')) {
            // blanks after a closing quote are dropped
        } else {
            field.append(c);
            fieldStarted = true;
        }
    }
    // The last record is kept only when something followed the final line end, so text ending in a
    // newline adds no empty row and empty text gives no records.
    if (fieldStarted || !field.isEmpty() || !record.isEmpty())
        endRecord();
    return records;
}

// Each candidate parses the first 30 records and takes the most common field count, ties going to
// the larger count; its score is how many records have that count, or 0 when that count is 1. The
// highest score wins, ties going to the earlier candidate: thirty lines of "a;b,c" score 30 for
// both ';' and ',' and ';' is chosen. When no candidate splits anything, ';' wins with 0.
QChar detectSeparator(const QString &text) {
    const QChar candidates[] = {u';', u'\t', u','};
    QChar best = u';';
    int bestScore = -1;
    for (QChar sep : candidates) {
        const QList<QStringList> sample = parse(text, sep, 30);
        std::map<int, int> counts;
        for (const QStringList &r : sample)
            ++counts[int(r.size())];
        int mode = 0, modeCount = 0;
        for (auto [size, count] : counts)
            if (count > modeCount || (count == modeCount && size > mode)) {
                mode = size;
                modeCount = count;
            }
        const int score = mode > 1 ? modeCount : 0;
        if (score > bestScore) {
            best = sep;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

SheetFile readCsv(const QByteArray &input, const SheetReadOptions &options) {
    if (input.isEmpty())
        throw SheetError(QStringLiteral("Файл пуст."));
    SheetFile result;
    result.format = SheetFile::Format::Csv;
    result.sheetNames = {QString()};
    QByteArray bytes = input;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        result.encoding = TextEncoding::Utf8;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        text = utf16(bytes.mid(2));
        result.encoding = TextEncoding::Utf8;
        if (utf16.hasError())
            throw SheetError(QStringLiteral("Текст файла повреждён: неверные знаки UTF-16."));
    } else if (bytes.contains('\0')) {
        throw SheetError(QStringLiteral("Файл не похож на текст CSV: в нём двоичные данные или "
                                        "кодировка, которую программа не знает. Сохраните его "
                                        "как CSV в UTF-8 или Windows-1251."));
    } else {
        result.encoding = options.encoding;
        // Auto tries the whole input as UTF-8; any invalid sequence selects Windows-1251.
        if (result.encoding == TextEncoding::Auto) {
            QStringDecoder utf8(QStringConverter::Utf8);
            const QString probe = utf8(bytes);
            result.encoding = utf8.hasError() ? TextEncoding::Windows1251 : TextEncoding::Utf8;
        }
    }
    if (text.isEmpty()) {
        if (result.encoding == TextEncoding::Windows1251) {
            text = fromCp1251(bytes);
        } else {
            QStringDecoder utf8(QStringConverter::Utf8);
            text = utf8(bytes);
        }
    }
    // A null separator in the options asks for detection from the decoded text.
    result.separator = options.separator.isNull() ? detectSeparator(text) : options.separator;
    const QList<QStringList> records = parse(text, result.separator);
    result.sheet.rows.reserve(records.size());
    for (const QStringList &r : records) {
        SheetRow row;
        row.reserve(r.size());
        for (const QString &f : r)
            row.append(SheetCell::fromText(f));
        // Trailing empty cells are dropped from each row, then trailing empty rows from the sheet;
        // empty rows in the middle stay so row numbers keep matching the file.
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        result.sheet.rows.append(row);
    }
    while (!result.sheet.rows.isEmpty() && result.sheet.rows.last().isEmpty())
        result.sheet.rows.removeLast();
    return result;
}
