// Opens a generated base of many cards in the real window and saves one edited card.
// Usage: bench_journal [cards] [MB]   (default 100000; MB: the first card's name made that many
// million characters long, as another program may write it)
#include "basedata.h"
#include "benchbase.h"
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

// ru_maxrss is in kilobytes on Linux; the division gives whole megabytes, rounded down.
long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // With no argument the count is 100000; an argument that is not a number gives 0.
    const int cards = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    const QString base = folder + "bench.cloth";
    makeBenchBase(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), base, cards);
    if (const int megabytes = argc > 2 ? QString(argv[2]).toInt() : 0; megabytes > 0) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "huge");
        db.setDatabaseName(base);
        db.open();
        QSqlQuery q(db);
        // SQLite's printf with %.*c repeats the character as many times as the bound number, so
        // card 1's name becomes megabytes × 1000000 characters long.
        q.prepare("UPDATE tblCard SET Card_Name = printf('%.*c', ?, 'Ж') WHERE ID_CARD = 1");
        q.addBindValue(megabytes * 1000000);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
        db.close();
        // The handle is dropped before removeDatabase so the connection is no longer in use when
        // it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("huge");
    }
    // Taken before the window is built; since the peak only grows, the final figure minus this one
    // shows what opening the base added.
    const long rssBefore = peakRssMb();

    Prompter prompter;
    QElapsedTimer t;
    t.start();
    qint64 cpu = processCpuMs();
    TfmMainVestora w(folder, base, &prompter);
    const qint64 constructMs = t.elapsed();
    w.show();
    QApplication::processEvents();
    const qint64 openMs = t.elapsed();
    const qint64 openCpuMs = processCpuMs() - cpu;

    Table *card = w.data()->tblCard;
    // A card from the middle of the table is edited, so the save is timed away from the first and
    // last rows.
    card->setRecNo(cards / 2);
    QApplication::processEvents();
    card->fieldByName("Card_Name")->setAsString("Изменённый товар");
    t.restart();
    cpu = processCpuMs();
    w.actions().dxBarDBNavPost1->trigger();
    QApplication::processEvents();
    const qint64 saveMs = t.elapsed();
    const qint64 saveCpuMs = processCpuMs() - cpu;
    // A card still out of Browse state after the post means the save did not happen, and the run
    // stops instead of printing a time.
    if (card->state() != Table::Browse)
        qFatal("the card was not saved");

    // The value list of each column's filter, as the header's button opens it.
    JournalGrid *grid = w.journalGrid();
    QStringList lists;
    qint64 slowestList = 0;
    // Each column's list is opened, timed through the event processing that shows it, and closed
    // before the next one; the longest time is kept for the summary.
    for (int column = 0; column < grid->proxy()->columnCount(); ++column) {
        t.restart();
        const qint64 listCpu = processCpuMs();
        FilterPopup *popup = grid->showFilterList(column);
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        slowestList = std::max(slowestList, ms);
        lists << QString("%1 (%2 values) %3 ms, CPU %4 ms")
                     .arg(grid->proxy()->headerData(column, Qt::Horizontal).toString())
                     .arg(popup->shownTexts().size() - 1)
                     .arg(ms)
                     .arg(processCpuMs() - listCpu);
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
