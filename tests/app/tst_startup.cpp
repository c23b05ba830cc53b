#include "startup.h"

#include <QStandardPaths>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stripEnclosingChars_data();
    void stripEnclosingChars();
    void registersFileType();
};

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

void TestStartup::registersFileType() {
    QTemporaryDir home;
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
    QVERIFY2(entry.contains("\nExec=\"/opt/my shop/vestora\" %f\n"), qPrintable(entry));
    QVERIFY(entry.contains("MimeType=application/x-vestora-cloth;"));
    QVERIFY(QFileInfo::exists(home.filePath("data/icons/hicolor/256x256/apps/vestora.png")));

    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArray("[Default Applications]\n"
                                        "application/x-vestora-cloth=vestora.desktop\n"
                                        "text/plain=editor.desktop\n"));

    // The desktop's MIME cache is rebuilt in the background; let it finish and leave the
    // folder removable.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.filePath("data/mime/mime.cache")), 10000);
    QTest::qWait(200);
    QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
