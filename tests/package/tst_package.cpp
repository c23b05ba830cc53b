/*
 * Builds the Debian package with CPack, unpacks it with dpkg-deb into a temporary tree, and checks
 * what it holds: shipped files and links, control-field dependencies, the desktop entry and
 * lintian's verdict. Then it runs the unpacked programs as users whose home folders sit in the
 * same temporary directory, and checks that they keep their settings, base and templates under
 * that home, never in the program folder. initTestCase must run first, because the later slots
 * read the paths it sets. cleanupTestCase gives write permission back so the temporary directory
 * can be removed.
 */
#include "baselifecycle.h"
#include "designerdocument.h"
#include "designerwindow.h"
#include "inifile.h"
#include "mainwindow.h"
#include "report.h"
#include "testprompter.h"

#include <QAction>
#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Template file name shared by the print and designer tests, which each place a user's own copy of
// it ahead of the shipped one.
const QString kSmall = QStringLiteral("Маленькие ценники.frf");

// Outcome of an external command; exitCode stays -1 when the command did not finish normally, and
// err then holds the reason instead of the command's output.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to timeoutMs (five minutes by default); on timeout, failed start or crash, nothing is
// read from the process and the result carries only the error text.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 300000) {
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        result.err = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Every file and folder under root, as paths relative to it.
QStringList treeOf(const QString &root) {
    QStringList out;
    // Hidden and System are included so dotfiles and special entries also show up when two
    // listings are compared.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    // Sorted so two listings of the same tree compare equal whatever order the iterator walked in.
    out.sort();
    return out;
}

// Applies to root itself and to everything under it; making writable adds only the owner and user
// write bits, making read-only strips all four write bits.
void setWritable(const QString &root, bool writable) {
    QStringList paths = treeOf(root);
    // An empty relative path makes filePath return root itself, so the top folder is changed too.
    paths.prepend(QString());
    for (const QString &relative : paths) {
        const QString path = QDir(root).filePath(relative);
        // The usr/bin links point at absolute /opt/vestora paths, so changing permissions through
        // them would reach files outside the temporary tree.
        if (QFileInfo(path).isSymLink())
            continue;
        QFile::Permissions p = QFile::permissions(path);
        const QFile::Permissions write =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        QFile::setPermissions(path,
                              writable ? (p | QFile::WriteOwner | QFile::WriteUser) : (p & ~write));
    }
}

// True when the process holds the file open (the program keeps its base open while it runs).
bool holdsOpen(qint64 pid, const QString &file) {
    // canonicalFilePath is empty for a file that does not exist yet, and the loop then never
    // matches. Each entry under /proc/<pid>/fd is a link to a file the process has open, so this
    // only works on Linux.
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (!wanted.isEmpty() && QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted)
            return true;
    return false;
}

// Counts rows in tblCard with the given Card_Name through a separate SQLite connection named "c";
// returns -1 when the base cannot be opened or the query fails.
qint64 cardCount(const QString &base, const QString &name) {
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("c"));
        db.setDatabaseName(base);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT COUNT(*) FROM tblCard WHERE Card_Name = ?"));
            q.addBindValue(name);
            if (q.exec() && q.next())
                count = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("c"));
    return count;
}

