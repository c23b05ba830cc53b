#include "basedata.h"
#include "dataerror.h"
#include "gridproxy.h"
#include "inifile.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "sqlfixture.h"
#include "tablemodel.h"
#include "testprompter.h"

#include <QProcess>
#include <QtTest>

// Bases damaged in every way a file from outside can be, opened by the window and by
// vestora-print: a clear message or a working journal, never a crash or a hang.
namespace {

const QString kFailure =
    "\nВНИМАНИЕ! ОШИБКА СОЕДИНЕНИЯ с базой данных!\nХодите настроить соединение вручную?\n";

enum class Outcome {
    Opens,   // the journal opens
    Refused, // the connection fails: the window asks to connect by hand
    Broken,  // it connects but the journal cannot open: the start-up fails with a message
};

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    quint32 state = 2463534242u;
    for (char &c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return bytes;
}

// Makes the damaged base called kind at path, starting from the demo base.
void damage(const ProgramFolder &pf, const QString &kind, const QString &path) {
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    if (kind == "empty")
        return writeBytes(path, {});
    if (kind == "random bytes")
        return writeBytes(path, randomBytes(65536));
    if (kind == "another program") {
        execOn(path, {"CREATE TABLE orders (id INTEGER PRIMARY KEY, total REAL)",
                      "INSERT INTO orders VALUES (1, 2.5)"});
        return;
    }
    pf.demoBase(QFileInfo(path).fileName());
    const QByteArray whole = fileBytes(path);
    const int pageSize = (quint8(whole[16]) << 8) | quint8(whole[17]);
    if (kind == "truncated")
        return writeBytes(path, whole.left(whole.size() / 2));
    if (kind == "page of zeros") {
        QByteArray damaged = whole;
        const qsizetype page = whole.size() / pageSize / 2;
        damaged.replace(page * pageSize, pageSize, QByteArray(pageSize, '\0'));
        return writeBytes(path, damaged);
    }
    if (kind == "wrong types")
        return execOn(path, {"UPDATE tblCard SET Card_Price = 'сто рублей' WHERE ID_CARD = 1",
                             "UPDATE tblCard SET Tag = 2147483647 WHERE ID_CARD = 2",
                             "UPDATE tblCard SET Tag = 'много', DateChange = 'вчера' "
                             "WHERE ID_CARD = 3",
                             "UPDATE tblCard SET Card_Price = 1e300 WHERE ID_CARD = 4"});
    if (kind == "huge name")
        return execOn(path, {"UPDATE tblCard SET Card_Name = printf('%.*c', 20000000, 'Ж') "
                             "WHERE ID_CARD = 1"});
    if (kind == "missing table")
        return execOn(path, {"DROP TABLE tblMark"});
    if (kind == "missing column")
        return execOn(path, {"ALTER TABLE tblCard DROP COLUMN Articul"});
    if (kind == "read-only") {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        return;
    }
    QFAIL(qPrintable("unknown damage " + kind));
}

} // namespace

class TestDamagedBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void opens_data();
    void opens();
    void journalMarksValuesThatDoNotFit();
    void unwritableSettingsFailsCleanly();

private:
    QString m_printProgram = QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-print");
};

void TestDamagedBase::initTestCase() {
    QVERIFY(QFileInfo(m_printProgram).isExecutable());
}

void TestDamagedBase::opens_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("empty") << "empty" << Outcome::Refused;
    QTest::newRow("random bytes") << "random bytes" << Outcome::Refused;
    QTest::newRow("another program") << "another program" << Outcome::Refused;
    QTest::newRow("truncated") << "truncated" << Outcome::Refused;
    QTest::newRow("page of zeros") << "page of zeros" << Outcome::Refused;
    QTest::newRow("wrong types") << "wrong types" << Outcome::Opens;
    QTest::newRow("huge name") << "huge name" << Outcome::Opens;
    QTest::newRow("missing table") << "missing table" << Outcome::Broken;
    QTest::newRow("missing column") << "missing column" << Outcome::Broken;
    QTest::newRow("read-only") << "read-only" << Outcome::Opens;
    QTest::newRow("folder") << "folder" << Outcome::Refused;
}

