/*
 * Runs the base tool (copy and check) and the print and import programs as separate processes
 * against SQLite files and scratch PostgreSQL bases, then checks their results with direct SQL.
 * runBase() collects a tool's exit code and output, and contents() dumps a SQLite file into text
 * lines so two files compare line for line. Each test is skipped unless pgtest reports a
 * PostgreSQL cluster. Every test works in one shared temporary folder, on copies of the demo base
 * made owner-writable, because the programs change the bases they open.
 */
#include "sqlfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// code stays -1 when the process did not finish in time or did not exit normally, so no compare
// against an expected exit code can pass.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Waits up to five minutes; output is read only after a normal exit.
Result runBase(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-base"), arguments);
    Result r;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// Everything a base file holds, table by table and row by row, each value with its kind:
// the header marks, every table (the key counters too) and every row.
QStringList contents(const QString &path) {
    QStringList lines;
    const QString name = QStringLiteral("contents");
    {
        // The connection has its own name and lives in the inner block, so every QSqlDatabase and
        // QSqlQuery copy is gone before removeDatabase, which Qt needs to drop the connection
        // cleanly.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        for (const char *pragma : {"application_id", "user_version"}) {
            q.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
            q.next();
            lines << QStringLiteral("%1=%2").arg(QLatin1String(pragma), q.value(0).toString());
        }
        QStringList tables;
        // Tables are listed from sqlite_schema, so SQLite's own tables, such as the key counters,
        // are dumped as well; sorting tables by name and rows by their first column keeps the dump
        // independent of storage order.
        q.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY 1"));
        while (q.next())
            tables << q.value(0).toString();
        for (const QString &table : std::as_const(tables)) {
            lines << u'[' + table + u']';
            QSqlQuery rows(db);
            rows.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table));
            while (rows.next()) {
                QStringList cells;
                for (int c = 0; c < rows.record().count(); ++c) {
                    const QVariant v = rows.value(c);
                    // Each value carries its Qt type name, and doubles are written with 17
                    // significant digits, so a value that changed its type or lost precision on
                    // the way produces a different line.
                    cells << (v.isNull() ? QStringLiteral("NULL")
                                         : QString::fromLatin1(v.typeName()) + u':' +
                                               (v.typeId() == QMetaType::Double
                                                    ? QString::number(v.toDouble(), 'g', 17)
                                                    : v.toString()));
                }
                lines << cells.join(u'|');
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return lines;
}

const QString demo = QStringLiteral(VESTORA_PROGRAM_DIR "/examples/demo.cloth");

} // namespace

