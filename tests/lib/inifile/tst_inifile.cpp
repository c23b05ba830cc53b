/*
 * Tests IniFile, a reader and writer of sectioned key=value files that stores text in
 * Windows-1251, plus saveLayout's write of a toolbar layout. Tests write raw bytes with
 * writeBytes, call the reader or writer, and then compare return values or the exact file bytes
 * from readBytes. Cases cover case-insensitive names, quote handling on read and write, escaping
 * of characters outside the code page, line-break filtering, the 2047-character read limit, edits
 * that keep the rest of the file, and write failures. runUnprivileged forks a child without root
 * for the permission case.
 */
#include "barlayout.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unreadable or missing file reads as empty bytes.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs work as a user without rights in the folders (root may write anywhere, so the fixture
// would not show the fault): in a child process that gives up root first. 0 means success.
int runUnprivileged(const std::function<int()> &work) {
    // Without root the folder permissions already hold, so the work runs in this process.
    if (::geteuid() != 0)
        return work();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, since a process that has given up root may no
        // longer change its group; if either fails the child exits with a nonzero code instead of
        // working as root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The work's return value arrives as the exit status; a child killed by a signal also gives a
    // nonzero result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    // Each test row starts with no settings file in the shared temporary folder.
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("DefParametrs.ini"));
        QFile::remove(m_path);
    }

    // Section and key names match regardless of letter case, Cyrillic included, and sectionExists
    // follows the same rule.
    void readsWithoutRegardToCase() {
        writeBytes(m_path,
                   "[TfmMainVestora]\r\nFileName=C:\\base.cloth\r\n"
                   "\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"); // Ключ=значение
        IniFile ini(m_path);
        QCOMPARE(ini.readString("tfmmainvestora", "FILENAME", "default"), "C:\\base.cloth");
        QCOMPARE(ini.readString("TFMMAINVESTORA", "КЛЮЧ", "default"), "значение");
        QVERIFY(ini.sectionExists("TFMmainVESTORA"));

        // A write under another spelling changes the existing line, as the file spells it.
        ini.writeString("TFMMAINVESTORA", "filename", "D:\\x.cloth");
        // Only the value changes; the key keeps the file's spelling and every other byte stays as
        // it was.
        QCOMPARE(readBytes(m_path),
                 QByteArray("[TfmMainVestora]\r\nFileName=D:\\x.cloth\r\n\xCA\xEB\xFE\xF7="
                            "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"));
    }

    // On read, one pair of matching quotes of the same kind is removed; mixed or lone quotes stay.
    // Blanks around the key and the value are trimmed, and only the first = splits.
    void readRule_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double quotes") << QByteArray("K=\"abc\"") << "abc";
        QTest::newRow("single quotes") << QByteArray("K='abc'") << "abc";
        QTest::newRow("only one pair") << QByteArray("K=\"\"abc\"\"") << "\"abc\"";
        QTest::newRow("mixed quotes") << QByteArray("K=\"abc'") << "\"abc'";
        QTest::newRow("lone quote") << QByteArray("K=\"") << "\"";
        QTest::newRow("empty quotes") << QByteArray("K=\"\"") << "";
        QTest::newRow("blanks around") << QByteArray("  K \t=  a b  ") << "a b";
        QTest::newRow("empty value") << QByteArray("K=") << "";
        QTest::newRow("equals in value") << QByteArray("K=a=b") << "a=b";
    }

    void readRule() {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The rows use bare LF line ends, so those are read as well as CRLF.
        writeBytes(m_path, "[S]\n" + line + "\n");
        QCOMPARE(IniFile(m_path).readString("S", "K", "default"), expected);
    }

    void missingGivesDefault_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("key missing") << QByteArray("[S]\r\nOther=1\r\n");
        QTest::newRow("section missing") << QByteArray("[T]\r\nK=1\r\n");
        // A key above the first section header belongs to no section.
        QTest::newRow("key before any section") << QByteArray("K=1\r\n[S]\r\n");
        QTest::newRow("commented out") << QByteArray("[S]\r\n;K=1\r\n");
        QTest::newRow("key in another section") << QByteArray("[S]\r\n[T]\r\nK=1\r\n");
    }

    void missingGivesDefault() {
        QFETCH(QByteArray, content);
        writeBytes(m_path, content);
        IniFile ini(m_path);
        QCOMPARE(ini.readString("S", "K", "default"), "default");
        QCOMPARE(ini.readInteger("S", "K", 42), 42);
    }

    // Reads on a missing file give defaults and create nothing; the first write creates the file
    // with CRLF line ends.
    void readsDoNotCreateTheFile() {
        IniFile ini(m_path);
        QCOMPARE(ini.readString("S", "K", "default"), "default");
        QVERIFY(!ini.sectionExists("S"));
        QVERIFY(ini.sections().isEmpty());
        QVERIFY(!QFile::exists(m_path));
        ini.writeString("S", "K", "v");
        QCOMPARE(readBytes(m_path), QByteArray("[S]\r\nK=v\r\n"));
    }

    // What is written must read back unchanged; quoted values need one more pair on disk.
    void writeRule_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("double quoted") << "\"abc\"" << QByteArray("\"\"abc\"\"");
        QTest::newRow("single quoted") << "'abc'" << QByteArray("\"'abc'\"");
        QTest::newRow("leading quote") << "\"abc" << QByteArray("\"abc");
        QTest::newRow("trailing quote") << "abc\"" << QByteArray("abc\"");
        QTest::newRow("inner quotes") << "a\"b\"c" << QByteArray("a\"b\"c");
        QTest::newRow("mixed quotes") << "'abc\"" << QByteArray("'abc\"");
        QTest::newRow("lone quote") << "\"" << QByteArray("\"\"\"");
        QTest::newRow("empty") << "" << QByteArray("");
        QTest::newRow("organisation name")
            << "\"ООО Ромашка\"" << QByteArray("\"\"\xCE\xCE\xCE \xD0\xEE\xEC\xE0\xF8\xEA\xE0\"\"");
        // Characters Windows-1251 has not are escaped, so the file stays 1251 and reads back.
        QTest::newRow("é in a path")
            << "/home/José/база.cloth" << QByteArray("{U+}/home/Jos{E9}/\xE1\xE0\xE7\xE0.cloth");
        QTest::newRow("Kazakh letter")
            << "Алматы қ" << QByteArray("{U+}\xC0\xEB\xEC\xE0\xF2\xFB {49B}");
        // A character outside 16 bits is escaped as one code point, not as two surrogate halves.
        QTest::newRow("beyond 16 bits") << "a😀" << QByteArray("{U+}a{1F600}");
        QTest::newRow("brace beside a foreign letter") << "{x}é" << QByteArray("{U+}{7B}x}{E9}");
        QTest::newRow("text that looks escaped") << "{U+}{E9}" << QByteArray("{U+}{7B}U+}{7B}E9}");
        // As this row shows, an escaped value gets no extra quote pair, because the stored text
        // starts with the prefix.
        QTest::newRow("quoted foreign") << "\"é\"" << QByteArray("{U+}\"{E9}\"");
        // Without the prefix, braces are plain text and are not decoded.
        QTest::newRow("braces alone stay") << "{E9}" << QByteArray("{E9}");
    }

    void writeRule() {
        QFETCH(QString, value);
        QFETCH(QByteArray, onDisk);
        IniFile ini(m_path);
        ini.writeString("S", "K", value);
        QCOMPARE(readBytes(m_path), "[S]\r\nK=" + onDisk + "\r\n");
        QCOMPARE(ini.readString("S", "K", "default"), value);
    }

    void lineBreaksCannotAddKeys() {
        IniFile ini(m_path);
        // Each CR and each LF becomes a space, so "\r\n" gives two spaces and the text stays one
        // value of one key.
        ini.writeString("S", "K", "first\r\nFormVersion=-1\nlast");
        QCOMPARE(ini.keys("S"), QStringList{"K"});
        QCOMPARE(ini.readString("S", "K", QString()), "first  FormVersion=-1 last");
    }

    // Reads stop at 2047 characters; a write of 3000 is not cut in the file.
    void readIsCutTo2047Characters() {
        IniFile ini(m_path);
        const QString longText(3000, u'ж');
        ini.writeString("S", "Plain", longText);
        ini.writeString("S", "Quoted", u'"' + longText + u'"');
        QCOMPARE(ini.readString("S", "Plain", QString()), longText.left(2047));
        // The quotes go first, then the cut.
        QCOMPARE(ini.readString("S", "Quoted", QString()), u'"' + longText.left(2046));
        QCOMPARE(ini.readString("S", "Quoted", QString()).size(), 2047);
    }

    // Characters the code page has are written as single bytes; only the Foreign value is escaped.
    void textIsWindows1251() {
        IniFile ini(m_path);
        ini.writeString("TfmMainVestora", "DEFAULT NAME_FIRM", "Наш магазин");
        ini.writeString("TfmMainVestora", "Signs", "№ «Ёё» €—…");
        ini.writeString("TfmMainVestora", "Foreign", "a中😀b");
        QCOMPARE(readBytes(m_path),
                 QByteArray("[TfmMainVestora]\r\n"
                            "DEFAULT NAME_FIRM=\xCD\xE0\xF8 \xEC\xE0\xE3\xE0\xE7\xE8\xED\r\n"
                            "Signs=\xB9 \xAB\xA8\xB8\xBB \x88\x97\x85\r\n"
                            "Foreign={U+}a{4E2D}{1F600}b\r\n"));
        QCOMPARE(ini.readString("TfmMainVestora", "Signs", QString()), "№ «Ёё» €—…");
        QCOMPARE(ini.readString("TfmMainVestora", "Foreign", QString()), "a中😀b");
    }

    // Every byte above 0x7F decodes to its own character, so a text read and written back keeps
    // its bytes, the one byte 1251 leaves unassigned among them.
    void everyByteSurvivesReadAndWrite() {
        // Builds all 128 bytes from 0x80 to 0xFF.
        QByteArray all;
        for (int b = 0x80; b <= 0xFF; ++b)
            all.append(char(b));
        writeBytes(m_path, "[S]\r\nA=" + all + "\r\n");
        IniFile ini(m_path);
        ini.writeString("S", "B", ini.readString("S", "A", QString()));
        QCOMPARE(readBytes(m_path), "[S]\r\nA=" + all + "\r\nB=" + all + "\r\n");
    }

    void singleWriteKeepsTheRest_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("after");

        // The file mixes LF and CRLF line ends, comments, blank lines, spaced keys and an
        // unterminated last line, so the rows can show which bytes a single write touches.
        const QByteArray file = "; settings\n"
                                "\n"
                                "[Other]\n"
                                "Zeta = 1\n"
                                "Alpha=2\n"
                                "\n"
                                "[TfmMainVestora]\r\n"
                                "; last base\r\n"
                                "FileName = old\r\n"
                                "DEFAULT UNIT=\xF8\xF2.\r\n"
                                "\r\n"
                                "[Tail]\n"
                                "X=1";
        // The replaced line is written as key=value without the original spaces; all other lines
        // stay byte for byte.
        QTest::newRow("existing key")
            << file << "TfmMainVestora"
            << "FileName"
            << QByteArray("; settings\n\n[Other]\nZeta = 1\nAlpha=2\n\n[TfmMainVestora]\r\n"
                          "; last base\r\nFileName=new\r\nDEFAULT UNIT=\xF8\xF2.\r\n\r\n"
                          "[Tail]\nX=1");
        // A new key goes after the section's last key line, before the blank line that follows it.
        QTest::newRow("new key after the section's last key")
            << file << "TfmMainVestora"
            << "Flags"
            << QByteArray("; settings\n\n[Other]\nZeta = 1\nAlpha=2\n\n[TfmMainVestora]\r\n"
                          "; last base\r\nFileName = old\r\nDEFAULT UNIT=\xF8\xF2.\r\n"
                          "Flags=new\r\n\r\n[Tail]\nX=1");
        // The unterminated last line gets a CRLF before the new key is appended.
        QTest::newRow("new key in the last, unterminated line's section")
            << file << "Tail"
            << "Y"
            << QByteArray("; settings\n\n[Other]\nZeta = 1\nAlpha=2\n\n[TfmMainVestora]\r\n"
                          "; last base\r\nFileName = old\r\nDEFAULT UNIT=\xF8\xF2.\r\n\r\n"
                          "[Tail]\nX=1\r\nY=new\r\n");
        // A new section is appended after a blank line, with CRLF line ends.
        QTest::newRow("new section at the end")
            << file << "New"
            << "K"
            << QByteArray("; settings\n\n[Other]\nZeta = 1\nAlpha=2\n\n[TfmMainVestora]\r\n"
                          "; last base\r\nFileName = old\r\nDEFAULT UNIT=\xF8\xF2.\r\n\r\n"
                          "[Tail]\nX=1\r\n\r\n[New]\r\nK=new\r\n");
        // In a section with no keys, the new key goes right after the header, before the blank
        // line.
        QTest::newRow("empty section head") << QByteArray("[S]\r\n\r\n[T]\r\n") << "S"
                                            << "K" << QByteArray("[S]\r\nK=new\r\n\r\n[T]\r\n");
    }

    void singleWriteKeepsTheRest() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, after);
        writeBytes(m_path, before);
        IniFile(m_path).writeString(section, key, "new");
        QCOMPARE(readBytes(m_path), after);
    }

    void listsSectionsAndKeysOnce() {
        // [a] repeats [A] in another case, so it is listed once under the first spelling, and its
        // keys join A's list except K, which repeats k.
        writeBytes(m_path, "[A]\r\nk=1\r\n[B]\r\nx=1\r\n[a]\r\nK=2\r\nm=3\r\n");
        IniFile ini(m_path);
        QCOMPARE(ini.sections(), (QStringList{"A", "B"}));
        QCOMPARE(ini.keys("A"), (QStringList{"k", "m"}));
        // The first occurrence wins, for reads and for writes.
        QCOMPARE(ini.readInteger("a", "K", 0), 1);
        ini.writeInteger("A", "k", 7);
        QCOMPARE(readBytes(m_path),
                 QByteArray("[A]\r\nk=7\r\n[B]\r\nx=1\r\n[a]\r\nK=2\r\nm=3\r\n"));
    }

    // Quotes are removed before parsing; trailing text or an empty value gives the default.
    void integers_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("358") << 358;
        QTest::newRow("negative") << QByteArray("-1") << -1;
        QTest::newRow("quoted") << QByteArray("\"12\"") << 12;
        QTest::newRow("not a number") << QByteArray("12px") << 99;
        QTest::newRow("empty") << QByteArray("") << 99;
    }

    void integers() {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        writeBytes(m_path, "[S]\r\nK=" + value + "\r\n");
        QCOMPARE(IniFile(m_path).readInteger("S", "K", 99), expected);
    }

    // Both rows fail: one path's folder does not exist, the other path is a folder.
    void unwritableFile_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("missing folder") << "no such folder/DefParametrs.ini";
        QTest::newRow("a folder") << "folder.ini";
    }

    void unwritableFile() {
        QFETCH(QString, relativePath);
        // Runs for both rows, so "folder.ini" is always a directory when that row writes to it.
        QVERIFY(QDir(m_dir.path()).mkpath("folder.ini"));
        const QString path = m_dir.filePath(relativePath);
        IniFile ini(path);
        try {
            ini.writeString("S", "K", "v");
            QFAIL("the write did not fail");
        } catch (const IniWriteError &error) {
            // The message has a Russian and an English sentence joined by the Unicode line
            // separator, and what() gives the same text in UTF-8.
            QCOMPARE(error.message(), "Не удалось записать файл настроек " + path +
                                          ".\u2028Unable to write to " + path);
            QCOMPARE(QString::fromUtf8(error.what()), error.message());
        }
        // The failed write leaves nothing that a read can see.
        QCOMPARE(ini.readString("S", "K", "default"), "default");
    }

    // A program folder the user may not write, holding a settings file he may: the settings
    // and the toolbar layout are written in place.
    void readOnlyFolderWritableFile_data() {
        QTest::addColumn<bool>("layout");
        QTest::newRow("a key") << false;
        QTest::newRow("the toolbar layout") << true;
    }

    void readOnlyFolderWritableFile() {
        QFETCH(bool, layout);
        QTemporaryDir dir;
        // Other users may enter the temporary folder but not write in it, so the unprivileged
        // child can reach the program folder.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString folder = dir.filePath("program");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/DefParametrs.ini";
        writeBytes(path, "[Other]\r\nKey=1\r\n");
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                              QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup;
        QVERIFY(QFile::setPermissions(path, everyone));
        // The program folder becomes read-only for everyone, while the file inside stays writable
        // by all.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
        const int result = runUnprivileged([&] {
            // If the child can still create a file here, the setup does not prove anything, and
            // result 3 fails the test.
            if (QTemporaryFile(folder + "/probe").open())
                return 3; // the folder can be written after all: nothing shown
            if (layout)
                return saveLayout(path, "fmMainVestora.dxBarManager.", BarLayout()) ? 0 : 1;
            try {
                IniFile(path).writeString("TfmMainVestora", "FileName", "/bases/база.cloth");
                return 0;
            } catch (const IniWriteError &) {
                return 1;
            }
        });
        // Write access is restored before the check, so a failure still lets QTemporaryDir delete
        // the folder.
        QFile::setPermissions(folder, everyone | QFile::ExeOwner);
        QCOMPARE(result, 0);
        const QByteArray bytes = readBytes(path);
        QVERIFY(bytes.startsWith("[Other]\r\nKey=1\r\n"));
        QVERIFY(bytes.contains(layout ? QByteArray("[fmMainVestora.dxBarManager.Main]")
                                      : QByteArray("FileName=/bases/\xE1\xE0\xE7\xE0.cloth")));
        // The write leaves no temporary or backup file beside the settings file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"DefParametrs.ini"});
    }

    // A value written again unchanged leaves the file alone (each rewrite waits for the disk).
    void unchangedValueIsNotRewritten() {
        // Writes the value once, then again under other spellings of the section and key with the
        // same value.
        IniFile ini(m_path);
        ini.writeString("TfmMainVestora", "FileName", "/base.cloth");
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &before), 0);
        ini.writeString("tfmmainvestora", "FILENAME", "/base.cloth");
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &after), 0);
        // Comparing inodes shows whether the second write replaced the file.
        QCOMPARE(after.st_ino, before.st_ino); // a rewrite puts a new file in its place
        // A changed value is still written and read back.
        ini.writeString("TfmMainVestora", "FileName", "/other.cloth");
        QCOMPARE(ini.readString("TfmMainVestora", "FileName", QString()), "/other.cloth");
    }
};

// No widgets here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
