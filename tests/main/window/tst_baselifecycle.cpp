#include "../../sqlfixture.h"
#include "basedata.h"
#include "fixture.h"
#include "inifile.h"
#include "mainwindow.h"
#include "servis.h"
#include "testprompter.h"

#include <QtTest>

namespace {

QString storedFileName(const ProgramFolder &pf) {
    return IniFile(pf.path("DefParametrs.ini")).readString("TfmMainVestora", "FileName", "<none>");
}

const QString kFailure =
    "\nВНИМАНИЕ! ОШИБКА СОЕДИНЕНИЯ с базой данных!\nХодите настроить соединение вручную?\n";

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestBaseLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultBaseAndCaption();
    void commandLineWins();
    void brokenBaseAsksToConnect_data();
    void brokenBaseAsksToConnect();
    void failureAnsweredYesOpensChosenBase();
    void baseWithoutColumnKeepsCaption();
    void newBaseFlow();
    void sameBaseBySpelling_data();
    void sameBaseBySpelling();
    void newBaseWithoutTemplate();
    void saveAsCopiesAndSwitches();
    void dateInWords_data();
    void dateInWords();
};

void TestBaseLifecycle::defaultBaseAndCaption() {
    ProgramFolder pf;
    const QString base = pf.makeBase("веснота.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), QString(), &prompter);
    QCOMPARE(w.currentBasePath(), base);
    QCOMPARE(w.windowTitle(),
             "Веснота, " + DateInWords(QDateTime::currentDateTime()) + ", [Наш магазин] >>" + base);
    QCOMPARE(w.firmAddress(), QString("Юридический адрес"));
    QCOMPARE(storedFileName(pf), base);
    QVERIFY(prompter.shown.isEmpty());
}

void TestBaseLifecycle::commandLineWins() {
    ProgramFolder pf;
    pf.makeBase("веснота.cloth");
    const QString other = pf.makeBase("other.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), other, &prompter);
    QCOMPARE(w.currentBasePath(), other);
    QCOMPARE(storedFileName(pf), other);
    QVERIFY(w.windowTitle().endsWith(">>" + other));
}

void TestBaseLifecycle::brokenBaseAsksToConnect_data() {
    QTest::addColumn<QByteArray>("content"); // empty name: no file at all
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("not a base at all\n") << true;
    QTest::newRow("corrupt") << QByteArray("SQLite format 3\0garbage garbage", 32) << true;
}

void TestBaseLifecycle::brokenBaseAsksToConnect() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    ProgramFolder pf;
    const QString base = pf.path("bad.cloth");
    if (exists)
        writeFile(base, content);
    TestPrompter prompter; // answers No
    TfmMainVestora w(pf.folder(), base, &prompter);
    QVERIFY(w.terminationRequested());
    QCOMPARE(prompter.texts("question"), QStringList{kFailure});
    QCOMPARE(QFileInfo::exists(base), exists); // connecting never creates a file
    QCOMPARE(storedFileName(pf), QString("<none>"));
}

void TestBaseLifecycle::failureAnsweredYesOpensChosenBase() {
    ProgramFolder pf;
    const QString good = pf.demoBase("good.cloth");
    // A base of another application.
    execOn(pf.path("foreign.cloth"), {"CREATE TABLE t (x)"});
    TestPrompter prompter;
    prompter.answers << true;
    prompter.openFiles << good;
    TfmMainVestora w(pf.folder(), pf.path("foreign.cloth"), &prompter);
    QVERIFY(!w.terminationRequested());
    QCOMPARE(prompter.texts("question"), QStringList{kFailure});
    QCOMPARE(prompter.dialogTitles, QStringList{"Выберите базу данных"});
    QCOMPARE(w.currentBasePath(), good);
    QCOMPARE(storedFileName(pf), good);
    QVERIFY(w.data()->tblCard->recordCount() > 0);
    QVERIFY(!w.groupList().isEmpty());
}

void TestBaseLifecycle::baseWithoutColumnKeepsCaption() {
    ProgramFolder pf;
    const QString good = pf.makeBase("good.cloth");
    const QString broken = pf.makeBase("broken.cloth");
    execOn(broken, {"ALTER TABLE tblCard DROP COLUMN Text3"});
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), good, &prompter);
    const QString caption = w.windowTitle();
    prompter.openFiles << broken;
    w.aBaseOpen->trigger();
    QCOMPARE(prompter.texts("errorBox").size(), 1);
    QVERIFY(prompter.texts("errorBox").constFirst().contains("Text3"));
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(storedFileName(pf), good);
}

