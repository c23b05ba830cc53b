#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Scoped busy cursor: the hourglass until the scope ends, on every exit.
class TSaveCursor {
public:
    TSaveCursor();
    ~TSaveCursor();
    TSaveCursor(const TSaveCursor &) = delete;
    TSaveCursor &operator=(const TSaveCursor &) = delete;
};

// "4 июня 2004г."
QString DateInWords(const QDateTime &value);

// Ordinal byte-wise comparison "text > ' '" used by several commands to tell a non-blank text.
bool GreaterThanBlank(const QString &text);

// The fixed unit pick list of the journal.
const QStringList &unitPickList();
// The certificate status list of the card pane.
const QStringList &certificateList();
