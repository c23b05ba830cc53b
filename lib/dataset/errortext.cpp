#include "errortext.h"

#include <QStringList>
#include <iterator>

namespace {

struct Known {
    const char *fragment; // found without regard to letter case
    const char *sentence;
};

// Longer fragments before the shorter ones they contain.
const Known known[] = {
    {"database is locked", "База данных занята другой программой. Повторите попытку позже."},
    {"database table is locked", "База данных занята другой программой. Повторите попытку позже."},
    {"database schema is locked", "База данных занята другой программой. Повторите попытку позже."},
    {"attempt to write a readonly database",
     "База данных открыта только для чтения: изменения не сохранены."},
    {"readonly database", "База данных открыта только для чтения: изменения не сохранены."},
    {"database disk image is malformed", "Файл базы данных повреждён."},
    {"file is not a database", "Файл не является базой данных."},
    {"file is encrypted or is not a database", "Файл не является базой данных."},
    {"unable to open database file", "Не удалось открыть файл базы данных."},
    {"database or disk is full", "На диске не хватает места."},
    {"no space left on device", "На диске не хватает места."},
    {"disk quota exceeded", "На диске не хватает места."},
    {"disk i/o error", "Ошибка чтения или записи диска."},
    {"input/output error", "Ошибка чтения или записи диска."},
    {"no such table", "В базе данных нет нужной таблицы."},
    {"no such column", "В базе данных нет нужного поля."},
    {"constraint failed", "Запись не подходит под ограничения базы данных."},
    {"datatype mismatch", "Значение не подходит к типу поля базы данных."},
    {"interrupted", "Операция с базой данных прервана."},
    {"out of memory", "Не хватает памяти."},
    {"read-only file system", "Диск доступен только для чтения."},
    {"permission denied", "Нет прав на доступ к файлу."},
    {"access denied", "Нет прав на доступ к файлу."},
    {"operation not permitted", "Нет прав на доступ к файлу."},
    {"no such file or directory", "Файл или папка не найдены."},
    {"is a directory", "Это папка, а не файл."},
    {"file name too long", "Слишком длинное имя файла."},
    {"too many open files", "Открыто слишком много файлов."},
    {"unable to write to", "Не удалось записать файл."},
    {"destination file exists", "Файл с таким именем уже есть."},
};

constexpr QChar separator = QChar::LineSeparator;

} // namespace

QString explainSystemText(const QString &raw) {
    for (const Known &k : known)
        if (raw.contains(QLatin1String(k.fragment), Qt::CaseInsensitive))
            return QString::fromUtf8(k.sentence);
    return QStringLiteral("Ошибка при работе с базой данных или файлом.");
}

QString withOriginalText(const QString &message, const QString &original) {
    const QString text = original.simplified();
    return text.isEmpty() ? message : message + separator + text;
}

QString messagePart(const QString &text) {
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

QString originalPart(const QString &text) {
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.mid(at + 1);
}

QString describeSystemError(const QString &context, const QString &raw) {
    const QString sentence = explainSystemText(raw);
    return withOriginalText(context.isEmpty() ? sentence : context + u'\n' + sentence, raw);
}

bool isBusyText(const QString &raw) {
    return raw.contains(QLatin1String("is locked"), Qt::CaseInsensitive);
}
