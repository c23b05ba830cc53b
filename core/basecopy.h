#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// Moving a base between a file and a server (or file to file, server to server): every table
// with its keys and its key counters, in one transaction on the target.
namespace BaseCopy {

using PasswordRequest = std::function<bool(const QString &address, bool again, QString &password)>;

struct Options {
    // The program's empty base (Vestora.dat): a new file base starts as a copy of it.
    QString emptyBase;
    PasswordRequest passwordRequest;
};

// Rows copied, per table.
using Counts = QList<QPair<QString, qint64>>;

// Copies the base `from` into `to`: a file that does not exist yet, or a server base without
// any table. On failure nothing is left behind: no file, no table. Throws DataError.
Counts copy(const QString &from, const QString &to, const Options &options);

struct CheckResult {
    QStringList problems; // what is wrong; empty when the base is sound
    QStringList notes;    // what is worth knowing (an older version, row counts)
};

// Verifies a base: that it is ours, its version, every table and column of that version with a
// fitting type, the key counters, and (for a file) SQLite's integrity check. Throws DataError
// when the base cannot be opened at all.
CheckResult check(const QString &base, const PasswordRequest &passwordRequest = {});

} // namespace BaseCopy
