#pragma once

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
