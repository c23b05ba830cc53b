/*
 * Tests the startup helpers: stripping quotes from a path given on the command line, registering
 * the base file type per user under the XDG folders, skipping that registration when a system
 * package's entry already starts this program, and centring the splash window. The registration
 * tests point XDG_DATA_HOME and XDG_CONFIG_HOME at a temporary folder, and one also points
 * XDG_DATA_DIRS and PATH there, so nothing is written to the real home. Before that folder is
 * removed, they wait for the background MIME cache rebuild and reset permissions.
 */
#include "startup.h"

#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stripEnclosingChars_data();
    void stripEnclosingChars();
    void registersFileType();
    void skipsWhatThePackageRegistered_data();
    void skipsWhatThePackageRegistered();
    void splashIsCentred();
};

// A pair of double quotes is removed only when the text both starts and ends with one: "\"\""
// becomes empty, while a lone quote (first and last at once) and an opening quote with no closing
// one stay as they are.
void TestStartup::stripEnclosingChars_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("quoted path") << "\"/home/shop/база.cloth\""
                                 << "/home/shop/база.cloth";
    QTest::newRow("bare path") << "/home/shop/база.cloth"
                               << "/home/shop/база.cloth";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << " "
                           << " ";
    QTest::newRow("abc") << "abc"
                         << "abc";
    QTest::newRow("two quotes") << "\"\""
                                << "";
    QTest::newRow("one quote") << "\""
                               << "\"";
    QTest::newRow("opening quote only") << "\"/a.cloth"
                                        << "\"/a.cloth";
}

void TestStartup::stripEnclosingChars() {
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(StripEnclosingChars(text), result);
}

