#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "connection.h"

// A read-only query read whole into memory when opened.
class Query : public QObject {
    Q_OBJECT
public:
    Query(Connection *connection, const QString &sql, QObject *parent = nullptr);
    ~Query() override;

    QString sql() const { return m_sql; }
    // Opens the connection if needed. Throws DataError.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    int rowCount() const { return m_columns.isEmpty() ? 0 : int(m_cells.size()) / columnCount(); }
    int columnCount() const { return int(m_columns.size()); }
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString &name) const; // -1 when none
    QVariant value(int row, int column) const;
    // NULL reads as the empty text.
    QString text(int row, int column) const;

private:
    QPointer<Connection> m_connection;
    QString m_sql;
    bool m_open = false;
    QStringList m_columns;
    std::vector<QVariant> m_cells;
};
