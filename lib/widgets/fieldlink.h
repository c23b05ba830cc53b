#pragma once

#include "connectionguard.h"

#include <QObject>
#include <QVariant>
#include <functional>

class Field;
class Table;

// Binds a control to one field of a table's current record: tells it when to show the value
// again, and writes what the user typed (the table goes into editing).
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(Table *table, const QString &fieldName, QObject *parent = nullptr);

    Table *table() const { return m_table; }
    Field *field() const { return m_field; }
    // Open, with a record to show (a stored one or one being inserted).
    bool isActive() const;
    // The value as text; empty when not active.
    QString text() const;
    // Sets the field; a refused value goes to the error handler and false is returned.
    bool write(const QVariant &value);

    std::function<void(const QString &)> errorHandler;

Q_SIGNALS:
    // The value or the table's state changed: show it again.
    void changed();

private:
    Table *m_table;
    Field *m_field;
    bool m_writing = false;
    ConnectionGuard m_tableConnections;
};
