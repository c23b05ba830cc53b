#pragma once

#include "sheet.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <memory>

class QuaZip;
class QuaZipFile;

// A zip container of XML parts (.xlsx, .ods) read through QuaZip. Every failure is a
// SheetError naming the file.
class ZipPackage {
public:
    explicit ZipPackage(const QString &path);
    ~ZipPackage();

    bool contains(const QString &part) const;
    // A small part whole.
    QByteArray read(const QString &part, qint64 limit = 64 * 1024 * 1024);
    // A part as a stream for an XML reader; valid until the next open() or read().
    QIODevice *open(const QString &part);
    // The message for a part that is not the XML it should be.
    [[noreturn]] void damaged(const QString &part, const QString &detail = {}) const;

private:
    void select(const QString &part);

    QString m_name;
    std::unique_ptr<QuaZip> m_zip;
    std::unique_ptr<QuaZipFile> m_file;
    QBuffer m_buffer;
};

// The value of the first attribute with this local name (prefixes differ between writers);
// valid while `attributes` lives.
QStringView attribute(const QXmlStreamAttributes &attributes, QLatin1StringView localName);

constexpr qint64 kMaxCells = kMaxSheetCells;
constexpr int kMaxRows = 1'048'576;
constexpr int kMaxColumns = 16'384;
