/*
 * Copies a whole base between a SQLite file and a PostgreSQL server base, in any direction, and
 * checks a base against the schema of its version. copy opens the source and refuses a newer
 * version. It then prepares the target: either a server base opened in its empty-base mode, or a
 * temporary file beside the destination filled from the program's empty base. Under one read
 * snapshot of the source and one transaction on the target it copies every table of
 * Schema::allTables in batched inserts, sets each auto-number counter and commits; only then is
 * the file renamed into place. check collects problems and notes rather than throwing.
 */
#include "basecopy.h"

#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "schema.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <cmath>
#include <memory>

namespace BaseCopy {

namespace {

// Rows per INSERT: far fewer round trips to a server, well under SQLite's bound variables.
constexpr int kRowsPerInsert = 100;

// Turns a failed query into a DataError carrying the context and the driver's message; being
// noreturn, it can end any branch without a return value.
[[noreturn]] void fail(const QSqlQuery &q, const QString &context) {
    throw DataError(describeSystemError(context, q.lastError().text()));
}

// Gives the name of the first AutoKey column, or an empty string when the table has none; callers
// use that empty result to skip tables without a key counter.
QString keyColumn(const Schema::TableDef &table) {
    for (const Schema::Column &c : table.columns)
        if (c.type == Schema::ColumnType::AutoKey)
            return c.name;
    return QString();
}

// The last key the base gave in a table with an auto-number key (at least the largest key).
qint64 keyCounter(Connection *connection, const Schema::TableDef &table) {
    // The counter comes from the sequence (server) or sqlite_sequence (file) and is then raised to
    // the largest stored key: a sequence reading 0 over rows keyed up to 57 gives 57, so the
    // target never hands out a key already copied.
    const QString key = keyColumn(table);
    QSqlQuery q(connection->database());
    if (connection->isServer()) {
        // pg_get_serial_sequence finds the sequence behind the key column, and coalesce turns the
        // NULL of a sequence never used into 0. Table and column names go lower-cased, the form
        // PostgreSQL gives unquoted names.
        q.prepare(QStringLiteral("SELECT coalesce(pg_sequence_last_value("
                                 "pg_get_serial_sequence(?, ?)::regclass), 0)"));
        q.addBindValue(table.name.toLower());
        q.addBindValue(key.toLower());
    } else {
        // SQLite keeps one row per AUTOINCREMENT table here; when there is no row, as for a table
        // never written, the q.next() test below leaves the counter at 0.
        q.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        q.addBindValue(table.name);
    }
    if (!q.exec())
        fail(q, QString());
    qint64 counter = q.next() ? q.value(0).toLongLong() : 0;
    if (!q.exec(QStringLiteral("SELECT max(%1) FROM %2")
                    .arg(connection->quoted(key), connection->quoted(table.name))))
        fail(q, QString());
    // max() over an empty table is NULL, which reads as 0 and so leaves the counter as it was.
    if (q.next())
        counter = std::max(counter, q.value(0).toLongLong());
    return counter;
}

// Makes the target's next auto-number follow `counter`, so rows added after the copy never reuse a
// copied key.
void setKeyCounter(Connection *connection, const Schema::TableDef &table, qint64 counter) {
    QSqlQuery q(connection->database());
    if (connection->isServer()) {
        // setval(…, 1, false): the next key is 1, as in a table never written.
        q.prepare(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?, ?)"));
        q.addBindValue(table.name.toLower());
        q.addBindValue(keyColumn(table).toLower());
        // A counter of 42 becomes setval(…, 42, true), and the next key is 43. Zero becomes
        // setval(…, 1, false), because a serial column's sequence starts at 1.
        q.addBindValue(std::max<qint64>(counter, 1));
        q.addBindValue(counter > 0);
        if (!q.exec())
            fail(q, QString());
        return;
    }
    // The file's own row for the table is deleted first, so no row left over from the empty base
    // survives. A new row is written only for a positive counter; zero leaves the table with no
    // row, as if it had never been written.
    q.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    q.addBindValue(table.name);
    if (!q.exec())
        fail(q, QString());
    if (counter <= 0)
        return;
    q.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
    q.addBindValue(table.name);
    q.addBindValue(counter);
    if (!q.exec())
        fail(q, QString());
}

// Looks the table up by its lower-cased name in the connection's table list, so a definition named
// in mixed case still finds it.
bool hasTable(Connection *connection, const QString &name) {
    return connection->tableNames().contains(name.toLower());
}

// Copies one table's rows, in the columns its definition lists and in the order of its first
// column, from one connection to the other, and returns how many rows were read. Rows are gathered
// into batches of kRowsPerInsert, and each batch goes out as one multi-row INSERT.
qint64 copyTable(Connection *from, Connection *to, const Schema::TableDef &table) {
    QStringList columns;
    for (const Schema::Column &c : table.columns)
        columns.append(c.name);
    // Each side quotes names its own way, so the column list is built separately for each
    // connection.
    auto list = [](Connection *connection, const QStringList &names) {
        QStringList quoted;
        for (const QString &n : names)
            quoted.append(connection->quoted(n));
        return quoted.join(u',');
    };
    QSqlQuery read(from->database());
    // Forward-only: each row is read once, so the driver need not keep the rows already passed.
    read.setForwardOnly(true);
    if (!read.exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(list(from, columns), from->quoted(table.name), from->quoted(columns.first()))))
        fail(read, QStringLiteral("Не удалось прочитать таблицу %1.").arg(table.name));

