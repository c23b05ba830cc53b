/*
 * Black-box tests of the vestora-import program, which reads a spreadsheet or CSV file of goods
 * into a card base. Each test function gets a fresh copy of the Vestora.dat base from init(),
 * writes its small input files with write(), and starts the program through runImport(). The exit
 * code, standard output and error, and the number of cards are then checked. The table-driven
 * exitCodes test puts one exit code with each outcome. The last test checks that a failure partway
 * through an import leaves the base unchanged.
 */
#include "sqlfixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Path of a shared spreadsheet fixture in the source tree, taken from the VESTORA_SOURCE_DIR
// macro.
QString fixture(const QString &name) {
    return QStringLiteral(VESTORA_SOURCE_DIR "/tests/lib/sheet/fixtures/") + name;
}

// code stays -1 when the program hangs or crashes, so such a run matches no expected exit code.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Runs vestora-import for at most 120000 ms and returns its exit code and its UTF-8 output and
// error texts.
Result runImport(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-import"), arguments);
    Result r;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace

class TestVestoraImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the base inside m_dir; the folder lives as long as the test object, so files written
    // by one test function are still there in the next.
    QString m_base;

    // Writes a small input file into the shared folder and returns its path; the exitCodes rows
    // refer to these files through %dir.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Number of cards in the base under test.
    int cards() { return scalar(m_base, "SELECT COUNT(*) FROM tblCard").toInt(); }

private Q_SLOTS:
    void init() {
        m_base = m_dir.filePath("shop.cloth");
        // QFile::copy does not overwrite an existing file, so the previous test's base is removed
        // first.
        QFile::remove(m_base);
        // The tests expect this base to start with no cards, as the damaged-workbook row expecting
        // 0 cards shows.
        QVERIFY(QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), m_base));
        QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner);
    }

    void exitCodes_data() {
        QTest::addColumn<QStringList>("arguments"); // %base and %dir stand for the paths
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("cards");
        // Exit code 0 means every row was imported, 4 means some rows were rejected, 2 means an
        // input or base that cannot be used, and 1 means a bad option. The last column is the
        // number of cards expected afterwards.
        QTest::newRow("every row in")
            << QStringList{"%base", fixture("goods-lo.ods")} << 0
            << "Добавлено 4, обновлено 0 (цена изменилась у 0), пропущено 0." << 4;
        // In bad.csv the row "Носки;abc" has a price that is not a number, so 1 card goes in and
        // the rejected row is written to the --rejected file with its reason.
        QTest::newRow("some rows rejected")
            << QStringList{"%base", "%dir/bad.csv", "--rejected", "%dir/rejected.csv"} << 4
            << "  строка 3, «Цена»: цена «abc» не число" << 1;
        QTest::newRow("dry run writes nothing")
            << QStringList{"%base", fixture("goods-openpyxl.xlsx"), "--dry-run"} << 0
            << "Будет добавлено 4, обновлено 0 (цена изменится у 0), пропущено 0." << 0;
        QTest::newRow("second sheet")
            << QStringList{"%base", fixture("goods-openpyxl.xlsx"), "--sheet", "2"} << 0
            << "Добавлено 1," << 1;
        // The mapping reads only the name column, so the price that cannot be parsed is never read
        // and both rows of bad.csv go in.
        QTest::newRow("mapping file")
            << QStringList{"%base", "%dir/bad.csv", "--mapping", "%dir/mapping.json"} << 0
            << "Добавлено 2," << 2;
        QTest::newRow("encoding forced")
            << QStringList{"%base", fixture("goods-cp1251.csv"), "--encoding", "windows-1251"} << 0
            << "Добавлено 4," << 4;
        QTest::newRow("damaged workbook")
            << QStringList{"%base", fixture("damaged.xlsx")} << 2 << "" << 0;
        QTest::newRow("not a workbook")
            << QStringList{"%base", fixture("text-named.xlsx")} << 2 << "" << 0;
        QTest::newRow("no base") << QStringList{"%dir/none.cloth", fixture("goods-lo.ods")} << 2
                                 << "" << 0;
        QTest::newRow("bad option")
            << QStringList{"%base", fixture("goods-lo.ods"), "--copies", "many"} << 1 << "" << 0;
        // In wrong.json, columns is a list instead of the object the mapping file uses, and the
        // import is refused as a whole.
        QTest::newRow("unknown field in mapping")
            << QStringList{"%base", "%dir/bad.csv", "--mapping", "%dir/wrong.json"} << 2 << "" << 0;
    }
    // The input files are written again before each row, so every row can use them whatever
    // earlier rows did.
    void exitCodes() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, output);
        QFETCH(int, cards);
        write("bad.csv", "Наименование;Цена\nШарф;350\nНоски;abc\n");
        // Price left out: both rows go in.
        write("mapping.json", R"({"headerRow": true, "columns": {"Наименование": "name"}})");
        write("wrong.json", R"({"columns": ["name", "cost"]})");
        // %base and %dir may appear inside an argument, as in %dir/bad.csv, so they are replaced
        // as substrings.
        for (QString &a : arguments)
            a.replace("%base", m_base).replace("%dir", m_dir.path());
        const Result r = runImport(arguments);
        QVERIFY2(r.code == code,
                 qPrintable(QString("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));
        QVERIFY2(r.out.contains(output), qPrintable(r.out));
        // Every refusal, whether a bad option or an unusable input, must begin its message with
        // the program's name.
        if (code == 2 || code == 1)
            QVERIFY2(r.err.startsWith("vestora-import: "), qPrintable(r.err));
        // The card count is checked only when the base file exists; the base copy stays in place
        // even when the run names another base.
        if (QFile::exists(m_base))
            QCOMPARE(this->cards(), cards);
        if (code == 4) {
            QFile rejected(m_dir.filePath("rejected.csv"));
            QVERIFY(rejected.open(QIODevice::ReadOnly));
            // The rejected file repeats the header with a reason column added, starts with a UTF-8
            // byte order mark, and ends each line in CRLF.
            QCOMPARE(rejected.readAll(),
                     QByteArray("\xEF\xBB\xBFНаименование;Цена;Причина отказа\r\n"
                                "Носки;abc;строка 3, «Цена»: цена «abc» не число\r\n"));
        }
    }

    void failedWriteLeavesBaseAsItWas() {
        // Adds one existing card and a trigger that aborts the insert of one particular name, so
        // the import fails partway through its rows.
        execOn(m_base, {"INSERT INTO tblCard (Card_Name) VALUES ('Старая')",
                        "CREATE TRIGGER refuse BEFORE INSERT ON tblCard WHEN NEW.Card_Name = "
                        "'Брюки женские' BEGIN SELECT RAISE(ABORT, 'refused'); END"});
        const Result r = runImport({m_base, fixture("goods-utf8-comma.csv")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("база не изменена"), qPrintable(r.err));
        // Only the card added before the run is left and tblMark stays empty, so every row written
        // by the failed import was undone.
        QCOMPARE(cards(), 1);
        QCOMPARE(scalar(m_base, "SELECT COUNT(*) FROM tblMark").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVestoraImport)
#include "tst_vestoraimport.moc"