// The registration runs twice against a temporary home and must leave one set of files and a
// single default in mimeapps.list, while the existing default for another type survives.
void TestStartup::registersFileType() {
    QTemporaryDir home;
    // Both variables are set before the call because the expected files are looked for under these
    // folders; without them the registration would touch the tester's real home.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QDir().mkpath(home.filePath("config"));
    // A user's own default stays.
    QFile list(home.filePath("config/mimeapps.list"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ntext/plain=editor.desktop\n");
    list.close();

    const QString program = "/opt/my shop/vestora";
    RegisterBaseFileType(program);
    RegisterBaseFileType(program); // every start rewrites the same entries

    QFile mime(home.filePath("data/mime/packages/vestora-cloth.xml"));
    QVERIFY(mime.open(QIODevice::ReadOnly));
    const QString mimeText = QString::fromUtf8(mime.readAll());
    QVERIFY(mimeText.contains("<glob pattern=\"*.cloth\"/>"));
    QVERIFY(mimeText.contains("<comment>База данных ценников (одежда)</comment>"));

    QFile desktop(home.filePath("data/applications/vestora.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    // The path holds a space, so the Exec line must quote it; %f lets the desktop pass the opened
    // file.
    QVERIFY2(entry.contains("\nExec=\"/opt/my shop/vestora\" %f\n"), qPrintable(entry));
    QVERIFY(entry.contains("MimeType=application/x-vestora-cloth;"));
    QVERIFY(QFileInfo::exists(home.filePath("data/icons/hicolor/256x256/apps/vestora.png")));

    QVERIFY(list.open(QIODevice::ReadOnly));
    // After two registrations the new key appears once, the text/plain line is kept, and the new
    // key comes before it.
    QCOMPARE(list.readAll(), QByteArray("[Default Applications]\n"
                                        "application/x-vestora-cloth=vestora.desktop\n"
                                        "text/plain=editor.desktop\n"));

    // The desktop's MIME cache is rebuilt in the background; let it finish and leave the
    // folder removable.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.filePath("data/mime/mime.cache")), 10000);
    // The short wait gives the background rebuild time to finish its writes after the cache file
    // appears.
    QTest::qWait(200);
    // Owner permissions are reset on every entry, hidden ones included, so QTemporaryDir can
    // remove the whole tree when it goes out of scope.
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An entry counts as this program when Exec names it by full path, quoted or not, or by a bare
// name that PATH resolves to it. Another program, a missing MIME file in the package folder, or a
// name not found on PATH each make the program register itself.
void TestStartup::skipsWhatThePackageRegistered_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("mimeFile");
    QTest::addColumn<bool>("skipped");
    // PROGRAM stands for the program's path, OTHER for another program's.
    QTest::newRow("entry runs this program by name on the PATH") << "vestora %f" << true << true;
    QTest::newRow("entry runs this program by path") << "PROGRAM %f" << true << true;
    QTest::newRow("quoted path") << "\"PROGRAM\" %f" << true << true;
    QTest::newRow("entry runs another program") << "OTHER %f" << true << false;
    QTest::newRow("no MIME file beside the entry") << "PROGRAM %f" << false << false;
    QTest::newRow("name not on the PATH") << "vestora-old %f" << true << false;
}

// A package's desktop entry and MIME file in a system data folder that start this very
// program: the program writes nothing of its own.
void TestStartup::skipsWhatThePackageRegistered() {
    QFETCH(QString, exec);
    QFETCH(bool, mimeFile);
    QFETCH(bool, skipped);
    QTemporaryDir dir;
    // Empty files marked executable are enough for a PATH lookup to find both names.
    const QString bin = dir.filePath("opt/vestora");
    QDir().mkpath(bin);
    for (const QString &name : {QStringLiteral("vestora"), QStringLiteral("other")}) {
        QFile program(bin + '/' + name);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString system = dir.filePath("usr/share");
    QDir().mkpath(system + "/applications");
    QDir().mkpath(system + "/mime/packages");
    QFile entry(system + "/applications/vestora.desktop");
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // PROGRAM and OTHER become absolute paths inside the temporary folder before the entry is
    // written.
    exec.replace("PROGRAM", bin + "/vestora").replace("OTHER", bin + "/other");
    entry.write("[Desktop Entry]\nType=Application\nName=Vestora\nExec=" + exec.toUtf8() + "\n");
    entry.close();
    if (mimeFile) {
        QFile mime(system + "/mime/packages/vestora.xml");
        QVERIFY(mime.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_DATA_HOME", dir.filePath("home/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("home/config").toUtf8());
    // XDG_DATA_DIRS and PATH are saved here and restored after the checks so the narrowed values
    // do not reach later tests in the same process.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray path = qgetenv("PATH");
    // Only the temporary usr/share is a system data folder, and the temporary bin comes first on
    // PATH, so the bare-name rows resolve to the files made above.
    qputenv("XDG_DATA_DIRS", system.toUtf8());
    qputenv("PATH", bin.toUtf8() + ':' + path);

    // The check and the registration must agree: when the system entry counts,
    // RegisterBaseFileType writes no desktop entry into the user data folder.
    QCOMPARE(BaseFileTypeRegisteredBySystem(bin + "/vestora"), skipped);
    RegisterBaseFileType(bin + "/vestora");
    QCOMPARE(QFileInfo::exists(dir.filePath("home/data/applications/vestora.desktop")), !skipped);

    qputenv("XDG_DATA_DIRS", dataDirs);
    qputenv("PATH", path);
    // Only a run that registered has a cache rebuild to wait for, so the wait is skipped both
    // without the tool and for skipped rows.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty() && !skipped)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("home/data/mime/mime.cache")),
                                 10000);
    QTest::qWait(skipped ? 0 : 200);
}

// The frame, decorations included, must fit inside the primary screen's available area with its
// centre within one pixel of that area's centre, which allows for sizes that halve unevenly.
void TestStartup::splashIsCentred() {
    SplashWindow splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = splash.frameGeometry();
    QVERIFY(screen.contains(frame));
    QVERIFY2(qAbs(frame.center().x() - screen.center().x()) <= 1 &&
                 qAbs(frame.center().y() - screen.center().y()) <= 1,
             qPrintable(QString("splash at %1,%2 %3x%4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
