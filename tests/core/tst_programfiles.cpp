/*
 * Checks where ProgramFiles puts each file. When the program folder is writable, files go beside
 * the program; otherwise they go to the user's XDG config and data folders. prepare() must set up
 * the per-user files once and leave a writable program folder untouched. Folders builds a program
 * folder and XDG homes inside a temporary folder, points XDG_CONFIG_HOME and XDG_DATA_HOME at
 * them, and can make the program files read-only. Its destructor gives the owner write access
 * back, so the temporary folder can still be removed.
 */
#include "programfiles.h"

#include <QtTest>

namespace {

// The file name of the single shipped template, used to test template lookup.
const QString kSmall = QStringLiteral("Маленькие ценники.frf");

bool writeFile(const QString &path, const QByteArray &content) {
    // QFile does not create missing folders, so the parents are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    // Gives the text <missing> when the file cannot be opened, so a failed comparison shows the
    // absence rather than an empty value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A program folder with Vestora.dat and one shipped template, and the user's XDG folders.
struct Folders {
    QTemporaryDir dir;
    // Ends in '/' so file names can be appended directly; each test passes it to locate with or
    // without that slash.
    QString program = dir.filePath(QStringLiteral("opt/vestora")) + '/';
    QString config = dir.filePath(QStringLiteral("home/config"));
    QString data = dir.filePath(QStringLiteral("home/data"));

    explicit Folders(bool writable) {
        writeFile(program + QStringLiteral("Vestora.dat"), "empty base");
        writeFile(program + QStringLiteral("Template/") + kSmall, "shipped");
        // These environment values stay for the rest of the process; each test sets them again
        // through its own Folders.
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
        // Files become read-only for everyone. Folders stay readable and enterable, but not
        // writable, so the program folder counts as not writable.
        if (!writable) {
            for (const QString &f : {program + QStringLiteral("Vestora.dat"),
                                     program + QStringLiteral("Template/") + kSmall})
                QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            for (const QString &d : {program + QStringLiteral("Template"), program})
                QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        }
    }
    // Restores the owner's write access to both folders. Without it, the entries inside them could
    // not be deleted when the temporary folder is removed.
    ~Folders() {
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(program + QStringLiteral("Template"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

} // namespace

class TestProgramFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locate_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable program folder") << true;
        QTest::newRow("read-only program folder") << false;
    }

    // Where each file is: beside the program, or in the user's folders. Even root counts a
    // folder made read-only as read-only.
    void locate() {
        QFETCH(bool, writable);
        Folders f(writable);
        // Located without the trailing slash, yet programFolder must still end in one.
        const ProgramFiles files = ProgramFiles::locate(f.program.chopped(1));
        // perUser is set exactly when the program folder cannot be written.
        QCOMPARE(files.perUser(), !writable);
        QCOMPARE(files.programFolder(), f.program);
        QCOMPARE(files.emptyBase(), f.program + "Vestora.dat");
        QCOMPARE(files.shippedTemplateFolder(), f.program + "Template/");
        if (writable) {
            QCOMPARE(files.settingsFile(), f.program + "DefParametrs.ini");
            QCOMPARE(files.defaultBase(), f.program + "веснота.cloth");
            QCOMPARE(files.userTemplateFolder(), f.program + "Template/");
        } else {
            QCOMPARE(files.settingsFile(), f.config + "/vestora/DefParametrs.ini");
            QCOMPARE(files.defaultBase(), f.data + "/vestora/веснота.cloth");
            QCOMPARE(files.userTemplateFolder(), f.data + "/vestora/Template/");
        }
        // Before any user copy exists, the shipped template is found in both cases.
        QCOMPARE(files.templatePath(kSmall), f.program + "Template/" + kSmall);

        // A writable folder is left exactly as it is: no default base, no folders.
        const QStringList before =
            QDir(f.program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QString error;
        QVERIFY2(files.prepare(&error), qPrintable(error));
        // prepare leaves a writable program folder's entries as they were, and it makes the XDG
        // data folder only in the read-only case.
        QCOMPARE(QDir(f.program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QFileInfo::exists(f.data), !writable);
    }

    // The first start copies Vestora.dat to a default base the user can write; later starts
    // keep the base with whatever it holds.
    void prepareMakesDefaultBaseOnce() {
        Folders f(false);
        const ProgramFiles files = ProgramFiles::locate(f.program);
        QString error;
        QVERIFY2(files.prepare(&error), qPrintable(error));
        // The first prepare copies the empty base as a writable default base and makes the
        // settings and user template folders. It must leave no '.part' file beside the base.
        QCOMPARE(readFile(files.defaultBase()), QByteArray("empty base"));
        QVERIFY(QFileInfo(files.defaultBase()).isWritable());
        QVERIFY(QFileInfo(files.settingsFile()).dir().exists());
        QVERIFY(QDir(files.userTemplateFolder()).exists());
        QVERIFY(!QFileInfo::exists(files.defaultBase() + ".part"));

        // A second prepare must not overwrite a base that already exists, whatever it now holds.
        QVERIFY(writeFile(files.defaultBase(), "the shop's goods"));
        QVERIFY(files.prepare(&error));
        QCOMPARE(readFile(files.defaultBase()), QByteArray("the shop's goods"));
    }

    void prepareFailsWithMessage() {
        Folders f(false);
        // A plain file where the data folder must go makes prepare fail, and the message must name
        // that path.
        QVERIFY(writeFile(f.data, "a file where the folder should be"));
        QString error;
        QVERIFY(!ProgramFiles::locate(f.program).prepare(&error));
        QVERIFY2(error.contains(f.data), qPrintable(error));
    }

    // The user's own copy of a template wins; the dialogs start where the user's templates are.
    void userTemplatesFirst() {
        Folders f(false);
        const ProgramFiles files = ProgramFiles::locate(f.program);
        QString error;
        QVERIFY(files.prepare(&error));
        // With no user template yet, the dialogs start in the shipped folder; once one user copy
        // exists, they start in the user folder.
        QCOMPARE(files.templateDialogFolder(), files.shippedTemplateFolder());
        QVERIFY(writeFile(files.userTemplateFolder() + kSmall, "mine"));
        // Lookup is by file name. A user copy wins for its own name, while a name with no user
        // copy still resolves to the shipped folder, even though no such file was written.
        QCOMPARE(files.templatePath(kSmall), files.userTemplateFolder() + kSmall);
        QCOMPARE(files.templatePath(QStringLiteral("Большие ценники.frf")),
                 files.shippedTemplateFolder() + QStringLiteral("Большие ценники.frf"));
        QCOMPARE(files.templateDialogFolder(), files.userTemplateFolder());
    }
};

// QTEST_GUILESS_MAIN runs the tests with a core application only, without widgets.
QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