void TestDamagedBase::opens() {
    QFETCH(QString, kind);
    QFETCH(Outcome, outcome);
    ProgramFolder pf;
    const QString base = pf.path("damaged.cloth");
    damage(pf, kind, base);
    const QByteArray before = fileBytes(base);

    // The window: a start-up that fails unwinds a half-built window (the sanitizers watch).
    TestPrompter prompter; // answers No to connecting by hand
    QString startError;
    try {
        TfmMainVestora w(pf.folder(), base, &prompter);
        if (outcome == Outcome::Opens) {
            QVERIFY(!w.terminationRequested());
            QVERIFY(w.data()->tblCard->isOpen());
            QVERIFY(w.data()->tblCard->recordCount() > 0);
        } else {
            QVERIFY(w.terminationRequested());
        }
    } catch (const DataError &e) {
        startError = e.message();
    }
    QCOMPARE(!startError.isEmpty(), outcome == Outcome::Broken);
    QCOMPARE(prompter.texts("question"),
             outcome == Outcome::Refused ? QStringList{kFailure} : QStringList());
    if (outcome != Outcome::Opens)
        QCOMPARE(fileBytes(base), before); // a base that did not open is left as it was

    // The batch tool: a PDF, or exit code 2 with a message and no PDF.
    const QString pdf = pf.path("tags.pdf");
    QProcess print;
    print.start(m_printProgram, {base, "--all", "-o", pdf});
    QVERIFY2(print.waitForFinished(120000), "vestora-print hangs");
    const QString err = QString::fromUtf8(print.readAllStandardError());
    QCOMPARE(print.exitStatus(), QProcess::NormalExit);
    if (outcome == Outcome::Opens) {
        // A card whose values cannot be printed is left out and named: printed with errors.
        QVERIFY2(print.exitCode() == 0 ||
                     (print.exitCode() == 4 && err.contains(QStringLiteral("не печатается"))),
                 qPrintable(err));
        QVERIFY(QFileInfo(pdf).size() > 0);
    } else {
        QVERIFY2(print.exitCode() == 2, qPrintable(err));
        QVERIFY2(err.contains("vestora-print: не удалось открыть базу"), qPrintable(err));
        QVERIFY(!QFileInfo::exists(pdf));
    }
}

// Values another program wrote that the fields cannot hold are shown marked, with the reason,
// and a text of megabytes is cut for the grid.
void TestDamagedBase::journalMarksValuesThatDoNotFit() {
    ProgramFolder pf;
    const QString base = pf.path("damaged.cloth");
    damage(pf, "wrong types", base);
    execOn(base, {"UPDATE tblCard SET Card_Name = printf('%.*c', 20000000, 'Ж') "
                  "WHERE ID_CARD = 5",
                  "UPDATE tblCard SET Tag = 9223372036854775807 WHERE ID_CARD IN (7, 8)"});
    const qint64 fittingCopies =
        scalar(base, "SELECT sum(Tag) FROM tblCard WHERE ID_CARD NOT IN (2, 3, 7, 8)").toLongLong();
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), base, &prompter);
    TableModel *model = nullptr;
    for (TableModel *m : w.findChildren<TableModel *>()) {
        if (m->columnOfField("Card_Price") >= 0 && m->columnOfField("Tag") >= 0)
            model = m;
    }
    QVERIFY(model);
    Table *card = w.data()->tblCard;
    const auto cell = [&](qint64 id, const char *field) {
        return model->index(card->rowOfBookmark(id), model->columnOfField(field));
    };
    struct Case {
        qint64 id;
        const char *field;
        QString shown;   // empty: not checked
        QString problem; // empty: not marked
    };
    const QList<Case> cases = {
        {1, "Card_Price", "сто рублей", "не число"},
        {2, "Tag", "2147483647", "вне пределов 1–9999"},
        {3, "Tag", "много", "не целое число"},
        {4, "Card_Price", {}, "не число"},
        {5, "Card_Name", QString(50, QChar(u'Ж')) + QChar(0x2026), "длиннее 50 знаков"},
        {6, "Card_Price", {}, {}},
        {6, "Card_Name", {}, {}},
    };
    for (const Case &c : cases) {
        const QModelIndex index = cell(c.id, c.field);
        QVERIFY(index.isValid());
        if (!c.shown.isEmpty())
            QCOMPARE(index.data(Qt::DisplayRole).toString(), c.shown);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), c.problem);
        QCOMPARE(index.data(Qt::BackgroundRole).isValid(), !c.problem.isEmpty());
    }
    // The journal's total of copies counts only the counts that fit.
    GridProxy *proxy = nullptr;
    for (GridProxy *p : w.findChildren<GridProxy *>()) {
        if (p->sourceModel() == model)
            proxy = p;
    }
    QVERIFY(proxy);
    QCOMPARE(proxy->sumText(model->columnOfField("Tag")), QString::number(fittingCopies));
}

// A settings file that cannot be written (here a folder in its place) fails the start-up
// after the base is open: the half-built window goes without a slot running on it.
void TestDamagedBase::unwritableSettingsFailsCleanly() {
    ProgramFolder pf;
    const QString base = pf.demoBase("good.cloth");
    QVERIFY(QDir(pf.dir.path()).mkdir("DefParametrs.ini"));
    TestPrompter prompter;
    QString startError;
    try {
        TfmMainVestora w(pf.folder(), base, &prompter);
    } catch (const IniWriteError &e) {
        startError = e.message();
    }
    QVERIFY2(startError.contains("DefParametrs.ini"), qPrintable(startError));
    QCOMPARE(scalar(base, "PRAGMA integrity_check").toString(), QString("ok"));
}

QTEST_MAIN(TestDamagedBase)
#include "tst_damagedbase.moc"
