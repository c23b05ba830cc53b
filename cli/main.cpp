// vestora-print: price tags from a base to a PDF file, through the same print table, tag values
// and report engine as the program's print commands.
#include "barcode.h"
#include "basedata.h"
#include "dataerror.h"
#include "inifile.h"
#include "labelsheet.h"
#include "pdfwriter.h"
#include "pricehistory.h"
#include "printtable.h"
#include "programfiles.h"
#include "report.h"
#include "tagvalues.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>

#include <cstdio>
#include <optional>

namespace {

// Exit codes listed in the help. PrintedWithErrors covers both a PDF written with faulty fields
// left out and, with --strict, a PDF refused because of errors.
enum ExitCode { Ok = 0, UsageError = 1, InputError = 2, OutputError = 3, PrintedWithErrors = 4 };

// Printed as it stands by main whenever -h or --help is among the arguments, before any parsing.
const char *const kHelp =
    R"(Использование: vestora-print БАЗА (--all | --ids СПИСОК | --group ГРУППА |
                                    --changed [--since ДАТА])
                     [--template large|middle|small|ФАЙЛ] -o ВЫХОД.pdf
                     [--org ОРГАНИЗАЦИЯ] [--address АДРЕС] [--dpi ТОЧЕК]
                     [--start N] [--strict]

Печатает ценники карточек базы .cloth в файл PDF: каждая карточка даёт столько
ценников, сколько у неё копий, в порядке записей журнала.

  --all               все карточки журнала
  --ids СПИСОК        карточки с этими номерами (ID_CARD) через запятую: 3,7,12
  --group ГРУППА      карточки группы товаров ГРУППА (точное совпадение)
  --changed           карточки, цена которых отличается от цены последнего
                      напечатанного ценника, и карточки без напечатанных ценников;
                      когда таких нет, файл не пишется (код выхода 0)
  --since ДАТА        с --changed: только изменившие цену с этого дня
                      (ДД.ММ.ГГГГ или ГГГГ-ММ-ДД)
  --template ШАБЛОН   large, middle (по умолчанию), small или discount (со
                      скидкой) — шаблоны из папки Template рядом с программой
                      (в установленной программе сначала
                      ~/.local/share/vestora/Template), либо путь к .frf
  -o, --output ФАЙЛ   файл PDF, который будет записан
  --org ТЕКСТ         наименование организации (иначе из DefParametrs.ini рядом
                      с программой, в установленной — ~/.config/vestora)
  --address ТЕКСТ     юридический адрес (иначе из DefParametrs.ini)
  --dpi ТОЧЕК         разрешение принтера, на котором будут печататься ценники
                      (203, 300, 600…): штрихкоды строятся по его точкам
  --start N           начать с этикетки №N листа (для листов самоклеящихся
                      этикеток: первые N−1 этикеток первого листа остаются
                      пустыми); по умолчанию 1
  --strict            при ошибках в ценниках не записывать PDF
  -h, --help          эта справка

Напечатанные ценники отмечаются в базе (цена каждой карточки на ценнике).

Перед записью ценники проверяются: штрихкод, который нельзя напечатать, текст,
который не помещается в рамку, ошибка в выражении шаблона, неверные значения
карточки в базе. Ошибки и предупреждения выводятся в стандартный поток ошибок;
ценники печатаются без ошибочных полей, карточки с неверными значениями
пропускаются.

Коды выхода: 0 — готово, 1 — неверные параметры, 2 — база, карточка или шаблон
не найдены или не читаются, 3 — файл PDF не записан, 4 — напечатано с ошибками
(с --strict: ошибки найдены, файл не записан).
)";

// Inclusive bounds for --dpi; parseOptions refuses values outside them.
constexpr int kMinDpi = 100;
constexpr int kMaxDpi = 2400;

// Records at which building is long enough to report progress.
constexpr int kProgressThreshold = 500;

// All diagnostics, progress and problems go to standard error. Standard output is used only for
// the help.
void say(const QString &text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
}

// Prefixes the program name, reports on standard error and returns the code unchanged for return
// fail(...).
int fail(ExitCode code, const QString &text) {
    say(QStringLiteral("vestora-print: ") + text);
    return code;
}

// The check's list, one line each.
void sayProblems(const QList<TagProblem> &problems) {
    // p.error decides the prefix: errors as ошибка, anything else as предупреждение.
    for (const TagProblem &p : problems)
        say((p.error ? QStringLiteral("ошибка: ") : QStringLiteral("предупреждение: ")) + p.text);
}

