/*
 * Integration tests of the main window against a PostgreSQL cluster reached through pgtest. Each
 * test makes scratch bases, drives the window through its named actions, and answers its dialogs
 * with ServerAnswers plugged into TestPrompter::onExec. It then checks the caption, the base
 * remembered in DefParametrs.ini, the rows on each side, and the messages the prompter collected.
 * Before each test, init skips it when no cluster is reachable and sets the password of role
 * vestora_pw to kPassword. The tests search settings and messages for that password to show it is
 * never stored or shown. The cases cover connecting, creating, live change notifications, refused
 * bases, copies between file and server, read-only access and a cut connection.
 */
#include "basecopy.h"
#include "basedata.h"
#include "inifile.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "schema.h"
#include "serverconnect.h"
#include "sqlfixture.h"
#include "testprompter.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

namespace {

// Tests look for the fragment "kassa" in the settings file, captions and messages to prove this
// password never reaches them.
const QString kPassword = QStringLiteral("kassa;pw");

QString storedFileName(const ProgramFolder &pf) {
    return IniFile(pf.path("DefParametrs.ini")).readString("TfmMainVestora", "FileName", "<none>");
}

// Answers the connect dialog with a server base and the password dialogs with the passwords
// queued (the right one when none is left), counting the asks.
struct ServerAnswers {
    ServerAnswers(const QString &base, const QString &dialogPassword,
                  const QQueue<QString> &passwords)
        : base(base)
        , dialogPassword(dialogPassword)
        , passwords(passwords) {}

    QString base;
    QString dialogPassword;
    QQueue<QString> passwords;
    // Counts password input dialogs only. The connect dialog itself does not add to it.
    int asked = 0;
    // The role whose password is kPassword; one test switches it to the cluster owner to reach a
    // base this role has no rights on.
    QString user = QStringLiteral("vestora_pw");
    QString okText; // the connect dialog's button, as shown

    // A connect dialog gets the test host, port 5432, the base, the user and dialogPassword, and
    // its OK caption is recorded. A password input dialog gets the next queued password, or
    // kPassword once the queue is empty. Anything else is rejected. Example: dialogPassword
    // "wrong" with an empty queue fails the first login, the input dialog then gets kPassword, and
    // asked ends at 1.
    int operator()(QDialog *dialog) {
        if (auto *c = qobject_cast<TfmServerConnect *>(dialog)) {
            c->edHost->setText(pgtest::host());
            c->edPort->setValue(5432);
            c->edBase->setText(base);
            c->edUser->setText(user);
            c->edPassword->setText(dialogPassword);
            okText = c->btOk->text();
            return QDialog::Accepted;
        }
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            ++asked;
            input->setTextValue(passwords.isEmpty() ? kPassword : passwords.dequeue());
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
};

void connectCommand(TfmMainVestora &w) {
    QAction *action = w.findChild<QAction *>(QStringLiteral("aServerConnect"));
    QVERIFY(action);
    // Checking the caption as well keeps the menu text under test alongside the command.
    QCOMPARE(action->text(), QStringLiteral("Подключиться к серверу…"));
    action->trigger();
}

// Actions are found by object name, so these strings must match the window's action names.
void trigger(TfmMainVestora &w, const char *name) {
    QAction *action = w.findChild<QAction *>(QLatin1String(name));
    QVERIFY2(action, name);
    action->trigger();
}

// A server base that vestora_pw owns, so that it may make tables in it.
void giveToPasswordRole(const pgtest::ScratchBase &server) {
    // Every call to run here expects an empty result. The base's owner may create tables in its
    // public schema, which creating a new base or saving a copy needs.
    QCOMPARE(pgtest::ScratchBase::run(
                 QStringLiteral("ALTER DATABASE %1 OWNER TO vestora_pw").arg(server.name())),
             QString());
}

// Lets vestora_pw read and write every table of a base the cluster's owner made.
void grantToPasswordRole(const pgtest::ScratchBase &server, const QString &rights) {
    // Sequences are granted too, because rows whose keys come from a sequence need rights on that
    // sequence.
    for (const char *what : {"TABLES", "SEQUENCES"})
        QCOMPARE(pgtest::ScratchBase::run(QStringLiteral("GRANT %1 ON ALL %2 IN SCHEMA public "
                                                         "TO vestora_pw")
                                              .arg(rights, QLatin1String(what)),
                                          server.name()),
                 QString());
}

int tableCount(const pgtest::ScratchBase &server) {
    // Counts only the public schema, so a refused operation is shown to leave no table behind.
    return scalar(server.address(), QStringLiteral("SELECT count(*) FROM pg_tables WHERE "
                                                   "schemaname = 'public'"))
        .toInt();
}

// Each card's key and name, in key order: what a copy must carry over.
QStringList cardsOf(const QString &base) {
    // Named connection so it can be removed afterwards. The inner block destroys the query and the
    // handle before removeDatabase, which Qt requires.
    const QString name = QStringLiteral("cards");
    QStringList rows;
    {
        QSqlDatabase db;
        // Picks the driver from the kind of base: a server address opens through pgtest, a file
        // path through SQLite.
        if (pgtest::isAddress(base)) {
            db = pgtest::open(name, base);
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base);
            db.open();
        }
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT ID_CARD, Card_Name, Card_Price FROM tblCard ORDER BY "
                              "ID_CARD"));
        // Prices are formatted to four places so SQLite's floating value and the server's numeric
        // compare equal: 1999.99 gives "1999.9900" on both.
        while (q.next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(q.value(0).toString(), q.value(1).toString())
                        .arg(q.value(2).toDouble(), 0, 'f', 4);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

class TestServerBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        if (!pgtest::available())
            QSKIP("no PostgreSQL cluster (VESTORA_PG_HOST): run through ctest");
        // An empty result means the role's password is now kPassword. Every test depends on that.
        QCOMPARE(pgtest::ScratchBase::passwordRole(kPassword), QString());
    }

