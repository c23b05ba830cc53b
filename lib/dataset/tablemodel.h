#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <functional>

class Table;
class Field;

// Shows a Table's fields as columns of an item model. A record being inserted shows as an
// extra last row. Editing a cell moves the table to that row and sets the field (the table
// goes into Edit; posting is the table's business).
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { BookmarkRole = Qt::UserRole + 1 };

    TableModel(Table *table, const QStringList &fieldNames, QObject *parent = nullptr);

    Table *table() const { return m_table; }
    Field *fieldAt(int column) const;
    int columnOfField(const QString &fieldName) const;

    // Called with the message of a refused edit; without it the message goes to qWarning.
    std::function<void(const QString &)> errorHandler;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void reset();
    void onRowChanged(int row);
    void onStateChanged();
    void onCurrentChanged();
    void reportError(const QString &message) const;

    Table *m_table;
    QList<Field *> m_fields;
    int m_rows = 0;         // rows as the views know them
    bool m_pending = false; // an inserted record shown as the last row
};
