/*
 * Black-box tests of the vestora-codes command-line program, which imports marking codes into a
 * copy of the demo base and prints them as DataMatrix labels to PDF. Each test starts the program
 * as a child process through codes(), which returns its exit code and both output streams. The
 * test then checks the base through scalar() and the PDF through decodeDataMatrixPages(). init()
 * gives every test function a fresh writable copy of the demo base in a new temporary folder. A
 * test therefore sees only the codes it imported itself, and a fixed exit code is expected for
 * each kind of outcome.
 */
#include "pdftext.h"
#include "sqlfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Folder of the built programs, fixed at compile time by the VESTORA_PROGRAM_DIR macro; both the
// program and the demo base are taken from it.
const QString kProgramDir = QStringLiteral(VESTORA_PROGRAM_DIR);

// exitCode stays -1 when the program did not finish normally, so a hang or crash fails every
// exit-code comparison instead of passing as 0.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs vestora-codes with the given arguments and waits at most 120000 ms (two minutes). Standard
// output and error are decoded as UTF-8 because every expected message is compared as a Unicode
// string.
Result codes(const QStringList &arguments) {
    QProcess process;
    process.start(kProgramDir + QStringLiteral("/vestora-codes"), arguments);
    Result result;
    // On a timeout or crash the default Result is returned as it is, with exitCode -1 and empty
    // texts.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The literal is split after each \x1d because a hex escape takes every hex digit that follows it:
// written as one piece, "\x1d91EE06" would not end at the 0x1d byte. Each 0x1d byte is the group
// separator between the parts of the code.
const char kFull[] = "0104610181590830215Ab!c\"D%&'(*=\x1d"
                     "91EE06\x1d"
                     "92dGVzdCBjcnlwdG8gdGFpbCBvZiA0NCBjaGFycyB4eHg=";
// kShort ends in a shorter tail after its separator than kFull and is the form that
// printsEachCodeOnce calls short.
const char kShort[] = "0104610181590830215Ab!c\"D%&'(*X\x1d"
                      "93Zz9+";

} // namespace

class TestVestoraCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void importsAList();
    void refusesBadInput_data();
    void refusesBadInput();
    void printsEachCodeOnce();
    void printsManyCodesPageByPage();
    void failedPrintMarksNothing();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Recreated by each init(), so the previous test's folder and base are removed when the
    // pointer is replaced.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
};

// QTest calls init() before every test function, so each test starts from the unmodified demo
// base.
void TestVestoraCodes::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_base = m_dir->filePath(QStringLiteral("demo.cloth"));
    QVERIFY(QFile::copy(kProgramDir + QStringLiteral("/examples/demo.cloth"), m_base));
    // The installed demo may be read-only and QFile::copy keeps the permissions, yet importing and
    // printing write into the base.
    QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner);
}