// The validated command line that run and fillPrintTable work from.
struct Options {
    QString base;
    // parseOptions guarantees that exactly one selection flag was given. All is kept only when
    // --all was that flag.
    enum class Selection { All, Ids, Group, Changed } selection = Selection::All;
    // Stays a null date unless --since is given, and is passed to PriceHistory::changedCards as it
    // is.
    QDate since;
    QList<qint64> ids;
    QString group;
    QString templateName = QStringLiteral("middle");
    QString output;
    std::optional<QString> org;
    std::optional<QString> address;
    bool strict = false;
    int dpi = 0; // 0: the PDF's own resolution
    // 1-based position of the first label on the first sheet. Its upper bound depends on the
    // template, so run checks it.
    int start = 1;
};

// Parses the command line; on failure gives the message to show.
std::optional<Options> parseOptions(const QStringList &arguments, QString *error) {
    // Returns nullopt with *error filled at the first problem. The checks run in order: one base,
    // one selection, a valid --since, ids, an output file, then dpi and start ranges.
    QCommandLineParser parser;
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption ids(QStringLiteral("ids"), {}, QStringLiteral("list"));
    const QCommandLineOption group(QStringLiteral("group"), {}, QStringLiteral("name"));
    const QCommandLineOption changed(QStringLiteral("changed"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("date"));
    const QCommandLineOption templ(QStringLiteral("template"), {}, QStringLiteral("template"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, {},
                                    QStringLiteral("file"));
    const QCommandLineOption org(QStringLiteral("org"), {}, QStringLiteral("text"));
    const QCommandLineOption address(QStringLiteral("address"), {}, QStringLiteral("text"));
    const QCommandLineOption strict(QStringLiteral("strict"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), {}, QStringLiteral("dots"));
    const QCommandLineOption start(QStringLiteral("start"), {}, QStringLiteral("label"));
    parser.addOptions(
        {all, ids, group, changed, since, templ, output, org, address, strict, dpi, start});
    // Only names the positional argument; the count is checked by hand below.
    parser.addPositionalArgument(QStringLiteral("base"), {});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }

    Options options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        *error = positional.isEmpty() ? QStringLiteral("не указана база")
                                      : QStringLiteral("указано больше одной базы");
        return std::nullopt;
    }
    options.base = positional.constFirst();
    // Each flag counts as 0 or 1 and the sum must be 1. For example, --all --group X sums to 2 and
    // is refused, and no flag at all sums to 0.
    const int selections = int(parser.isSet(all)) + int(parser.isSet(ids)) +
                           int(parser.isSet(group)) + int(parser.isSet(changed));
    if (selections != 1) {
        *error = QStringLiteral("укажите одно из --all, --ids или --group (либо --changed)");
        return std::nullopt;
    }
    // --since is meaningful only with --changed. It is tried first as day.month.year and then as
    // an ISO date; the error mentions only the first form.
    if (parser.isSet(since)) {
        if (!parser.isSet(changed)) {
            *error = QStringLiteral("--since указывается только вместе с --changed");
            return std::nullopt;
        }
        const QString text = parser.value(since).trimmed();
        options.since = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        if (!options.since.isValid())
            options.since = QDate::fromString(text, Qt::ISODate);
        if (!options.since.isValid()) {
            *error = QStringLiteral("неверная дата «%1»: укажите ДД.ММ.ГГГГ").arg(text);
            return std::nullopt;
        }
    }
    // Exactly one flag is set by now, so the order of these assignments cannot pick a wrong
    // selection.
    if (parser.isSet(changed))
        options.selection = Options::Selection::Changed;
    if (parser.isSet(ids)) {
        options.selection = Options::Selection::Ids;
        // Each comma-separated item is trimmed and must be a positive integer, so 3, 7,12 gives 3,
        // 7 and 12. An empty item, as in a trailing comma, fails to convert and is refused.
        // Duplicates are kept here but collapse into a set in fillPrintTable.
        for (const QString &item : parser.value(ids).split(QLatin1Char(','))) {
            bool ok = false;
            const qint64 id = item.trimmed().toLongLong(&ok);
            if (!ok || id <= 0) {
                *error = QStringLiteral("неверный номер карточки «%1»").arg(item);
                return std::nullopt;
            }
            options.ids.append(id);
        }
    } else if (parser.isSet(group)) {
        options.selection = Options::Selection::Group;
        options.group = parser.value(group);
    }
    // The output path is required and must not be empty.
    if (!parser.isSet(output) || parser.value(output).isEmpty()) {
        *error = QStringLiteral("не указан файл PDF (-o)");
        return std::nullopt;
    }
    options.output = parser.value(output);
    // Only stored here; templatePath resolves it in run.
    if (parser.isSet(templ))
        options.templateName = parser.value(templ);
    if (parser.isSet(org))
        options.org = parser.value(org);
    if (parser.isSet(address))
        options.address = parser.value(address);
    options.strict = parser.isSet(strict);
    // Must be a whole number from kMinDpi to kMaxDpi, both included.
    if (parser.isSet(dpi)) {
        bool ok = false;
        options.dpi = parser.value(dpi).toInt(&ok);
        if (!ok || options.dpi < kMinDpi || options.dpi > kMaxDpi) {
            *error = QStringLiteral("неверное разрешение «%1»: нужно число точек на дюйм от %2 "
                                    "до %3")
                         .arg(parser.value(dpi))
                         .arg(kMinDpi)
                         .arg(kMaxDpi);
            return std::nullopt;
        }
    }
    // Must be at least 1; run checks the upper bound against the template's labels per sheet.
    if (parser.isSet(start)) {
        bool ok = false;
        options.start = parser.value(start).toInt(&ok);
        if (!ok || options.start < 1) {
            *error = QStringLiteral("неверный номер начальной этикетки «%1»: нужно целое число "
                                    "от 1")
                         .arg(parser.value(start));
            return std::nullopt;
        }
    }
    return options;
}

