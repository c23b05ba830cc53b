// Opens a generated base of many cards in the real window and saves one edited card.
// Usage: bench_journal [cards] [MB]   (default 100000; MB: the first card's name made that many
// million characters long, as another program may write it)
#include "basedata.h"
#include "filterpopup.h"
#include "gridproxy.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <time.h>

namespace {

// CPU time of this process, so that figures on a busy machine can be compared.
qint64 cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void fill(const QString &path, int cards) {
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
    q.prepare("INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, DateChange,"
              " id_Country, id_Contragent, Articul, id_Mark, Sertificat, Memo, Barcode,"
              " id_Material, id_Razmer) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < cards; ++i) {
        q.addBindValue(QString("Группа %1").arg(i % 60));
        q.addBindValue(QString("Товар номер %1").arg(i));
        q.addBindValue(double((i * 37) % 500000) / 100.0);
        q.addBindValue("шт.");
        q.addBindValue(1 + i % 3);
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
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("gen");
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const int cards = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const QString base = folder + "bench.cloth";
    QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), base);
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
    fill(base, cards);
    if (const int megabytes = argc > 2 ? QString(argv[2]).toInt() : 0; megabytes > 0) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "huge");
        db.setDatabaseName(base);
        db.open();
        QSqlQuery q(db);
        q.prepare("UPDATE tblCard SET Card_Name = printf('%.*c', ?, 'Ж') WHERE ID_CARD = 1");
        q.addBindValue(megabytes * 1000000);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("huge");
    }
    const long rssBefore = peakRssMb();

    Prompter prompter;
    QElapsedTimer t;
    t.start();
    qint64 cpu = cpuMs();
    TfmMainVestora w(folder, base, &prompter);
    const qint64 constructMs = t.elapsed();
    w.show();
    QApplication::processEvents();
    const qint64 openMs = t.elapsed();
    const qint64 openCpuMs = cpuMs() - cpu;

    Table *card = w.data()->tblCard;
    card->setRecNo(cards / 2);
    QApplication::processEvents();
    card->fieldByName("Card_Name")->setAsString("Изменённый товар");
    t.restart();
    cpu = cpuMs();
    w.actions().dxBarDBNavPost1->trigger();
    QApplication::processEvents();
    const qint64 saveMs = t.elapsed();
    const qint64 saveCpuMs = cpuMs() - cpu;
    if (card->state() != Table::Browse)
        qFatal("the card was not saved");

    // The value list of each column's filter, as the header's button opens it.
    JournalGrid *grid = w.journalGrid();
    QStringList lists;
    qint64 slowestList = 0;
    for (int column = 0; column < grid->proxy()->columnCount(); ++column) {
        t.restart();
        const qint64 listCpu = cpuMs();
        FilterPopup *popup = grid->showFilterList(column);
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        slowestList = std::max(slowestList, ms);
        lists << QString("%1 (%2 values) %3 ms, CPU %4 ms")
                     .arg(grid->proxy()->headerData(column, Qt::Horizontal).toString())
                     .arg(popup->shownTexts().size() - 1)
                     .arg(ms)
                     .arg(cpuMs() - listCpu);
        popup->close();
        QApplication::processEvents();
    }

    QTextStream out(stdout);
    out << "cards: " << cards << "\n"
        << "open base and show journal: " << openMs
        << " ms (window built and base read: " << constructMs << " ms; CPU " << openCpuMs
        << " ms)\n"
        << "save one edited card (post, group list, journal re-read): " << saveMs << " ms (CPU "
        << saveCpuMs << " ms)\n"
        << "filter value lists: " << lists.join("; ") << " (slowest " << slowestList << " ms)\n"
        << "peak memory: " << peakRssMb() << " MB (after generating the base: " << rssBefore
        << " MB)\n";
    return 0;
}
