#include "transaction.h"

#include "connection.h"
#include "dataerror.h"
#include "errortext.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

Transaction::Transaction(Connection *connection, bool active) {
    if (!active || !connection)
        return;
    if (connection->m_transactionDepth == 0) {
        QSqlDatabase db = connection->database();
        QSqlQuery q(db);
        // SQLite: take the write lock at once, so two writers wait for each other in the busy
        // timeout instead of one failing halfway.
        const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
        if (!(sqlite ? q.exec(QStringLiteral("BEGIN IMMEDIATE")) : db.transaction()))
            throw DataError(describeSystemError(QString(), sqlite ? q.lastError().text()
                                                                  : db.lastError().text()));
    }
    ++connection->m_transactionDepth;
    m_connection = connection;
    m_open = true;
}

Transaction::~Transaction() {
    if (m_open) {
        try {
            end(false);
        } catch (const DataError &) {
            // A failed rollback leaves SQLite to undo the transaction when the connection closes.
        }
    }
}

void Transaction::commit() {
    if (m_open)
        end(true);
}

void Transaction::end(bool commit) {
    m_open = false;
    if (--m_connection->m_transactionDepth > 0)
        return;
    QSqlDatabase db = m_connection->database();
    m_connection->noteOwnTransaction();
    const bool committed = commit && db.commit();
    m_connection->ownTransactionEnded();
    if (committed)
        return;
    const QString error = db.lastError().text();
    db.rollback();
    if (commit)
        throw DataError(describeSystemError(QString(), error));
}
