// vestora-codes: marking codes of a base without a window.
#include "basedata.h"
#include "dataerror.h"
#include "markcode.h"
#include "pdfwriter.h"
#include "printtable.h"
#include "programfiles.h"
#include "report.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// These values are the exit codes listed at the end of the help text.
enum ExitCode { Ok = 0, UsageError = 1, InputError = 2, OutputError = 3 };

const char *const kHelp =
    R"(Использование: vestora-codes import БАЗА ФАЙЛ [--column N]
       vestora-codes print БАЗА (--ids СПИСОК | --all) [--reprint] [--count N]
                     [--template roll|sheet|ФАЙЛ] -o ВЫХОД.pdf

Загружает коды маркировки из текстового файла или CSV (UTF-8 или UTF-16 с меткой
порядка байтов) в базу .cloth: по коду в строке или в столбце N файла CSV
(разделитель ';', ',' или табуляция). Код связывается с карточкой, штрихкод
которой — тот же GTIN (EAN-13, UPC-A). Коды, уже бывшие в базе, пропускаются.
Итог выводится в стандартный вывод; всё загружается одной транзакцией.

print печатает этикетки с кодами маркировки карточек (--ids 3,7,12 или --all —
все карточки с кодами) в файл PDF: по этикетке на каждый ещё не напечатанный
код (--count N — не больше N на карточку) на шаблоне «Код маркировки 58×40»
(roll, по умолчанию) или «Коды маркировки A4» (sheet), либо на шаблоне из файла.
Напечатанные коды отмечаются в базе, когда PDF записан; снова их печатает только
--reprint (перепечатываемые коды перечисляются).

Коды выхода: 0 — готово (отклонённые строки перечислены в итоге), 1 — неверные
параметры, 2 — база, файл или карточка не найдены, кодировка файла не
распознана, печатать нечего, 3 — файл PDF не записан.
)";

// qPrintable gives the text in the local 8-bit encoding.
void say(std::FILE *to, const QString &text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), to);
}

// Prints the message with the program's prefix and returns the code, so each error path is one
// return statement.
int fail(ExitCode code, const QString &text) {
    say(stderr, QStringLiteral("vestora-codes: ") + text);
    return code;
}

// Reads the whole file into memory before the base is opened, so a missing file fails before the
// base is touched.
int import(const QString &base, const QString &file, int column) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(InputError,
                    QStringLiteral("не удалось открыть файл «%1»: %2").arg(file, in.errorString()));
    const QByteArray bytes = in.readAll();
    BaseData data;
    try {
        data.ADOConnection->setDatabasePath(base);
        // openJournal throws DataError when the base cannot be opened; the message uses the path
        // as the connection reports it.
        data.openJournal();
    } catch (const DataError &e) {
        return fail(InputError, QStringLiteral("не удалось открыть базу «%1»: %2")
                                    .arg(data.ADOConnection->databasePath(), e.message()));
    }
    // A base whose schema is not current is refused with the schema status's own text.
    if (!data.schemaStatus().isCurrent())
        return fail(InputError, data.schemaStatus().unavailable);
    // The import writes to the base, so a read-only base is refused before anything is parsed.
    if (!data.ADOConnection->isWritable())
        return fail(InputError, QStringLiteral("база «%1» открыта только для чтения")
                                    .arg(data.ADOConnection->databasePath()));
    try {
        // The raw bytes go in whole, and the encoding is detected from them; column 0 means
        // --column was not given.
        const MarkCode::ImportSummary summary =
            MarkCode::importList(data.ADOConnection, bytes, column);
        // A file-level error, such as an unrecognised encoding, is exit code 2; rejected lines are
        // only listed in the summary.
        if (!summary.fileError.isEmpty())
            return fail(InputError, summary.fileError);
        say(stdout, summary.text());
    } catch (const DataError &e) {
        return fail(InputError, QStringLiteral("коды не загружены: ") + e.message());
    }
    return Ok;
}

// Filled by parsePrint; `count` stays 0 only when --count is absent, because parsePrint rejects
// zero and negative values, and `all` and `ids` are never both set.
struct PrintOptions {
    QString base;
    bool all = false;
    QList<qint64> ids;
    bool reprint = false;
    int count = 0;
    QString templateName = QStringLiteral("roll");
    QString output;
};