    // One row's placeholders: for three columns "(?,?,?)"; insertSql(2) then ends in "VALUES
    // (?,?,?),(?,?,?)".
    const QString rowMarks =
        u'(' + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')';
    auto insertSql = [&](int rows) {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(to->quoted(table.name), list(to, columns), QStringList(rows, rowMarks).join(u','));
    };
    // Prepared once for a full batch and reused for every full batch; only the last, shorter batch
    // needs a statement of its own.
    QSqlQuery full(to->database());
    if (!full.prepare(insertSql(kRowsPerInsert)))
        fail(full, QStringLiteral("Не удалось записать таблицу %1.").arg(table.name));
    QVariantList pending;
    qint64 count = 0;
    // flush(false) writes only a full batch; flush(true) writes whatever is pending. With 250 rows
    // read, two full batches of 100 go through `full` during reading, and the last 50 go through
    // `partial`, prepared for exactly 50 rows. An empty table flushes nothing.
    auto flush = [&](bool all) {
        const int rows = int(pending.size() / columns.size());
        if (rows == 0 || (!all && rows < kRowsPerInsert))
            return;
        QSqlQuery partial(to->database());
        QSqlQuery &q = rows == kRowsPerInsert ? full : partial;
        if (&q == &partial && !partial.prepare(insertSql(rows)))
            fail(partial, QStringLiteral("Не удалось записать таблицу %1.").arg(table.name));
        // Placeholders are numbered across the whole statement: row r, column c binds at r ×
        // columns + c, which is the order `pending` holds the values in.
        for (int i = 0; i < pending.size(); ++i)
            q.bindValue(i, pending[i]);
        if (!q.exec())
            fail(q, QStringLiteral("Не удалось записать таблицу %1.").arg(table.name));
        // Cleared only after a successful insert, so the next batch binds from index 0 again.
        pending.clear();
    };
    while (read.next()) {
        for (int c = 0; c < columns.size(); ++c) {
            QVariant v = read.value(c);
            // A money amount goes over as the exact four-decimal value it stands for.
            if (table.columns[size_t(c)].type == Schema::ColumnType::Money && !v.isNull())
                v = std::round(v.toDouble() * 10000.0) / 10000.0;
            // For example, a stored 19.99999999 becomes round(199999.9999) / 10000 = 20.
            pending.append(v);
        }
        ++count;
        flush(false);
    }
    // next() returns false both at the end and on a failed fetch; only the error tells them apart,
    // and a failed read must not pass as a shorter table.
    if (read.lastError().isValid())
        fail(read, QStringLiteral("Не удалось прочитать таблицу %1.").arg(table.name));
    flush(true);
    return count;
}

// A connection for the copy, with the password request handed on.
std::unique_ptr<Connection> connect(const QString &base, const PasswordRequest &request,
                                    Connection::OpenMode mode = Connection::OpenMode::Existing) {
    // Path, password request and open mode are all given before open().
    auto connection = std::make_unique<Connection>();
    connection->setDatabasePath(base);
    connection->passwordRequest = request;
    connection->setOpenMode(mode);
    connection->open();
    return connection;
}

// Where a base is, as it may be shown: a server's address without its password nor its user
// (one server base is the same whoever logs in), a file's full path.
QString placeOf(const QString &base) {
    // A parsed server address loses its user before it is written back. A text that looks like an
    // address but does not parse stays as given. A relative file path is made absolute against the
    // current folder.
    if (const auto address = ServerAddress::parse(base)) {
        ServerAddress place = *address;
        place.user.clear();
        return place.toString();
    }
    return ServerAddress::looksLike(base) ? base : QFileInfo(base).absoluteFilePath();
}

// A base named in a message: never with a password.
QString shown(const QString &base) {
    // An unopened Connection is used only for the form databasePath() gives the path.
    Connection named;
    named.setDatabasePath(base);
    return named.databasePath();
}

} // namespace

