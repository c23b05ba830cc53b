// The journal on a PostgreSQL server against the same journal in a file: a generated base of
// many cards is copied to an empty server base, then each is opened in the real window and one
// edited card saved; a second base of 10,000 one-tag cards is printed by vestora-print from the
// file and from the server.
// Usage: bench_server JOURNAL_ADDRESS PRINT_ADDRESS [cards]
//   (two empty server bases, e.g. postgresql://postgres@localhost:5432/bench1; default 100000)
#include "basecopy.h"
#include "basedata.h"
#include "mainwindow.h"
#include "prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const QString programDir = QStringLiteral(VESTORA_PROGRAM_DIR);

void fill(const QString &path, int cards, bool oneTag) {
    QFile::copy(programDir + "/Vestora.dat", path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        q.exec("BEGIN");
        const auto names = [&](const char *table, const char *column, int n, const char *stem) {
            q.prepare(QString("INSERT INTO %1 (%2) VALUES (?)").arg(table, column));
            for (int i = 1; i <= n; ++i) {
                q.addBindValue(QString("%1 %2").arg(QString::fromUtf8(stem)).arg(i));
                q.exec();
            }
        };
        names("tblCountry", "Country_Name", 40, "Страна");
        names("tblMark", "Mark_Name", 150, "Марка");
        names("tblMaterial", "Material_Name", 60, "Состав");
        names("tblRazmer", "Razmer_Name", 30, "Размер");
        q.prepare("INSERT INTO tblContragent (Contragent_Name, UAdres) VALUES (?, ?)");
        for (int i = 1; i <= 300; ++i) {
            q.addBindValue(QString("ООО Поставщик %1").arg(i));
            q.addBindValue(QString("г. Москва, ул. Складская, д. %1").arg(i));
            q.exec();
        }
        q.prepare("INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, "
                  "DateChange, id_Country, id_Contragent, Articul, id_Mark, Sertificat, Memo, "
                  "Barcode, id_Material, id_Razmer) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < cards; ++i) {
            q.addBindValue(QString("Группа %1").arg(i % 60));
            q.addBindValue(QString("Товар номер %1").arg(i));
            q.addBindValue(double((i * 37) % 500000) / 100.0);
            q.addBindValue("шт.");
            q.addBindValue(oneTag ? 1 : 1 + i % 3);
            q.addBindValue("2026-12-01 10:00:00");
            q.addBindValue(1 + i % 40);
            q.addBindValue(1 + i % 300);
            q.addBindValue(QString("АРТ-%1").arg(i));
            q.addBindValue(1 + i % 150);
            q.addBindValue("Товар сетифицирован");
            q.addBindValue(QString());
            q.addBindValue(QString("46%1").arg(i, 11, 10, QChar('0')));
            q.addBindValue(1 + i % 60);
            q.addBindValue(1 + i % 30);
            if (!q.exec())
                qFatal("%s", qPrintable(q.lastError().text()));
        }
        q.exec("COMMIT");
        db.close();
    }
    QSqlDatabase::removeDatabase("gen");
}

qint64 copy(const QString &from, const QString &to) {
    BaseCopy::Options options;
    options.emptyBase = programDir + "/Vestora.dat";
    QElapsedTimer t;
    t.start();
    BaseCopy::copy(from, to, options);
    return t.elapsed();
}

struct Window {
    qint64 openMs = 0;
    qint64 saveMs = 0;
};

Window openAndSave(const QString &folder, const QString &base, int cards) {
    Prompter prompter;
    QElapsedTimer t;
    t.start();
    TfmMainVestora w(folder, base, &prompter);
    w.show();
    QApplication::processEvents();
    Window r;
    r.openMs = t.elapsed();
    Table *card = w.data()->tblCard;
    card->setRecNo(cards / 2);
    QApplication::processEvents();
    card->fieldByName("Card_Name")->setAsString("Изменённый товар");
    t.restart();
    w.actions().dxBarDBNavPost1->trigger();
    QApplication::processEvents();
    r.saveMs = t.elapsed();
    if (card->state() != Table::Browse)
        qFatal("the card was not saved");
    return r;
}

qint64 print(const QString &base, const QString &pdf) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(programDir + "/vestora-print", {base, "--all", "-o", pdf});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("vestora-print: %s", p.readAllStandardError().constData());
    return t.elapsed();
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc < 3)
        qFatal("usage: bench_server JOURNAL_ADDRESS PRINT_ADDRESS [cards]");
    const QString journalServer = QString::fromLocal8Bit(argv[1]);
    const QString printServer = QString::fromLocal8Bit(argv[2]);
    const int cards = argc > 3 ? QString(argv[3]).toInt() : 100000;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QFile::copy(programDir + "/Vestora.dat", folder + "Vestora.dat");

    const QString file = folder + "bench.cloth";
    fill(file, cards, false);
    const qint64 copyMs = copy(file, journalServer);
    const Window onFile = openAndSave(folder, file, cards);
    const Window onServer = openAndSave(folder, journalServer, cards);

    const QString printFile = folder + "print.cloth";
    fill(printFile, 10000, true);
    copy(printFile, printServer);
    const qint64 printFileMs = print(printFile, folder + "a.pdf");
    const qint64 printServerMs = print(printServer, folder + "b.pdf");

    QTextStream out(stdout);
    out << "cards: " << cards << "\n"
        << "copy file to server: " << copyMs << " ms\n"
        << "open base and show journal: file " << onFile.openMs << " ms, server " << onServer.openMs
        << " ms\n"
        << "save one edited card: file " << onFile.saveMs << " ms, server " << onServer.saveMs
        << " ms\n"
        << "vestora-print, 10,000 tags: file " << printFileMs << " ms, server " << printServerMs
        << " ms\n";
    return 0;
}
