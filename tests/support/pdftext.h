#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

// Output of a poppler tool, or a null string when it is not installed.
inline QString runPoppler(const QString &tool, const QStringList &args) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return {};
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF in the order it was drawn; only pages first to last when they are given.
inline QString pdfText(const QString &pdf, int first = 0, int last = 0) {
    QStringList args{QStringLiteral("-raw")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a PDF in reading order.
inline QStringList pdfWords(const QString &path) {
    return runPoppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Each page of a PDF at a thermal printer's 203 dpi in black and white, decoded by libdmtx
// with FNC1 shown as 0x1D, in page order; the reader stops after `perPage` codes of a page.
inline QStringList decodeDataMatrixPages(const QString &pdf, const QString &folder,
                                         int perPage = 1) {
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-mono"), pdf,
                  folder + QStringLiteral("/page")});
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return {QStringLiteral("pdftoppm failed")};
    QStringList codes;
    const QStringList pages =
        QDir(folder).entryList({QStringLiteral("page-*.pbm")}, QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        QProcess read;
        read.start(QStringLiteral("dmtxread"),
                   {QStringLiteral("-n"), QStringLiteral("-N"), QString::number(perPage),
                    QStringLiteral("-G"), QStringLiteral("29"), QDir(folder).filePath(page)});
        read.waitForFinished(60000);
        codes.append(
            QString::fromLatin1(read.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts));
        QFile::remove(QDir(folder).filePath(page));
    }
    return codes;
}
