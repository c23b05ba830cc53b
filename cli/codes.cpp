// vestora-codes: marking codes of a base without a window.
#include "basedata.h"
#include "dataerror.h"
#include "markcode.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

enum ExitCode { Ok = 0, UsageError = 1, InputError = 2 };

const char *const kHelp =
    R"(Использование: vestora-codes import БАЗА ФАЙЛ [--column N]

Загружает коды маркировки из текстового файла или CSV (UTF-8 или UTF-16 с меткой
порядка байтов) в базу .cloth: по коду в строке или в столбце N файла CSV
(разделитель ';', ',' или табуляция). Код связывается с карточкой, штрихкод
которой — тот же GTIN (EAN-13, UPC-A). Коды, уже бывшие в базе, пропускаются.
Итог выводится в стандартный вывод; всё загружается одной транзакцией.

Коды выхода: 0 — готово (отклонённые строки перечислены в итоге), 1 — неверные
параметры, 2 — база или файл не открываются, кодировка файла не распознана.
)";

void say(std::FILE *to, const QString &text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), to);
}

int fail(ExitCode code, const QString &text) {
    say(stderr, QStringLiteral("vestora-codes: ") + text);
    return code;
}

int import(const QString &base, const QString &file, int column) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(InputError,
                    QStringLiteral("не удалось открыть файл «%1»: %2").arg(file, in.errorString()));
    const QByteArray bytes = in.readAll();
    BaseData data;
    try {
        data.ADOConnection->setDatabasePath(base);
        data.openJournal();
    } catch (const DataError &e) {
        return fail(InputError,
                    QStringLiteral("не удалось открыть базу «%1»: %2").arg(base, e.message()));
    }
    if (!data.schemaStatus().isCurrent())
        return fail(InputError, data.schemaStatus().unavailable);
    if (!data.ADOConnection->isWritable())
        return fail(InputError, QStringLiteral("база «%1» открыта только для чтения").arg(base));
    try {
        const MarkCode::ImportSummary summary =
            MarkCode::importList(data.ADOConnection, bytes, column);
        if (!summary.fileError.isEmpty())
            return fail(InputError, summary.fileError);
        say(stdout, summary.text());
    } catch (const DataError &e) {
        return fail(InputError, QStringLiteral("коды не загружены: ") + e.message());
    }
    return Ok;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestora-codes"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, stdout);
        return Ok;
    }
    const QString usage = QStringLiteral("\nСправка: vestora-codes --help");
    int column = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--column")); at >= 0) {
        bool ok = false;
        column = args.value(at + 1).toInt(&ok);
        if (!ok || column <= 0)
            return fail(UsageError,
                        QStringLiteral("неверный номер столбца «%1»").arg(args.value(at + 1)) +
                            usage);
        args.remove(at, 2);
    }
    if (args.size() == 3 && args[0] == QStringLiteral("import"))
        return import(args[1], args[2], column);
    return fail(UsageError, QStringLiteral("неверные параметры") + usage);
}
