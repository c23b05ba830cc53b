#pragma once

#include <QList>
#include <QObject>

// Drops connections when it is destroyed. A widget keeps its connections to a table in one, as
// its last member: a widget being torn down (its children go after its own destructor) then
// hears nothing more from a table that outlives it.
class ConnectionGuard {
public:
    ConnectionGuard() = default;
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;
    ~ConnectionGuard() {
        for (const QMetaObject::Connection &c : std::as_const(m_connections))
            QObject::disconnect(c);
    }

    ConnectionGuard &operator<<(const QMetaObject::Connection &connection) {
        m_connections.append(connection);
        return *this;
    }

private:
    QList<QMetaObject::Connection> m_connections;
};
