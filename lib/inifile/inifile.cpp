/*
 * Reads and writes single keys of an INI-style settings file kept in Windows-1251. Every call
 * reads the file from disk again. Reads go through IniContent and profileValue. writeString edits
 * the raw lines in place, so other lines keep their bytes, endings and comments, then writes the
 * whole file back and throws IniWriteError when it cannot read or write. The integer and listing
 * calls are built on the same reads and writes.
 */
#include "inifile.h"

#include "cp1251.h"
#include "inilines.h"

namespace {

const QByteArray crlf = "\r\n";

IniContent readContent(const QString &path) {
    QByteArray bytes;
    // An unreadable file reads like a missing one: every key gives its default.
    readFileBytes(path, &bytes);
    return IniContent::parse(bytes);
}

} // namespace

IniWriteError::IniWriteError(const QString &path)
    : m_message(unableToWriteMessage(path))
    , m_what(m_message.toUtf8()) {}

IniFile::IniFile(const QString &path)
    : m_path(path) {}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    return readValue(section, key).value_or(defaultValue);
}

// Gives no value for a missing key, so callers can tell it apart from an empty one.
std::optional<QString> IniFile::readValue(const QString &section, const QString &key) const {
    const std::optional<QString> raw = readContent(m_path).rawValue(section, key);
    return raw ? std::optional<QString>(profileValue(*raw)) : std::nullopt;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    QByteArray bytes;
    // Never replace a file we could not read: its other settings would be lost.
    if (!readFileBytes(m_path, &bytes))
        throw IniWriteError(m_path);
    QList<RawLine> lines = splitRawLines(bytes);

    // The key is put through oneLine and trimmed before it is both matched and written.
    const QString keyName = oneLine(key).trimmed();
    const QString text = storedValue(value);
    const QByteArray newLine = toCp1251(keyName + u'=' + text);
    qsizetype insertAfter = -1; // last key line (or the head) of the section's first occurrence
    bool inSection = false;
    bool firstOccurrence = false;
    bool found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const IniLine line = parseIniLine(fromCp1251(lines[i].text));
        if (line.kind == IniLine::Kind::Section) {
            inSection = sameIniName(line.name, section);
            // Only the first occurrence of a repeated section sets the insert point, but keys are
            // searched in every occurrence. With "[A] x=1 [B] [A] y=2", writing y replaces it in
            // the second [A], while writing z inserts it after x=1.
            firstOccurrence = inSection && insertAfter < 0;
            if (firstOccurrence)
                insertAfter = i;
        } else if (inSection && line.kind == IniLine::Kind::Key) {
            // The first matching key is replaced and the search stops, so later duplicates stay as
            // they are.
            if (sameIniName(line.name, keyName)) {
                // Keep the key as the file spells it.
                lines[i].text = toCp1251(line.name + u'=' + text);
                found = true;
                break;
            }
            if (firstOccurrence)
                insertAfter = i;
        }
    }

    if (!found && insertAfter >= 0) {
        // A line without an ending gets CRLF, so the new line does not run on from it.
        if (lines[insertAfter].ending.isEmpty())
            lines[insertAfter].ending = crlf;
        lines.insert(insertAfter + 1, {newLine, crlf});
    } else if (!found) {
        if (!lines.isEmpty()) {
            if (lines.last().ending.isEmpty())
                lines.last().ending = crlf;
            if (!lines.last().text.trimmed().isEmpty())
                lines.append({QByteArray(), crlf});
        }
        lines.append({toCp1251(u'[' + oneLine(section).trimmed() + u']'), crlf});
        lines.append({newLine, crlf});
    }

    // A value written again unchanged is on disk already: no rewrite, no wait for the disk.
    const QByteArray content = joinRawLines(lines);
    if (content == bytes)
        return;
    if (!writeFileBytes(m_path, content))
        throw IniWriteError(m_path);
}

// A missing key or text that is not a number gives defaultValue: " 42 " gives 42 and "4x" gives
// the default.
int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void IniFile::writeInteger(const QString &section, const QString &key, int value) {
    writeString(section, key, QString::number(value));
}

// Like every read here, this parses the file afresh, so it sees writes made through other IniFile
// objects.
bool IniFile::sectionExists(const QString &section) const {
    return readContent(m_path).hasSection(section);
}

QStringList IniFile::sections() const {
    return readContent(m_path).sections();
}

QStringList IniFile::keys(const QString &section) const {
    return readContent(m_path).keys(section);
}
