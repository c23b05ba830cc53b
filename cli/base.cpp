// vestora-base: moves a base between a file and a PostgreSQL server, and checks a base.
#include "basecopy.h"
#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "programfiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// These values are the exit codes listed at the end of the help text.
enum ExitCode { Ok = 0, UsageError = 1, BaseError = 2, Damaged = 3 };

const char *const kHelp =
    R"(Использование: vestora-base copy ОТКУДА КУДА
                     vestora-base check БАЗА

  copy    копирует базу со всеми таблицами и номерами записей: из файла .cloth на
          сервер, с сервера в файл, из файла в файл. Базу на сервере можно
          скопировать только в пустую базу сервера, файл — только в новый файл.
          Всё пишется одной транзакцией: при ошибке на месте назначения ничего
          не остаётся.
  check   проверяет базу: что это база программы, её версию, таблицы и поля,
          счётчики номеров записей и (для файла) целостность файла.

БАЗА — путь к файлу .cloth или адрес базы на сервере PostgreSQL:
  postgresql://пользователь@сервер:порт/база
Пароль спрашивается, когда сервер его требует (или берётся из PGPASSWORD и
~/.pgpass); пароль в адресе принимается, но нигде не показывается.

Коды выхода: 0 — готово, 1 — неверные параметры, 2 — база не открывается или
не скопирована, 3 — проверка нашла ошибки.
)";

// Writes the text in the local 8-bit encoding and ends the line.
void say(FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Asks on the terminal, without echo; no terminal, no password.
bool askPassword(const QString &address, bool again, QString &password) {
    // Returning false tells the caller that no password could be had.
    if (!isatty(STDIN_FILENO))
        return false;
    std::fprintf(stderr, "%s",
                 (again ? QStringLiteral("Пароль не подошёл. Пароль для %1: ")
                        : QStringLiteral("Пароль для %1: "))
                     .arg(address)
                     .toLocal8Bit()
                     .constData());
    // The terminal settings are saved, echo is cleared for the read, and the saved settings are
    // restored before `read` is checked, so the terminal gets its echo back on end of input as
    // well.
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The user's Enter was not echoed, so the newline is written here to keep the next message on
    // its own line.
    std::fputc('\n', stderr);
    if (!read)
        return false;
    // fgets keeps at most 1023 bytes, ending with the newline when it fits; only that one trailing
    // newline is removed from the password.
    password = QString::fromLocal8Bit(line).chopped(QByteArray(line).endsWith('\n') ? 1 : 0);
    return true;
}

// What the user may see of a base named on the command line: never a password.
QString shown(const QString &base) {
    // Returns the base as Connection reports it after setDatabasePath, not the raw argument; every
    // message that names a base goes through here.
    Connection named;
    named.setDatabasePath(base);
    return named.databasePath();
}

// Turns Unicode line separators into newlines so the terminal shows each part of the message on
// its own line.
QString plain(const QString &message) {
    // The original English text of the base after the Russian sentence, on a line of its own.
    return QString(message).replace(QChar::LineSeparator, u'\n');
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Drops the program name.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.contains(QStringLiteral("-h")) ||
        args.contains(QStringLiteral("--help"))) {
        // With no arguments the help goes to standard error and the exit is a usage error; with -h
        // or --help, anywhere in the list, it goes to standard output and the exit is 0.
        say(args.isEmpty() ? stderr : stdout, QString::fromUtf8(kHelp));
        return args.isEmpty() ? UsageError : Ok;
    }
    const QString command = args.first();
    // copy takes exactly a source and a destination; any other count falls through to the usage
    // error at the end.
    if (command == QLatin1String("copy") && args.size() == 3) {
        BaseCopy::Options options;
        // The empty base is found relative to this program's folder.
        options.emptyBase =
            ProgramFiles::locate(QCoreApplication::applicationDirPath()).emptyBase();
        // BaseCopy calls askPassword when a server asks for a password; its `again` flag chooses
        // the "did not fit" prompt.
        options.passwordRequest = askPassword;
        try {
            const BaseCopy::Counts counts = BaseCopy::copy(args[1], args[2], options);
            // One line per table with the number of rows copied.
            for (const auto &[table, rows] : counts)
                say(stdout, QStringLiteral("%1: %2").arg(table).arg(rows));
            say(stdout,
                QStringLiteral("База %1 скопирована в %2").arg(shown(args[1]), shown(args[2])));
            return Ok;
        } catch (const DataError &e) {
            // Any DataError from the copy gives exit code 2.
            say(stderr, QStringLiteral("vestora-base: база не скопирована: ") + plain(e.message()));
            return BaseError;
        }
    }
    if (command == QLatin1String("check") && args.size() == 2) {
        try {
            // check reports notes and problems rather than throwing for a damaged base; only a
            // base that cannot be opened or read throws here.
            const BaseCopy::CheckResult result = BaseCopy::check(args[1], askPassword);
            for (const QString &note : result.notes)
                say(stdout, note);
            for (const QString &problem : result.problems)
                say(stdout, QStringLiteral("ОШИБКА: ") + problem);
            say(stdout, result.problems.isEmpty()
                            ? QStringLiteral("База %1 в порядке").arg(shown(args[1]))
                            : QStringLiteral("В базе %1 найдены ошибки").arg(shown(args[1])));
            // Any problem found gives exit code 3, even when the base opened.
            return result.problems.isEmpty() ? Ok : Damaged;
        } catch (const DataError &e) {
            say(stderr, QStringLiteral("vestora-base: ") + plain(e.message()));
            return BaseError;
        }
    }
    // Any other command or argument count prints the error and the help on standard error.
    say(stderr, QStringLiteral("vestora-base: неверные параметры\n\n") + QString::fromUtf8(kHelp));
    return UsageError;
}
