#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class Table;
class Query;
struct sqlite3;

// One connection to a base file (an SQLite file marked with our application id).
// Connecting never creates a file. close() closes every table and query made on it.
class Connection : public QObject {
    Q_OBJECT
public:
    // The application id stored in the header of every base file ("VEST").
    static constexpr quint32 ApplicationId = 0x56455354;

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    void setDatabasePath(const QString &path);
    QString databasePath() const { return m_path; }

    // Throws DataError when the path names no base of ours. Does nothing when connected.
    void open();
    // Closes every table and query on this connection (unposted edits are abandoned), then
    // the base file.
    void close();
    bool isConnected() const { return m_connected; }
    // False when the file or its folder cannot be written, or the file is marked read-only:
    // such a base is opened read-only.
    bool isWritable() const { return m_writable; }

    // Holds the base's shared lock for a scope, so that the reads in it see one state of the
    // base and none of them finds it busy half-way. Throws DataError, before anything is read,
    // when another program keeps the base busy for longer than the busy timeout.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(Connection *connection);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        sqlite3 *m_handle;
    };

    QSqlDatabase database() const;
    // SQLite's own handle of the open connection (nullptr when not connected).
    sqlite3 *handle() const;

    // Bookkeeping of the tables and queries made on this connection.
    void attach(Table *table);
    void detach(Table *table);
    void attach(Query *query);
    void detach(Query *query);

    // Counts writes to each table through this connection, so that a table can tell whether
    // anyone but itself wrote since it last read.
    quint64 writeCount(const QString &tableName) const;
    void noteWrite(const QString &tableName);
    // SQLite's data_version: changes only when another connection commits.
    qint64 dataVersion() const;

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    friend class Transaction;

    QString m_path;
    QString m_connectionName;
    bool m_connected = false;
    bool m_writable = false;
    QList<QPointer<Table>> m_tables;
    QList<QPointer<Query>> m_queries;
    QHash<QString, quint64> m_writeCounts;
    int m_transactionDepth = 0; // nested Transaction objects; the outermost one commits
};