Counts copy(const QString &from, const QString &to, const Options &options) {
    // Compared by place, so the same server base under another user, or the same file under a
    // relative path, is still refused before the target is touched.
    if (placeOf(from) == placeOf(to))
        throw DataError(QStringLiteral("База копируется сама в себя: %1").arg(shown(from)));
    std::unique_ptr<Connection> source = connect(from, options.passwordRequest);
    // A newer source is refused before any target is made; an older one goes on.
    const int sourceVersion = Schema::version(source.get());
    if (sourceVersion > Schema::currentVersion())
        throw DataError(QStringLiteral("База %1 создана более новой версией программы")
                            .arg(source->databasePath()));

    // The target: a server base without tables, or a new file made from the empty base under
    // a temporary name beside it, renamed when whole.
    std::unique_ptr<Connection> target;
    // Owns the new file until the rename, so an exception before then lets its destructor remove
    // the half-made file.
    std::unique_ptr<QTemporaryFile> part;
    const bool toServer = ServerAddress::looksLike(to);
    if (toServer) {
        target = connect(to, options.passwordRequest, Connection::OpenMode::EmptyServerBase);
    } else {
        // The rename at the end does not replace an existing file either; refusing here fails
        // before any work is done.
        if (QFileInfo::exists(to))
            throw DataError(QStringLiteral("Файл %1 уже есть: база копируется только в новый "
                                           "файл.")
                                .arg(to));
        const QString folder = QFileInfo(to).absolutePath();
        if (!QFileInfo(folder).isDir())
            throw DataError(QStringLiteral("Папка %1 не найдена").arg(folder));
        // QTemporaryFile fills the Xs with a unique suffix; the file sits in the destination
        // folder, so the final rename stays within that folder.
        part = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.vestora-copy-XXXXXX"));
        QFile empty(options.emptyBase);
        // The empty base is copied byte for byte. A failed open, a short write or a failed flush
        // is refused, with the error text of whichever file reported one.
        if (!empty.open(QIODevice::ReadOnly) || !part->open() ||
            part->write(empty.readAll()) != empty.size() || !part->flush())
            throw DataError(withOriginalText(
                QStringLiteral("Не удалось создать файл базы данных в папке %1").arg(folder),
                empty.error() != QFileDevice::NoError ? empty.errorString() : part->errorString()));
        // Closed but kept (auto-remove is still on), so the connection can open it by name.
        part->close();
        target = connect(part->fileName(), options.passwordRequest);
    }

    Counts counts;
    {
        // The source is read in one state; the target is written in one transaction.
        const Connection::ReadSnapshot snapshot(source.get());
        // commit() is reached only after every table went through; an exception leaves this block
        // before it.
        Transaction transaction(target.get());
        // On a server the tables are created inside the transaction, so a failed copy leaves none
        // behind. A file already has its tables from the empty base, whose version must then be
        // the current one.
        if (toServer)
            Schema::createServerBase(target.get());
        else if (Schema::version(target.get()) != Schema::currentVersion())
            throw DataError(QStringLiteral("Пустая база %1 другой версии").arg(options.emptyBase));
        for (const Schema::TableDef &table : Schema::allTables()) {
            if (!toServer) {
                // Rows the empty base may hold are removed, so the file holds only the source's
                // rows and copied keys meet no existing ones.
                QSqlQuery clear(target->database());
                if (!clear.exec(QStringLiteral("DELETE FROM %1").arg(target->quoted(table.name))))
                    fail(clear, QString());
            }
            // A base of an older version lacks the newer tables: they stay empty.
            const bool present = hasTable(source.get(), table.name);
            counts.append({table.name, present ? copyTable(source.get(), target.get(), table) : 0});
            // The counter is set after the rows. A table missing from the source gets counter 0,
            // so its next key is 1.
            if (!keyColumn(table).isEmpty())
                setKeyCounter(target.get(), table, present ? keyCounter(source.get(), table) : 0);
        }
        transaction.commit();
    }
    // Both connections are closed before the rename, so the file is not held open while it takes
    // its name.
    target->close();
    source->close();
    if (part) {
        // Whole now: it takes its name (which nobody took meanwhile: rename never replaces).
        if (!QFile::rename(part->fileName(), to))
            throw DataError(QStringLiteral("Не удалось записать файл %1").arg(to));
        // From here the file is the kept base, and the temporary object must not delete it on
        // destruction.
        part->setAutoRemove(false);
        // QTemporaryFile creates the file readable and writable by its owner only; the base gets
        // read and write for owner and group, and read for others.
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ReadOther);
    }
    return counts;
}