// The template file a --template value names, or empty when it names none.
QString templatePath(const QString &name) {
    static const QHash<QString, QString> fixed = {
        {QStringLiteral("large"), QStringLiteral("Большие ценники.frf")},
        {QStringLiteral("middle"), QStringLiteral("Средние ценники.frf")},
        {QStringLiteral("small"), QStringLiteral("Маленькие ценники.frf")},
        {QStringLiteral("discount"), QStringLiteral("Ценники со скидкой.frf")}};
    const auto it = fixed.find(name);
    if (it != fixed.end())
        return ProgramFiles::locate(QCoreApplication::applicationDirPath()).templatePath(*it);
    return QFileInfo(name).isFile() ? name : QString();
}

// Fills the print table with the chosen cards in the journal's record order.
int fillPrintTable(BaseData &data, const Options &options, PrintTable *table) {
    Table *card = data.tblCard;
    QSet<Table::Bookmark> wanted;
    if (options.selection == Options::Selection::Ids) {
        for (qint64 id : options.ids) {
            if (card->rowOfBookmark(id) < 0)
                return fail(InputError, QStringLiteral("в базе нет карточки с номером %1").arg(id));
            wanted.insert(id);
        }
    }
    if (options.selection == Options::Selection::Changed) {
        // --changed needs the price history in the base; otherwise the schema's message explains
        // what is unavailable.
        if (!data.hasPriceHistory())
            return fail(InputError, data.schemaStatus().unavailable);
        const QList<qint64> changed = PriceHistory::changedCards(data.ADOConnection, options.since);
        // The changed cards replace the set wholesale. An empty list gives an empty table, and run
        // reports that without failing.
        wanted = QSet<Table::Bookmark>(changed.cbegin(), changed.cend());
    }
    bool groupFound = false;
    // With --all, chosen stays true for every card. Because wanted is a set and each card is
    // visited once, a number listed twice still prints once.
    for (card->first(); !card->eof(); card->next()) {
        bool chosen = true;
        if (options.selection == Options::Selection::Ids ||
            options.selection == Options::Selection::Changed)
            chosen = wanted.contains(card->bookmark());
        else if (options.selection == Options::Selection::Group)
            chosen = data.tblCardCard_Group->asString() == options.group;
        // Tracks whether any card was chosen. Only the group check below reads it, and an exact
        // group name matching no card fails.
        groupFound = groupFound || chosen;
        if (chosen)
            table->appendCopies(data);
    }
    if (options.selection == Options::Selection::Group && !groupFound)
        return fail(InputError,
                    QStringLiteral("в базе нет карточек группы «%1»").arg(options.group));
    return Ok;
}

