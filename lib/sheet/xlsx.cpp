// .xlsx: the Office Open XML workbook. Reads the workbook's sheet list, shared strings, the
// number formats that mark dates, and one sheet's cells with their cached values.
#include "sheet.h"
#include "zippackage.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <vector>

namespace {

// "AB12" → column 27, row 11 (both from 0); false when it is no cell reference.
bool parseReference(QStringView ref, int *column, int *row) {
    // Letters build the column in base 26, with A as 1. For "AB12", A gives 1 and B gives 1·26+2 =
    // 28, with row 12; both are returned from 0 as column 27, row 11. Each value is checked
    // against its limit as it grows, so long runs cannot overflow.
    int c = 0, r = 0, i = 0;
    const int n = int(ref.size());
    while (i < n && ref[i].isLetter()) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > kMaxColumns)
            return false;
        ++i;
    }
    // A reference needs at least one letter followed by at least one digit. "A0" is rejected below
    // as row 0.
    if (i == 0 || i == n)
        return false;
    for (; i < n; ++i) {
        if (!ref[i].isDigit())
            return false;
        r = r * 10 + ref[i].digitValue();
        if (r > kMaxRows)
            return false;
    }
    if (r < 1)
        return false;
    *column = c - 1;
    *row = r - 1;
    return true;
}

// Reads the text of every <t> inside the current element (rich runs joined, phonetic runs
// skipped); the reader ends on the element's end.
QString readRichText(QXmlStreamReader &xml) {
    QString text;
    // depth counts open elements, starting from the one the caller is on. skip counts open rPh
    // runs, and <t> text inside them is ignored.
    int depth = 1, skip = 0;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == u"rPh")
                ++skip;
            else if (xml.name() == u"t" && skip == 0) {
                // readElementText consumes the end tag of <t>, so depth is lowered here to undo
                // the increment above.
                text += xml.readElementText();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (xml.name() == u"rPh")
                --skip;
        }
    }
    return text;
}

// The text of the current element into `text`, reusing its buffer; like readElementText(),
// the reader ends on the element's end.
void readTextInto(QXmlStreamReader &xml, QString &text) {
    // Unlike readElementText, this also collects the text of nested elements, and it adds entity
    // references by their text.
    text.resize(0);
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

// Built-in number formats that show dates.
bool builtInDate(int id) {
    // Ids in these ranges count as dates. Any other id counts only when a custom numFmt with that
    // id is a date format.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
           (id >= 50 && id <= 58);
}

// A custom format shows a date when it has day, month or year codes outside quotes and
// brackets ("[Red]", "[$-419]").
bool formatIsDate(const QString &code) {
    // One pass over the code: double quotes toggle a literal, a backslash skips the next
    // character, and brackets are ignored. So "dd.mm.yyyy" is a date, while "[Red]0.00",
    // "\"day\"0" and "General" are not.
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\\')
            ++i;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 &&
                 (c == u'd' || c == u'D' || c == u'y' || c == u'Y' || c == u'm' || c == u'M'))
            return true;
    }
    return false;
}

QString resolveTarget(const QString &target) {
    // Targets are relative to xl/ unless they start with '/'. "worksheets/sheet1.xml" and
    // "./worksheets/sheet1.xml" both become "xl/worksheets/sheet1.xml", and
    // "/xl/worksheets/sheet1.xml" just loses its slash.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString t = target;
    while (t.startsWith(QStringLiteral("./")))
        t.remove(0, 2);
    return QStringLiteral("xl/") + t;
}

void checkXml(const QXmlStreamReader &xml, ZipPackage &zip, const QString &part) {
    if (xml.hasError())
        zip.damaged(part, xml.errorString());
}

} // namespace

