#include "sheet.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <charconv>
#include <cmath>

// An empty string gives an Empty cell rather than an empty Text cell, so callers need not check
// before calling.
SheetCell SheetCell::fromText(const QString &t) {
    SheetCell c;
    c.kind = t.isEmpty() ? Kind::Empty : Kind::Text;
    c.text = t;
    return c;
}

SheetCell SheetCell::fromNumber(double n) {
    SheetCell c;
    c.kind = Kind::Number;
    c.number = n;
    return c;
}

SheetCell SheetCell::fromDate(const QDate &d) {
    SheetCell c;
    c.kind = Kind::Date;
    c.date = d;
    return c;
}

SheetCell SheetCell::error(const QString &why) {
    SheetCell c;
    c.kind = Kind::Error;
    c.text = why;
    return c;
}

QString SheetCell::displayText() const {
    switch (kind) {
    case Kind::Empty:
        return QString();
    case Kind::Text:
    case Kind::Error:
        return text;
    case Kind::Boolean:
        return number != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case Kind::Date:
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    case Kind::Number:
        // Barcodes and articles come as whole numbers: all their digits, no exponent.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e16)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    return QString();
}

int Sheet::columnCount() const {
    int n = 0;
    for (const SheetRow &r : rows)
        n = std::max(n, int(r.size()));
    return n;
}

// Any position outside the stored rows, or past the end of a short row, reads as an Empty cell.
// Callers can therefore probe the whole rectangle.
SheetCell Sheet::cell(int row, int column) const {
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return {};
    return rows[row][column];
}

namespace {

// Space-like characters, including no-break and thin spaces, that may separate digit groups. They
// are dropped wherever they occur in the number.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == QChar(0x00A0) || c == QChar(0x202F) ||
           c == QChar(0x2009) || c == QChar(0x2007);
}

// Thousands groups after the first: each exactly three digits.
bool groupsOfThree(const QStringList &parts) {
    // The first group needs one to three digits and each later group exactly three. "1.234.567"
    // passes; "12.34" and ".234" fail.
    if (parts.isEmpty() || parts.first().isEmpty() || parts.first().size() > 3)
        return false;
    for (int i = 1; i < parts.size(); ++i)
        if (parts[i].size() != 3)
            return false;
    return true;
}

} // namespace

std::optional<QString> normalizeNumber(const QString &input) {
    QString t = input.trimmed();
    // Currency marks before or after the number.
    static const QStringList marks = {
        QStringLiteral("руб."), QStringLiteral("руб"), QStringLiteral("р."),
        QStringLiteral("р"),    QStringLiteral("₽"), QStringLiteral("RUB"),
        QStringLiteral("RUR"),  QStringLiteral("$"),   QStringLiteral("€")};
    // At most one mark is removed from each end, the first in list order that matches. "1 499,90
    // ₽" becomes "1 499,90 " here, and the blank goes below.
    for (const QString &m : marks) {
        if (t.endsWith(m, Qt::CaseInsensitive)) {
            t.chop(m.size());
            break;
        }
    }
    for (const QString &m : marks) {
        if (t.startsWith(m, Qt::CaseInsensitive)) {
            t.remove(0, m.size());
            break;
        }
    }
    QString s;
    s.reserve(t.size());
    for (QChar c : t)
        if (!isBlank(c))
            s.append(c);
    if (s.isEmpty())
        return std::nullopt;
    QString sign;
    if (s.front() == u'-' || s.front() == QChar(0x2212)) {
        sign = QStringLiteral("-");
        s.remove(0, 1);
    } else if (s.front() == u'+') {
        s.remove(0, 1);
    }
    if (s.isEmpty())
        return std::nullopt;
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u',')
            return std::nullopt;

    const int dots = int(s.count(u'.')), commas = int(s.count(u','));
    QString whole = s, fraction;
    // In "1,499.90" the dot comes last, so it is the decimal mark and the comma groups thousands:
    // "1,499" becomes "1499" and the result is "1499.90". Two decimal marks make the text no
    // number.
    if (dots > 0 && commas > 0) {
        // The later mark is the decimal one; the other groups thousands.
        const QChar decimal = s.lastIndexOf(u'.') > s.lastIndexOf(u',') ? u'.' : u',';
        const QChar group = decimal == u'.' ? u',' : u'.';
        if (s.count(decimal) != 1)
            return std::nullopt;
        const int at = int(s.lastIndexOf(decimal));
        whole = s.left(at);
        fraction = s.mid(at + 1);
        if (!groupsOfThree(whole.split(group)))
            return std::nullopt;
        whole.remove(group);
    } else if (dots + commas == 1) {
        const int at = int(s.indexOf(dots ? u'.' : u','));
        whole = s.left(at);
        fraction = s.mid(at + 1);
    } else if (dots + commas > 1) {
        const QChar group = dots ? u'.' : u',';
        if (!groupsOfThree(s.split(group)))
            return std::nullopt;
        whole.remove(group);
    }
    // A lone "," leaves nothing and is no number. ".5" gains a leading 0 to give "0.5", and "5."
    // drops its empty fraction to give "5".
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString out = sign + whole;
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    return out;
}

