// makebase OUTPUT SQLFILE... : builds a base file by running the SQL files in order.
// A build tool: the output is written beside under a temporary name and renamed when whole.

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

namespace {

// Splits a script into statements at semicolons outside quotes and comments.
QStringList statements(const QString &script) {
    // A "--" comment is skipped up to its newline, and a newline is kept in its place. Quoted text
    // is copied whole, semicolons included. An unclosed quote runs to the end of the script.
    QStringList result;
    QString current;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            while (i < script.size() && script[i] != u'\n')
                ++i;
            current += u'\n';
            continue;
        }
        if (c == u'\'' || c == u'"') {
            const qsizetype end = script.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? script.size() : end + 1;
            current += script.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == u';') {
            if (!current.trimmed().isEmpty())
                result.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        result.append(current.trimmed());
    return result;
}

bool run(QSqlDatabase &db, const QString &path, QTextStream &err) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "makebase: cannot read " << path << '\n';
        return false;
    }
    const QString script = QString::fromUtf8(file.readAll());
    QSqlQuery q(db);
    for (const QString &statement : statements(script)) {
        if (!q.exec(statement)) {
            err << "makebase: " << path << ": " << q.lastError().text() << "\n  in: " << statement
                << '\n';
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        err << "usage: makebase OUTPUT SQLFILE...\n";
        return 2;
    }
    const QString output = args.first();
    // Work goes into OUTPUT.part, and any stale copy is removed first, so a half-built file never
    // takes the output's name.
    const QString partial = output + QStringLiteral(".part");
    QFile::remove(partial);

    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(partial);
        if (!db.open()) {
            err << "makebase: cannot create " << partial << ": " << db.lastError().text() << '\n';
        } else {
            // Every file runs in one transaction, in argument order, and the run stops at the
            // first file that fails.
            ok = db.transaction();
            for (qsizetype i = 1; ok && i < args.size(); ++i)
                ok = run(db, args[i], err);
            ok = ok && db.commit();
            QSqlQuery q(db);
            // VACUUM comes after the commit because SQLite does not allow it inside a transaction.
            ok = ok && q.exec(QStringLiteral("VACUUM"));
            db.close();
        }
    }
    // The connection is removed only after the block ends, once the QSqlDatabase copy no longer
    // exists.
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    if (!ok) {
        QFile::remove(partial);
        return 1;
    }
    // The old output is removed first because QFile::rename does not replace an existing file.
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        err << "makebase: cannot write " << output << '\n';
        QFile::remove(partial);
        return 1;
    }
    return 0;
}