SheetFile readXlsx(const QString &path, const SheetReadOptions &options) {
    ZipPackage zip(path);
    // readSheetFile catches this SheetError and tries readOds when an archive's name does not say
    // which it is.
    if (!zip.contains(QStringLiteral("xl/workbook.xml")))
        throw SheetError(QStringLiteral("Файл не является книгой Excel (.xlsx): в архиве нет "
                                        "листов книги."));
    SheetFile result;
    result.format = SheetFile::Format::Xlsx;

    // Sheets in workbook order and where each lives.
    QStringList relIds;
    bool date1904 = false;
    {
        const QString part = QStringLiteral("xl/workbook.xml");
        QXmlStreamReader xml(zip.read(part));
        // relIds runs parallel to sheetNames: entry i is sheet i's relationship id, which is
        // looked up in the .rels part below. workbookPr's date1904 chooses the date epoch.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"sheet") {
                result.sheetNames.append(attribute(a, QLatin1StringView("name")).toString());
                relIds.append(attribute(a, QLatin1StringView("id")).toString());
            } else if (xml.name() == u"workbookPr") {
                const QStringView v = attribute(a, QLatin1StringView("date1904"));
                date1904 = v == u"1" || v == u"true";
            }
        }
        checkXml(xml, zip, part);
    }
    // All names are read before the index is checked, so the error can say how many sheets there
    // are.
    if (result.sheetNames.isEmpty())
        throw SheetError(QStringLiteral("В книге нет ни одного листа."));
    if (options.sheetIndex < 0 || options.sheetIndex >= result.sheetNames.size())
        throw SheetError(QStringLiteral("В книге нет листа №%1: листов в ней %2.")
                             .arg(options.sheetIndex + 1)
                             .arg(result.sheetNames.size()));
    result.sheet.name = result.sheetNames[options.sheetIndex];

    QHash<QString, QString> targets;
    if (zip.contains(QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                const QXmlStreamAttributes a = xml.attributes();
                targets.insert(attribute(a, QLatin1StringView("Id")).toString(),
                               resolveTarget(attribute(a, QLatin1StringView("Target")).toString()));
            }
        }
        checkXml(xml, zip, part);
    }
    // A sheet whose relationship is missing or empty falls back to a numbered part; index 0 maps
    // to xl/worksheets/sheet1.xml.
    QString sheetPart = targets.value(relIds[options.sheetIndex]);
    if (sheetPart.isEmpty())
        sheetPart = QStringLiteral("xl/worksheets/sheet%1.xml").arg(options.sheetIndex + 1);

    std::vector<QString> shared;
    if (zip.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const QString part = QStringLiteral("xl/sharedStrings.xml");
        QXmlStreamReader xml(zip.open(part));
        // Only local names are compared, whatever prefix a writer uses: resolving namespaces
        // is work for nothing on the two largest parts.
        xml.setNamespaceProcessing(false);
        while (!xml.atEnd()) {
            // Shared strings are kept in file order because cells name them by position. Each si's
            // runs are joined into one string.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                shared.push_back(readRichText(xml));
        }
        checkXml(xml, zip, part);
    }

    // Which cell styles show dates.
    std::vector<bool> dateStyle;
    if (zip.contains(QStringLiteral("xl/styles.xml"))) {
        const QString part = QStringLiteral("xl/styles.xml");
        QXmlStreamReader xml(zip.read(part));
        QSet<int> dateFormats;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QXmlStreamAttributes a = xml.attributes();
                // A custom date format is known only once its numFmt has been read. A numFmt that
                // appeared after cellXfs would not mark the styles that use it.
                if (xml.name() == u"numFmt") {
                    if (formatIsDate(attribute(a, QLatin1StringView("formatCode")).toString()))
                        dateFormats.insert(attribute(a, QLatin1StringView("numFmtId")).toInt());
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (xml.name() == u"xf" && inCellXfs) {
                    const int id = attribute(a, QLatin1StringView("numFmtId")).toInt();
                    dateStyle.push_back(builtInDate(id) || dateFormats.contains(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        checkXml(xml, zip, part);
    }

    // Serial numbers count days from this epoch. The time of day is dropped below by floor, so
    // 1.75 gives the epoch plus one day.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    QList<SheetRow> &rows = result.sheet.rows;
    struct Merge {
        int top, left, bottom, right;
    };
    QList<Merge> merges;
    qint64 cells = 0;
    {
        QXmlStreamReader xml(zip.open(sheetPart));
        xml.setNamespaceProcessing(false);
        QString value;
        int nextRow = 0;
        // nextRow and nextColumn give the position when an r attribute is absent: a row without r
        // follows the previous row, and a cell without r follows the previous cell.
        int currentRow = -1, nextColumn = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == u"row") {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView r = attribute(a, QLatin1StringView("r"));
                currentRow = r.isEmpty() ? nextRow : r.toInt() - 1;
                if (currentRow < 0 || currentRow >= kMaxRows)
                    zip.damaged(sheetPart, QStringLiteral("неверный номер строки"));
                nextRow = currentRow + 1;
                nextColumn = 0;
            } else if (name == u"c") {
                const QXmlStreamAttributes a = xml.attributes();
                // A cell's own reference overrides the running position, and a later cell without
                // r continues after it.
                int column = nextColumn, row = currentRow;
                const QStringView ref = attribute(a, QLatin1StringView("r"));
                if (!ref.isEmpty() && !parseReference(ref, &column, &row))
                    zip.damaged(sheetPart, QStringLiteral("неверная ссылка на ячейку"));
                if (row < 0)
                    zip.damaged(sheetPart, QStringLiteral("ячейка вне строки"));
                nextColumn = column + 1;
                const QStringView type = attribute(a, QLatin1StringView("t"));
                const int style = attribute(a, QLatin1StringView("s")).toInt();
                bool hasFormula = false, hasValue = false;
                QString inlineText;
                value.resize(0); // keeps its buffer: no allocation for most cells
                // v holds the value or a shared-string index, f marks a formula, and is holds
                // inline rich text. Any other child is skipped.
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"v") {
                        readTextInto(xml, value);
                        // openpyxl writes a formula's missing value as an empty <v/>.
                        hasValue = !value.isEmpty() || type == u"str";
                    } else if (xml.name() == u"f") {
                        hasFormula = true;
                        xml.skipCurrentElement();
                    } else if (xml.name() == u"is") {
                        inlineText = readRichText(xml);
                        hasValue = true;
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                SheetCell cell;
                // A cell with neither value nor formula stays Empty and is not stored below. A
                // formula without a stored value becomes an error cell.
                if (!hasValue) {
                    if (hasFormula)
                        cell =
                            SheetCell::error(QStringLiteral("формула без сохранённого значения"));
                } else if (type == u"s") {
                    bool ok = false;
                    // The value is a position in shared. A non-number or out-of-range index
                    // reports the part as damaged.
                    const qsizetype index = QStringView(value).toLongLong(&ok);
                    if (!ok || index < 0 || index >= qsizetype(shared.size()))
                        zip.damaged(sheetPart, QStringLiteral("нет общей строки %1").arg(value));
                    cell = SheetCell::fromText(shared[size_t(index)]);
                } else if (type == u"inlineStr") {
                    cell = SheetCell::fromText(inlineText);
                } else if (type == u"str") {
                    cell = SheetCell::fromText(value);
                } else if (type == u"b") {
                    // Only "1" reads as true; any other value is false.
                    cell = SheetCell::fromNumber(value == u"1" ? 1 : 0);
                    cell.kind = SheetCell::Kind::Boolean;
                } else if (type == u"e") {
                    // The code itself, such as #DIV/0!, is kept inside the error's message.
                    cell = SheetCell::error(QStringLiteral("ошибка в ячейке: %1").arg(value));
                } else if (type == u"d") {
                    cell = SheetCell::fromDate(QDate::fromString(value.left(10), Qt::ISODate));
                } else {
                    bool ok = false;
                    // An untyped cell is a number unless its style is a date style and the serial
                    // lies from 0 up to the bound. A value that does not parse as a number is kept
                    // as text.
                    const double n = QStringView(value).toDouble(&ok);
                    if (!ok)
                        cell = value.isEmpty() ? SheetCell() : SheetCell::fromText(value);
                    else if (style >= 0 && size_t(style) < dateStyle.size() && dateStyle[style] &&
                             n >= 0 && n < 2958466)
                        cell = SheetCell::fromDate(epoch.addDays(qint64(std::floor(n))));
                    else
                        cell = SheetCell::fromNumber(n);
                }
                // Empty cells are neither stored nor counted toward kMaxCells, and that includes
                // empty shared strings, since fromText gives Empty for "".
                if (cell.kind == SheetCell::Kind::Empty)
                    continue;
                if (++cells > kMaxCells)
                    throw SheetError(QStringLiteral("В листе слишком много ячеек: загружается до "
                                                    "%1 заполненных ячеек.")
                                         .arg(kMaxCells));
                // Rows and cells are padded with empty cells so that row and column index the
                // lists directly. Cells may therefore arrive in any order.
                if (rows.size() <= row)
                    rows.resize(row + 1);
                SheetRow &target = rows[row];
                if (target.size() <= column)
                    target.resize(column + 1);
                target[column] = cell;
            } else if (name == u"mergeCell") {
                const QXmlStreamAttributes a = xml.attributes();
                // "A1:C2" gives left 0, top 0, right 2 and bottom 1. A ref that does not parse as
                // two references is ignored.
                const QStringList ends =
                    attribute(a, QLatin1StringView("ref")).toString().split(u':');
                Merge m{};
                if (ends.size() == 2 && parseReference(ends[0], &m.left, &m.top) &&
                    parseReference(ends[1], &m.right, &m.bottom))
                    merges.append(m);
            }
        }
        checkXml(xml, zip, sheetPart);
    }

    // A merged area reads as its top-left value in every cell, so a merged header names
    // each column under it.
    const int columns = result.sheet.columnCount();
    // Merges are filled only after every cell is read, so a value inside the area is overwritten
    // by the top-left one. Each area is clipped to the rows read and to the widest row before
    // filling.
    for (const Merge &m : merges) {
        const SheetCell value = result.sheet.cell(m.top, m.left);
        if (value.isEmpty())
            continue;
        // An A1:C2 merge in a sheet of 5 rows and 4 columns adds 2 × 3 = 6 to cells, counting the
        // top-left cell again.
        cells += qint64(std::min(m.bottom, int(rows.size()) - 1) - m.top + 1) *
                 (std::min(m.right, columns - 1) - m.left + 1);
        if (cells > kMaxCells)
            throw SheetError(QStringLiteral("В листе слишком много ячеек: загружается до %1 "
                                            "заполненных ячеек.")
                                 .arg(kMaxCells));
        for (int r = m.top; r <= std::min(m.bottom, int(rows.size()) - 1); ++r)
            for (int c = m.left; c <= std::min(m.right, columns - 1); ++c) {
                // A short row is extended before the covered cell is written.
                if (rows[r].size() <= c)
                    rows[r].resize(c + 1);
                rows[r][c] = value;
            }
    }
    return result;
}