// Shows the group separator as "<GS>" so a code printed to the terminal keeps a visible field
// break.
QString printable(QString code) {
    return code.replace(MarkCode::GroupSeparator, QStringLiteral("<GS>"));
}

// The template is resolved and loaded before the base is opened, so a bad template fails without
// touching the base.
int print(const PrintOptions &options) {
    const ProgramFiles files = ProgramFiles::locate(QCoreApplication::applicationDirPath());
    QString templatePath;
    // "roll" and "sheet" name the two bundled templates; any other value must be an existing file,
    // and anything else is an input error.
    if (options.templateName == QStringLiteral("roll"))
        templatePath = files.templatePath(QStringLiteral("Код маркировки 58×40.frf"));
    else if (options.templateName == QStringLiteral("sheet"))
        templatePath = files.templatePath(QStringLiteral("Коды маркировки A4.frf"));
    else if (QFileInfo(options.templateName).isFile())
        templatePath = options.templateName;
    else
        return fail(InputError, QStringLiteral("неизвестный шаблон «%1»: укажите roll, sheet или "
                                               "файл шаблона .frf")
                                    .arg(options.templateName));
    Report report;
    report.setTitle(QStringLiteral("Веснота"));
    QString error;
    // An empty error text from load is replaced by a "not found" message that names the template
    // path.
    if (report.load(templatePath, &error) != Report::LoadResult::Loaded)
        return fail(InputError, error.isEmpty()
                                    ? QStringLiteral("шаблон «%1» не найден").arg(templatePath)
                                    : error);

    BaseData data;
    try {
        data.ADOConnection->setDatabasePath(options.base);
        data.openJournal();
    } catch (const DataError &e) {
        return fail(InputError, QStringLiteral("не удалось открыть базу «%1»: %2")
                                    .arg(data.ADOConnection->databasePath(), e.message()));
    }
    if (!data.schemaStatus().isCurrent())
        return fail(InputError, data.schemaStatus().unavailable);
    // Printing marks the printed codes in the base, so a read-only base is refused before the PDF
    // is made.
    if (!data.ADOConnection->isWritable())
        return fail(InputError,
                    QStringLiteral("база «%1» открыта только для чтения: отметки о печати не "
                                   "сохранить")
                        .arg(data.ADOConnection->databasePath()));
    try {
        QList<qint64> cards = options.ids;
        // With --all the cards come from the base; ids given on the command line are each checked
        // to exist, and the first missing one stops the run.
        if (options.all) {
            cards = MarkCode::cardsWithCodes(data.ADOConnection);
        } else {
            for (qint64 id : cards)
                if (data.tblCard->rowOfBookmark(id) < 0)
                    return fail(InputError,
                                QStringLiteral("в базе нет карточки с номером %1").arg(id));
        }
        // chooseLabels applies --reprint and --count; a card left with no codes is only warned
        // about, and the run goes on.
        const MarkCode::LabelChoice choice =
            MarkCode::chooseLabels(data.ADOConnection, cards, options.reprint, options.count);
        for (qint64 id : choice.cardsWithoutCodes)
            say(stderr, QStringLiteral("vestora-codes: у карточки %1 не осталось ненапечатанных "
                                       "кодов маркировки, она не печатается")
                            .arg(id));
        if (!choice.reprinted.isEmpty()) {
            say(stderr, QStringLiteral("vestora-codes: перепечатываются коды:"));
            for (const QString &code : choice.reprinted)
                say(stderr, QStringLiteral("  ") + printable(code));
        }
        // When no card has a label left, the run fails with exit code 2 and no PDF is written.
        if (choice.labels.isEmpty())
            return fail(InputError, QStringLiteral("нечего печатать: у выбранных карточек нет "
                                                   "ненапечатанных кодов маркировки"));

        // `source` stays alive until the end of the try block, which covers the flow and the PDF
        // write that read from it.
        const auto source = MarkCode::labelSource(data.ADOConnection, choice.labels);
        report.addDataSource(source.get());
        // Pages flow to the PDF as they are built, so memory stays flat however many codes.
        const std::unique_ptr<PageFlow> pages = report.flow({}, nullptr, &error);
        if (!pages)
            return fail(InputError, error);
        // writePdf puts the file in place only once it is whole; codes are marked after that.
        if (!writePdf(*pages, options.output, &error)) {
            // A run over its budget is the input's fault; anything else is the output's.
            const QString budget = pages->error();
            return budget.isEmpty() ? fail(OutputError, error) : fail(InputError, budget);
        }
        // Codes are marked only after the PDF is in place, so a failed write leaves them unprinted
        // for the next run.
        MarkCode::markPrinted(data.ADOConnection, choice.labels);
        say(stdout, QStringLiteral("Напечатано этикеток: %1").arg(choice.labels.size()));
    } catch (const DataError &e) {
        return fail(InputError, e.message());
    }
    return Ok;
}

