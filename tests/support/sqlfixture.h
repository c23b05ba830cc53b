#pragma once

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtTest>

// The throwaway PostgreSQL cluster the test run starts (tests/pg): its socket folder is in
// VESTORA_PG_HOST for the tests that need it.
namespace pgtest {

inline QString host() {
    return qEnvironmentVariable("VESTORA_PG_HOST");
}

inline bool available() {
    return !host().isEmpty();
}

inline bool isAddress(const QString &text) {
    return text.startsWith(QLatin1String("postgresql://"));
}

// The address of a base on the test cluster; the password, when given, in it.
inline QString address(const QString &base, const QString &user = QStringLiteral("postgres"),
                       const QString &password = QString()) {
    auto enc = [](const QString &t) { return QString::fromLatin1(QUrl::toPercentEncoding(t)); };
    return QStringLiteral("postgresql://%1%2@%3:5432/%4")
        .arg(enc(user), password.isEmpty() ? QString() : u':' + enc(password), enc(host()),
             enc(base));
}

// A QSqlDatabase of its own on the base an address (as address() writes it) names.
inline QSqlDatabase open(const QString &name, const QString &addressText) {
    static const QRegularExpression form(
        QStringLiteral("^postgresql://([^:@]*)(?::([^@]*))?@([^:/]*):(\\d+)/(.*)$"));
    const QRegularExpressionMatch m = form.match(addressText);
    auto dec = [](const QString &t) { return QUrl::fromPercentEncoding(t.toUtf8()); };
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (m.hasMatch()) {
        db.setUserName(dec(m.captured(1)));
        db.setPassword(dec(m.captured(2)));
        db.setHostName(dec(m.captured(3)));
        db.setPort(m.captured(4).toInt());
        db.setDatabaseName(dec(m.captured(5)));
    }
    db.open();
    return db;
}

// A file base's SQL said for a server: the test tables are written once, for SQLite.
inline QStringList serverSql(const QString &statement) {
    if (statement.startsWith(QLatin1String("PRAGMA application_id")))
        return {QStringLiteral("CREATE TABLE vestora_schema (application_id BIGINT NOT NULL, "
                               "version INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO vestora_schema VALUES (") +
                    statement.section(u'=', 1).trimmed() + QStringLiteral(", 1)")};
    QString s = statement;
    s.replace(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
              QStringLiteral("BIGSERIAL PRIMARY KEY"));
    s.replace(QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("NUMERIC(19,4)"));
    s.replace(QRegularExpression(QStringLiteral("\\bDATETIME\\b")), QStringLiteral("VARCHAR(19)"));
    s.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("BYTEA"));
    s.replace(QRegularExpression(QStringLiteral("group_concat\\((\\w+), ('[^']*')\\)")),
              QStringLiteral("string_agg(\\1, \\2 ORDER BY id)"));
    return {s};
}

// A new empty base on the test cluster, dropped at the end.
class ScratchBase {
public:
    ScratchBase() {
        static int serial = 0;
        m_name = QStringLiteral("vt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        run(QStringLiteral("CREATE DATABASE %1").arg(m_name));
    }
    ~ScratchBase() { run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name)); }
    ScratchBase(const ScratchBase &) = delete;
    ScratchBase &operator=(const ScratchBase &) = delete;

    QString name() const { return m_name; }
    QString address(const QString &user = QStringLiteral("postgres"),
                    const QString &password = QString()) const {
        return pgtest::address(m_name, user, password);
    }
    // Runs statements as the cluster's owner on the cluster's own base (roles, grants).
    static QString run(const QString &statement, const QString &base = QStringLiteral("postgres")) {
        QString error;
        {
            QSqlDatabase db = open(QStringLiteral("scratch"), pgtest::address(base));
            QSqlQuery q(db);
            if (!db.isOpen())
                error = db.lastError().text();
            else if (!q.exec(statement))
                error = q.lastError().text();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("scratch"));
        if (!error.isEmpty())
            qWarning("%s: %s", qPrintable(statement), qPrintable(error));
        return error;
    }

    // The cluster's one role that logs in with a password (see tests/pg), with this password.
    static QString passwordRole(const QString &password) {
        run(QStringLiteral("DO $$BEGIN CREATE ROLE vestora_pw LOGIN; EXCEPTION WHEN "
                           "duplicate_object THEN NULL; END$$"));
        return run(QStringLiteral("ALTER ROLE vestora_pw PASSWORD '%1'").arg(password));
    }

private:
    QString m_name;
};

} // namespace pgtest

// Runs SQL on a base (a file or a server address) through a connection of its own, as another
// program would.
inline void execOn(const QString &path, const QStringList &statements) {
    const QString name = QStringLiteral("fixture");
    {
        const bool server = pgtest::isAddress(path);
        QSqlDatabase db;
        if (server) {
            db = pgtest::open(name, path);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
        }
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        for (const QString &s : statements)
            for (const QString &t : server ? pgtest::serverSql(s) : QStringList{s})
                QVERIFY2(q.exec(t), qPrintable(t + u' ' + q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The first value of the first row of a query on a base; null when it fails.
inline QVariant scalar(const QString &path, const QString &sql) {
    const QString name = QStringLiteral("probe");
    QVariant v;
    {
        const bool server = pgtest::isAddress(path);
        QSqlDatabase db;
        if (server) {
            db = pgtest::open(name, path);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
        }
        if (db.isOpen()) {
            QSqlQuery q(db);
            if (q.exec(server ? pgtest::serverSql(sql).constFirst() : sql) && q.next())
                v = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}
