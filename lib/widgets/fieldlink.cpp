/*
 * Merges four table signals into one changed signal, keeps only fieldChanged of the linked field,
 * and mutes all of them while write sets the value. write refuses when there is no record to show,
 * reports DataError messages, and then emits changed so the control shows the stored value again.
 */
#include "fieldlink.h"

#include "dataerror.h"
#include "table.h"

#include <QDebug>
#include <QScopedValueRollback>

FieldLink::FieldLink(Table *table, const QString &fieldName, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_field(table->fieldByName(fieldName)) {
    // What the user is typing is not shown back to them while it is written.
    const auto refresh = [this] {
        if (!m_writing)
            Q_EMIT changed();
    };
    m_tableConnections << connect(table, &Table::currentChanged, this, refresh)
                       << connect(table, &Table::rowsReset, this, refresh)
                       << connect(table, &Table::stateChanged, this, refresh)
                       << connect(table, &Table::fieldChanged, this, [this, refresh](Field *f) {
                              if (f == m_field)
                                  refresh();
                          });
}

bool FieldLink::isActive() const {
    // An empty table being inserted into still counts, since the new record is there to show.
    return m_table->isOpen() && (!m_table->isEmpty() || m_table->state() == Table::Insert);
}

QString FieldLink::text() const {
    return isActive() ? m_field->asString() : QString();
}

bool FieldLink::write(const QVariant &value) {
    if (!isActive())
        return false;
    try {
        // The rollback clears m_writing even when setValue throws, so the changed below is not
        // muted.
        QScopedValueRollback guard(m_writing, true);
        m_field->setValue(value);
        return true;
    } catch (const DataError &error) {
        if (errorHandler)
            errorHandler(error.message());
        else
            qWarning().noquote() << error.message();
    }
    // Reached only after a refused value.
    Q_EMIT changed();
    return false;
}
