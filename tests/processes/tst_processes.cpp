#include "programfolder.h"
#include "sqlfixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include <signal.h>

// Real programs on one base: a save killed half-way, and two programs saving the same cards.
namespace {

const QString kSaver = QStringLiteral(VESTORA_TEST_BIN_DIR "/cardsaver");

QString integrity(const QString &base) {
    return scalar(base, "PRAGMA integrity_check").toString();
}

} // namespace

class TestProcesses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedSaveLeavesLastCommit();
    void twoProgramsLoseNoUpdate_data();
    void twoProgramsLoseNoUpdate();
};

// A program killed (SIGKILL) at some moment of a stream of saves: the base is whole and holds
// the last save it reported committed (or the one it was making, if that committed too).
void TestProcesses::killedSaveLeavesLastCommit() {
    ProgramFolder pf;
    const QString base = pf.demoBase("base.cloth");
    for (const int delay : {150, 400, 700, 1000, 1500}) {
        QProcess saver;
        saver.start(kSaver, {base, "forever", "1"});
        QVERIFY(saver.waitForStarted());
        // Wait until it saves, then let it run on a little before the kill.
        QByteArray out;
        while (!out.contains("committed") && saver.waitForReadyRead(30000))
            out += saver.readAllStandardOutput();
        QVERIFY2(out.contains("committed"), out.constData());
        QTest::qWait(delay);
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(30000));
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        out += saver.readAllStandardOutput();
        const QStringList lines = QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
        qint64 last = 0;
        for (const QString &line : lines) {
            if (line.startsWith("committed "))
                last = line.mid(10).toLongLong();
        }
        QVERIFY(last > 0);
        // The first reader finds the hot journal and rolls the unfinished save back.
        QCOMPARE(integrity(base), QString("ok"));
        const qint64 memo = scalar(base, "SELECT Memo FROM tblCard WHERE ID_CARD = 1").toLongLong();
        QVERIFY2(memo == last || memo == last + 1,
                 qPrintable(QString("memo %1, last reported %2").arg(memo).arg(last)));
        execOn(base, {"UPDATE tblCard SET Memo = NULL WHERE ID_CARD = 1"});
    }
}

void TestProcesses::twoProgramsLoseNoUpdate_data() {
    QTest::addColumn<bool>("server");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

// Two programs each save 1,000 edits (an increment of a counter) to the same three cards at full
// speed: every failure is the conflict message, each card's count is exactly the saves both
// made, and together they are the 2,000 edits: no update lost.
void TestProcesses::twoProgramsLoseNoUpdate() {
    QFETCH(bool, server);
    constexpr int kEdits = 1000;
    ProgramFolder pf;
    QString base = pf.demoBase("base.cloth");
    std::unique_ptr<pgtest::ScratchBase> scratch;
    if (server) {
        if (!pgtest::available())
            QSKIP("no PostgreSQL cluster (VESTORA_PG_HOST): run through ctest");
        scratch = std::make_unique<pgtest::ScratchBase>();
        QProcess copy;
        copy.start(QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-base"),
                   {"copy", base, scratch->address()});
        QVERIFY(copy.waitForFinished(120000));
        QVERIFY2(copy.exitCode() == 0, copy.readAllStandardError().constData());
        base = scratch->address();
    }
    execOn(base, {"UPDATE tblCard SET Memo = '0' WHERE ID_CARD IN (1, 2, 3)"});
    QList<QProcess *> savers;
    for (int i = 0; i < 2; ++i) {
        auto *saver = new QProcess(this);
        saver->start(kSaver, {base, "count", QString::number(kEdits), "1", "2", "3"});
        savers.append(saver);
    }
    // Both have the journal open before either saves, so the saves overlap.
    for (QProcess *saver : savers) {
        QVERIFY(saver->waitForReadyRead(60000));
        QCOMPARE(saver->readLine(), QByteArray("ready\n"));
    }
    for (QProcess *saver : savers)
        saver->write("go\n");
    QMap<qint64, int> saved;
    int conflicts = 0;
    for (QProcess *saver : savers) {
        QVERIFY(saver->waitForFinished(120000));
        QCOMPARE(saver->exitStatus(), QProcess::NormalExit);
        QCOMPARE(saver->exitCode(), 0);
        const QString out = QString::fromUtf8(saver->readAllStandardOutput());
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(' ');
            if (parts[0] == "saved")
                saved[parts[1].toLongLong()] += parts[2].toInt();
            else if (parts[0] == "conflicts")
                conflicts += parts[1].toInt();
            else
                QFAIL(qPrintable("unexpected: " + line));
        }
        delete saver;
    }
    int counted = 0;
    for (qint64 id : {1, 2, 3}) {
        QVERIFY(saved.value(id) > 0);
        const int count =
            scalar(base, QString("SELECT Memo FROM tblCard WHERE ID_CARD = %1").arg(id)).toInt();
        QCOMPARE(count, saved.value(id));
        counted += count;
    }
    QCOMPARE(counted, 2 * kEdits);
    qInfo() << "saves" << saved << "conflicts" << conflicts << "lost updates"
            << 2 * kEdits - counted;
    QVERIFY(conflicts > 0); // the two did get in each other's way
    if (!server)
        QCOMPARE(integrity(base), QString("ok"));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
