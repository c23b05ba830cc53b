#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// A write the file system refused; the message says so in Russian and keeps "Unable to write to
// <path>" after it, on a line of its own (U+2028).
class IniWriteError : public std::exception {
public:
    explicit IniWriteError(const QString &path);
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// A settings file read and written the way the Windows private-profile functions do it: the
// file is opened for each call and closed again, nothing is cached, every write is on disk when
// it returns. Sections and keys are found without regard to letter case; the text is
// Windows-1251 with CRLF line ends (LF is accepted on reading).
//
// Reading never creates the file; a missing file, section or key gives the default, a key with
// an empty value gives the empty text. A read value loses one pair of enclosing quotes and is
// cut to 2047 characters. A written value that is itself enclosed in quotes is stored inside
// one more pair of double quotes, so it reads back unchanged.
//
// A single write changes or adds one line; every other line stays as it was.
class IniFile {
public:
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // The same read, telling a missing key apart.
    std::optional<QString> readValue(const QString &section, const QString &key) const;
    // Throws IniWriteError.
    void writeString(const QString &section, const QString &key, const QString &value);

    // A value that is not a decimal integer reads as the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Throws IniWriteError.
    void writeInteger(const QString &section, const QString &key, int value);

    bool sectionExists(const QString &section) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    QString m_path;
};
