/*
 * Turns the bytes of a profile file into lines, sections and values, and back again. splitRawLines
 * and joinRawLines keep each line's own ending, so a file whose lines are not changed is written
 * back byte for byte. IniContent::parse decodes each line from Windows-1251, sorts it with
 * parseIniLine and files each key line under the section head before it. storedValue and
 * profileValue are the write and read halves of one value encoding: trimming, the extra pair of
 * quotes and the "{U+}" escape for characters that Windows-1251 lacks. The last helpers read and
 * replace the whole file.
 */
#include "inilines.h"

#include "cp1251.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr qsizetype maxValueLength = 2047;

// A plain value that happens to begin with this mark is escaped as well, so a read can take the
// mark at the start as proof that the value was escaped.
const QString escapeMark = QStringLiteral("{U+}");

QString escapeValue(const QString &text) {
    // Text that Windows-1251 can hold and that lacks the mark comes back unchanged: "Папка" stays
    // "Папка".
    if (fitsCp1251(text) && !text.startsWith(escapeMark))
        return text;
    QString out = escapeMark;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        // A surrogate pair is joined into one code point, so U+1F600 becomes the single group
        // "{1F600}" and not two halves. A lone surrogate is handled as a code of its own.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const QString one = QString::fromUcs4(&code, 1);
        // "{" is escaped too, so that a read can treat every "{" as the start of a code: "Jos{é"
        // becomes "{U+}Jos{7B}{E9}".
        if (code == u'{' || !fitsCp1251(one))
            out += u'{' + QString::number(uint(code), 16).toUpper() + u'}';
        else
            out += one;
    }
    return out;
}

QString unescapeValue(const QString &raw) {
    if (!raw.startsWith(escapeMark))
        return raw;
    QString out;
    for (qsizetype i = escapeMark.size(); i < raw.size(); ++i) {
        if (raw.at(i) == u'{') {
            const qsizetype close = raw.indexOf(u'}', i + 1);
            bool ok = false;
            // The group must hold 1 to 6 hex digits: close > i + 1 asks for at least one digit,
            // and close - i <= 7 allows at most six. A missing "}" gives close = -1, so the "{" is
            // copied as plain text.
            const uint code =
                close > i + 1 && close - i <= 7 ? raw.mid(i + 1, close - i - 1).toUInt(&ok, 16) : 0;
            if (ok && code <= 0x10FFFF) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
                // This jumps to the closing brace, and the loop's ++i then steps past it.
                i = close;
                continue;
            }
        }
        out += raw.at(i);
    }
    return out;
}

// Only the first spelling of a name is kept: "Main" followed by "MAIN" gives just "Main".
void appendUnique(QStringList &list, const QString &name) {
    if (!list.contains(name, Qt::CaseInsensitive))
        list.append(name);
}

} // namespace

bool sameIniName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

IniLine parseIniLine(const QString &line) {
    IniLine result;
    const QString text = line.trimmed();
    // A line is a section head even without "]"; the name then runs to the line's end, so "[Main"
    // gives "Main".
    if (text.startsWith(u'[')) {
        const qsizetype end = text.indexOf(u']');
        result.kind = IniLine::Kind::Section;
        result.name = text.mid(1, end < 0 ? -1 : end - 1).trimmed();
        return result;
    }
    // A key needs "=" after at least one character, so "=x" is Other, as is any line starting with
    // ";".
    const qsizetype eq = text.indexOf(u'=');
    if (text.startsWith(u';') || eq <= 0)
        return result;
    result.kind = IniLine::Kind::Key;
    result.name = text.left(eq).trimmed();
    result.value = text.mid(eq + 1).trimmed();
    return result;
}

// The last line keeps an empty ending when the file does not end in LF. A final LF adds no empty
// line after it. So "a\r\nb" gives {"a","\r\n"},{"b",""}, and joining the lines gives the same
// bytes back.
QList<RawLine> splitRawLines(const QByteArray &bytes) {
    QList<RawLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0) {
            lines.append({bytes.mid(start), QByteArray()});
            break;
        }
        // lf > start keeps an empty line from looking at the byte before it.
        const bool crlf = lf > start && bytes.at(lf - 1) == '\r';
        const qsizetype textEnd = crlf ? lf - 1 : lf;
        lines.append({bytes.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = lf + 1;
    }
    return lines;
}

