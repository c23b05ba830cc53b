#include "errortext.h"

#include <QRegularExpression>
#include <QStringList>
#include <iterator>

namespace {

const char *const kLost = "Связь с сервером базы данных потеряна. Повторите команду: программа "
                          "подключится снова.";

struct Known {
    const char *fragment; // found without regard to letter case
    const char *sentence;
};

// Longer fragments before the shorter ones they contain.
const Known known[] = {
    // A PostgreSQL server's texts (libpq's and the server's own).
    {"no password supplied", "Сервер требует пароль."},
    {"password authentication failed", "Неверное имя пользователя или пароль."},
    {"could not translate host name", "Сервер базы данных не найден: проверьте имя сервера."},
    {"connection refused",
     "Сервер базы данных не отвечает: он выключен или недоступен по этому адресу и порту."},
    {"is the server running",
     "Сервер базы данных не отвечает: он выключен или недоступен по этому адресу и порту."},
    {"timeout expired", "Сервер базы данных не отвечает."},
    {"server closed the connection", kLost},
    {"no connection to the server", kLost},
    {"terminating connection", kLost},
    {"connection to server was lost", kLost},
    {"could not receive data from server", kLost},
    {"could not send data to server", kLost},
    {"connection not open", kLost},
    {"in a read-only transaction",
     "База данных открыта только для чтения: изменения не сохранены."},
    {"permission denied for", "У пользователя сервера нет прав на эти данные."},
    {"must be owner of", "У пользователя сервера нет прав на эти данные."},
    {"value too long for type", "Значение не помещается в поле базы данных."},
    {"numeric field overflow", "Значение не помещается в поле базы данных."},
    {"violates", "Запись не подходит под ограничения базы данных."},
    {"deadlock detected", "База данных занята другой программой. Повторите попытку позже."},
    {"could not serialize access",
     "База данных занята другой программой. Повторите попытку позже."},
    {"lock timeout", "База данных занята другой программой. Повторите попытку позже."},
    {"could not obtain lock", "База данных занята другой программой. Повторите попытку позже."},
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
    static const QRegularExpression noBase(QStringLiteral("database \".*\" does not exist"));
    static const QRegularExpression noRole(QStringLiteral("role \".*\" does not exist"));
    if (noBase.match(raw).hasMatch())
        return QStringLiteral("На сервере нет базы данных с таким именем.");
    if (noRole.match(raw).hasMatch())
        return QStringLiteral("На сервере нет такого пользователя.");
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
    return raw.contains(QLatin1String("is locked"), Qt::CaseInsensitive) ||
           raw.contains(QLatin1String("lock timeout"), Qt::CaseInsensitive) ||
           raw.contains(QLatin1String("deadlock detected"), Qt::CaseInsensitive);
}