// Arguments are consumed from the front; main passes at least the base, so the first takeFirst
// always has an item.
std::optional<PrintOptions> parsePrint(QStringList args, QString *error) {
    PrintOptions options;
    options.base = args.takeFirst();
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // Takes the value after an option, or sets the error and returns nullopt when the option
        // is the last argument.
        const auto value = [&]() -> std::optional<QString> {
            if (args.isEmpty()) {
                *error = QStringLiteral("нет значения у %1").arg(a);
                return std::nullopt;
            }
            return args.takeFirst();
        };
        if (a == QStringLiteral("--all")) {
            options.all = true;
        } else if (a == QStringLiteral("--reprint")) {
            options.reprint = true;
        } else if (a == QStringLiteral("--ids")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            // A comma list such as "3, 7,12" gives 3, 7 and 12; an empty item, as in "3,,7", or a
            // number of 0 or less fails.
            for (const QString &item : v->split(u',')) {
                bool ok = false;
                const qint64 id = item.trimmed().toLongLong(&ok);
                if (!ok || id <= 0) {
                    *error = QStringLiteral("неверный номер карточки «%1»").arg(item);
                    return std::nullopt;
                }
                options.ids.append(id);
            }
        } else if (a == QStringLiteral("--count")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            bool ok = false;
            options.count = v->toInt(&ok);
            if (!ok || options.count <= 0) {
                *error = QStringLiteral("неверное число этикеток «%1»").arg(*v);
                return std::nullopt;
            }
        } else if (a == QStringLiteral("--template")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            options.templateName = *v;
        } else if (a == QStringLiteral("-o") || a == QStringLiteral("--output")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            options.output = *v;
        } else {
            *error = QStringLiteral("неизвестный параметр «%1»").arg(a);
            return std::nullopt;
        }
    }
    // Exactly one of --all and --ids is needed: both given, or neither, is an error.
    if (options.all == !options.ids.isEmpty()) {
        *error = QStringLiteral("укажите карточки: --ids СПИСОК или --all");
        return std::nullopt;
    }
    // The output file is required.
    if (options.output.isEmpty()) {
        *error = QStringLiteral("не указан файл PDF (-o)");
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[]) {
    // Fonts and painting need a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestora-codes"));
    QStringList args = QCoreApplication::arguments().mid(1);
    // --help or -h anywhere prints the help to standard output and exits 0.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return Ok;
    }
    // Appended to every usage error.
    const QString usage = QStringLiteral("\nСправка: vestora-codes --help");
    int column = 0;
    // --column is taken out wherever it stands, together with its value, before the command is
    // dispatched, e.g. "import b f --column 2" leaves "import b f" with column 2. A missing value
    // reads as empty, fails toInt and gives a usage error.
    if (const qsizetype at = args.indexOf(QStringLiteral("--column")); at >= 0) {
        bool ok = false;
        column = args.value(at + 1).toInt(&ok);
        if (!ok || column <= 0)
            return fail(UsageError,
                        QStringLiteral("неверный номер столбца «%1»").arg(args.value(at + 1)) +
                            usage);
        args.remove(at, 2);
    }
    // import needs exactly a base and a file once --column is removed.
    if (args.size() == 3 && args[0] == QStringLiteral("import"))
        return import(args[1], args[2], column);
    // print needs at least a base and does not accept --column; with --column it falls through to
    // the usage error.
    if (args.size() >= 2 && args[0] == QStringLiteral("print") && column == 0) {
        QString error;
        const std::optional<PrintOptions> options = parsePrint(args.mid(1), &error);
        if (!options)
            return fail(UsageError, error + usage);
        return print(*options);
    }
    return fail(UsageError, QStringLiteral("неверные параметры") + usage);
}