// Writes bytes to a file named name in the test's folder and returns its path. qFatal stops the
// whole test run when the file cannot be opened.
QString TestVestoraCodes::write(const QString &name, const QByteArray &bytes) {
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

void TestVestoraCodes::importsAList() {
    // The demo's first dress has barcode 4610181590830.
    const QString list = write(QStringLiteral("codes.csv"),
                               "N;Code\n1;\"0104610181590830215Ab!c\"\"D%&'(*=\\x1d93Zz9+\"\n"
                               "2;0104610181590831215X\n3;010000009638507421X1\n");
    Result r = codes(
        {QStringLiteral("import"), m_base, list, QStringLiteral("--column"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // The count of loaded codes is 2, so the code without a card is loaded as well and is only
    // listed apart. Only the bad check digit counts as a rejected row.
    QCOMPARE(r.out, QStringLiteral("Загружено кодов: 2\n"
                                   "Уже были в базе: 0\n"
                                   "Без карточки (нет товара с таким GTIN): 1\n"
                                   "Отклонено строк: 1\n"
                                   "  без карточки: 010000009638507421X1\n"
                                   "  строка 3: неверная контрольная цифра GTIN 04610181590831\n"));
    // The stored bytes are compared as uppercase hex, which SQLite's hex() also gives. This proves
    // the text \x1d became a real 0x1d byte and the doubled quote a single quote.
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT hex(Code) FROM tblMarkCode WHERE ID_CARD = "
                                           "(SELECT ID_CARD FROM tblCard WHERE Barcode = "
                                           "'4610181590830')"))
                 .toString(),
             QString::fromLatin1(QByteArray("0104610181590830215Ab!c\"D%&'(*=\x1d"
                                            "93Zz9+")
                                     .toHex()
                                     .toUpper()));
    // Again: nothing new.
    r = codes(
        {QStringLiteral("import"), m_base, list, QStringLiteral("--column"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 0);
    // A second import of the same list adds nothing: both earlier codes are reported as already in
    // the base, and the table still holds exactly 2 rows.
    QVERIFY(r.out.startsWith(QStringLiteral("Загружено кодов: 0\nУже были в базе: 2\n")));
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 2);
}

// BASE, LIST and CP1251 in the arguments are replaced by whole-argument match, and DIR is replaced
// anywhere inside an argument; exit code 1 means bad parameters and 2 means an input that cannot
// be used.
void TestVestoraCodes::refusesBadInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringList{"import", "BASE"} << 1 << "неверные параметры";
    QTest::newRow("bad column") << QStringList{"import", "BASE", "LIST", "--column", "0"} << 1
                                << "неверный номер столбца «0»";
    QTest::newRow("unknown command")
        << QStringList{"export", "BASE", "LIST"} << 1 << "неверные параметры";
    QTest::newRow("missing list") << QStringList{"import", "BASE", "DIR/none.txt"} << 2
                                  << "не удалось открыть файл";
    QTest::newRow("missing base") << QStringList{"import", "DIR/none.cloth", "LIST"} << 2
                                  << "не удалось открыть базу";
    // The CP1251 file holds bytes that are not valid UTF-8, and the program is expected to refuse
    // it instead of guessing its encoding.
    QTest::newRow("windows-1251 list")
        << QStringList{"import", "BASE", "CP1251"} << 2 << "Неизвестная кодировка файла";
}

void TestVestoraCodes::refusesBadInput() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString list = write(QStringLiteral("list.txt"), "010000009638507421X1\n");
    const QString cp1251 =
        write(QStringLiteral("cp1251.txt"), "\xCA\xEE\xE4\n010000009638507421X1\n");
    // DIR is replaced first so that paths such as DIR/none.txt point into the test's folder; the
    // other placeholders must make up the whole argument.
    for (QString &a : arguments) {
        a.replace(QStringLiteral("DIR"), m_dir->path());
        if (a == QStringLiteral("BASE"))
            a = m_base;
        else if (a == QStringLiteral("LIST"))
            a = list;
        else if (a == QStringLiteral("CP1251"))
            a = cp1251;
    }
    const Result r = codes(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // No refused run may leave any code behind in the base.
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 0);
}

void TestVestoraCodes::printsEachCodeOnce() {
    // Two codes of the demo's first dress (card 1), the second in the short form.
    const QString list = write(QStringLiteral("codes.txt"),
                               QByteArray(kFull).replace("\x1d", "<GS>") + "\n" +
                                   QByteArray(kShort).replace("\x1d", "\\u001d") + "\n");
    QCOMPARE(codes({QStringLiteral("import"), m_base, list}).exitCode, 0);
    // decodeDataMatrixPages is expected to return each code with a leading 0x1d, so every expected
    // value is built with gs in front.
    const QString gs = QStringLiteral("\x1d");
    const QString full = gs + QString::fromLatin1(kFull);
    const QString shortForm = gs + QString::fromLatin1(kShort);
    const QString pdf = m_dir->filePath(QStringLiteral("roll.pdf"));
    // Counts the codes marked as printed, that is, with Printed_At set.
    const auto printed = [&] {
        return scalar(m_base, QStringLiteral(
                                  "SELECT count(*) FROM tblMarkCode WHERE Printed_At IS NOT NULL"))
            .toInt();
    };

    // --count: only the oldest one; the roll template gives a page per label.
    Result r = codes({"print", m_base, "--ids", "1,2", "--count", "1", "-o", pdf});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.err.contains(QStringLiteral("у карточки 2 не осталось ненапечатанных кодов")));
    QCOMPARE(decodeDataMatrixPages(pdf, m_dir->path()), QStringList{full});
    QCOMPARE(printed(), 1);
    // No leftover file named after the PDF with a .part suffix may remain after a successful run.
    QVERIFY(!QFile::exists(pdf + QStringLiteral(".part")));

    // The rest, then nothing left: no file, nothing marked.
    r = codes({"print", m_base, "--all", "-o", pdf});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(decodeDataMatrixPages(pdf, m_dir->path()), QStringList{shortForm});
    QCOMPARE(printed(), 2);
    QFile::remove(pdf);
    // The PDF is removed first so that its absence afterwards proves the run wrote nothing; with
    // every code printed, exit code 2 means nothing to print.
    r = codes({"print", m_base, "--ids", "1", "-o", pdf});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("нечего печатать")));
    QVERIFY(!QFile::exists(pdf));

    // Reprint names what it prints again; the A4 sheet holds both.
    r = codes({"print", m_base, "--ids", "1", "--reprint", "--template", "sheet", "-o", pdf});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QStringLiteral("перепечатываются коды:\n  ") +
                            QString::fromLatin1(kFull).replace(gs, QStringLiteral("<GS>"))),
             qPrintable(r.err));
    // The two codes need not come back in a fixed order on the sheet, so the decoded list is
    // sorted before it is compared.
    QStringList both = decodeDataMatrixPages(pdf, m_dir->path(), 2);
    both.sort();
    QCOMPARE(both, (QStringList{full, shortForm}));
}

