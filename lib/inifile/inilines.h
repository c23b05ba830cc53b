#pragma once

// The text rules shared by the profile file and the toolbar layout store.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Section and key names match without regard to letter case.
bool sameIniName(const QString &a, const QString &b);

// One line as the profile functions see it: a section head, a key=value pair or anything else
// (blank, comment, stray text). Names and values come without their surrounding blanks.
struct IniLine {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    QString name;
    QString value;
};
IniLine parseIniLine(const QString &line);

// A line's bytes without its ending; the ending is kept apart so untouched lines are written
// back exactly as they were (LF or CRLF).
struct RawLine {
    QByteArray text;
    QByteArray ending;
};
QList<RawLine> splitRawLines(const QByteArray &bytes);
QByteArray joinRawLines(const QList<RawLine> &lines);

// The sections of a file in file order, for lookups. Sections and keys are matched without regard
// to letter case; a name that occurs twice is looked up in its first occurrence first.
class IniContent {
public:
    static IniContent parse(const QByteArray &bytes);

    // The value as it stands in the file, or nothing when the key is missing.
    std::optional<QString> rawValue(const QString &section, const QString &key) const;
    bool hasSection(const QString &section) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    QList<Section> m_sections;
};

// A stored value as a read gives it: one pair of enclosing quotes removed, an escaped value
// decoded, at most 2047 characters.
QString profileValue(const QString &raw);
// A value as the store writes it: a value enclosed in quotes gets one more pair of double quotes,
// so that the read above gives it back whole. Line breaks become blanks: a value is one line.
// A value with characters that Windows-1251 has not (é in a folder name) is escaped, so that the
// file stays Windows-1251 and the value reads back exactly: it starts with "{U+}" and each such
// character, and each "{", is written as its code in hex between braces ("Jos{E9}").
QString storedValue(const QString &value);
// Section and key names keep to one line too.
QString oneLine(const QString &text);

// The message of a write the file system refused: in Russian, with "Unable to write to <path>"
// kept after it.
QString unableToWriteMessage(const QString &path);

// A missing file reads as empty; false when the file is there but cannot be read.
bool readFileBytes(const QString &path, QByteArray *bytes);
// Replaces the file through a temporary file, so a failed write leaves the old file whole; where
// no temporary file can be made beside it (a read-only folder), the file is written in place.
bool writeFileBytes(const QString &path, const QByteArray &bytes);
