// vestora-import: goods cards from a CSV, .xlsx or .ods file into a base, through the same
// import as the window's "Импорт товаров…".
#include "connection.h"
#include "dataerror.h"
#include "importcards.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>
#include <optional>

namespace {

// Exit codes returned by the process; the help text tells callers what each one means. run gives
// RowsRejected only when the whole import finished but some rows were refused.
enum ExitCode { Ok = 0, UsageError = 1, InputError = 2, RowsRejected = 4 };

// Printed as it stands by main whenever -h or --help appears anywhere among the arguments. That
// check runs before parsing, so the help shows even next to otherwise invalid options.
const char *const kHelp =
    R"(Использование: vestora-import БАЗА ФАЙЛ [--mapping СОПОСТАВЛЕНИЕ.json] [--sheet N]
                      [--encoding auto|utf-8|windows-1251] [--separator ЗНАК]
                      [--no-prices] [--update-other] [--copies file|one|keep]
                      [--rejected ОТКЛОНЁННЫЕ.csv] [--dry-run]

Загружает карточки товаров из файла .csv, .txt, .xlsx или .ods в базу .cloth.
Строка, чей штрихкод (иначе артикул, иначе группа и наименование) совпадает с
карточкой базы, обновляет её; остальные строки добавляют карточки. Всё
загружается одной транзакцией: при ошибке база остаётся прежней.

  --mapping ФАЙЛ      сопоставление столбцов полям карточки (JSON):
                      {"headerRow": true, "columns": ["article", "name", "price"]}
                      или {"columns": {"Наименование": "name", "D": "price"}};
                      поля: group, name, price, unit, copies, article, barcode,
                      certificate, memo, mark, country, size, material,
                      counterparty, skip. Без него столбцы угадываются по заголовку
  --sheet N           лист книги, с 1 (по умолчанию первый)
  --encoding КОД      кодировка CSV: auto (по умолчанию), utf-8, windows-1251
  --separator ЗНАК    разделитель CSV: ; , или tab (по умолчанию определяется)
  --no-prices         не менять цены найденных карточек
  --update-other      менять и остальные поля найденных карточек
  --copies РЕЖИМ      число копий: file — из файла (по умолчанию), one — 1,
                      keep — не менять у найденных карточек
  --rejected ФАЙЛ     записать отклонённые строки с причинами в CSV
  --dry-run           только показать, что будет сделано; база не меняется
  -h, --help          эта справка

Коды выхода: 0 — загружены все строки, 4 — часть строк отклонена,
2 — файл или база не читаются (база не изменена), 1 — неверные параметры.
)";