// Collects problems and notes instead of throwing; only opening the base can throw. A base of a
// newer version yields one problem and nothing else.
CheckResult check(const QString &base, const PasswordRequest &passwordRequest) {
    CheckResult result;
    std::unique_ptr<Connection> connection = connect(base, passwordRequest);
    // Version, columns, row counts and counters are all read in one state of the base.
    const Connection::ReadSnapshot snapshot(connection.get());
    const int version = Schema::version(connection.get());
    if (version > Schema::currentVersion()) {
        result.problems.append(QStringLiteral("База создана более новой версией программы "
                                              "(версия %1, программа знает версию %2).")
                                   .arg(version)
                                   .arg(Schema::currentVersion()));
        return result;
    }
    if (version < Schema::currentVersion())
        result.notes.append(QStringLiteral("Версия базы %1: программа обновит её до версии %2 "
                                           "при открытии.")
                                .arg(version)
                                .arg(Schema::currentVersion()));

    // The tables this version should have: the first ones plus those of every step up to it. With
    // steps for versions 2 and 4, a base of version 3 is checked for the first tables and step 2's
    // tables only.
    std::vector<Schema::TableDef> tables = Schema::firstTables();
    for (const Schema::Step &step : Schema::steps())
        if (step.version <= version)
            tables.insert(tables.end(), step.tables.begin(), step.tables.end());
    for (const Schema::TableDef &table : tables) {
        const QHash<QString, QString> declared = connection->columnTypes(table.name);
        // No declared columns means no table: its columns are not checked and no count is taken.
        if (declared.isEmpty()) {
            result.problems.append(QStringLiteral("Нет таблицы %1.").arg(table.name));
            continue;
        }
        for (const Schema::Column &c : table.columns) {
            const auto it = declared.constFind(c.name.toLower());
            if (it == declared.cend()) {
                result.problems.append(
                    QStringLiteral("В таблице %1 нет поля %2.").arg(table.name, c.name));
                continue;
            }
            const QString type = it->toUpper();
            // Types are judged by their text: "INTEGER" or "BIGINT" is a number, while
            // "VARCHAR(50)", "TEXT" or "DATETIME" is a text. A money column fits any type that is
            // not text-like, such as "DOUBLE PRECISION" or "REAL".
            const bool number = type.contains(QLatin1String("INT"));
            const bool text = type.contains(QLatin1String("CHAR")) ||
                              type.contains(QLatin1String("TEXT")) ||
                              type.contains(QLatin1String("DATETIME"));
            bool fits = true;
            switch (c.type) {
            case Schema::ColumnType::AutoKey:
            case Schema::ColumnType::Integer:
                fits = number;
                break;
            case Schema::ColumnType::Money:
                fits = !text;
                break;
            case Schema::ColumnType::DateTime:
            case Schema::ColumnType::Text:
            case Schema::ColumnType::Memo:
                fits = text;
                break;
            }
            if (!fits)
                result.problems.append(
                    QStringLiteral("Поле %2 таблицы %1 имеет неподходящий тип %3.")
                        .arg(table.name, c.name, *it));
        }
        QSqlQuery q(connection->database());
        // A count that fails adds no note and is not a problem.
        if (q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(connection->quoted(table.name))) &&
            q.next())
            result.notes.append(
                QStringLiteral("%1: записей %2").arg(table.name).arg(q.value(0).toLongLong()));
        // A server's counter behind the largest key would give a new row a key in use.
        const QString key = keyColumn(table);
        if (connection->isServer() && !key.isEmpty()) {
            // Read from the catalogue: a user without the right to the counter gets NULL, not
            // an error that would end the reading.
            q.prepare(QStringLiteral("SELECT s.last_value, s.last_value IS NULL AND "
                                     "has_sequence_privilege(s.schemaname || '.' || "
                                     "s.sequencename, 'SELECT') FROM pg_catalog.pg_sequences s "
                                     "WHERE s.schemaname || '.' || s.sequencename = "
                                     "pg_get_serial_sequence(?, ?)"));
            q.addBindValue(table.name.toLower());
            q.addBindValue(key.toLower());
            // No row means the key column has no sequence behind it. The table's remaining checks
            // end here, its count already noted.
            if (!q.exec() || !q.next()) {
                result.problems.append(
                    QStringLiteral("У таблицы %1 нет счётчика ключей.").arg(table.name));
                continue;
            }
            // The second column is true when the value is NULL although the user may read the
            // sequence, that is, the sequence was never used; the counter then reads 0 and is
            // compared. Only a NULL without that right is left unread.
            const bool unread = q.value(0).isNull() && !q.value(1).toBool();
            const qint64 counter = q.value(0).toLongLong();
            q.prepare(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2")
                          .arg(connection->quoted(key), connection->quoted(table.name)));
            const qint64 largest = q.exec() && q.next() ? q.value(0).toLongLong() : 0;
            // A counter of 40 over a largest key of 57 is a problem, because the next rows would
            // get keys 41 to 57, which are already taken.
            if (unread)
                result.notes.append(QStringLiteral("Счётчик ключей таблицы %1 не прочитан: нет "
                                                   "прав.")
                                        .arg(table.name));
            else if (counter < largest)
                result.problems.append(QStringLiteral("Счётчик ключей таблицы %1 (%2) меньше "
                                                      "наибольшего ключа (%3).")
                                           .arg(table.name)
                                           .arg(counter)
                                           .arg(largest));
        }
    }
    if (!connection->isServer()) {
        QSqlQuery q(connection->database());
        // integrity_check(20) reports at most 20 faults; a sound file gives the single row "ok",
        // which is not listed.
        if (!q.exec(QStringLiteral("PRAGMA integrity_check(20)")))
            result.problems.append(describeSystemError(QString(), q.lastError().text()));
        while (q.next())
            if (const QString line = q.value(0).toString(); line != QLatin1String("ok"))
                result.problems.append(QStringLiteral("Файл повреждён: %1").arg(line));
    }
    return result;
}

} // namespace BaseCopy
