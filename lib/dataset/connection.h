#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class Table;
class Query;
struct sqlite3;
namespace RowCodec {
class Reader;
}

// Where a server base lives: a "postgresql://user[:password]@host[:port]/base" address. The host
// may be a socket folder, written percent-encoded ("%2Frun%2Fpostgresql") as libpq allows.
struct ServerAddress {
    QString user;
    QString password; // only ever from an address typed by the user; never stored
    QString host;
    int port = 5432;
    QString base;

    // False when text is not such an address (a file path, say).
    static bool looksLike(const QString &text);
    // nullopt when the address cannot be read.
    static std::optional<ServerAddress> parse(const QString &text);
    // The address without the password (what the caption and the settings show), or with it
    // (only to hand it to a connection).
    QString toString(bool withPassword = false) const;
};

// The key the last INSERT through query on db gave its row, on either kind of base (a
// server's driver cannot tell it by itself).
qint64 lastInsertKey(const QSqlDatabase &db, const QSqlQuery &query);

// One connection to a base: an SQLite file marked with our application id, or a base on a
// PostgreSQL server marked by our schema table. Connecting never creates a file or a table.
// close() closes every table and query made on it.
class Connection : public QObject {
    Q_OBJECT
public:
    // The application id stored in the header of every base file ("VEST"), and in the mark
    // table of a server base.
    static constexpr quint32 ApplicationId = 0x56455354;
    // The table that marks a server base as ours and holds its schema version.
    static const QString ServerMarkTable;
    // The notification a server base sends when a table of it changed (its triggers).
    static const QString ChangeChannel;

    enum class Kind { File, Server };
    // What open() accepts: a base of ours, or (for making a new base on a server) a server
    // base with no tables at all.
    enum class OpenMode { Existing, EmptyServerBase };

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // A file path or a server address. A password in the address is kept in memory only;
    // databasePath() gives the address without it.
    void setDatabasePath(const QString &path);
    QString databasePath() const { return m_path; }
    Kind kind() const { return m_kind; }
    bool isServer() const { return m_kind == Kind::Server; }
    // The password for the server base (kept in memory only).
    void setPassword(const QString &password) { m_password = password; }
    // The password this session connected with (given, or asked for): handed to another
    // connection to the same base, never stored.
    QString sessionPassword() const { return m_password; }
    // Asked when the server wants a password it was not given (or refused the one given):
    // returns false when the user gives up. again is true after a refused password.
    std::function<bool(const QString &address, bool again, QString &password)> passwordRequest;
    void setOpenMode(OpenMode mode) { m_openMode = mode; }

    // Throws DataError when the path names no base of ours. Does nothing when connected.
    void open();
    // Closes every table and query on this connection (unposted edits are abandoned), then
    // the base.
    void close();
    bool isConnected() const { return m_connected; }
    // After a failed open(): the server base has no tables at all (a new base can be made there).
    bool foundEmptyServerBase() const { return m_foundEmpty; }
    // False when the base cannot be written (a read-only file or folder, a server user without
    // the right to write): such a base is opened read-only.
    bool isWritable() const { return m_writable; }

    // Holds one state of the base for a scope, so that the reads in it see one state of the
    // base and none of them finds it busy half-way. Throws DataError, before anything is read,
    // when another program keeps the base busy for longer than the busy timeout.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(Connection *connection);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        Connection *m_connection = nullptr;
        bool m_began = false;
    };

    QSqlDatabase database() const;
    // SQLite's own handle of the open connection (nullptr when not connected or on a server).
    sqlite3 *handle() const;

    // The dialect's spelling of a table or column name.
    QString quoted(const QString &identifier) const;
    // "a IS b" that holds for two NULLs too.
    QString sameValue(const QString &left, const QString &right) const;
    // The key the last INSERT on this connection gave its row.
    qint64 lastInsertKey(const QSqlQuery &query) const;
    // Each column's declared type, by lower-case name; empty when there is no such table.
    QHash<QString, QString> columnTypes(const QString &tableName) const;
    // The table names of the base, lower-case.
    QStringList tableNames() const;
    // The fast row reader (see RowCodec): one optional integer parameter.
    std::unique_ptr<RowCodec::Reader> readRows(const QString &sql,
                                               std::optional<qint64> parameter = {}) const;

    // Bookkeeping of the tables and queries made on this connection.
    void attach(Table *table);
    void detach(Table *table);
    void attach(Query *query);
    void detach(Query *query);

    // Counts writes to each table through this connection, so that a table can tell whether
    // anyone but itself wrote since it last read.
    quint64 writeCount(const QString &tableName) const;
    void noteWrite(const QString &tableName);
    // A mark of the base's state as seen by others: it changes when another connection commits
    // (SQLite's data_version; a server's transaction snapshot).
    QString dataVersion() const;
    // True when nobody but this connection changed the base since version was taken.
    bool onlyOwnChangesSince(const QString &version) const;

    // While on (and connected), changedByOthers() tells of another program's changes: a
    // server's notifications, or a file's data version looked at every few seconds.
    void watchOthers(bool on);

Q_SIGNALS:
    void connectedChanged(bool connected);
    void changedByOthers();

private:
    friend class Transaction;

    void openFile();
    void openServer();
    void checkServerBase(QSqlDatabase &db);
    void startWatching();
    void stopWatching();
    // Remembers the server transaction about to commit as this connection's own.
    void noteOwnTransaction();
    void ownTransactionEnded();

    QString m_path;
    Kind m_kind = Kind::File;
    QString m_password;
    OpenMode m_openMode = OpenMode::Existing;
    QString m_connectionName;
    bool m_connected = false;
    bool m_writable = false;
    bool m_foundEmpty = false;
    QList<QPointer<Table>> m_tables;
    QList<QPointer<Query>> m_queries;
    QHash<QString, quint64> m_writeCounts;
    int m_transactionDepth = 0; // nested Transaction objects; the outermost one commits
    qint64 m_pendingXid = -1;
    bool m_watch = false;
    bool m_subscribed = false;
    QTimer *m_poll = nullptr;
    QString m_seenVersion;
    QSet<qint64> m_ownXids; // server transactions of this connection
};