// Runs in order: open the base, load the template, check --start, fill the print table, read firm
// details and last price changes, then build pages, write the PDF and mark the tags as printed.
// Each failure returns its exit code, and the base is marked only after the PDF is written.
int run(const Options &options) {
    BaseData data;
    try {
        // Connecting never creates a file; a foreign or broken file is refused here.
        data.ADOConnection->setDatabasePath(options.base);
        data.openJournal();
    } catch (const DataError &e) {
        return fail(InputError, QStringLiteral("не удалось открыть базу «%1»: %2")
                                    .arg(data.ADOConnection->databasePath(), e.message()));
    }

    // An empty path means the name was neither a fixed template nor an existing file.
    const QString path = templatePath(options.templateName);
    if (path.isEmpty())
        return fail(InputError, QStringLiteral("неизвестный шаблон «%1»: укажите large, middle, "
                                               "small, discount или файл шаблона .frf")
                                    .arg(options.templateName));
    Report report;
    report.setTitle(QStringLiteral("Веснота"));
    QString error;
    // Anything but Loaded fails; when load gave no message, a not-found message is used.
    if (report.load(path, &error) != Report::LoadResult::Loaded)
        return fail(InputError,
                    error.isEmpty() ? QStringLiteral("шаблон «%1» не найден").arg(path) : error);

    // A partly used sheet: the start label must be on it.
    const int perSheet = labelsPerSheet(report.document());
    // Only a template with several labels per page can start past the first label.
    if (options.start > 1 && perSheet <= 1)
        return fail(UsageError, QStringLiteral("--start: шаблон «%1» печатает по одной этикетке "
                                               "на странице, начинать не с первой нельзя")
                                    .arg(path));
    // For example, a sheet of 24 labels refuses --start 30. --start 1 always passes this check.
    if (options.start > perSheet && options.start > 1)
        return fail(UsageError,
                    QStringLiteral("--start %1: на листе шаблона «%2» только %3 этикеток")
                        .arg(options.start)
                        .arg(path)
                        .arg(perSheet));

    PrintTable table;
    try {
        if (const int code = fillPrintTable(data, options, &table); code != Ok)
            return code;
    } catch (const DataError &e) {
        return fail(InputError, e.message());
    }
    // With --changed, finding nothing is a normal outcome: exit 0 and no file. Other selections
    // reach the next check, where the chosen cards have no copies; the card problems are printed
    // and the run fails.
    if (table.recordCount() == 0 && options.selection == Options::Selection::Changed) {
        say(QStringLiteral("vestora-print: нет карточек с изменённой ценой, файл не записан"));
        return Ok;
    }
    if (table.recordCount() == 0) {
        sayProblems(table.cardProblems());
        return fail(InputError, QStringLiteral("у выбранных карточек нет ни одной копии ценника"));
    }

    // The settings file is located like the templates. Each firm field comes from its option, else
    // from the ini, else from a built-in text. Price starts empty and is filled per record by the
    // callback.
    const IniFile settings(
        ProgramFiles::locate(QCoreApplication::applicationDirPath()).settingsFile());
    const QString section = QStringLiteral("TfmMainVestora");
    const TagContext firm{
        options.org.value_or(settings.readString(section, QStringLiteral("DEFAULT NAME_FIRM"),
                                                 QStringLiteral("Наш магазин"))),
        options.address.value_or(settings.readString(section, QStringLiteral("DEFAULT ADRES_USER"),
                                                     QStringLiteral("Юридический адрес"))),
        Money()};
    // Holds the last price change for each card id. A read failure is only reported, and tags then
    // print with no previous change.
    QHash<qint64, PriceChange> lastChanges;
    if (data.hasPriceHistory()) {
        try {
            lastChanges = PriceHistory::lastChanges(data.ADOConnection);
        } catch (const DataError &e) {
            say(QStringLiteral("vestora-print: старые цены не прочитаны: ") + e.message());
        }
    }
    report.addDataSource(&table);
    // Runs for each value the report asks for on the current record. It copies the firm context,
    // adds the current card's price and last change if any, and lets tagValue fill the value. It
    // captures locals of run by reference, which stay valid while the report is used here.
    report.setValueCallback([&](const QString &name, QVariant &value) {
        TagContext context = firm;
        context.price = table.currentPrice();
        if (const auto it = lastChanges.constFind(table.currentCardId()); it != lastChanges.cend())
            context.lastChange = *it;
        tagValue(name, context, value);
    });

    // At kProgressThreshold records or more, progress and page count are written to standard
    // error.
    const bool verbose = table.recordCount() >= kProgressThreshold;
    int lastTenth = -1;
    // Checked at the printer's or the PDF's resolution, printed without the faulty fields.
    PrepareOptions prepareOptions;
    prepareOptions.omitFaulty = true;
    // Checked at the printer's dpi when --dpi is given, else at Barcode::kLayoutDpi. The layout is
    // fitted to dpi only when --dpi was given.
    prepareOptions.dpi = options.dpi > 0 ? options.dpi : Barcode::kLayoutDpi;
    prepareOptions.layoutForDpi = options.dpi > 0;
    prepareOptions.startLabel = options.start;
    QList<ReportProblem> found;
    // Reports only when the completed tenth changes. With total 1000, done 150 gives 1, so at most
    // eleven lines appear (tenths 0 to 10). A zero total counts as 10, and the result is always
    // true.
    const auto progress = [&](int done, int total) {
        const int tenth = total > 0 ? done * 10 / total : 10;
        if (verbose && tenth != lastTenth) {
            lastTenth = tenth;
            say(QStringLiteral("ценники: %1 из %2").arg(done).arg(total));
        }
        return true;
    };
    // Pages flow to the PDF as they are built, so memory stays flat however many tags; the
    // check's list is whole once the last page is built.
    const std::unique_ptr<PageFlow> pages = report.flow(prepareOptions, &found, &error);
    // A null flow means the report could not start building pages, and error says why.
    if (!pages)
        return fail(InputError, error);
    // A template with no printable page fails before any file is written.
    if (pages->pageCount() == 0)
        return fail(InputError,
                    QStringLiteral("в шаблоне «%1» нет ни одной печатаемой страницы").arg(path));
    pages->setProgress(progress);
    if (verbose)
        say(QStringLiteral("запись PDF: %1 стр.").arg(pages->pageCount()));
    bool checked = false;
    bool errors = false;
    // Finishes the pages so found is complete, then reports the problems once. The checked flag
    // keeps the second call below from printing them again. The result is false only when errors
    // were found under --strict.
    const auto check = [&] {
        pages->finish();
        if (!checked) {
            checked = true;
            const QList<TagProblem> problems = tagProblems(table, found);
            sayProblems(problems);
            errors = hasErrors(problems);
        }
        return !(errors && options.strict);
    };
    const bool written = writePdf(*pages, options.output, &error, check);
    // Under --strict, found errors give exit 4 whether or not writePdf reported success.
    if (errors && options.strict)
        return fail(
            PrintedWithErrors,
            QStringLiteral("найдены ошибки, файл «%1» не записан (--strict)").arg(options.output));
    // After a failed write, check() makes sure the pages are finished and the problems printed. A
    // non-empty pages->error() means the page budget ran out.
    if (!written) {
        // A run over its budget is the input's fault; anything else is the output's.
        check();
        const QString budget = pages->error();
        return budget.isEmpty() ? fail(OutputError, error) : fail(InputError, budget);
    }
    // The PDF is the printed tags: remembered so that --changed leaves them out next time.
    if (data.hasPriceHistory() && data.ADOConnection->isWritable()) {
        try {
            PriceHistory::markPrinted(data.ADOConnection, table.printedTags());
        } catch (const DataError &e) {
            say(QStringLiteral("vestora-print: PDF записан, но отметка о печати в базе не "
                               "сохранена: ") +
                e.message());
        }
    }
    // Without --strict the PDF is written with faulty fields left out, but the exit code still
    // reports errors.
    if (errors)
        return fail(PrintedWithErrors,
                    QStringLiteral("напечатано с ошибками: ошибочные поля оставлены пустыми"));
    return Ok;
}

} // namespace

// Sets the offscreen platform only when QT_QPA_PLATFORM is unset, so a platform the user chose is
// kept. Help is answered before parsing, and usage errors exit with 1.
int main(int argc, char *argv[]) {
    // Fonts and painting need a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestora-print"));

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return Ok;
    }
    QString error;
    const std::optional<Options> options = parseOptions(arguments, &error);
    if (!options)
        return fail(UsageError, error + QStringLiteral("\nСправка: vestora-print --help"));
    return run(*options);
}