// Writes one line to standard output. qPrintable converts the text through the local 8-bit
// encoding.
void out(const QString &text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

// Writes the message to standard error after the program name and hands back the code unchanged,
// so callers can write return fail(...).
int fail(ExitCode code, const QString &text) {
    std::fputs(qPrintable(QStringLiteral("vestora-import: ") + text + QLatin1Char('\n')), stderr);
    return code;
}

// The parsed command line: read is handed to readSheetFile, import to CardImporter, and the paths
// are used as given.
struct Options {
    QString base;
    QString file;
    QString mapping;
    QString rejected;
    // Keeps its declared defaults except for what --sheet, --encoding or --separator set.
    SheetReadOptions read;
    ImportOptions import;
    bool dryRun = false;
};

// Returns nullopt with *error filled at the first invalid value, so error must not be null.
// Exactly two positional arguments are required, base first and file second. -h and --help are not
// registered here because main handles them before this runs.
std::optional<Options> parseOptions(const QStringList &arguments, QString *error) {
    QCommandLineParser parser;
    const QCommandLineOption mapping(QStringLiteral("mapping"), {}, QStringLiteral("file"));
    const QCommandLineOption sheet(QStringLiteral("sheet"), {}, QStringLiteral("n"));
    const QCommandLineOption encoding(QStringLiteral("encoding"), {}, QStringLiteral("code"));
    const QCommandLineOption separator(QStringLiteral("separator"), {}, QStringLiteral("char"));
    const QCommandLineOption noPrices(QStringLiteral("no-prices"));
    const QCommandLineOption updateOther(QStringLiteral("update-other"));
    const QCommandLineOption copies(QStringLiteral("copies"), {}, QStringLiteral("mode"));
    const QCommandLineOption rejected(QStringLiteral("rejected"), {}, QStringLiteral("file"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    parser.addOptions(
        {mapping, sheet, encoding, separator, noPrices, updateOther, copies, rejected, dryRun});
    // Fails on an unknown option or an option missing its value, and errorText carries the
    // parser's own message.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        *error = QStringLiteral("укажите базу и файл");
        return std::nullopt;
    }
    Options o;
    o.base = positional[0];
    o.file = positional[1];
    o.mapping = parser.value(mapping);
    o.rejected = parser.value(rejected);
    o.dryRun = parser.isSet(dryRun);
    // The sheet number is 1-based on the command line and stored 0-based, so --sheet 2 gives
    // sheetIndex 1. Zero, negatives and non-numbers are refused.
    if (parser.isSet(sheet)) {
        bool ok = false;
        const int n = parser.value(sheet).toInt(&ok);
        if (!ok || n < 1) {
            *error = QStringLiteral("неверный номер листа «%1»").arg(parser.value(sheet));
            return std::nullopt;
        }
        o.read.sheetIndex = n - 1;
    }
    if (parser.isSet(encoding)) {
        // Lowercased so that UTF-8 or CP1251 also match. auto is accepted but leaves read.encoding
        // at its default.
        const QString e = parser.value(encoding).toLower();
        if (e == u"utf-8" || e == u"utf8")
            o.read.encoding = TextEncoding::Utf8;
        else if (e == u"windows-1251" || e == u"cp1251" || e == u"1251")
            o.read.encoding = TextEncoding::Windows1251;
        else if (e != u"auto") {
            *error = QStringLiteral("неизвестная кодировка «%1»: auto, utf-8 или windows-1251")
                         .arg(parser.value(encoding));
            return std::nullopt;
        }
    }
    if (parser.isSet(separator)) {
        const QString s = parser.value(separator);
        // Accepts the word tab or the two typed characters backslash and t, and stores a real tab
        // for either. The other accepted separators are single characters stored as s[0].
        if (s == u"tab" || s == u"\\t")
            o.read.separator = u'\t';
        else if (s == u";" || s == u"," || s == u"|")
            o.read.separator = s[0];
        else {
            *error = QStringLiteral("неизвестный разделитель «%1»: ; , | или tab").arg(s);
            return std::nullopt;
        }
    }
    // Both flags are always assigned. Prices change unless --no-prices is given, and the other
    // fields change only with --update-other.
    o.import.updatePrices = !parser.isSet(noPrices);
    o.import.updateOther = parser.isSet(updateOther);
    // Without --copies, import.copies keeps the default from ImportOptions.
    if (parser.isSet(copies)) {
        const QString c = parser.value(copies);
        if (c == u"file")
            o.import.copies = ImportOptions::Copies::FromFile;
        else if (c == u"one")
            o.import.copies = ImportOptions::Copies::One;
        else if (c == u"keep")
            o.import.copies = ImportOptions::Copies::Keep;
        else {
            *error = QStringLiteral("неизвестный режим копий «%1»: file, one или keep").arg(c);
            return std::nullopt;
        }
    }
    return o;
}

// Reads the sheet first because both the JSON mapping and the guessed mapping are built from it. A
// file or mapping error returns before the base is touched. Then it opens the base and imports,
// prints the summary, rejected rows and warnings, and finally saves the rejected rows if asked.
int run(const Options &o) {
    SheetFile file;
    try {
        file = readSheetFile(o.file, o.read);
    } catch (const SheetError &e) {
        return fail(InputError, e.message());
    }
    ImportMapping mapping;
    if (!o.mapping.isEmpty()) {
        QFile f(o.mapping);
        if (!f.open(QIODevice::ReadOnly))
            return fail(InputError, QStringLiteral("файл сопоставления «%1» не открывается: %2")
                                        .arg(o.mapping, f.errorString()));
        // A syntax error gives a null document, so isObject fails and parseError explains why.
        // Valid JSON that is not an object fails the same check.
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(f.readAll(), &parseError);
        if (!json.isObject())
            return fail(InputError, QStringLiteral("файл сопоставления «%1» — не объект JSON: %2")
                                        .arg(o.mapping, parseError.errorString()));
        try {
            // Gets the read sheet as well as the JSON object, and a bad mapping surfaces as
            // ImportError.
            mapping = mappingFromJson(json.object(), file.sheet);
        } catch (const ImportError &e) {
            return fail(InputError, e.message());
        }
    } else {
        // Without --mapping the columns are guessed from the sheet.
        mapping = guessMapping(file.sheet);
    }

    // The base is opened inside the try, so open failures (DataError) and import failures both end
    // as InputError. DataError messages are prefixed with the path as the connection reports it.
    Connection connection;
    connection.setDatabasePath(o.base);
    ImportSummary summary;
    try {
        connection.open();
        CardImporter importer(&connection, file.sheet, mapping, o.import);
        // --dry-run calls analyse() instead of run(). Both give an ImportSummary printed the same
        // way, and summary.written below picks the wording for references.
        summary = o.dryRun ? importer.analyse() : importer.run();
    } catch (const ImportError &e) {
        return fail(InputError, e.message());
    } catch (const DataError &e) {
        return fail(InputError,
                    QStringLiteral("база «%1»: %2").arg(connection.databasePath(), e.message()));
    }

    QString text = summary.text();
    // Raises the first letter of the summary and adds a period so it reads as a sentence.
    text[0] = text[0].toUpper();
    out(text + u'.');
    if (!summary.newReferences.isEmpty())
        out((summary.written ? QStringLiteral("Добавлено в справочники: ")
                             : QStringLiteral("Будет добавлено в справочники: ")) +
            summary.newReferencesText());
    if (!summary.rejected.isEmpty()) {
        out(QStringLiteral("Отклонённые строки:"));
        for (const QString &line : summary.rejectedLines())
            out(QStringLiteral("  ") + line);
    }
    if (!summary.warnings.isEmpty()) {
        out(QStringLiteral("Предупреждения:"));
        for (const ImportWarning &w : summary.warnings)
            out(QStringLiteral("  строка %1, «%2»: %3").arg(w.row).arg(w.column, w.text));
    }
    // The rejected-rows CSV is written only when --rejected was given and some row was refused. A
    // failed write turns the exit code into InputError even though the import itself finished.
    if (!o.rejected.isEmpty() && !summary.rejected.isEmpty() &&
        !CardImporter::saveRejected(o.rejected, file.sheet, mapping, summary))
        return fail(InputError,
                    QStringLiteral("файл отклонённых строк «%1» не записан").arg(o.rejected));
    // 4 when any row was refused, otherwise 0.
    return summary.rejected.isEmpty() ? Ok : RowsRejected;
}

} // namespace

// Help is answered before parsing. A usage error adds a pointer to --help and exits with 1.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestora-import"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return Ok;
    }
    QString error;
    const std::optional<Options> options = parseOptions(arguments, &error);
    if (!options)
        return fail(UsageError, error + QStringLiteral("\nСправка: vestora-import --help"));
    return run(*options);
}
