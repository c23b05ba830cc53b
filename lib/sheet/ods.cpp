// .ods: the OpenDocument spreadsheet. Reads content.xml: the sheets, repeated rows and cells,
// spanned (merged) cells, typed values with their texts.
#include "sheet.h"
#include "zippackage.h"

#include <QDateTime>

namespace {

// The text of a text:p paragraph: spans, spaces (text:s), tabs and line breaks.
void readParagraph(QXmlStreamReader &xml, QString &out) {
    // depth starts at 1 for the text:p the caller is on, and the loop ends on that paragraph's end
    // tag. Characters inside nested spans or links are appended as they arrive.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            out += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView n = xml.name();
            // A text:s element stands for c spaces, and one space when c is absent. The count is
            // clamped to 1 to 1000, so a negative or unparsable c adds one space and a huge c adds
            // 1000.
            if (n == u"s") {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView c = attribute(a, QLatin1StringView("c"));
                out += QString(std::clamp(c.isEmpty() ? 1 : c.toInt(), 1, 1000), u' ');
            } else if (n == u"tab") {
                out += u'\t';
            } else if (n == u"line-break") {
                out += u'\n';
            } else if (n == u"annotation" || n == u"note") {
                xml.skipCurrentElement();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

// A missing attribute means 1. Otherwise the value is clamped to [1, limit], so a zero, negative
// or unparsable count reads as 1 and a huge one stops at the limit.
int repeatCount(const QXmlStreamAttributes &a, QLatin1StringView name, int limit) {
    const QStringView v = attribute(a, name);
    if (v.isEmpty())
        return 1;
    return std::clamp(v.toInt(), 1, limit);
}

} // namespace

SheetFile readOds(const QString &path, const SheetReadOptions &options) {
    ZipPackage zip(path);
    // The check is a plain byte search over the manifest. It runs before content.xml is opened, so
    // a protected file is refused with the password message.
    if (zip.contains(QStringLiteral("META-INF/manifest.xml"))) {
        if (zip.read(QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
            throw SheetError(QStringLiteral("Таблица защищена паролем. Снимите пароль в "
                                            "LibreOffice, сохраните файл и загрузите снова."));
    }
    const QString part = QStringLiteral("content.xml");
    if (!zip.contains(part))
        throw SheetError(QStringLiteral("Файл не является таблицей LibreOffice (.ods): в архиве "
                                        "нет содержимого таблицы."));
    SheetFile result;
    result.format = SheetFile::Format::Ods;
    QList<SheetRow> &rows = result.sheet.rows;
    struct Span {
        int row, column, rows, columns;
    };
    QList<Span> spans;

    QXmlStreamReader xml(zip.open(part));
    // sheet starts at -1 so that the first table gets index 0. wanted tells whether the current
    // table is the one options.sheetIndex asks for. row is the sheet row at which the next
    // table-row starts.
    int sheet = -1;
    bool wanted = false;
    int row = 0;
    qint64 cells = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        // The namespace check keeps elements from other namespaces that are also named table from
        // counting as sheets. Every sheet's name is collected, so sheetNames lists the whole
        // document even though only one sheet is read.
        if (name == u"table" && xml.namespaceUri().endsWith(u":table:1.0")) {
            ++sheet;
            const QXmlStreamAttributes a = xml.attributes();
            result.sheetNames.append(attribute(a, QLatin1StringView("name")).toString());
            wanted = sheet == options.sheetIndex;
            if (wanted)
                result.sheet.name = result.sheetNames.last();
            row = 0;
            if (!wanted)
                xml.skipCurrentElement();
            continue;
        }
        if (!wanted || name != u"table-row")
            continue;
        const QXmlStreamAttributes rowAttributes = xml.attributes();
        const int rowRepeat =
            repeatCount(rowAttributes, QLatin1StringView("number-rows-repeated"), kMaxRows);
        SheetRow cellsOfRow;
        int column = 0;
        while (xml.readNextStartElement()) {
            const bool covered = xml.name() == u"covered-table-cell";
            if (xml.name() != u"table-cell" && !covered) {
                xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            const int repeat =
                repeatCount(a, QLatin1StringView("number-columns-repeated"), kMaxColumns);
            const QString type = attribute(a, QLatin1StringView("value-type")).toString();
            const bool formula = !attribute(a, QLatin1StringView("formula")).isEmpty();
            SheetCell cell;
            QString text;
            // A cell's paragraphs are joined with line breaks, so paragraphs "a" and "b" give
            // "a\nb". Other children of the cell are skipped.
            bool firstParagraph = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"p") {
                    if (!firstParagraph)
                        text += u'\n';
                    firstParagraph = false;
                    readParagraph(xml, text);
                } else {
                    xml.skipCurrentElement();
                }
            }
            // Only the covering cell records a span. The area is at least one row by one column,
            // so a cell with only number-columns-spanned="3" records 1 row by 3 columns.
            if (!covered) {
                const QStringView colSpan =
                    attribute(a, QLatin1StringView("number-columns-spanned"));
                const QStringView rowSpan = attribute(a, QLatin1StringView("number-rows-spanned"));
                if (!colSpan.isEmpty() || !rowSpan.isEmpty())
                    spans.append(
                        {row, column,
                         repeatCount(a, QLatin1StringView("number-rows-spanned"), kMaxRows),
                         repeatCount(a, QLatin1StringView("number-columns-spanned"), kMaxColumns)});
            }
            // Numeric types read the value attribute and ignore the paragraph text. A numeric cell
            // whose value is missing or unparsable becomes an error cell.
            if (type == u"float" || type == u"currency" || type == u"percentage") {
                bool ok = false;
                const double n = attribute(a, QLatin1StringView("value")).toDouble(&ok);
                cell = ok ? SheetCell::fromNumber(n)
                          : SheetCell::error(QStringLiteral("формула без сохранённого значения"));
            } else if (type == u"date") {
                const QString v = attribute(a, QLatin1StringView("date-value")).toString();
                // Only the first ten characters, the date of an ISO date-time, are parsed, so a
                // time of day is dropped. An unparsable date falls back to the cell's text.
                const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
                cell = d.isValid() ? SheetCell::fromDate(d) : SheetCell::fromText(text);
            } else if (type == u"boolean") {
                const QStringView v = attribute(a, QLatin1StringView("boolean-value"));
                cell = SheetCell::fromNumber(v == u"true" ? 1 : 0);
                cell.kind = SheetCell::Kind::Boolean;
            } else if (type.isEmpty() && formula && text.isEmpty()) {
                cell = SheetCell::error(QStringLiteral("формула без сохранённого значения"));
            } else if (type == u"string" &&
                       !attribute(a, QLatin1StringView("string-value")).isEmpty()) {
                cell =
                    SheetCell::fromText(attribute(a, QLatin1StringView("string-value")).toString());
            } else {
                cell = SheetCell::fromText(text);
            }
            // A formula with no value type whose shown text begins with '#' is an error code. It
            // becomes an error cell that carries that text.
            if (formula && type.isEmpty() && !text.isEmpty() && text.startsWith(u'#'))
                cell = SheetCell::error(QStringLiteral("ошибка в ячейке: %1").arg(text));
            // Trailing empty cells are often repeated to the sheet's edge; they are not kept.
            if (!cell.isEmpty()) {
                if (column + repeat > kMaxColumns)
                    zip.damaged(part, QStringLiteral("слишком много столбцов"));
                cells += repeat;
                if (cells > kMaxCells)
                    throw SheetError(QStringLiteral("В листе слишком много ячеек: загружается до "
                                                    "%1 заполненных ячеек.")
                                         .arg(kMaxCells));
                // Empty cells before this one were never appended, so the row is padded up to
                // column. For five empty cells followed by "x", the row is resized to 5 and "x"
                // lands at index 5.
                cellsOfRow.resize(column);
                for (int i = 0; i < repeat; ++i)
                    cellsOfRow.append(cell);
            }
            column = std::min(column + repeat, kMaxColumns);
        }
        // Rows with no kept cell are not stored, which drops trailing empty rows. Earlier skipped
        // rows are padded in as empty rows by the resize below.
        if (!cellsOfRow.isEmpty()) {
            if (qint64(row) + rowRepeat > kMaxRows)
                zip.damaged(part, QStringLiteral("слишком много строк"));
            // The row's cells were already counted once while it was read, so only the rowRepeat -
            // 1 extra copies are added: 3 cells repeated 4 times add 3 + 9 = 12.
            cells += qint64(cellsOfRow.size()) * (rowRepeat - 1);
            if (cells > kMaxCells)
                throw SheetError(QStringLiteral("В листе слишком много ячеек: загружается до "
                                                "%1 заполненных ячеек.")
                                     .arg(kMaxCells));
            rows.resize(row);
            for (int i = 0; i < rowRepeat; ++i)
                rows.append(cellsOfRow);
        }
        // row advances for empty rows too, so later rows keep their place in the sheet. The qint64
        // sum and the clamp keep a huge repeat from overflowing int.
        row = int(std::min<qint64>(qint64(row) + rowRepeat, kMaxRows));
    }
    if (xml.hasError())
        zip.damaged(part, xml.errorString());
    if (result.sheetNames.isEmpty())
        throw SheetError(QStringLiteral("В таблице нет ни одного листа."));
    // The index can only be checked here, once the number of sheets is known. An out-of-range
    // index means no table was ever wanted, so the sheet stayed empty.
    if (options.sheetIndex < 0 || options.sheetIndex >= result.sheetNames.size())
        throw SheetError(QStringLiteral("В таблице нет листа №%1: листов в ней %2.")
                             .arg(options.sheetIndex + 1)
                             .arg(result.sheetNames.size()));

    // Spans are clipped to the rows read and to the width before any span is filled. For a span at
    // row 0, column 1 covering 2 rows by 3 columns in a sheet of 5 rows and 3 columns, rows 0–1
    // and columns 1–2 get the value, which adds 4 to cells.
    const int columns = result.sheet.columnCount();
    for (const Span &s : spans) {
        const SheetCell value = result.sheet.cell(s.row, s.column);
        if (value.isEmpty())
            continue;
        cells += qint64(std::min(s.row + s.rows, int(rows.size())) - s.row) *
                 (std::min(s.column + s.columns, columns) - s.column);
        if (cells > kMaxCells)
            throw SheetError(QStringLiteral("В листе слишком много ячеек: загружается до %1 "
                                            "заполненных ячеек.")
                                 .arg(kMaxCells));
        for (int r = s.row; r < std::min(s.row + s.rows, int(rows.size())); ++r)
            for (int c = s.column; c < std::min(s.column + s.columns, columns); ++c) {
                if (rows[r].size() <= c)
                    rows[r].resize(c + 1);
                rows[r][c] = value;
            }
    }
    return result;
}
