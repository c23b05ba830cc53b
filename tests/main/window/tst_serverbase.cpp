#include "basecopy.h"
#include "basedata.h"
#include "inifile.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "serverconnect.h"
#include "sqlfixture.h"
#include "testprompter.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

namespace {

const QString kPassword = QStringLiteral("kassa;pw");

QString storedFileName(const ProgramFolder &pf) {
    return IniFile(pf.path("DefParametrs.ini")).readString("TfmMainVestora", "FileName", "<none>");
}

// Answers the connect dialog with a server base and the password dialogs with the passwords
// queued (the right one when none is left), counting the asks.
struct ServerAnswers {
    QString base;
    QString dialogPassword;
    QQueue<QString> passwords;
    int asked = 0;

    int operator()(QDialog *dialog) {
        if (auto *c = qobject_cast<TfmServerConnect *>(dialog)) {
            c->edHost->setText(pgtest::host());
            c->edPort->setValue(5432);
            c->edBase->setText(base);
            c->edUser->setText(QStringLiteral("vestora_pw"));
            c->edPassword->setText(dialogPassword);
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
    QCOMPARE(action->text(), QStringLiteral("Подключиться к серверу…"));
    action->trigger();
}

} // namespace

class TestServerBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        if (!pgtest::available())
            QSKIP("no PostgreSQL cluster (VESTORA_PG_HOST): run through ctest");
        QCOMPARE(pgtest::ScratchBase::passwordRole(kPassword), QString());
    }

    // An empty server base becomes a new base; its address is the caption and the remembered
    // base, its password is never stored, and the next start reconnects asking for it.
    void connectMakesNewBaseAndComesBack() {
        ProgramFolder pf;
        pgtest::ScratchBase server;
        QCOMPARE(pgtest::ScratchBase::run(
                     QStringLiteral("ALTER DATABASE %1 OWNER TO vestora_pw").arg(server.name())),
                 QString());
        const QString address = server.address(QStringLiteral("vestora_pw"));
        TestPrompter prompter;
        ServerAnswers answers{server.name(), QStringLiteral("wrong"), {}};
        prompter.onExec = std::ref(answers);
        {
            TfmMainVestora w(pf.folder(), pf.makeBase("a.cloth"), &prompter);
            prompter.answers.enqueue(true); // make a new base there
            connectCommand(w);
            QCOMPARE(answers.asked, 1); // the dialog's password was wrong
            QCOMPARE(prompter.texts("question").size(), 1);
            QVERIFY(prompter.texts("question").first().contains(QStringLiteral("пуста")));
            QCOMPARE(prompter.texts("errorBox"), QStringList());
            QVERIFY2(w.windowTitle().endsWith(">>" + address), qPrintable(w.windowTitle()));
            QCOMPARE(storedFileName(pf), address);

            Table *card = w.data()->tblCard;
            QVERIFY(card->isOpen());
            card->append();
            w.data()->tblCardCard_Name->setAsString(QStringLiteral("Платье"));
            w.data()->tblCardCard_Price->setAsString(QStringLiteral("1999,99"));
            card->post();
        }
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
        TfmMainVestora w(pf.folder(), QString(), &prompter);
        QCOMPARE(answers.asked, 3);
        QVERIFY2(w.windowTitle().endsWith(">>" + address), qPrintable(w.windowTitle()));
        QCOMPARE(w.data()->tblCard->recordCount(), 1);
        QCOMPARE(w.data()->tblCardCard_Name->asString(), QStringLiteral("Платье"));
        QCOMPARE(prompter.texts("errorBox"), QStringList());
    }

    // Another program's changes appear without a command, at an idle moment: the current card
    // and the selection stay, an edit in progress is never disturbed, the status bar tells.
    void othersChangesAppear_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void othersChangesAppear() {
        QFETCH(bool, server);
        ProgramFolder pf;
        QString base = pf.demoBase("demo.cloth");
        std::unique_ptr<pgtest::ScratchBase> scratch;
        if (server) {
            scratch = std::make_unique<pgtest::ScratchBase>();
            BaseCopy::Options options;
            options.emptyBase = pf.path("Vestora.dat");
            BaseCopy::copy(base, scratch->address(), options);
            base = scratch->address();
        }
        TestPrompter prompter;
        TfmMainVestora w(pf.folder(), base, &prompter);
        Table *card = w.data()->tblCard;
        const int name = w.data()->tblCardCard_Name->index();
        const Table::Bookmark first = card->rowBookmark(0), third = card->rowBookmark(2);
        card->setRecNo(1);
        const Table::Bookmark current = card->bookmark();
        w.journalGrid()->selectBookmarks({first, third});
        auto nameOf = [&](Table::Bookmark b) {
            return card->rowText(card->rowOfBookmark(b), name);
        };

        execOn(base, {QStringLiteral("UPDATE tblCard SET Card_Name = 'Чужая правка' WHERE "
                                     "ID_CARD = %1")
                          .arg(first)});
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(first), QStringLiteral("Чужая правка"), 10000);
        QCOMPARE(card->bookmark(), current);
        QCOMPARE(w.journalGrid()->selectedBookmarks(), QList<Table::Bookmark>({first, third}));
        QCOMPARE(w.statusBar()->currentMessage(),
                 QStringLiteral("Данные обновлены другим пользователем"));
        QVERIFY(w.statusBar()->isVisible() || !w.isVisible());

        // A card being edited: nothing is read until the edit ends.
        w.data()->tblCardCard_Name->setAsString(QStringLiteral("Моя правка"));
        QCOMPARE(card->state(), Table::Edit);
        execOn(base, {QStringLiteral("UPDATE tblCard SET Card_Name = 'Вторая' WHERE ID_CARD = %1")
                          .arg(first)});
        QTest::qWait(4000);
        QCOMPARE(card->state(), Table::Edit);
        QCOMPARE(w.data()->tblCardCard_Name->asString(), QStringLiteral("Моя правка"));
        QCOMPARE(nameOf(first), QStringLiteral("Чужая правка"));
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
        QTest::newRow("no such base") << QStringList{"DROP"} << "нет базы данных";
    }
    void strangeServerBasesAreRefused() {
        QFETCH(QStringList, setup);
        QFETCH(QString, sentence);
        ProgramFolder pf;
        auto server = std::make_unique<pgtest::ScratchBase>();
        const QString name = server->name();
        if (setup.first().startsWith(QLatin1String("UPDATE"))) {
            BaseCopy::Options options;
            options.emptyBase = pf.path("Vestora.dat");
            BaseCopy::copy(pf.path("Vestora.dat"), server->address(), options);
        }
        if (setup.first() == QLatin1String("DROP"))
            server.reset();
        else
            execOn(server->address(), setup);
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
        const QStringList told = prompter.texts("errorBox") + prompter.texts("error");
        QVERIFY2(told.join(u'\n').contains(sentence), qPrintable(told.join(u'\n')));
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(storedFileName(pf), file);
        QVERIFY(w.data()->tblCard->isOpen());
    }
};

QTEST_MAIN(TestServerBase)
#include "tst_serverbase.moc"
