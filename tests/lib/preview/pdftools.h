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

// The words of a PDF in reading order.
inline QStringList pdfWords(const QString &path) {
    return runPoppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}