QByteArray joinRawLines(const QList<RawLine> &lines) {
    QByteArray bytes;
    for (const RawLine &line : lines)
        bytes += line.text + line.ending;
    return bytes;
}

// Key lines before the first section head have no section to go into (current is null) and are
// skipped. A repeated head adds a second Section, which is why every lookup scans all the
// sections.
IniContent IniContent::parse(const QByteArray &bytes) {
    IniContent content;
    Section *current = nullptr;
    for (const RawLine &raw : splitRawLines(bytes)) {
        const IniLine line = parseIniLine(fromCp1251(raw.text));
        if (line.kind == IniLine::Kind::Section) {
            content.m_sections.append({line.name, {}});
            // The pointer is taken after the append and stays good: nothing more is added to
            // m_sections until the next head sets it again.
            current = &content.m_sections.last();
        } else if (line.kind == IniLine::Kind::Key && current) {
            current->entries.append({line.name, line.value});
        }
    }
    return content;
}

// Sections of the same name are searched in file order, and the first matching key wins, so a key
// absent from the first [Main] is still found in a later one.
std::optional<QString> IniContent::rawValue(const QString &section, const QString &key) const {
    for (const Section &s : m_sections) {
        if (!sameIniName(s.name, section))
            continue;
        for (const auto &entry : s.entries) {
            if (sameIniName(entry.first, key))
                return entry.second;
        }
    }
    return std::nullopt;
}

bool IniContent::hasSection(const QString &section) const {
    return std::any_of(m_sections.cbegin(), m_sections.cend(),
                       [&](const Section &s) { return sameIniName(s.name, section); });
}

QStringList IniContent::sections() const {
    QStringList names;
    for (const Section &s : m_sections)
        appendUnique(names, s.name);
    return names;
}

QStringList IniContent::keys(const QString &section) const {
    QStringList names;
    for (const Section &s : m_sections) {
        if (!sameIniName(s.name, section))
            continue;
        for (const auto &entry : s.entries)
            appendUnique(names, entry.first);
    }
    return names;
}

// The quotes come off before decoding, the reverse of storedValue. Stored ""x"" reads as "x". The
// cut to 2047 counts decoded UTF-16 units.
QString profileValue(const QString &raw) {
    QString value = raw;
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value = unescapeValue(value);
    value.truncate(maxValueLength);
    return value;
}

// An escaped value begins with "{", so it never gets the extra quotes. "'a'" is stored as "'a'"
// inside double quotes.
QString storedValue(const QString &value) {
    // Blanks around a value never survive a read, so the quote check looks past them.
    const QString text = escapeValue(oneLine(value).trimmed());
    const bool quoted = !text.isEmpty() && ((text.front() == u'"' && text.back() == u'"') ||
                                            (text.front() == u'\'' && text.back() == u'\''));
    return quoted ? u'"' + text + u'"' : text;
}

QString oneLine(const QString &text) {
    QString line = text;
    // CR and LF each become a blank, so "a\r\nb" becomes "a  b", with two blanks.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line;
}

bool readFileBytes(const QString &path, QByteArray *bytes) {
    // Cleared first, so a missing file yields empty bytes together with true.
    bytes->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    // An error while reading an opened file also gives false.
    return file.error() == QFileDevice::NoError;
}

QString unableToWriteMessage(const QString &path) {
    // The two texts are joined by U+2028 (QChar::LineSeparator), not by a newline.
    return QStringLiteral("Не удалось записать файл настроек %1.").arg(path) +
           QChar::LineSeparator + QStringLiteral("Unable to write to %1").arg(path);
}

bool writeFileBytes(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Each step must succeed: open, writing every byte, and commit. Commit is what puts the new
    // file in place of the old one.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
