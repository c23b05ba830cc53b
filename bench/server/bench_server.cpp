// The journal on a PostgreSQL server against the same journal in a file: a generated base of
// many cards is copied to an empty server base, then each is opened in the real window and one
// edited card saved; a second base of 10,000 one-tag cards is printed by vestora-print from the
// file and from the server.
// Usage: bench_server JOURNAL_ADDRESS PRINT_ADDRESS [cards]
//   (two empty server bases, e.g. postgresql://postgres@localhost:5432/bench1; default 100000)
// Each figure is wall time, this program's CPU (or vestora-print's) and the server's CPU (its
// postmaster and every server process under it, those that ended included).
#include "basecopy.h"
#include "basedata.h"
#include "benchbase.h"
#include "connection.h"
#include "mainwindow.h"
#include "prompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString programDir = QStringLiteral(VESTORA_PROGRAM_DIR);

qint64 childrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// The fields of /proc/PID/stat after the command name: [1] is the parent, [11]..[14] utime,
// stime, cutime, cstime in clock ticks.
QStringList procStat(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    return QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2)).split(u' ');
}

// The server's postmaster: the parent of a backend of the journal's server base.
qint64 postmasterPid = 0;

void findPostmaster(const QString &address) {
    Connection c;
    c.setDatabasePath(address);
    c.setOpenMode(Connection::OpenMode::EmptyServerBase);
    c.open();
    QSqlQuery q(c.database());
    if (q.exec("SELECT pg_backend_pid()") && q.next())
        postmasterPid = procStat(q.value(0).toLongLong()).value(1).toLongLong();
}

// CPU used by the server so far: the postmaster with its reaped children, and the live ones.
qint64 serverCpuMs() {
    if (postmasterPid <= 0)
        return 0;
    const long tick = sysconf(_SC_CLK_TCK);
    qint64 ticks = 0;
    const QStringList master = procStat(postmasterPid);
    for (int i = 11; i <= 14; ++i)
        ticks += master.value(i).toLongLong();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == postmasterPid)
            continue;
        const QStringList stat = procStat(pid);
        if (stat.value(1).toLongLong() == postmasterPid)
            ticks += stat.value(11).toLongLong() + stat.value(12).toLongLong();
    }
    return ticks * 1000 / tick;
}

// Wall, client CPU and server CPU of one measured step.
struct Cost {
    qint64 wallMs = 0;
    qint64 cpuMs = 0;
    qint64 serverMs = 0;
};

class Meter {
public:
    explicit Meter(bool child = false)
        : m_child(child) {
        restart();
    }
    void restart() {
        m_cpu = m_child ? childrenCpuMs() : processCpuMs();
        m_server = serverCpuMs();
        m_wall.start();
    }
    Cost cost() const {
        return {m_wall.elapsed(), (m_child ? childrenCpuMs() : processCpuMs()) - m_cpu,
                serverCpuMs() - m_server};
    }

private:
    bool m_child;
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
    qint64 m_server = 0;
};

QString text(const Cost &c) {
    return QStringLiteral("%1 ms (cpu %2 ms, server cpu %3 ms)")
        .arg(c.wallMs)
        .arg(c.cpuMs)
        .arg(c.serverMs);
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
    Cost open;
    Cost save;
};

Window openAndSave(const QString &folder, const QString &base, int cards) {
    Prompter prompter;
    Meter meter;
    TfmMainVestora w(folder, base, &prompter);
    w.show();
    QApplication::processEvents();
    Window r;
    r.open = meter.cost();
    Table *card = w.data()->tblCard;
    card->setRecNo(cards / 2);
    QApplication::processEvents();
    card->fieldByName("Card_Name")->setAsString("Изменённый товар");
    meter.restart();
    w.actions().dxBarDBNavPost1->trigger();
    QApplication::processEvents();
    r.save = meter.cost();
    if (card->state() != Table::Browse)
        qFatal("the card was not saved");
    return r;
}

Cost print(const QString &base, const QString &pdf) {
    QProcess p;
    Meter meter(true);
    p.start(programDir + "/vestora-print", {base, "--all", "-o", pdf});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("vestora-print: %s", p.readAllStandardError().constData());
    return meter.cost();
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

    findPostmaster(journalServer);
    const QString file = folder + "bench.cloth";
    makeBenchBase(programDir + "/Vestora.dat", file, cards);
    const qint64 copyMs = copy(file, journalServer);
    const Window onFile = openAndSave(folder, file, cards);
    const Window onServer = openAndSave(folder, journalServer, cards);

    const QString printFile = folder + "print.cloth";
    makeBenchBase(programDir + "/Vestora.dat", printFile, 10000, true);
    copy(printFile, printServer);
    const Cost printOnFile = print(printFile, folder + "a.pdf");
    const Cost printOnServer = print(printServer, folder + "b.pdf");

    double load[3] = {};
    getloadavg(load, 3);
    QTextStream out(stdout);
    out << "cards: " << cards << ", load average " << load[0] << " " << load[1] << " " << load[2]
        << "\n"
        << "copy file to server: " << copyMs << " ms\n"
        << "open base and show journal: file " << text(onFile.open) << "; server "
        << text(onServer.open) << "\n"
        << "save one edited card: file " << text(onFile.save) << "; server " << text(onServer.save)
        << "\n"
        << "vestora-print, 10,000 tags: file " << text(printOnFile) << "; server "
        << text(printOnServer) << "\n";
    return 0;
}