// Many labels go to the file page by page: every code once, in the order they were loaded, all
// marked printed once the file is written.
void TestVestoraCodes::printsManyCodesPageByPage() {
    // Each code gets a serial of 1000000 + i and a tail of 10 + i, so all 40 differ; for i = 0 the
    // code ends in Seria1000000, the separator, and 93Ab10.
    const int count = 40;
    QByteArray list;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray code = "0104610181590830215Seria" + QByteArray::number(1000000 + i) +
                                "\x1d" + "93Ab" + QByteArray::number(10 + i);
        list += code + "\n";
        expected << QStringLiteral("\x1d") + QString::fromLatin1(code);
    }
    // The list is written and imported in one step, and the import must succeed before any
    // printing is checked.
    QCOMPARE(codes({QStringLiteral("import"), m_base, write(QStringLiteral("codes.txt"), list)})
                 .exitCode,
             0);
    const QString pdf = m_dir->filePath(QStringLiteral("roll.pdf"));
    const Result r = codes({"print", m_base, "--all", "-o", pdf});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QStringLiteral("Напечатано этикеток: %1").arg(count)),
             qPrintable(r.out));
    // The pages must decode in exactly the order of loading, one code per page, which checks that
    // no page is lost or repeated.
    QCOMPARE(decodeDataMatrixPages(pdf, m_dir->path()), expected);
    QCOMPARE(scalar(m_base,
                    QStringLiteral("SELECT count(*) FROM tblMarkCode WHERE Printed_At IS NOT NULL"))
                 .toInt(),
             count);
}

// Checks that a print which fails or is refused marks no code, and that selection errors give
// their own exit codes.
void TestVestoraCodes::failedPrintMarksNothing() {
    const QString list = write(QStringLiteral("codes.txt"), QByteArray(kShort) + "\n");
    QCOMPARE(codes({QStringLiteral("import"), m_base, list}).exitCode, 0);
    // The folder none does not exist, so the PDF cannot be written: exit code 3, and the imported
    // code stays unprinted.
    const Result r = codes({"print", m_base, "--all", "-o", m_dir->filePath("none/out.pdf")});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(scalar(m_base,
                    QStringLiteral("SELECT count(*) FROM tblMarkCode WHERE Printed_At IS NOT NULL"))
                 .toInt(),
             0);
    // An id with no card gives exit code 2, while a run with no selection at all is a parameter
    // error with exit code 1.
    QCOMPARE(codes({"print", m_base, "--ids", "99", "-o", m_dir->filePath("out.pdf")}).exitCode, 2);
    QCOMPARE(codes({"print", m_base, "-o", m_dir->filePath("out.pdf")}).exitCode, 1);

    // A roll of more labels than a run may have pages (50,000) is refused with the reason.
    execOn(m_base,
           {QStringLiteral("INSERT INTO tblMarkCode (Code, GTIN, ID_CARD, Imported_At) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 50000) SELECT '0104610181590830215Ser' || printf('%08d', i) "
                           "|| char(29) || '93Ab00', '04610181590830', 1, '2026-12-01 10:00:00' "
                           "FROM n")});
    const QString pdf = m_dir->filePath(QStringLiteral("out.pdf"));
    // The run is refused before any page is written: exit code 2, no PDF file, and nothing marked.
    const Result over = codes({"print", m_base, "--all", "-o", pdf});
    QCOMPARE(over.exitCode, 2);
    QVERIFY2(over.err.contains(QStringLiteral("больше 50000 страниц")), qPrintable(over.err));
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(scalar(m_base,
                    QStringLiteral("SELECT count(*) FROM tblMarkCode WHERE Printed_At IS NOT NULL"))
                 .toInt(),
             0);
}

QTEST_GUILESS_MAIN(TestVestoraCodes)
#include "tst_vestoracodes.moc"