namespace {

// "1499", "1499,90", "-5.5": what most cells of a price list hold, read without the general
// path's copies. Nothing for anything else, which the general path then reads.
std::optional<double> plainNumber(QStringView text) {
    // The text is copied into an ASCII buffer for std::from_chars. Text longer than 31 characters
    // does not fit and goes to the general path.
    char buffer[32];
    int n = 0, digits = 0;
    bool mark = false;
    qsizetype i = 0;
    if (!text.isEmpty() && text.front() == u'-')
        buffer[n++] = '-', ++i;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (n >= int(sizeof buffer) - 1)
            return std::nullopt;
        if (c >= u'0' && c <= u'9') {
            buffer[n++] = char(c);
            ++digits;
        } else if ((c == u'.' || c == u',') && !mark) {
            buffer[n++] = '.';
            mark = true;
        } else {
            return std::nullopt;
        }
    }
    double v = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, v);
    // Text with no digit, such as "-" or ",", gives nothing. So do a tail that from_chars does not
    // consume and a value it reports out of range.
    if (digits == 0 || error != std::errc() || end != buffer + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<double> parseNumber(const QString &text) {
    if (const std::optional<double> plain = plainNumber(text))
        return plain;
    const std::optional<QString> n = normalizeNumber(text);
    if (!n)
        return std::nullopt;
    bool ok = false;
    const double v = n->toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString toCsv(const QList<QStringList> &rows, QChar separator) {
    QString out;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += separator;
            const QString &f = row[i];
            // A field is quoted when it holds the separator, a quote, a line break, or whitespace
            // at either end; inner quotes are doubled. So say "hi" becomes "say ""hi""".
            if (f.contains(separator) || f.contains(u'"') || f.contains(u'\n') ||
                f.contains(u'\r') || (!f.isEmpty() && (f.front().isSpace() || f.back().isSpace())))
                out += u'"' + QString(f).replace(u'"', QStringLiteral("\"\"")) + u'"';
            else
                out += f;
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

namespace {

enum class Content { Text, Zip, OleCompound, Empty };

Content sniff(const QByteArray &head) {
    if (head.isEmpty())
        return Content::Empty;
    // These are the two ZIP signatures. The first starts an archive with entries, the second an
    // archive with none. Anything that is neither ZIP nor OLE is treated as text.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Content::Zip;
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return Content::OleCompound;
    return Content::Text;
}

QString fileName(const QString &path) {
    return QFileInfo(path).fileName();
}

} // namespace

SheetFile readSheetFile(const QString &path, const SheetReadOptions &options) {
    QFile file(path);
    const QString name = fileName(path);
    if (!QFileInfo(path).isFile())
        throw SheetError(QStringLiteral("Файл «%1» не найден.").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(
            QStringLiteral("Файл «%1» не открывается: %2").arg(name, file.errorString()));
    // The message shows whole megabytes rounded down, so 60,000,000 bytes shows as 57.
    if (file.size() > options.maxFileBytes)
        throw SheetError(
            QStringLiteral("Файл «%1» слишком велик (%2 МБ); загружаются файлы до %3 МБ.")
                .arg(name)
                .arg(file.size() / (1024 * 1024))
                .arg(options.maxFileBytes / (1024 * 1024)));
    const QByteArray head = file.read(8);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const Content content = sniff(head);
    if (content == Content::Empty)
        throw SheetError(QStringLiteral("Файл «%1» пуст.").arg(name));
    // An OLE file is always refused. The whole file is read only to tell an encrypted workbook
    // from an old .xls, so that each gets its own message.
    if (content == Content::OleCompound) {
        file.seek(0);
        const QByteArray all = file.readAll();
        // An encrypted workbook of Excel or LibreOffice is an OLE file with this stream.
        if (all.contains(QStringLiteral("EncryptedPackage").toUtf8()) ||
            all.contains(QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e", 31)))
            throw SheetError(QStringLiteral("Книга «%1» защищена паролем. Снимите пароль в Excel "
                                            "или LibreOffice, сохраните файл и загрузите снова.")
                                 .arg(name));
        throw SheetError(QStringLiteral("Файл «%1» — книга старого формата Excel (.xls). "
                                        "Сохраните её как .xlsx или .csv и загрузите снова.")
                             .arg(name));
    }
    const bool wantsXlsx = suffix == u"xlsx" || suffix == u"xlsm";
    const bool wantsOds = suffix == u"ods";
    const bool wantsText = suffix == u"csv" || suffix == u"txt" || suffix == u"tsv";
    if (content == Content::Zip) {
        if (wantsText)
            throw SheetError(QStringLiteral("Файл «%1» назван как текст CSV, но это архив "
                                            "(книга Excel или LibreOffice?). Исправьте расширение.")
                                 .arg(name));
        file.close();
        if (wantsOds)
            return readOds(path, options);
        if (wantsXlsx)
            return readXlsx(path, options);
        // No telling name: try one, then the other.
        try {
            return readXlsx(path, options);
        } catch (const SheetError &) {
            return readOds(path, options);
        }
    }
    if (wantsXlsx || wantsOds)
        throw SheetError(QStringLiteral("Файл «%1» не является книгой %2: внутри не архив, а текст "
                                        "или что-то иное.")
                             .arg(name, wantsOds ? QStringLiteral("LibreOffice (.ods)")
                                                 : QStringLiteral("Excel (.xlsx)")));
    // seek(0) is needed because the sniff already consumed up to eight bytes.
    file.seek(0);
    return readCsv(file.readAll(), options);
}
