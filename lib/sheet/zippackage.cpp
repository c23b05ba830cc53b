/*
 * Opens a zip archive on construction and reads its members by name, turning every failure into a
 * SheetError that carries the archive's file name. select() positions the shared QuaZip on a
 * member and opens a QuaZipFile over it. read() pulls that member whole, up to a size cap. open()
 * loads a member the same way into the internal QBuffer, so a stream reader gets an in-memory
 * device. Only one member is open at a time: each select() drops the previous QuaZipFile, and each
 * open() refills the same buffer.
 */
#include "zippackage.h"
#include "sheet.h"

#include <QFileInfo>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

ZipPackage::ZipPackage(const QString &path)
    : m_name(QFileInfo(path).fileName())
    , m_zip(std::make_unique<QuaZip>(path)) {
    if (!m_zip->open(QuaZip::mdUnzip))
        throw SheetError(
            QStringLiteral("Файл «%1» повреждён: архив книги не читается.").arg(m_name));
}

ZipPackage::~ZipPackage() {
    // The QuaZipFile was built over m_zip, so it is released before the archive it reads from is
    // closed.
    m_file.reset();
    m_zip->close();
}

bool ZipPackage::contains(const QString &part) const {
    // setCurrentFile moves the archive's current member even in this const method; select() sets
    // it again before any read.
    return m_zip->setCurrentFile(part);
}

void ZipPackage::select(const QString &part) {
    // Drops the previous member's reader before the archive's current member changes under it.
    m_file.reset();
    if (!m_zip->setCurrentFile(part))
        damaged(part, QStringLiteral("нет части %1").arg(part));
    QuaZipFileInfo64 info;
    // Bit 0 of a zip entry's general-purpose flags marks it as encrypted.
    if (m_zip->getCurrentFileInfo(&info) && (info.flags & 1))
        throw SheetError(QStringLiteral("Книга «%1» защищена паролем. Снимите пароль в Excel или "
                                        "LibreOffice, сохраните файл и загрузите снова.")
                             .arg(m_name));
    m_file = std::make_unique<QuaZipFile>(m_zip.get());
    if (!m_file->open(QIODevice::ReadOnly))
        damaged(part);
}

QByteArray ZipPackage::read(const QString &part, qint64 limit) {
    select(part);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = m_file->read(buffer, sizeof buffer);
        if (n < 0)
            damaged(part);
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // The cap is checked after appending, so up to one buffer (64 KiB) past the limit is read
        // before this throws.
        if (bytes.size() > limit)
            damaged(part, QStringLiteral("часть %1 слишком велика").arg(part));
    }
    m_file->close();
    // Even a read that reached the end is refused if QuaZip recorded an error for the member on
    // close.
    if (m_file->getZipError() != UNZ_OK)
        damaged(part);
    return bytes;
}

QIODevice *ZipPackage::open(const QString &part) {
    // Read whole first: a part whose inflate fails midway would leave the XML reader waiting
    // for more data from the zip for ever.
    m_buffer.close();
    // A cap of 512 MiB for streamed parts, eight times read()'s default of 64 MiB.
    m_buffer.setData(read(part, Q_INT64_C(512) * 1024 * 1024));
    m_buffer.open(QIODevice::ReadOnly);
    return &m_buffer;
}

void ZipPackage::damaged(const QString &part, const QString &detail) const {
    Q_UNUSED(part);
    QString text = QStringLiteral("Файл «%1» повреждён: книга не читается").arg(m_name);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    throw SheetError(text + u'.');
}

QStringView attribute(const QXmlStreamAttributes &attributes, QLatin1StringView localName) {
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == localName)
            return a.value();
    return {};
}
