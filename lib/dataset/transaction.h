#pragma once

class Connection;

// A transaction on a connection, rolled back unless committed. Transactions nest: only the
// outermost one begins and commits, so a write that needs its own transaction can run inside a
// larger one (a change of many cards) and become part of it.
class Transaction {
public:
    // active = false makes a transaction that does nothing. Throws DataError.
    explicit Transaction(Connection *connection, bool active = true);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DataError; the transaction is then rolled back.
    void commit();

private:
    void end(bool commit);

    Connection *m_connection = nullptr;
    bool m_open = false;
};