void TestBaseLifecycle::newBaseFlow() {
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    const QString target = pf.demoBase("target.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);

    // Over an existing file: the question names it; No leaves it.
    prompter.saveFiles << target;
    w.aBaseNew->trigger();
    const QString question = "ВНИМАНИЕ! База данных [" + target +
                             "] существует, данные будут БЕЗВОЗВРАТНО утеряны!\nПродолжить?";
    QCOMPARE(prompter.texts("question"), QStringList{question});
    QCOMPARE(prompter.dialogTitles.last(), QString("Введите имя новой базы данных"));
    QCOMPARE(w.currentBasePath(), current);

    // Yes replaces it with an empty base and opens it.
    prompter.saveFiles << target;
    prompter.answers << true;
    w.aBaseNew->trigger();
    QCOMPARE(w.currentBasePath(), target);
    QCOMPARE(w.data()->tblCard->recordCount(), 0);
    QCOMPARE(storedFileName(pf), target);
    QVERIFY(prompter.texts("error").isEmpty());
}

void TestBaseLifecycle::sameBaseBySpelling_data() {
    QTest::addColumn<QString>("spelling");
    QTest::newRow("exact") << "current.cloth";
    QTest::newRow("dot-dot") << "sub/../current.cloth";
    QTest::newRow("symlink") << "link.cloth";
}

void TestBaseLifecycle::sameBaseBySpelling() {
    QFETCH(QString, spelling);
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    QDir(pf.folder()).mkdir("sub");
    QFile::link(current, pf.path("link.cloth"));
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    const int cards = w.data()->tblCard->recordCount();
    for (QAction *command : {w.aBaseNew, w.aBaseSaveAs}) {
        prompter.shown.clear();
        prompter.saveFiles << pf.path(spelling);
        prompter.answers << true; // would confirm an overwrite if one were asked
        command->trigger();
        QCOMPARE(prompter.texts("error"), QStringList{"База данных открыта!"});
        QVERIFY(prompter.texts("question").isEmpty());
    }
    QCOMPARE(w.currentBasePath(), current);
    QCOMPARE(w.data()->tblCard->recordCount(), cards);
    QVERIFY(QFileInfo(current).size() > 0);
}

void TestBaseLifecycle::newBaseWithoutTemplate() {
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    QFile::remove(pf.path("Vestora.dat"));
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    const QString target = pf.path("new.cloth");
    prompter.saveFiles << target;
    w.aBaseNew->trigger(); // the failure question is answered No
    QCOMPARE(prompter.texts("error"),
             QStringList{" Ошибка чтения файла: " + pf.path("Vestora.dat")});
    QCOMPARE(prompter.texts("question"), QStringList{kFailure});
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QFileInfo(target).size(), 0);
}

void TestBaseLifecycle::saveAsCopiesAndSwitches() {
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    const QString copy = pf.path("copy.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    const int cards = w.data()->tblCard->recordCount();
    prompter.saveFiles << copy;
    w.aBaseSaveAs->trigger();
    QCOMPARE(prompter.dialogTitles.last(), QString("Введите новое имя базы данных"));
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(w.currentBasePath(), copy);
    QVERIFY(w.windowTitle().endsWith(">>" + copy));
    QCOMPARE(storedFileName(pf), copy);
    QCOMPARE(w.data()->tblCard->recordCount(), cards);

    // Further edits go to the copy; the old file keeps the data as at the save.
    Table *card = w.data()->tblCard;
    card->first();
    card->fieldByName("Card_Name")->setAsString("Изменено после сохранения");
    card->post();
    QCOMPARE(scalar(current, "SELECT COUNT(*) FROM tblCard WHERE Card_Name = 'Изменено после "
                             "сохранения'")
                 .toInt(),
             0);
}

void TestBaseLifecycle::dateInWords_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("words");
    QTest::newRow("4 June 2004") << QDate(2004, 6, 4) << "4 июня 2004г.";
    QTest::newRow("1 January 2005") << QDate(2005, 1, 1) << "1 января 2005г.";
    QTest::newRow("31 December 2026") << QDate(2026, 12, 31) << "31 декабря 2026г.";
    QTest::newRow("15 May 2010") << QDate(2010, 5, 15) << "15 мая 2010г.";
}

void TestBaseLifecycle::dateInWords() {
    QFETCH(QDate, date);
    QFETCH(QString, words);
    QCOMPARE(DateInWords(QDateTime(date, QTime(23, 59))), words);
}

QTEST_MAIN(TestBaseLifecycle)
#include "tst_baselifecycle.moc"
