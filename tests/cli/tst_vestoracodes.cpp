#include "../sqlfixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgramDir = QStringLiteral(VESTORA_PROGRAM_DIR);

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

Result codes(const QStringList &arguments) {
    QProcess process;
    process.start(kProgramDir + QStringLiteral("/vestora-codes"), arguments);
    Result result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestVestoraCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void importsAList();
    void refusesBadInput_data();
    void refusesBadInput();

private:
    QString write(const QString &name, const QByteArray &bytes);
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
};

void TestVestoraCodes::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_base = m_dir->filePath(QStringLiteral("demo.cloth"));
    QVERIFY(QFile::copy(kProgramDir + QStringLiteral("/examples/demo.cloth"), m_base));
    QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner);
}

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
    QCOMPARE(r.out, QStringLiteral("Загружено кодов: 2\n"
                                   "Уже были в базе: 0\n"
                                   "Без карточки (нет товара с таким GTIN): 1\n"
                                   "Отклонено строк: 1\n"
                                   "  без карточки: 010000009638507421X1\n"
                                   "  строка 3: неверная контрольная цифра GTIN 04610181590831\n"));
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
    QVERIFY(r.out.startsWith(QStringLiteral("Загружено кодов: 0\nУже были в базе: 2\n")));
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 2);
}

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
    QCOMPARE(scalar(m_base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestVestoraCodes)
#include "tst_vestoracodes.moc"
