// Time from starting a process to its main window shown on the display, for this program (on
// the demo base, with the splash, the file-type registration and the first base open, as the
// program starts) and for a bare Qt main window of the same size, measured alternately in one
// run on the same display.
// Usage: bench_startup [rounds]   (default 15; needs a display, e.g. under xvfb-run)
#include "appicon.h"
#include "mainwindow.h"
#include "prompter.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <time.h>

namespace {

qint64 clockUs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

qint64 monotonicUs() {
    return clockUs(CLOCK_MONOTONIC);
}

// Prints the clock once the window has been exposed and painted, then ends the process.
class ShownProbe : public QObject {
public:
    explicit ShownProbe(QWidget *window)
        : m_window(window) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!m_done && event->type() == QEvent::Expose && m_window->windowHandle() == watched &&
            m_window->windowHandle()->isExposed()) {
            m_done = true;
            // Queued: the expose is painted and flushed before the clock is read.
            QTimer::singleShot(0, [] {
                // The processor time tells the program's own work from waiting on a busy
                // machine.
                QTextStream(stdout) << "shown " << monotonicUs() << " cpu "
                                    << clockUs(CLOCK_PROCESS_CPUTIME_ID) << "\n";
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    bool m_done = false;
};

int runBare(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare");
    window.resize(999, 470);
    ShownProbe probe(&window);
    window.show();
    return app.exec();
}

// The program's own start, as its entry does it.
// Where the program's start spends its processor time, on standard error.
void phase(const char *name) {
    static qint64 last = 0;
    const qint64 now = clockUs(CLOCK_PROCESS_CPUTIME_ID);
    QTextStream(stderr) << "phase " << name << " " << (now - last) / 1000.0 << " ms\n";
    last = now;
}

int runProgram(int argc, char *argv[], const QString &folder, const QString &base) {
    phase("to main");
    QApplication app(argc, argv);
    phase("application");
    QApplication::setApplicationName(QStringLiteral("vestora"));
    QApplication::setWindowIcon(vestoraIcon());
    auto splash = std::make_unique<SplashWindow>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    phase("splash");
    Prompter prompter;
    RegisterBaseFileType(QApplication::applicationFilePath());
    phase("file type");
    TfmMainVestora window(folder, base, &prompter);
    phase("window built, base open");
    splash.reset();
    ShownProbe probe(&window);
    window.show();
    return app.exec();
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]),
                          QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 15;
    QTemporaryDir dir;
    const QString folder = dir.path() + '/';
    QDir().mkpath(folder + "Template");
    QFile::copy(VESTORA_PROGRAM_DIR "/Vestora.dat", folder + "Vestora.dat");
    for (const QString &name : QDir(VESTORA_PROGRAM_DIR "/Template").entryList(QDir::Files))
        QFile::copy(VESTORA_PROGRAM_DIR "/Template/" + name, folder + "Template/" + name);
    const QString base = folder + "demo.cloth";
    QFile::copy(VESTORA_PROGRAM_DIR "/examples/demo.cloth", base);
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);

    // The registration writes under the user's folders: kept inside the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", folder + "xdg-data");
    env.insert("XDG_CONFIG_HOME", folder + "xdg-config");

    const auto timeOf = [&](const QStringList &arguments) -> std::pair<qint64, qint64> {
        QProcess child;
        child.setProcessEnvironment(env);
        const qint64 start = monotonicUs();
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(60000))
            qFatal("the child did not finish");
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QStringList words = out.mid(out.indexOf("shown ")).split(' ', Qt::SkipEmptyParts);
        if (words.size() < 4)
            qFatal("the child printed no time: %s", qPrintable(out));
        return {words[1].toLongLong() - start, words[3].trimmed().toLongLong()};
    };

    std::vector<qint64> bare, program, bareCpu, programCpu;
    timeOf({"--bare"}); // warms the disk cache and the font cache
    timeOf({"--program", folder, base});
    for (int i = 0; i < rounds; ++i) {
        const auto [b, bc] = timeOf({"--bare"});
        const auto [p, pc] = timeOf({"--program", folder, base});
        bare.push_back(b);
        bareCpu.push_back(bc);
        program.push_back(p);
        programCpu.push_back(pc);
    }
    const qint64 b = median(bare);
    const qint64 p = median(program);
    QTextStream(stdout) << "rounds: " << rounds
                        << " (medians; process start to window shown, and the process's CPU)\n"
                        << "bare Qt main window: " << b / 1000.0 << " ms (CPU "
                        << median(bareCpu) / 1000.0 << " ms)\n"
                        << "Vestora on the demo base: " << p / 1000.0 << " ms (CPU "
                        << median(programCpu) / 1000.0 << " ms)\n"
                        << "ratio: " << double(p) / double(b) << " (bar: 2)\n";
    return 0;
}