class TestVestoraBase : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // init runs before each test function, so each test is skipped on its own when pgtest finds no
    // cluster.
    void init() {
        if (!pgtest::available())
            QSKIP("no PostgreSQL cluster (VESTORA_PG_HOST): run through ctest");
    }

    // The demo base to a server and back, and to another file: the same contents, every table,
    // every row, every key counter; each copy passes the check.
    void copyToServerAndBack() {
        // A deleted last card: the key counter is beyond the largest key and must travel too.
        const QString source = m_dir.filePath(QStringLiteral("source.cloth"));
        QVERIFY(QFile::copy(demo, source));
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        // Deleting the card with the largest key leaves the counter above every remaining key; the
        // added history row brings a price with four decimals into the round trip.
        execOn(source, {QStringLiteral("DELETE FROM tblCard WHERE ID_CARD = (SELECT max(ID_CARD) "
                                       "FROM tblCard)"),
                        QStringLiteral("INSERT INTO tblPriceHistory (ID_CARD, Old_Price, "
                                       "New_Price, Changed_At) VALUES (1, 10.5, 12.3456, "
                                       "'2026-03-08 10:00:00')")});
        const QStringList before = contents(source);
        // More than 40 lines shows the dump read a populated base rather than an empty or unopened
        // file.
        QVERIFY(before.size() > 40);

        pgtest::ScratchBase server;
        Result r = runBase({QStringLiteral("copy"), source, server.address()});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QLatin1String("tblCard: ")), qPrintable(r.out));
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT Card_Price::text FROM tblCard "
                                                         "ORDER BY ID_CARD LIMIT 1"))
                     .toString()
                     .count(u'.'),
                 1);
        r = runBase({QStringLiteral("check"), server.address()});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

        const QString back = m_dir.filePath(QStringLiteral("back.cloth"));
        r = runBase({QStringLiteral("copy"), server.address(), back});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // File to server to file must reproduce the dump line for line, types and key counters
        // included.
        QCOMPARE(contents(back), before);
        r = runBase({QStringLiteral("check"), back});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

        const QString again = m_dir.filePath(QStringLiteral("again.cloth"));
        r = runBase({QStringLiteral("copy"), back, again});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // A file-to-file copy of the round-tripped base must keep the same dump too.
        QCOMPARE(contents(again), before);

        // A new card on the server takes the next key after the deleted one, as in the file.
        execOn(server.address(), {QStringLiteral("INSERT INTO tblCard (Card_Name) VALUES ('x')")});
        execOn(source, {QStringLiteral("INSERT INTO tblCard (Card_Name) VALUES ('x')")});
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT max(ID_CARD) FROM tblCard"))
                     .toLongLong(),
                 scalar(source, QStringLiteral("SELECT max(ID_CARD) FROM tblCard")).toLongLong());
    }

    // The batch print runs on a server base as on a file: every card's tags, each card marked
    // printed at its price.
    void printRunOnServer() {
        pgtest::ScratchBase server;
        // Every test starts its server base as a copy of the demo base.
        QCOMPARE(runBase({QStringLiteral("copy"), demo, server.address()}).code, 0);
        // More cards than one statement marks printed.
        execOn(server.address(),
               {QStringLiteral("INSERT INTO tblCard (Card_Name, Card_Price, Tag) SELECT 'Карточка "
                               "' || g, g * 1.25, 1 + g % 2 FROM generate_series(1, 250) g")});
        QProcess print;
        const QString pdf = m_dir.filePath(QStringLiteral("tags.pdf"));
        print.start(QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-print"),
                    {server.address(), QStringLiteral("--all"), QStringLiteral("-o"), pdf});
        QVERIFY(print.waitForFinished(300000));
        QVERIFY2(print.exitCode() == 0, print.readAllStandardError().constData());
        // More than 1000 bytes shows the PDF was written with content.
        QVERIFY(QFileInfo(pdf).size() > 1000);
        // One printed mark per card at its current price: the demo's cards plus the 250 added,
        // counted only where the marked price equals the card's price.
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT count(*) FROM tblTagPrinted t "
                                                         "JOIN tblCard c ON c.ID_CARD = t.ID_CARD "
                                                         "AND c.Card_Price = t.Printed_Price"))
                     .toInt(),
                 scalar(demo, QStringLiteral("SELECT count(*) FROM tblCard")).toInt() + 250);
    }

    // The goods import writes to a server base as to a file: a card found by its barcode gets
    // its new price and a history row, a new card its new country, all in one transaction.
    void importOnServer() {
        pgtest::ScratchBase server;
        QCOMPARE(runBase({QStringLiteral("copy"), demo, server.address()}).code, 0);
        const QString csv = m_dir.filePath(QStringLiteral("goods.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The price uses a decimal comma and must read as 1234.5; the barcode must find a card of
        // the demo base, while the scarf line has no barcode and names a country.
        f.write("Наименование;Цена;Штрихкод;Страна\n"
                "Платье;1234,50;4610181590830;\n"
                "Шарф вязаный;350;;Монголия\n");
        f.close();
        const QString before =
            scalar(server.address(), QStringLiteral("SELECT count(*) FROM tblPriceHistory"))
                .toString();
        QProcess import;
        import.start(QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-import"),
                     {server.address(), csv});
        QVERIFY(import.waitForFinished(300000));
        QVERIFY2(import.exitCode() == 0, import.readAllStandardError().constData());
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT Card_Price FROM tblCard WHERE "
                                                         "Barcode = '4610181590830'"))
                     .toDouble(),
                 1234.5);
        QCOMPARE(scalar(server.address(),
                        QStringLiteral("SELECT n.Country_Name FROM tblCard c JOIN tblCountry n "
                                       "ON n.id_Country = c.id_Country WHERE c.Card_Name = "
                                       "'Шарф вязаный'"))
                     .toString(),
                 QStringLiteral("Монголия"));
        // The history grows by exactly two rows over this two-line import.
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT count(*) FROM tblPriceHistory"))
                     .toInt(),
                 before.toInt() + 2);
    }

    // A copy never overwrites: a file that exists or a server base with tables is refused,
    // and a failed copy leaves nothing behind.
    void copyRefusesAndLeavesNothing() {
        pgtest::ScratchBase server;
        Result r = runBase({QStringLiteral("copy"), demo, server.address()});
        QCOMPARE(r.code, 0);
        // The second copy meets a server base that now has tables and must be refused with exit
        // code 2.
        r = runBase({QStringLiteral("copy"), demo, server.address()});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("не пуста")), qPrintable(r.err));
        // The same server base under another user, a password in one address: still itself,
        // and the password is never printed.
        r = runBase({QStringLiteral("copy"), server.address(),
                     server.address(QStringLiteral("vestora_pw"), QStringLiteral("pa55word"))});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("сама в себя")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QLatin1String("pa55word")));

        const QString existing = m_dir.filePath(QStringLiteral("existing.cloth"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        // A copy onto an existing file is refused, and the file keeps its bytes.
        r = runBase({QStringLiteral("copy"), server.address(), existing});
        QCOMPARE(r.code, 2);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));

        // A card the server cannot take (a name longer than its column) fails the whole copy.
        const QString bad = m_dir.filePath(QStringLiteral("bad.cloth"));
        QVERIFY(QFile::copy(demo, bad));
        QFile::setPermissions(bad, QFile::ReadOwner | QFile::WriteOwner);
        // The name is 60 characters; the failed copy must leave the empty server base with no
        // tables in its public schema.
        execOn(bad, {QStringLiteral("INSERT INTO tblCard (Card_Name) VALUES ('%1')")
                         .arg(QString(60, u'ж'))});
        pgtest::ScratchBase empty;
        r = runBase({QStringLiteral("copy"), bad, empty.address()});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("не помещается")), qPrintable(r.err));
        QCOMPARE(scalar(empty.address(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE "
                                                        "schemaname = 'public'"))
                     .toInt(),
                 0);

        // No file whose name contains vestora-copy, hidden ones included, may be left in the test
        // folder after these refused and failed copies.
        const QStringList left =
            QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(!left.join(u' ').contains(QLatin1String("vestora-copy")),
                 qPrintable(left.join(u' ')));
    }

    // The check finds what is wrong, and a password in an address is never printed.
    void checkFindsProblems() {
        const QString base = m_dir.filePath(QStringLiteral("check.cloth"));
        QVERIFY(QFile::copy(demo, base));
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
        Result r = runBase({QStringLiteral("check"), base});
        QCOMPARE(r.code, 0);
        // check exits 0 on the intact copy and 3 once a table is dropped, naming that table on
        // standard output.
        execOn(base, {QStringLiteral("DROP TABLE tblMarkCode")});
        r = runBase({QStringLiteral("check"), base});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.out.contains(QStringLiteral("Нет таблицы tblMarkCode")), qPrintable(r.out));

        pgtest::ScratchBase server;
        QCOMPARE(runBase({QStringLiteral("copy"), demo, server.address()}).code, 0);
        // Setting tblCard's key sequence to 1 puts the counter below existing keys, which check
        // must report as a problem with the key counter.
        execOn(server.address(), {QStringLiteral("SELECT setval(pg_get_serial_sequence('tblcard', "
                                                 "'id_card'), 1)")});
        // An empty string from passwordRole is required; the role then gets SELECT on all tables
        // and sequences so check can read the base under it.
        QCOMPARE(pgtest::ScratchBase::passwordRole(QStringLiteral("pa55word")), QString());
        for (const char *what : {"TABLES", "SEQUENCES"})
            pgtest::ScratchBase::run(QStringLiteral("GRANT SELECT ON ALL %1 IN SCHEMA public TO "
                                                    "vestora_pw")
                                         .arg(QLatin1String(what)),
                                     server.name());
        r = runBase({QStringLiteral("check"),
                     server.address(QStringLiteral("vestora_pw"), QStringLiteral("pa55word"))});
        QVERIFY2(r.code == 3, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Счётчик ключей таблицы tblCard")),
                 qPrintable(r.out));
        QVERIFY(!(r.out + r.err).contains(QLatin1String("pa55word")));
        // The address in the report keeps the user but never the password.
        QVERIFY2(r.out.contains(server.address(QStringLiteral("vestora_pw"))), qPrintable(r.out));

        // A base file that does not exist gives exit code 2.
        r = runBase({QStringLiteral("check"), m_dir.filePath(QStringLiteral("missing.cloth"))});
        QCOMPARE(r.code, 2);
        // copy with only a source gives exit code 1, distinct from the 2 of a refused copy.
        QCOMPARE(runBase({QStringLiteral("copy"), base}).code, 1);
    }
};

QTEST_GUILESS_MAIN(TestVestoraBase)
#include "tst_vestorabase.moc"