    // An empty server base becomes a new base; its address is the caption and the remembered
    // base, its password is never stored, and the next start reconnects asking for it.
    void connectMakesNewBaseAndComesBack() {
        ProgramFolder pf;
        pgtest::ScratchBase server;
        // The scratch base is handed to vestora_pw so the window, logged in as that role, may
        // create its tables there.
        QCOMPARE(pgtest::ScratchBase::run(
                     QStringLiteral("ALTER DATABASE %1 OWNER TO vestora_pw").arg(server.name())),
                 QString());
        const QString address = server.address(QStringLiteral("vestora_pw"));
        TestPrompter prompter;
        // The dialog password is wrong, so the window must fall back to asking for it. No queued
        // passwords means the ask gets kPassword.
        ServerAnswers answers{server.name(), QStringLiteral("wrong"), {}};
        prompter.onExec = std::ref(answers);
        {
            TfmMainVestora w(pf.folder(), pf.makeBase("a.cloth"), &prompter);
            // The answer to the question that the server base is empty: yes, make a new base
            // there.
            prompter.answers.enqueue(true); // make a new base there
            connectCommand(w);
            QCOMPARE(answers.asked, 1); // the dialog's password was wrong
            QCOMPARE(prompter.texts("question").size(), 1);
            QVERIFY(prompter.texts("question").first().contains(QStringLiteral("пуста")));
            QCOMPARE(prompter.texts("errorBox"), QStringList());
            // The caption ends with ">>" and the address, which names the user but carries no
            // password.
            QVERIFY2(w.windowTitle().endsWith(">>" + address), qPrintable(w.windowTitle()));
            QCOMPARE(storedFileName(pf), address);

            Table *card = w.data()->tblCard;
            QVERIFY(card->isOpen());
            card->append();
            w.data()->tblCardCard_Name->setAsString(QStringLiteral("Платье"));
            // Typed with a comma as the decimal sign; the server must store it as 1999.9900.
            w.data()->tblCardCard_Price->setAsString(QStringLiteral("1999,99"));
            card->post();
        }
        // Read after the window is destroyed, at the end of the inner block, so anything it saves
        // on closing is included.
        QFile settings(pf.path("DefParametrs.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains("kassa"));
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT Card_Price::text FROM tblCard"))
                     .toString(),
                 QStringLiteral("1999.9900"));
        // The price history follows the card on a server base too.
        QCOMPARE(scalar(server.address(), QStringLiteral("SELECT New_Price::text FROM "
                                                         "tblPriceHistory WHERE Old_Price IS NULL"))
                     .toString(),
                 QStringLiteral("1999.9900"));

        // The next start: the password is asked again (a wrong one first), nothing else.
        answers.passwords.enqueue(QStringLiteral("nope"));
        // No base is given, so the window opens the remembered address. It asks twice: "nope"
        // fails, and kPassword succeeds from the empty queue, taking asked from 1 to 3.
        TfmMainVestora w(pf.folder(), QString(), &prompter);
        QCOMPARE(answers.asked, 3);
        QVERIFY2(w.windowTitle().endsWith(">>" + address), qPrintable(w.windowTitle()));
        QCOMPARE(w.data()->tblCard->recordCount(), 1);
        QCOMPARE(w.data()->tblCardCard_Name->asString(), QStringLiteral("Платье"));
        QCOMPARE(prompter.texts("errorBox"), QStringList());
    }

    // Another program's changes appear without a command, at an idle moment: the current card
    // and the selection stay, an edit in progress is never disturbed, the status bar tells.
    // A server base made before the notifications existed gets them when the window opens it.
    void othersChangesAppear_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("withoutNotifications");
        QTest::newRow("file") << false << false;
        QTest::newRow("server") << true << false;
        QTest::newRow("older server base") << true << true;
    }
    void othersChangesAppear() {
        QFETCH(bool, server);
        QFETCH(bool, withoutNotifications);
        ProgramFolder pf;
        // Each row starts from the demo file; the server rows copy it to a scratch base and work
        // on that instead.
        QString base = pf.demoBase("demo.cloth");
        std::unique_ptr<pgtest::ScratchBase> scratch;
        if (server) {
            scratch = std::make_unique<pgtest::ScratchBase>();
            BaseCopy::Options options;
            options.emptyBase = pf.path("Vestora.dat");
            BaseCopy::copy(base, scratch->address(), options);
            base = scratch->address();
            // As an older program left it: no notifications, the marking codes' table to come.
            if (withoutNotifications)
                for (const char *statement :
                     {"DROP FUNCTION vestora_notify() CASCADE", "DROP TABLE tblMarkCode",
                      "UPDATE vestora_schema SET version = 2"})
                    QCOMPARE(
                        pgtest::ScratchBase::run(QString::fromLatin1(statement), scratch->name()),
                        QString());
        }
        TestPrompter prompter;
        TfmMainVestora w(pf.folder(), base, &prompter);
        // The window must have installed one notify trigger per table of the schema when opening
        // the base.
        if (server)
            QCOMPARE(scalar(base, QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname "
                                                 "LIKE '%_notify'"))
                         .toInt(),
                     int(Schema::allTables().size()));
        Table *card = w.data()->tblCard;
        const int name = w.data()->tblCardCard_Name->index();
        // Bookmarks stay valid across a reload, unlike row numbers, so the selection and current
        // card are compared by bookmark.
        const Table::Bookmark first = card->rowBookmark(0), third = card->rowBookmark(2);
        card->setRecNo(1);
        const Table::Bookmark current = card->bookmark();
        w.journalGrid()->selectBookmarks({first, third});
        auto nameOf = [&](Table::Bookmark b) {
            return card->rowText(card->rowOfBookmark(b), name);
        };