// Inserts one card with a fixed group, a price of 10, a unit and Tag 1 through a connection named
// "a"; false when the base cannot be opened or the insert fails.
bool addCard(const QString &base, const QString &name) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("a"));
        db.setDatabaseName(base);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO tblCard (Card_Name, Card_Group, Card_Price, "
                                     "Card_Unit, Tag) VALUES (?, 'Группа', 10, 'шт.', 1)"));
            q.addBindValue(name);
            ok = q.exec();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("a"));
    return ok;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the built .deb, set by initTestCase.
    QString m_deb;
    // Folder the package is unpacked into; it plays the part of the filesystem root.
    QString m_root;
    QString m_program; // the unpacked program folder, with its trailing slash

    // Home folders of the simulated users all live inside the temporary directory; this only
    // builds the path and does not create the folder.
    QString home(const QString &name) const { return m_dir.filePath(name); }

    // The environment of a user whose home is the given folder.
    QProcessEnvironment userEnvironment(const QString &homeFolder) const {
        // Starting from the system environment keeps everything else the tools need; offscreen
        // lets the GUI program run without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), homeFolder);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), homeFolder + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), homeFolder + QStringLiteral("/.local/share"));
        // The unpacked tree stands in for /usr/share and /usr/bin.
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_root + QStringLiteral("/usr/share"));
        // m_program ends with a slash, so the new PATH entry is the program folder itself, placed
        // ahead of the existing entries.
        env.insert(QStringLiteral("PATH"), m_program + ':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Starts the unpacked program as that user, waits until it holds its base open and has
    // written it to the settings (the end of opening a base), and stops it. Empty when that
    // went well, else what the program said.
    QString startAndStop(const QString &homeFolder, const QString &base) {
        // The program records the base it opened under TfmMainVestora/FileName in this file.
        const QString settings = homeFolder + QStringLiteral("/.config/vestora/DefParametrs.ini");
        // Both conditions are required, so the loop does not stop before the program has finished
        // opening the base.
        const auto ready = [&](qint64 pid) {
            return holdsOpen(pid, base) &&
                   IniFile(settings).readString(QStringLiteral("TfmMainVestora"),
                                                QStringLiteral("FileName"), {}) == base;
        };
        QProcess program;
        program.setProcessEnvironment(userEnvironment(homeFolder));
        program.start(m_program + QStringLiteral("vestora"), {});
        if (!program.waitForStarted())
            return program.errorString();
        // Polls every 100 ms for at most two minutes, and stops early if the program exits on its
        // own.
        QDeadlineTimer deadline(120000);
        bool opened = false;
        // The assignment inside the condition keeps the last answer of ready, so opened is still
        // correct after the loop ends for any reason.
        while (!deadline.hasExpired() && program.state() == QProcess::Running &&
               !(opened = ready(program.processId())))
            QTest::qWait(100);
        // Standard error is read only after the wait, so the failure message holds everything the
        // program wrote.
        program.terminate();
        program.waitForFinished(30000);
        return opened ? QString()
                      : QStringLiteral("%1 not opened: %2")
                            .arg(base, QString::fromUtf8(program.readAllStandardError()));
    }

private Q_SLOTS:
    // VESTORA_CPACK, VESTORA_BINARY_DIR and VESTORA_VERSION are macros supplied by the build. The
    // package name is expected as vestora_<version>_amd64.deb.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const Run cpack =
            run(QStringLiteral(VESTORA_CPACK),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(VESTORA_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                 m_dir.filePath(QStringLiteral("out"))});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
        m_deb = m_dir.filePath(QStringLiteral("out/vestora_" VESTORA_VERSION "_amd64.deb"));
        QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(cpack.out));
        m_root = m_dir.filePath(QStringLiteral("root"));
        // dpkg-deb -x extracts only the files and runs none of the package's scripts.
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
        // The trailing slash lets later code append file names directly, as in m_program +
        // "vestora".
        m_program = m_root + QStringLiteral("/opt/vestora/");
    }

    // The shipped tree is read-only, and the designer test strips write permission again; without
    // this, the temporary directory could not delete its contents.
    void cleanupTestCase() { setWritable(m_dir.path(), true); }

    // One row for each packaged program in opt/vestora and one for its usr/bin link, then a fixed
    // list of data, template, desktop, icon, doc and man files. VESTORA_PACKAGED_PROGRAMS is a
    // comma-separated list, and both main programs must appear in it.
    void holdsTheProgramAndTheDesktopFiles_data() {
        QTest::addColumn<QString>("path");
        const QStringList programs =
            QStringLiteral(VESTORA_PACKAGED_PROGRAMS).split(QLatin1Char(','));
        QVERIFY(programs.contains(QStringLiteral("vestora")));
        QVERIFY(programs.contains(QStringLiteral("vestora-print")));
        for (const QString &p : programs) {
            QTest::newRow(qPrintable(p)) << QStringLiteral("opt/vestora/") + p;
            QTest::newRow(qPrintable("link " + p)) << QStringLiteral("usr/bin/") + p;
        }
        for (const char *path :
             {"opt/vestora/Vestora.dat", "opt/vestora/Template/Большие ценники.frf",
              "opt/vestora/Template/Средние ценники.frf",
              "opt/vestora/Template/Маленькие ценники.frf", "opt/vestora/examples/demo.cloth",
              "usr/share/applications/vestora.desktop", "usr/share/mime/packages/vestora.xml",
              "usr/share/icons/hicolor/48x48/apps/vestora.png",
              "usr/share/icons/hicolor/256x256/apps/vestora.png",
              "usr/share/icons/hicolor/48x48/mimetypes/application-x-vestora-cloth.png",
              "usr/share/doc/vestora/copyright", "usr/share/doc/vestora/changelog.gz",
              "usr/share/man/man1/vestora.1.gz", "usr/share/man/man1/vestora-print.1.gz",
              "usr/share/man/man1/vestora-import.1.gz", "usr/share/man/man1/vestora-codes.1.gz"})
            QTest::newRow(path) << QString::fromUtf8(path);
    }

    void holdsTheProgramAndTheDesktopFiles() {
        QFETCH(QString, path);
        const QFileInfo info(m_root + '/' + path);
        if (path.startsWith(QStringLiteral("usr/bin/"))) {
            QVERIFY2(info.isSymLink(), qPrintable(path));
            // The links must be absolute and point at the installed location, not into the
            // unpacked tree.
            QCOMPARE(info.symLinkTarget(), QStringLiteral("/opt/vestora/") + info.fileName());
        } else {
            QVERIFY2(info.isFile(), qPrintable(path));
        }
        // Nothing the user makes is shipped: the default base is made per user.
        QVERIFY(!QFileInfo::exists(m_program + QStringLiteral("веснота.cloth")));
        QVERIFY(!QFileInfo::exists(m_program + QStringLiteral("DefParametrs.ini")));
    }

    void controlFields() {
        // dpkg-deb -f prints the control fields; each needed name only has to appear as a
        // substring, for example inside the Depends line.
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb});
        QCOMPARE(fields.exitCode, 0);
        // Found by dpkg-shlibdeps from what the programs link, and the plugins they load.
        for (const char *needed :
             {"Package: vestora", "libqt6core6", "libqt6widgets6", "libzint", "qt6-qpa-plugins",
              "libqt6sql6-sqlite", "libqt6sql6-psql", "libpq5"})
            QVERIFY2(fields.out.contains(QString::fromUtf8(needed)), needed);
    }

    void desktopEntryIsValid() {
        const Run check = run(QStringLiteral("desktop-file-validate"),
                              {m_root + QStringLiteral("/usr/share/applications/vestora.desktop")});
        QVERIFY2(check.exitCode == 0 && check.out.isEmpty(), qPrintable(check.out + check.err));
    }

    void lintianFindsNoErrors() {
        const Run lint = run(QStringLiteral("lintian"), {m_deb});
        QStringList errors;
        // Only lines starting with "E: " count as errors; warnings and other lines are logged with
        // qInfo so they stay visible without failing the test.
        for (const QString &line : lint.out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("E: ")))
                errors.append(line);
            else if (!line.isEmpty())
                qInfo("%s", qPrintable(line));
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY2(lint.exitCode == 0, qPrintable(lint.err));
    }

    // The unpacked vestora-print prints the demo base; installed, it takes the organisation
    // from the user's settings and the user's own copy of a template before the shipped one.
    void printsTheDemoBase() {
        // The organisation name goes into the user's settings, and the user's copy of the small
        // template gets a marker in front of [Организация]. The last check expects the marker only
        // in the small run, so the middle run must use the shipped template.
        const QString user = home(QStringLiteral("printer"));
        IniFile settings(user + QStringLiteral("/.config/vestora/DefParametrs.ini"));
        // The settings folder is made before writeString writes the file.
        QDir().mkpath(user + QStringLiteral("/.config/vestora"));
        settings.writeString(QStringLiteral("TfmMainVestora"), QStringLiteral("DEFAULT NAME_FIRM"),
                             QStringLiteral("Ателье Ромашка"));
        QFile shipped(m_program + QStringLiteral("Template/") + kSmall);
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QString own = user + QStringLiteral("/.local/share/vestora/Template/") + kSmall;
        QDir().mkpath(QFileInfo(own).absolutePath());
        QFile copy(own);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // The template is read as UTF-8 text, the placeholder is edited, and the result is written
        // back as UTF-8.
        copy.write(QString::fromUtf8(shipped.readAll())
                       .replace(QStringLiteral("[Организация]"),
                                QStringLiteral("Своя копия [Организация]"))
                       .toUtf8());
        copy.close();

        for (const QString &templ : {QStringLiteral("middle"), QStringLiteral("small")}) {
            const QString pdf = m_dir.filePath(templ + QStringLiteral(".pdf"));
            QProcess print;
            print.setProcessEnvironment(userEnvironment(user));
            print.start(m_program + QStringLiteral("vestora-print"),
                        {m_program + QStringLiteral("examples/demo.cloth"), QStringLiteral("--all"),
                         QStringLiteral("--template"), templ, QStringLiteral("-o"), pdf});
            QVERIFY(print.waitForFinished(120000));
            QVERIFY2(print.exitCode() == 0, print.readAllStandardError().constData());
            // pdftotext writes to standard output when given "-"; simplified collapses line breaks
            // so phrases wrapped in the PDF still match.
            const QString text =
                run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out.simplified();
            QVERIFY2(text.contains(QStringLiteral("Платье трикотажное миди")),
                     qPrintable(text.left(500)));
            QVERIFY(text.contains(QStringLiteral("Ателье Ромашка")));
            QCOMPARE(text.contains(QStringLiteral("Своя копия")), templ == QStringLiteral("small"));
        }
    }

    // The installed program folder is read-only: the first start makes the user's settings and
    // default base under the home folder, the second opens the same base again.
    void startsFromReadOnlyFolder() {
        // Shipped read-only, so even root gets files of its own.
        QCOMPARE(QFileInfo(m_program).permissions() &
                     (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Taken before both starts, so the final comparison shows that neither run added, removed
        // or renamed anything in the program folder.
        const QStringList shipped = treeOf(m_program);
        const QString user = home(QStringLiteral("shopkeeper"));
        const QString settings = user + QStringLiteral("/.config/vestora/DefParametrs.ini");
        const QString base = user + QStringLiteral("/.local/share/vestora/веснота.cloth");

        QString failure = startAndStop(user, base);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QFileInfo(base).isFile());
        QVERIFY(QFileInfo(base).isWritable());
        const IniFile ini(settings);
        QCOMPARE(ini.readString(QStringLiteral("TfmMainVestora"), QStringLiteral("FileName"), {}),
                 base);
        // The package registered the file type: the program leaves the desktop files alone.
        QVERIFY(!QFileInfo::exists(user + QStringLiteral("/.local/share/applications")));
        QVERIFY(!QFileInfo::exists(user + QStringLiteral("/.local/share/mime")));

        // The card is added between the two runs, so finding it afterwards proves the second run
        // reopened the same base and did not make a fresh one.
        QVERIFY(addCard(base, QStringLiteral("Куртка из первого запуска")));
        failure = startAndStop(user, base);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(cardCount(base, QStringLiteral("Куртка из первого запуска")), 1);
        // The user's data folder must hold only the Template folder and the default base.
        QCOMPARE(treeOf(user + QStringLiteral("/.local/share/vestora")),
                 (QStringList{QStringLiteral("Template"), QStringLiteral("веснота.cloth")}));
        QCOMPARE(treeOf(m_program), shipped);
    }

    // The same in the window itself: a template changed in the designer is saved in the
    // user's template folder, and the next print run takes it from there.
    void designerSavesIntoUserFolder() {
        // Runs the window inside the test process, so the user's home is set with qputenv, and the
        // whole unpacked program tree loses write permission so a save into it would fail.
        setWritable(m_program, false);
        const QString user = home(QStringLiteral("designer"));
        qputenv("HOME", user.toUtf8());
        qputenv("XDG_CONFIG_HOME", (user + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (user + QStringLiteral("/.local/share")).toUtf8());
        const QString shipped = m_program + QStringLiteral("Template/") + kSmall;
        const QString own = user + QStringLiteral("/.local/share/vestora/Template/") + kSmall;
        QFile original(shipped);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Kept so the end of the test can show the shipped template is byte-for-byte unchanged.
        const QByteArray shippedBytes = original.readAll();

        TestPrompter prompter;
        // The first pass edits and saves the template; the second builds a new window only to
        // check that it picks the same default base, then stops.
        for (int start = 0; start < 2; ++start) {
            TfmMainVestora window(m_program, QString(), &prompter);
            QCOMPARE(window.base()->CurrentBasePath,
                     user + QStringLiteral("/.local/share/vestora/веснота.cloth"));
            if (start == 1)
                break;
            QCOMPARE(window.programFiles().templatePath(kSmall), shipped);
            // The queued path answers the designer's open-file dialog. onExec drives the designer
            // when it is shown: it opens the template, adds a variable, saves, and closes by
            // rejecting. Any other dialog is simply rejected.
            prompter.openFiles.enqueue(shipped);
            prompter.onExec = [](QDialog *dialog) {
                auto *designer = qobject_cast<DesignerWindow *>(dialog);
                if (!designer)
                    return int(QDialog::Rejected);
                designer->action(QStringLiteral("fileOpen"))->trigger();
                designer->document()->setVariables(
                    {{QStringLiteral("Акция"), QStringLiteral("'Скидка 10%'")}});
                designer->action(QStringLiteral("fileSave"))->trigger();
                return int(QDialog::Rejected);
            };
            window.actions().aDesignerReport->trigger();
            // prompter.shown collects the messages the program showed; any message here, such as a
            // save error, fails the test with the first message's text.
            QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.shown.value(0).text));
            QFile saved(own);
            QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(own));
            QVERIFY(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("Акция")));
            // After saving, both the open report and the template lookup point at the user's copy,
            // not the shipped file.
            QCOMPARE(window.report()->fileName(), own);
            QCOMPARE(window.programFiles().templatePath(kSmall), own);
        }
        // The earlier readAll left the position at the end, so the file is rewound before it is
        // read again.
        QVERIFY(original.seek(0));
        QCOMPARE(original.readAll(), shippedBytes);
        QVERIFY(prompter.shown.isEmpty());
    }
};

QTEST_MAIN(TestPackage)
#include "tst_package.moc"
