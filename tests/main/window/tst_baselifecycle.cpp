/*
 * Drives the main window TfmMainVestora through the life of its price base: which base opens at
 * start, what happens when a base cannot be opened, created or copied, and how New, Open and Save
 * As treat the base in use. Most tests build a throwaway program folder with ProgramFolder and
 * start the window with a TestPrompter. The prompter stands in for every dialog: it takes queued
 * answers and file names and records each message shown. The tests then check the caption,
 * CurrentBasePath, the path remembered in DefParametrs.ini and the card table. Helpers in the
 * anonymous namespace write or damage files, lock a base from a second SQLite connection and type
 * into editors.
 */
#include "basedata.h"
#include "baselifecycle.h"
#include "errortext.h"
#include "inifile.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "servis.h"
#include "sqlfixture.h"
#include "testprompter.h"

#include <QLineEdit>
#include <QtTest>

#include <sys/stat.h>

namespace {

QString storedFileName(const ProgramFolder &pf) {
    return IniFile(pf.path("DefParametrs.ini")).readString("TfmMainVestora", "FileName", "<none>");
}

// The exact connection-failure question. Tests compare it whole against the prompter's "question"
// texts, so any change to the wording must be made here too.
const QString kFailure =
    "\nВНИМАНИЕ! ОШИБКА СОЕДИНЕНИЯ с базой данных!\nХодите настроить соединение вручную?\n";

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A failed QVERIFY inside a void helper records the failure and returns from the helper only;
    // the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    // An empty array means either an empty file or one that could not be opened, such as a path in
    // a folder that does not exist.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A base of many pages: damage in its middle is met only when the cards are read.
QString bigBase(const ProgramFolder &pf, const QString &name) {
    // With 3000 cards whose Memo holds 300 'x' characters each, the file grows to roughly 900,000
    // bytes, about 220 pages of 4096 bytes. That comfortably passes the 20-page floor that
    // damageMiddle checks.
    const QString path = pf.makeBase(name);
    execOn(path, {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                  "INSERT INTO tblCard (Card_Name, Card_Group, Card_Price, Card_Unit, Tag, Memo) "
                  "SELECT 'Карточка ' || i, 'Группа', i, 'шт.', 1, printf('%.300c', 'x') FROM n"});
    return path;
}

// Zeros over a page in the middle of the file, as a failing disk leaves it.
void damageMiddle(const QString &path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The file is treated in 4096-byte pages. For example, a 900,000-byte file gives 219 pages,
    // and pages 73 to 80 get zeroed.
    const qint64 pages = f.size() / 4096;
    // A base this large can still be opened, because its header and first pages are intact; the
    // damage only shows when the cards in the middle are read.
    QVERIFY(pages > 20);
    for (qint64 page = pages / 3; page < pages / 3 + 8; ++page) {
        f.seek(page * 4096);
        f.write(QByteArray(4096, '\0'));
    }
}

// Another program in the middle of a write: it holds the base's exclusive lock until it goes.
class BaseHolder {
public:
    explicit BaseHolder(const QString &path) {
        // The fixed connection name "holder" means only one BaseHolder can exist at a time.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "holder");
        db.setDatabaseName(path);
        if (db.open())
            QSqlQuery(db).exec("BEGIN EXCLUSIVE");
    }
    ~BaseHolder() {
        {
            QSqlDatabase db = QSqlDatabase::database("holder", false);
            QSqlQuery(db).exec("ROLLBACK");
            db.close();
        }
        QSqlDatabase::removeDatabase("holder");
    }
    // Copying is disabled, so the rollback and the removal of the connection happen exactly once.
    BaseHolder(const BaseHolder &) = delete;
    BaseHolder &operator=(const BaseHolder &) = delete;
};

// Temporary files a copy left behind in the folder.
QStringList leftovers(const ProgramFolder &pf) {
    // QDir::Hidden also catches temporary files whose names start with a dot.
    return QDir(pf.folder()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
}

// Typed as keys, so the editor hands it on as the user's typing.
void typeText(QWidget *editor, const QString &text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Used whole, as the message part of an error box, and also as the substring expected in the
// single error of the busy rows.
const QString kBusy = "База данных занята другой программой. Повторите попытку позже.";

} // namespace

// Every private slot is a test run by QTEST_MAIN. A slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TestBaseLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultBaseAndCaption();
    void commandLineWins();
    void brokenBaseAsksToConnect_data();
    void brokenBaseAsksToConnect();
    void failureAnsweredYesOpensChosenBase();
    void failureReturnsToTheBaseInUse_data();
    void failureReturnsToTheBaseInUse();
    void newBaseFlow();
    void sameBaseBySpelling_data();
    void sameBaseBySpelling();
    void newBaseWithoutTemplate();
    void saveAsCopiesAndSwitches();
    void templateBaseIsNeverATarget_data();
    void templateBaseIsNeverATarget();
    void unsavedCardQuestion_data();
    void unsavedCardQuestion();
    void busyBaseKeepsTheJournal();
    void pathsAreStoredWhole_data();
    void pathsAreStoredWhole();
    void readOnlyBase();
    void pricesTheBaseCannotKeep();
    void dateInWords_data();
    void dateInWords();
};

void TestBaseLifecycle::defaultBaseAndCaption() {
    ProgramFolder pf;
    // With no command-line argument the window is expected to open "веснота.cloth" from the
    // program folder and remember it.
    const QString base = pf.makeBase("веснота.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), QString(), &prompter);
    QCOMPARE(w.base()->CurrentBasePath, base);
    // The caption is built as program name, today in words, the firm name in brackets, then ">>"
    // and the full base path. FirmAddress shows that the firm's details were read from the base.
    QCOMPARE(w.windowTitle(),
             "Веснота, " + DateInWords(QDateTime::currentDateTime()) + ", [Наш магазин] >>" + base);
    QCOMPARE(w.base()->FirmAddress, QString("Юридический адрес"));
    QCOMPARE(storedFileName(pf), base);
    QVERIFY(prompter.shown.isEmpty());
}

void TestBaseLifecycle::commandLineWins() {
    ProgramFolder pf;
    pf.makeBase("веснота.cloth");
    // Both bases exist, so the argument is the only reason "other.cloth" wins over the default
    // one.
    const QString other = pf.makeBase("other.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), other, &prompter);
    QCOMPARE(w.base()->CurrentBasePath, other);
    QCOMPARE(storedFileName(pf), other);
    QVERIFY(w.windowTitle().endsWith(">>" + other));
}

void TestBaseLifecycle::brokenBaseAsksToConnect_data() {
    QTest::addColumn<QByteArray>("content"); // empty name: no file at all
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("not a base at all\n") << true;
    // The explicit length of 32 keeps the NUL bytes that a plain C string would stop at. The count
    // is 15 header characters, the embedded zero, 15 characters of garbage and the literal's
    // closing zero.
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
    // Refusing the connection question leaves the window asking to terminate, not running without
    // a base.
    QVERIFY(w.terminationRequested());
    QCOMPARE(prompter.texts("question"), QStringList{kFailure});
    QCOMPARE(QFileInfo::exists(base), exists); // connecting never creates a file
    // A base that never opened is not remembered, so the settings file stays without a FileName
    // key.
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
    // After Yes, the prompter hands the open dialog the good base queued in openFiles, and the
    // dialog's title is recorded.
    QCOMPARE(prompter.dialogTitles, QStringList{"Выберите базу данных"});
    QCOMPARE(w.base()->CurrentBasePath, good);
    QCOMPARE(storedFileName(pf), good);
    // Loaded cards and a non-empty group list show that the chosen base was fully read, not just
    // named.
    QVERIFY(w.data()->tblCard->recordCount() > 0);
    QVERIFY(!w.groupList().isEmpty());
}

void TestBaseLifecycle::failureReturnsToTheBaseInUse_data() {
    QTest::addColumn<QString>("command"); // open, new, saveas
    QTest::addColumn<QString>("damage");
    // The text expected somewhere in the one error message; rows match on a substring, not on the
    // whole text.
    QTest::addColumn<QString>("says");
    const auto row = [](const char *name, const char *command, const char *damage,
                        const QString &says) {
        QTest::newRow(name) << QString(command) << QString(damage) << says;
    };
    row("open: a missing column", "open", "column", "Text3");
    row("open: a text file", "open", "text", "не является базой данных ценников");
    row("open: another program's base", "open", "foreign", "другой программы");
    row("open: damaged in the middle", "open", "middle", "повреждён");
    row("open: busy", "open", "busy", kBusy);
    // Here the locked file is the base the window is using, so even the base it falls back to is
    // busy.
    row("open: the base in use, busy", "open", "busy, in use", kBusy);
    // The leading space and the colon are part of the expected message, so they must stay in these
    // strings.
    row("new: no Vestora.dat", "new", "no template", " Ошибка чтения файла: ");
    row("new: Vestora.dat not a base", "new", "text template", "не является базой");
    row("new: folder missing", "new", "no folder", " Ошибка записи файла: ");
    row("save as: folder missing", "saveas", "no folder", " Ошибка записи файла: ");
    row("save as: base damaged since it was read", "saveas", "middle", " Ошибка копирования: ");
}

// However the open or the copy fails, the base in use stays in use: caption, remembered path
// and cards are as before, the user is told why, and no file is left half-written.
void TestBaseLifecycle::failureReturnsToTheBaseInUse() {
    QFETCH(QString, command);
    QFETCH(QString, damage);
    QFETCH(QString, says);
    ProgramFolder pf;
    // The base in use is large as well, so a copy of it meets the middle damage applied further
    // down.
    const QString current = bigBase(pf, "current.cloth");
    QString target = pf.path("target.cloth");
    if (damage == "column") {
        pf.makeBase("target.cloth");
        execOn(target, {"ALTER TABLE tblCard DROP COLUMN Text3"});
    } else if (damage == "text") {
        writeFile(target, "Наименование;Цена\n");
    } else if (damage == "foreign") {
        execOn(target, {"CREATE TABLE t (x)"});
    } else if (damage == "middle" && command == "open") {
        bigBase(pf, "target.cloth");
        damageMiddle(target);
    } else if (damage == "busy") {
        pf.makeBase("target.cloth");
    } else if (damage == "busy, in use") {
        // Locking the target then locks the base the window is already using.
        target = current;
    } else if (damage == "no template") {
        QFile::remove(pf.path("Vestora.dat"));
    } else if (damage == "text template") {
        QFile::remove(pf.path("Vestora.dat"));
        // Removing the file first makes the writer create a new file, so no old template bytes
        // remain after the text.
        writeFile(pf.path("Vestora.dat"), "not a base\n");
    } else if (damage == "no folder") {
        target = pf.path("no such folder/target.cloth");
    } else if (damage == "middle" && command == "saveas") {
        writeFile(target, "the old file"); // replaced only by a whole copy
    }
    // This is empty when the file does not exist. For New and Save As it must be unchanged after
    // the failure.
    const QByteArray targetBefore = fileBytes(target);

    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    const QString caption = w.windowTitle();
    const int cards = w.data()->tblCard->recordCount();
    // The damage comes after the window has read its cards, so the caption and card count above
    // are from a healthy base. Only the later copy meets the zeroed pages.
    if (damage == "middle" && command == "saveas")
        damageMiddle(current);

    // A confirmation for overwriting an existing target, so the failure comes from the damage and
    // not from a refusal.
    prompter.answers << true; // replace an existing file
    {
        // The holder lives only in this block, so the lock is released before the checks below
        // read the window's state.
        std::unique_ptr<BaseHolder> holder;
        if (damage.startsWith("busy"))
            holder = std::make_unique<BaseHolder>(target);
        if (command == "open") {
            prompter.openFiles << target;
            w.actions().aBaseOpen->trigger();
        } else {
            prompter.saveFiles << target;
            (command == "new" ? w.actions().aBaseNew : w.actions().aBaseSaveAs)->trigger();
        }
    }

    QCOMPARE(prompter.texts("error").size(), 1);
    QVERIFY2(prompter.texts("error").constFirst().contains(says),
             qPrintable(prompter.texts("error").constFirst()));
    // A failed command in a running window reports an error; it must not fall back to the start-up
    // connection question.
    QVERIFY(!prompter.texts("question").contains(kFailure));
    QVERIFY(!w.terminationRequested());
    QCOMPARE(w.base()->CurrentBasePath, current);
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(storedFileName(pf), current);
    QVERIFY(w.data()->tblCard->isOpen());
    QCOMPARE(w.data()->tblCard->recordCount(), cards);
    // Open writes nothing to the target, so its bytes and leftover temporary files are checked
    // only for commands that write.
    if (command != "open") {
        QCOMPARE(fileBytes(target), targetBefore);
        QCOMPARE(leftovers(pf), QStringList());
    }
}

void TestBaseLifecycle::newBaseFlow() {
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    const QString target = pf.demoBase("target.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);

    // Over an existing file: the question names it; No leaves it.
    prompter.saveFiles << target;
    // No answer is queued, so the prompter answers No, the same way brokenBaseAsksToConnect relies
    // on it.
    w.actions().aBaseNew->trigger();
    const QString question = "ВНИМАНИЕ! База данных [" + target +
                             "] существует, данные будут БЕЗВОЗВРАТНО утеряны!\nПродолжить?";
    QCOMPARE(prompter.texts("question"), QStringList{question});
    // The overwrite question must default to No, because Yes destroys the existing file.
    QVERIFY(prompter.shown.last().defaultNo);
    QCOMPARE(prompter.dialogTitles.last(), QString("Введите имя новой базы данных"));
    QCOMPARE(w.base()->CurrentBasePath, current);

    // Yes replaces it with an empty base and opens it.
    prompter.saveFiles << target;
    prompter.answers << true;
    w.actions().aBaseNew->trigger();
    QCOMPARE(w.base()->CurrentBasePath, target);
    // A new base starts from the template and holds no cards, although the file it replaced had
    // demo cards.
    QCOMPARE(w.data()->tblCard->recordCount(), 0);
    QCOMPARE(storedFileName(pf), target);
    QVERIFY(prompter.texts("error").isEmpty());
}

void TestBaseLifecycle::sameBaseBySpelling_data() {
    QTest::addColumn<QString>("spelling");
    QTest::newRow("exact") << "current.cloth";
    // "sub" is created in the test, so this path resolves to current.cloth through a real folder.
    QTest::newRow("dot-dot") << "sub/../current.cloth";
    QTest::newRow("symlink") << "link.cloth";
}

void TestBaseLifecycle::sameBaseBySpelling() {
    QFETCH(QString, spelling);
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    QDir(pf.folder()).mkdir("sub");
    // A symbolic link to the base in use. The refusal must follow the link to the same file.
    QFile::link(current, pf.path("link.cloth"));
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    const int cards = w.data()->tblCard->recordCount();
    for (QAction *command : {w.actions().aBaseNew, w.actions().aBaseSaveAs}) {
        prompter.shown.clear();
        prompter.saveFiles << pf.path(spelling);
        prompter.answers << true; // would confirm an overwrite if one were asked
        command->trigger();
        // Both commands are refused before any overwrite question. The queued Yes therefore stays
        // unused, and the file in use is neither emptied nor replaced.
        QCOMPARE(prompter.texts("error"), QStringList{"База данных открыта!"});
        QVERIFY(prompter.texts("question").isEmpty());
    }
    QCOMPARE(w.base()->CurrentBasePath, current);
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
    w.actions().aBaseNew->trigger();
    // The message names the full path of the missing template and ends with the reason on its own
    // line.
    QCOMPARE(prompter.texts("error"),
             QStringList{" Ошибка чтения файла: " + pf.path("Vestora.dat") + "\nФайл не найден."});
    // No empty file is left, and the base in use stays.
    QVERIFY(prompter.texts("question").isEmpty());
    // The check for the template comes before the target file is created.
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(w.base()->CurrentBasePath, current);
}

void TestBaseLifecycle::saveAsCopiesAndSwitches() {
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    const QString copy = pf.path("copy.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    const int cards = w.data()->tblCard->recordCount();
    prompter.saveFiles << copy;
    w.actions().aBaseSaveAs->trigger();
    QCOMPARE(prompter.dialogTitles.last(), QString("Введите новое имя базы данных"));
    // No question is shown, because copy.cloth did not exist before the save.
    QVERIFY(prompter.shown.isEmpty());
    QCOMPARE(w.base()->CurrentBasePath, copy);
    QVERIFY(w.windowTitle().endsWith(">>" + copy));
    QCOMPARE(storedFileName(pf), copy);
    QCOMPARE(w.data()->tblCard->recordCount(), cards);

    // Further edits go to the copy; the old file keeps the data as at the save.
    Table *card = w.data()->tblCard;
    card->first();
    card->fieldByName("Card_Name")->setAsString("Изменено после сохранения");
    card->post();
    // Counting the edited name in the old file proves that the post went to the copy. The old file
    // must show zero such rows.
    QCOMPARE(scalar(current, "SELECT COUNT(*) FROM tblCard WHERE Card_Name = 'Изменено после "
                             "сохранения'")
                 .toInt(),
             0);
}

void TestBaseLifecycle::templateBaseIsNeverATarget_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("spelling");
    QTest::newRow("new base") << QString("new") << QString("Vestora.dat");
    QTest::newRow("save as") << QString("saveas") << QString("Vestora.dat");
    QTest::newRow("save as, another spelling")
        << QString("saveas") << QString("sub/../Vestora.dat");
}

void TestBaseLifecycle::templateBaseIsNeverATarget() {
    QFETCH(QString, command);
    QFETCH(QString, spelling);
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    QDir(pf.folder()).mkdir("sub");
    const QByteArray templateBytes = fileBytes(pf.path("Vestora.dat"));
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    prompter.saveFiles << pf.path(spelling);
    prompter.answers << true;
    (command == "new" ? w.actions().aBaseNew : w.actions().aBaseSaveAs)->trigger();
    QCOMPARE(prompter.texts("error").size(), 1);
    // The error starts with the template's file name followed by an em dash, whichever path
    // spelling was used.
    QVERIFY(prompter.texts("error").constFirst().startsWith("Vestora.dat — "));
    QVERIFY(prompter.texts("question").isEmpty());
    // The template's bytes are compared with those taken before the window started, so neither an
    // overwrite nor a copy over it went through.
    QCOMPARE(fileBytes(pf.path("Vestora.dat")), templateBytes);
    QCOMPARE(w.base()->CurrentBasePath, current);
}

void TestBaseLifecycle::unsavedCardQuestion_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    // The Russian button names become part of each row's name.
    const QList<QPair<const char *, Prompter::Answer>> answers = {
        {"Да", Prompter::Answer::Yes},
        {"Нет", Prompter::Answer::No},
        {"Отмена", Prompter::Answer::Cancel}};
    for (const char *command : {"close", "open", "new", "saveas", "refresh"})
        for (const auto &[name, answer] : answers)
            QTest::addRow("%s, %s", command, name) << QString(command) << int(answer);
}

// A card with unsaved changes is saved (Да) or dropped (Нет) before the command goes on;
// Отмена stops the command and keeps the card in editing.
void TestBaseLifecycle::unsavedCardQuestion() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    const auto said = Prompter::Answer(answer);
    ProgramFolder pf;
    const QString current = pf.demoBase("current.cloth");
    const QString other = pf.demoBase("other.cloth");
    const QString target = pf.path("target.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), current, &prompter);
    // The window is shown so that the line edit can take focus and receive the typed keys.
    w.show();
    Table *card = w.data()->tblCard;
    card->first();
    // The bookmark is later matched against ID_CARD to read this card's name straight from the
    // file.
    const qint64 id = card->bookmark();
    // Typed into the card pane, not yet saved.
    auto *name = w.findChild<QLineEdit *>("DBEdit1");
    QVERIFY(name);
    name->setFocus();
    name->selectAll();
    typeText(name, "Пальто новое");
    // Typing alone has put the card into editing, with nothing posted yet.
    QCOMPARE(card->state(), Table::Edit);

    // The three-way answer is queued for the one save question that every command must ask first.
    prompter.threeWayAnswers << said;
    bool done = false;
    // Each branch sets done from the command's visible effect: the window hidden, the base
    // switched, or the card back in browsing.
    if (command == "close") {
        w.close();
        done = !w.isVisible();
    } else if (command == "open") {
        prompter.openFiles << other;
        w.actions().aBaseOpen->trigger();
        done = w.base()->CurrentBasePath == other;
    } else if (command == "refresh") {
        w.actions().dxBarDBNavRefresh1->trigger();
        done = card->state() == Table::Browse;
    } else {
        prompter.saveFiles << target;
        (command == "new" ? w.actions().aBaseNew : w.actions().aBaseSaveAs)->trigger();
        done = w.base()->CurrentBasePath == target;
    }

    QCOMPARE(prompter.texts("questionWithCancel"),
             QStringList{"Сохранить изменения карточки «Пальто новое»?"});
    QVERIFY(prompter.texts("errorBox").isEmpty());
    QCOMPARE(done, said != Prompter::Answer::Cancel);
    const QString stored =
        scalar(current, QString("SELECT Card_Name FROM tblCard WHERE ID_CARD = %1").arg(id))
            .toString();
    // The file holds the typed name only after Да. Нет and Отмена both leave the old name in the
    // base.
    QCOMPARE(stored == "Пальто новое", said == Prompter::Answer::Yes);
    if (said == Prompter::Answer::Cancel) {
        QCOMPARE(card->state(), Table::Edit);
        QCOMPARE(w.data()->tblCardCard_Name->asString(), QString("Пальто новое"));
    }
    // For Save As with Да, the card is posted before the copy, so the copy already holds the new
    // name. After New, the target is an empty base and is not checked.
    if (command == "saveas" && said == Prompter::Answer::Yes) // the copy has the saved card
        QCOMPARE(scalar(target, QString("SELECT Card_Name FROM tblCard WHERE ID_CARD = %1").arg(id))
                     .toString(),
                 QString("Пальто новое"));
}

// Another program in the middle of a write: the journal keeps what it showed, says the base
// is busy, and works again once the base is free.
void TestBaseLifecycle::busyBaseKeepsTheJournal() {
    ProgramFolder pf;
    const QString base = pf.demoBase("current.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), base, &prompter);
    Table *card = w.data()->tblCard;
    const int cards = card->recordCount();
    // A record other than the first is chosen, so keeping the cursor after a failed refresh is a
    // real check.
    card->setRecNo(2);
    const qint64 current = card->bookmark();
    {
        BaseHolder holder(base);
        w.actions().dxBarDBNavRefresh1->trigger();
        QCOMPARE(prompter.texts("errorBox").size(), 1);
        QCOMPARE(messagePart(prompter.texts("errorBox").constFirst()), kBusy);
        // The error box joins the program's message with SQLite's own text. messagePart and
        // originalPart split it, and the original must show the lock.
        QVERIFY(
            originalPart(prompter.texts("errorBox").constFirst()).contains("database is locked"));
        QVERIFY(card->isOpen());
        QCOMPARE(card->recordCount(), cards);
        QCOMPARE(card->bookmark(), current);
        QVERIFY(w.actions().dxBarDBNavRefresh1->isEnabled());
        // Refresh and Insert stay enabled, so the user can try again once the other program is
        // done.
        QVERIFY(w.actions().dxBarDBNavInsert1->isEnabled());

        // A save meanwhile is refused the same way and the card stays in editing.
        w.data()->tblCardCard_Name->setAsString("Во время чужой записи");
        w.actions().dxBarDBNavPost1->trigger();
        QCOMPARE(prompter.texts("errorBox").size(), 2);
        QCOMPARE(messagePart(prompter.texts("errorBox").last()), kBusy);
        QCOMPARE(card->state(), Table::Edit);
    }
    // The holder has rolled back, so the same pending edit now posts without a new prompt.
    w.actions().dxBarDBNavPost1->trigger();
    QCOMPARE(card->state(), Table::Browse);
    w.actions().dxBarDBNavRefresh1->trigger();
    // The count is still 2: the refresh after the lock is gone adds no error.
    QCOMPARE(prompter.texts("errorBox").size(), 2);
    QCOMPARE(card->recordCount(), cards);
    QCOMPARE(scalar(base, "SELECT COUNT(*) FROM tblCard WHERE Card_Name = 'Во время чужой записи'")
                 .toInt(),
             1);
}

void TestBaseLifecycle::pathsAreStoredWhole_data() {
    QTest::addColumn<QString>("folder");     // where the base lies, in the program folder
    QTest::addColumn<QString>("workingDir"); // the start's working folder, in the program folder
    QTest::addColumn<QString>("argument");   // the base as the command line names it
    const auto row = [](const char *name, const QString &folder, const QString &workingDir,
                        const QString &argument) {
        QTest::newRow(name) << folder << workingDir << argument;
    };
    row("relative", "", "", "base.cloth");
    // Started from pf/sub, "../base.cloth" names pf/base.cloth. The stored path must be that full
    // path, with no "..".
    row("dot-dot", "", "sub", "../base.cloth");
    row("dot-dot inside", "bases", "", "sub/../bases/base.cloth");
    row("é and қ, relative", "José қ", "", "José қ/base.cloth");
    // "<full>" is a marker that the test replaces with the base's absolute path.
    row("é and қ, full", "José қ", "sub", "<full>");
}

// The remembered base is a full path that the next start, from any folder, opens again.
void TestBaseLifecycle::pathsAreStoredWhole() {
    QFETCH(QString, folder);
    QFETCH(QString, workingDir);
    QFETCH(QString, argument);
    ProgramFolder pf;
    QDir(pf.folder()).mkpath("sub");
    // With an empty folder, "." asks for the program folder itself, which already exists.
    QDir(pf.folder()).mkpath(folder.isEmpty() ? "." : folder);
    const QString base = pf.makeBase(folder.isEmpty() ? "base.cloth" : folder + "/base.cloth");
    QVERIFY(QFileInfo::exists(base));
    const QString before = QDir::currentPath();
    // Relative arguments are resolved against this working folder, so it must be set before the
    // window starts.
    QVERIFY(QDir::setCurrent(pf.path(workingDir)));
    {
        TestPrompter prompter;
        TfmMainVestora w(pf.folder(), argument == "<full>" ? base : argument, &prompter);
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(w.base()->CurrentBasePath, base);
        QVERIFY(w.windowTitle().endsWith(">>" + base));
    }
    // The settings are read after the window is destroyed, so the check covers what stays in the
    // file once it is gone.
    QCOMPARE(storedFileName(pf), base);
    // No letter of the path was lost on the way to the settings file.
    QVERIFY(!fileBytes(pf.path("DefParametrs.ini")).contains('?'));

    // The next start, from elsewhere, without an argument.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    {
        TestPrompter prompter;
        TfmMainVestora w(pf.folder(), QString(), &prompter);
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(w.base()->CurrentBasePath, base);
    }
    // The test process's working folder is put back, so later tests resolve relative paths as
    // before.
    QDir::setCurrent(before);
}

// A base the user may not write opens read-only: the caption says so and editing is refused
// at the first key, not at the save.
void TestBaseLifecycle::readOnlyBase() {
    ProgramFolder pf;
    const QString base = pf.demoBase("current.cloth");
    // Only read permissions are kept, for owner, group and others, so nobody may write the file.
    QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = fileBytes(base);
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), base, &prompter);
    w.show();
    QVERIFY(prompter.shown.isEmpty());
    QVERIFY(w.windowTitle().endsWith(">>" + base + " [только чтение]"));
    QVERIFY(!w.actions().dxBarDBNavInsert1->isEnabled());
    QVERIFY(!w.actions().dxBarDBNavEdit1->isEnabled());
    // Refresh still works on a read-only base, while Insert and Edit are disabled.
    QVERIFY(w.actions().dxBarDBNavRefresh1->isEnabled());

    auto *name = w.findChild<QLineEdit *>("DBEdit1");
    QVERIFY(name);
    name->setFocus();
    QTest::keyClicks(name, "x");
    // A single key is enough for the refusal, and the card never leaves browsing.
    QCOMPARE(prompter.texts("errorBox"), QStringList{"База данных открыта только для чтения"});
    QCOMPARE(w.data()->tblCard->state(), Table::Browse);
    w.close();
    // No edit was made, so closing asks no save question.
    QVERIFY(prompter.texts("questionWithCancel").isEmpty());
    // The file is byte for byte the same, so opening read-only wrote nothing at all.
    QCOMPARE(fileBytes(base), before);
}

// The base keeps a price exactly only below 10^11 roubles; a price below zero is a typing
// slip unless the user says otherwise, and Enter means No.
void TestBaseLifecycle::pricesTheBaseCannotKeep() {
    ProgramFolder pf;
    const QString base = pf.demoBase("current.cloth");
    TestPrompter prompter;
    TfmMainVestora w(pf.folder(), base, &prompter);
    Table *card = w.data()->tblCard;
    card->first();
    const qint64 id = card->bookmark();
    // Reads the price straight from the file, which only changes after a successful post.
    const auto storedPrice = [&] {
        return scalar(base, QString("SELECT Card_Price FROM tblCard WHERE ID_CARD = %1").arg(id))
            .toString();
    };
    const QString original = storedPrice();

    struct Case {
        const char *price;
        QList<bool> answers;
        // A null message means the post must show no error box.
        const char *message; // the error shown, or nothing
        bool saved;
    };
    const Case cases[] = {
        {"100000000000",
         {},
         "Цена слишком велика: она должна быть меньше 100 000 000 000 р.",
         false},
        {"-100000000000",
         {},
         "Цена слишком велика: она должна быть меньше 100 000 000 000 р.",
         false},
        {"-5", {false}, nullptr, false},
        {"-5", {true}, nullptr, true},
        {"99999999999.9999", {}, nullptr, true},
    };
    // The cases that must not save come before the first saved -5. That is why comparing with the
    // original stored price stays valid for them.
    for (const Case &c : cases) {
        prompter.shown.clear();
        prompter.answers.clear();
        prompter.answers.append(c.answers);
        // Dropping the previous case's pending edit means every case starts from the record as it
        // was last stored.
        card->cancel();
        w.data()->tblCardCard_Price->setAsString(c.price);
        w.actions().dxBarDBNavPost1->trigger();
        // The price strings are plain ASCII, so Latin-1 gives the same text for Money::fromString.
        const QString row = QString::fromLatin1(c.price);
        QCOMPARE(prompter.texts("errorBox"),
                 c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        if (!c.answers.isEmpty()) {
            QCOMPARE(prompter.texts("question"), QStringList{"Цена меньше нуля. Сохранить?"});
            // The negative-price question defaults to No, so pressing Enter does not save.
            QVERIFY(prompter.shown.constFirst().defaultNo);
        }
        QCOMPARE(card->state() == Table::Browse, c.saved);
        if (c.saved)
            QCOMPARE(w.data()->tblCardCard_Price->asMoney(), Money::fromString(row));
        else
            QCOMPARE(storedPrice(), original);
    }
}

void TestBaseLifecycle::dateInWords_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("words");
    // The day comes without a leading zero, the month in Russian in the genitive case, and the
    // year ends with "г.".
    QTest::newRow("4 June 2004") << QDate(2004, 6, 4) << "4 июня 2004г.";
    QTest::newRow("1 January 2005") << QDate(2005, 1, 1) << "1 января 2005г.";
    QTest::newRow("31 December 2026") << QDate(2026, 12, 31) << "31 декабря 2026г.";
    QTest::newRow("15 May 2010") << QDate(2010, 5, 15) << "15 мая 2010г.";
}

void TestBaseLifecycle::dateInWords() {
    QFETCH(QDate, date);
    QFETCH(QString, words);
    // A time of 23:59 shows that a late hour does not move the date to the next day.
    QCOMPARE(DateInWords(QDateTime(date, QTime(23, 59))), words);
}

// QTEST_MAIN builds the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBaseLifecycle)
#include "tst_baselifecycle.moc"