        // The change comes from a separate connection, as another program's would; the window is
        // told nothing directly.
        execOn(base, {QStringLiteral("UPDATE tblCard SET Card_Name = 'Чужая правка' WHERE "
                                     "ID_CARD = %1")
                          .arg(first)});
        // Allows up to ten seconds for the idle-time refresh to pick up the change.
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(first), QStringLiteral("Чужая правка"), 10000);
        QCOMPARE(card->bookmark(), current);
        QCOMPARE(w.journalGrid()->selectedBookmarks(), QList<Table::Bookmark>({first, third}));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("Данные обновлены другим пользователем"));
        // Offscreen the window may be hidden, in which case the status bar cannot be visible
        // either.
        QVERIFY(w.statusBar()->isVisible() || !w.isVisible());

        // A card being edited: nothing is read until the edit ends.
        w.data()->tblCardCard_Name->setAsString(QStringLiteral("Моя правка"));
        QCOMPARE(card->state(), Table::Edit);
        execOn(base, {QStringLiteral("UPDATE tblCard SET Card_Name = 'Вторая' WHERE ID_CARD = %1")
                          .arg(first)});
        // A fixed wait gives a refresh time to run if it were going to; the card must still hold
        // the typed name and the grid the older one.
        QTest::qWait(4000);
        QCOMPARE(card->state(), Table::Edit);
        QCOMPARE(w.data()->tblCardCard_Name->asString(), QStringLiteral("Моя правка"));
        QCOMPARE(nameOf(first), QStringLiteral("Чужая правка"));
        // Ending the edit lets the postponed refresh run, bringing in the second outside change.
        card->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(first), QStringLiteral("Вторая"), 10000);
        QCOMPARE(card->bookmark(), current);
        QCOMPARE(prompter.shown.size(), 0);
    }

    // A server base of another program, or of a newer version, is refused and the base in use
    // stays; so is an address the server does not know.
    void strangeServerBasesAreRefused_data() {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("another program's tables")
            << QStringList{"CREATE TABLE invoices (id INTEGER)"} << "другой программы";
        QTest::newRow("newer version")
            << QStringList{"UPDATE vestora_schema SET version = 99"} << "более новой версией";
        // "DROP" is a marker, not SQL: the scratch base is gone before the window tries to
        // connect.
        QTest::newRow("no such base") << QStringList{"DROP"} << "нет базы данных";
    }
    void strangeServerBasesAreRefused() {
        QFETCH(QStringList, setup);
        QFETCH(QString, sentence);
        ProgramFolder pf;
        auto server = std::make_unique<pgtest::ScratchBase>();
        const QString name = server->name();
        // The newer-version row needs the program's tables first, so that only the version number
        // is wrong.
        if (setup.first().startsWith(QLatin1String("UPDATE"))) {
            BaseCopy::Options options;
            options.emptyBase = pf.path("Vestora.dat");
            BaseCopy::copy(pf.path("Vestora.dat"), server->address(), options);
        }
        // name was taken earlier, so the connect dialog still asks for the base after the
        // ScratchBase is gone.
        if (setup.first() == QLatin1String("DROP"))
            server.reset();
        else
            execOn(server->address(), setup);
        // Full rights for vestora_pw, so the refusal comes from what is in the base rather than
        // from permissions.
        if (server)
            for (const char *grant : {"TABLES", "SEQUENCES"})
                pgtest::ScratchBase::run(
                    QStringLiteral("GRANT ALL ON ALL %1 IN SCHEMA public TO vestora_pw")
                        .arg(QLatin1String(grant)),
                    name);

        TestPrompter prompter;
        ServerAnswers answers{name, kPassword, {}};
        prompter.onExec = std::ref(answers);
        const QString file = pf.makeBase("a.cloth");
        TfmMainVestora w(pf.folder(), file, &prompter);
        const QString caption = w.windowTitle();
        connectCommand(w);
        // A refusal may come through either kind of error message, so both are searched.
        const QStringList told = prompter.texts("errorBox") + prompter.texts("error");
        QVERIFY2(told.join(u'\n').contains(sentence), qPrintable(told.join(u'\n')));
        // The refused base must leave the caption, the remembered base and the open table
        // unchanged.
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(storedFileName(pf), file);
        QVERIFY(w.data()->tblCard->isOpen());
    }

    // The base in use, a file or a server base, saved into an empty server base: every card with
    // its key, the card being edited too (the user said so), the key counter; then the window
    // works on the copy, its address in the caption and the settings, its password nowhere.
    void saveBaseToServer_data() {
        QTest::addColumn<bool>("fromServer");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void saveBaseToServer() {
        QFETCH(bool, fromServer);
        ProgramFolder pf;
        QString source = pf.demoBase("demo.cloth");
        // The last card is deleted, so the source's key counter stays past the largest remaining
        // key. If the copy rebuilt the counter from the data, the next key would be lastKey;
        // carrying the counter over gives lastKey + 1.
        const qint64 lastKey =
            scalar(source, QStringLiteral("SELECT max(ID_CARD) FROM tblCard")).toLongLong();
        execOn(source, {QStringLiteral("DELETE FROM tblCard WHERE ID_CARD = %1").arg(lastKey)});
        std::unique_ptr<pgtest::ScratchBase> from;
        if (fromServer) {
            from = std::make_unique<pgtest::ScratchBase>();
            BaseCopy::Options options;
            options.emptyBase = pf.path("Vestora.dat");
            BaseCopy::copy(source, from->address(), options);
            source = from->address();
        }
        pgtest::ScratchBase target;
        // The target is empty and owned by vestora_pw, and the right password is in the dialog, so
        // no password is asked.
        giveToPasswordRole(target);
        const QString address = target.address(QStringLiteral("vestora_pw"));
        TestPrompter prompter;
        ServerAnswers answers{target.name(), kPassword, {}};
        prompter.onExec = std::ref(answers);
        {
            TfmMainVestora w(pf.folder(), source, &prompter);
            Table *card = w.data()->tblCard;
            card->setRecNo(2);
            // The card is left in editing, with no post, before saving.
            w.data()->tblCardCard_Name->setAsString(QStringLiteral("Правка перед сохранением"));
            // Answers the three-way question about the pending edit with Yes, so it is saved
            // before the copy.
            prompter.threeWayAnswers.enqueue(Prompter::Answer::Yes);
            trigger(w, "aServerBaseSaveAs");
            QCOMPARE(prompter.texts("errorBox") + prompter.texts("error"), QStringList());
            // The connect dialog serves several commands; its OK caption tells which one opened
            // it.
            QCOMPARE(answers.okText, QStringLiteral("Сохранить"));
            QCOMPARE(answers.asked, 0);
            QVERIFY2(w.windowTitle().endsWith(">>" + address), qPrintable(w.windowTitle()));
            QCOMPARE(storedFileName(pf), address);

            // The source holds the edit, proving it was posted before copying, and the target must
            // match it row for row.
            const QStringList cards = cardsOf(source);
            QVERIFY(cards.join(u'\n').contains(QStringLiteral("|Правка перед сохранением|")));
            QCOMPARE(cardsOf(target.address()), cards);
            QCOMPARE(card->recordCount(), cards.size());

            // The window writes to the copy; a new card takes the key after the deleted one.
            card->append();
            w.data()->tblCardCard_Name->setAsString(QStringLiteral("Новая на сервере"));
            card->post();
            // After the new card, the largest key is lastKey + 1: the counter came with the copy.
            QCOMPARE(scalar(target.address(), QStringLiteral("SELECT max(ID_CARD) FROM tblCard"))
                         .toLongLong(),
                     lastKey + 1);
            // The source keeps its row count; the window now writes only to the target.
            QCOMPARE(cardsOf(source).size(), cards.size());
        }
        QFile settings(pf.path("DefParametrs.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains("kassa"));
    }

    // Saving to a server base that cannot take the copy is refused clearly, and the base in use
    // stays as it was: the caption, the remembered base, the journal; nothing is left on the
    // server.
    void saveBaseToServerRefused_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<QString>("sentence");
        // "copy" puts the program's own tables into the target, so the target is not empty.
        QTest::newRow("a base of ours there")
            << "copy" << false << "в ней уже есть база данных программы";
        QTest::newRow("another program's tables")
            << "CREATE TABLE invoices (id INTEGER)" << false << "в ней таблицы другой программы";
        // "self" names the base in use as the target. The cluster owner logs in, since vestora_pw
        // has no rights there.
        QTest::newRow("the base in use") << "self" << true << "База данных открыта!";
        QTest::newRow("a card the server cannot take")
            << "long name" << false << "Значение не помещается в поле базы данных";
        QTest::newRow("a card the server cannot take, from a server")
            << "long name" << true << "Значение не помещается в поле базы данных";
        QTest::newRow("no such base") << "drop" << false << "нет базы данных";
    }
    void saveBaseToServerRefused() {
        QFETCH(QString, setup);
        QFETCH(bool, fromServer);
        QFETCH(QString, sentence);
        ProgramFolder pf;
        BaseCopy::Options options;
        options.emptyBase = pf.path("Vestora.dat");
        QString source = pf.demoBase("demo.cloth");
        // 60 characters, stored freely by SQLite but longer than the server's column for the name.
        if (setup == QLatin1String("long name")) {
            // SQLite keeps any length; the server's column does not.
            execOn(source, {QStringLiteral("INSERT INTO tblCard (Card_Name) VALUES ('%1')")
                                .arg(QString(60, u'ж'))});
        }
        std::unique_ptr<pgtest::ScratchBase> from;
        if (fromServer) {
            from = std::make_unique<pgtest::ScratchBase>();
            // The source server base gets an unlimited column for the name, so the long card
            // exists there and only the target refuses it.
            if (setup == QLatin1String("long name")) {
                // Widened on the server that holds it, so that only the target refuses.
                BaseCopy::copy(pf.demoBase("plain.cloth"), from->address(), options);
                execOn(from->address(),
                       {QStringLiteral("ALTER TABLE tblCard ALTER COLUMN Card_Name TYPE TEXT"),
                        QStringLiteral("INSERT INTO tblCard (Card_Name) VALUES ('%1')")
                            .arg(QString(60, u'ж'))});
            } else {
                BaseCopy::copy(source, from->address(), options);
            }
            source = from->address();
        }
        auto target = std::make_unique<pgtest::ScratchBase>();
        giveToPasswordRole(*target);
        const QString name = setup == QLatin1String("self") ? from->name() : target->name();
        if (setup == QLatin1String("copy"))
            BaseCopy::copy(pf.path("Vestora.dat"), target->address(), options);
        else if (setup.startsWith(QLatin1String("CREATE")))
            execOn(target->address(), {setup});
        else if (setup == QLatin1String("drop"))
            target.reset();
        // With the target dropped there is nothing to count, so 0 stands in and the later count is
        // skipped.
        const int tablesBefore = target ? tableCount(*target) : 0;

        TestPrompter prompter;
        ServerAnswers answers{name, kPassword, {}};
        if (setup == QLatin1String("self"))
            answers.user = QStringLiteral("postgres");
        prompter.onExec = std::ref(answers);
        TfmMainVestora w(pf.folder(), source, &prompter);
        const QString caption = w.windowTitle();
        const QString remembered = storedFileName(pf);
        const int cards = w.data()->tblCard->recordCount();
        trigger(w, "aServerBaseSaveAs");
        const QString told = (prompter.texts("errorBox") + prompter.texts("error")).join(u'\n');
        QVERIFY2(told.contains(sentence), qPrintable(told));
        // The message must not echo the password, even when the failure concerns the login.
        QVERIFY(!told.contains(kPassword));
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(storedFileName(pf), remembered);
        QVERIFY(w.data()->tblCard->isOpen());
        QCOMPARE(w.data()->tblCard->recordCount(), cards);
        if (target)
            QCOMPARE(tableCount(*target), tablesBefore);
        // The window goes on working on its base.
        w.data()->tblCard->setRecNo(1);
        w.data()->tblCardCard_Name->setAsString(QStringLiteral("Дальше"));
        w.data()->tblCard->post();
        QVERIFY(cardsOf(source).join(u'\n').contains(QStringLiteral("|Дальше|")));
    }

    // "Новая база данных на сервере…" makes the program's tables in an empty server base and
    // works on it; a base with any table (ours, a newer one of ours, another program's) is
    // refused as it is.
    void newServerBase_data() {
        QTest::addColumn<QString>("setup");
        // An empty sentence means success; otherwise the text must appear in an error message.
        QTest::addColumn<QString>("sentence"); // empty: the new base opens
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("a base of ours") << "copy"
                                        << "в ней уже есть база данных программы";
        QTest::newRow("a newer base of ours") << "UPDATE vestora_schema SET version = 99"
                                              << "в ней уже есть база данных программы";
        QTest::newRow("another program's tables") << "CREATE TABLE invoices (id INTEGER)"
                                                  << "в ней таблицы другой программы";
    }
    void newServerBase() {
        QFETCH(QString, setup);
        QFETCH(QString, sentence);
        ProgramFolder pf;
        pgtest::ScratchBase target;
        giveToPasswordRole(target);
        // The "copy" and newer-version rows need the program's tables in the target; the newer one
        // then raises the version.
        if (setup == QLatin1String("copy") || setup.startsWith(QLatin1String("UPDATE"))) {
            BaseCopy::Options options;
            options.emptyBase = pf.path("Vestora.dat");
            BaseCopy::copy(pf.path("Vestora.dat"), target.address(), options);
        }
        if (setup.startsWith(QLatin1String("UPDATE")) || setup.startsWith(QLatin1String("CREATE")))
            execOn(target.address(), {setup});
        const int tablesBefore = tableCount(target);
        const QString address = target.address(QStringLiteral("vestora_pw"));

        TestPrompter prompter;
        // With no dialog password, the input dialog is asked exactly once and gets kPassword.
        ServerAnswers answers{target.name(), QString(), {}}; // the password is asked
        prompter.onExec = std::ref(answers);
        const QString file = pf.demoBase("demo.cloth");
        TfmMainVestora w(pf.folder(), file, &prompter);
        const QString caption = w.windowTitle();
        trigger(w, "aServerBaseNew");
        QCOMPARE(answers.okText, QStringLiteral("Создать"));
        QCOMPARE(answers.asked, 1);
        const QString told = (prompter.texts("errorBox") + prompter.texts("error")).join(u'\n');
        if (sentence.isEmpty()) {
            QCOMPARE(told, QString());
            QVERIFY2(w.windowTitle().endsWith(">>" + address), qPrintable(w.windowTitle()));
            QCOMPARE(storedFileName(pf), address);
            QVERIFY(w.data()->tblCard->isOpen());
            QCOMPARE(w.data()->tblCard->recordCount(), 0);
            // The base made by the command must pass BaseCopy's own check with no problems listed.
            const QString check = BaseCopy::check(target.address()).problems.join(u'\n');
            QVERIFY2(check.isEmpty(), qPrintable(check));
        } else {
            QVERIFY2(told.contains(sentence), qPrintable(told));
            QCOMPARE(w.windowTitle(), caption);
            QCOMPARE(storedFileName(pf), file);
            // The demo file stays open with its cards when the target is refused.
            QVERIFY(w.data()->tblCard->recordCount() > 0);
            QCOMPARE(tableCount(target), tablesBefore);
        }
    }

    // A password in the address on the command line is used and never shown nor stored; a user
    // who may only read works read-only, as on a read-only file.
    void readOnlyUserWithPasswordInAddress() {
        ProgramFolder pf;
        pgtest::ScratchBase server;
        BaseCopy::Options options;
        options.emptyBase = pf.path("Vestora.dat");
        BaseCopy::copy(pf.demoBase("demo.cloth"), server.address(), options);
        // Only SELECT is granted, so the role can read every table and write none.
        grantToPasswordRole(server, QStringLiteral("SELECT"));
        TestPrompter prompter;
        ServerAnswers answers{server.name(), QString(), {}};
        prompter.onExec = std::ref(answers);
        {
            // The password comes inside the address, so no dialog asks for it, and asked stays 0.
            TfmMainVestora w(pf.folder(), server.address(QStringLiteral("vestora_pw"), kPassword),
                             &prompter);
            QCOMPARE(answers.asked, 0);
            QCOMPARE(prompter.texts("errorBox") + prompter.texts("error"), QStringList());
            const QString title = w.windowTitle();
            // The caption shows the address without the password and marks the base read-only.
            QVERIFY2(title.endsWith(">>" + server.address(QStringLiteral("vestora_pw")) +
                                    " [только чтение]"),
                     qPrintable(title));
            QVERIFY(!title.contains(QLatin1String("kassa")));
            QVERIFY(w.data()->tblCard->recordCount() > 0);
            QVERIFY(!w.data()->tblCard->canModify());
            // The remembered address names the user only, so the next start would have to ask for
            // the password.
            QCOMPARE(storedFileName(pf), server.address(QStringLiteral("vestora_pw")));
        }
        QFile settings(pf.path("DefParametrs.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains("kassa"));
    }

    // The server's connection cut in the middle of work: the save fails clearly, the card stays
    // in editing with what was typed, nothing is written; the next save connects again.
    void connectionCutDuringSave() {
        ProgramFolder pf;
        pgtest::ScratchBase server;
        BaseCopy::Options options;
        options.emptyBase = pf.path("Vestora.dat");
        BaseCopy::copy(pf.demoBase("demo.cloth"), server.address(), options);
        TestPrompter prompter;
        TfmMainVestora w(pf.folder(), server.address(), &prompter);
        Table *card = w.data()->tblCard;
        card->setRecNo(1);
        const qint64 key = card->bookmark();
        const QString sql =
            QStringLiteral("SELECT Card_Name FROM tblCard WHERE ID_CARD = %1").arg(key);
        const QString before = scalar(server.address(), sql).toString();
        w.data()->tblCardCard_Name->setAsString(QStringLiteral("После обрыва"));
        // Ends every other session on the base, including the window's own connection, while the
        // card is being edited.
        QCOMPARE(pgtest::ScratchBase::run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                         "pg_stat_activity WHERE datname = '%1' "
                                                         "AND pid <> pg_backend_pid()")
                                              .arg(server.name())),
                 QString());
        // The post command; with the connection gone it must fail with the lost-connection
        // message.
        trigger(w, "dxBarDBNavPost1");
        const QString told = (prompter.texts("errorBox") + prompter.texts("error")).join(u'\n');
        QVERIFY2(told.contains(QStringLiteral("Связь с сервером базы данных потеряна")),
                 qPrintable(told));
        QCOMPARE(card->state(), Table::Edit);
        QCOMPARE(w.data()->tblCardCard_Name->asString(), QStringLiteral("После обрыва"));
        // The row on the server still holds the name from before the edit.
        QCOMPARE(scalar(server.address(), sql).toString(), before);

        // Cleared so the next check sees only what the second save reports.
        prompter.shown.clear();
        trigger(w, "dxBarDBNavPost1");
        QCOMPARE(prompter.texts("errorBox") + prompter.texts("error"), QStringList());
        // The second save reconnects and posts, leaving the card out of editing and the new name
        // on the server.
        QCOMPARE(card->state(), Table::Browse);
        QCOMPARE(scalar(server.address(), sql).toString(), QStringLiteral("После обрыва"));
    }

    // "Сохранить базу как..." on a server base writes a file base with every card and its key,
    // which then is the base in use; the server base stays as it was.
    void saveServerBaseToFile() {
        ProgramFolder pf;
        pgtest::ScratchBase server;
        BaseCopy::Options options;
        options.emptyBase = pf.path("Vestora.dat");
        BaseCopy::copy(pf.demoBase("demo.cloth"), server.address(), options);
        TestPrompter prompter;
        TfmMainVestora w(pf.folder(), server.address(), &prompter);
        const QString file = pf.path("copy.cloth");
        // The queued path answers the save-file dialog that the command opens.
        prompter.saveFiles.enqueue(file);
        trigger(w, "aBaseSaveAs");
        QCOMPARE(prompter.texts("errorBox") + prompter.texts("error"), QStringList());
        QVERIFY2(w.windowTitle().endsWith(">>" + file), qPrintable(w.windowTitle()));
        QCOMPARE(storedFileName(pf), file);
        const QStringList cards = cardsOf(server.address());
        QCOMPARE(cardsOf(file), cards);

        // The window now writes to the file; the server base keeps the cards it had.
        w.data()->tblCard->setRecNo(1);
        w.data()->tblCardCard_Name->setAsString(QStringLiteral("Только в файле"));
        w.data()->tblCard->post();
        QVERIFY(cardsOf(file).join(u'\n').contains(QStringLiteral("|Только в файле|")));
        QCOMPARE(cardsOf(server.address()), cards);
    }
};

QTEST_MAIN(TestServerBase)
#include "tst_serverbase.moc"
