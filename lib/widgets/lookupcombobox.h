#pragma once

#include "connectionguard.h"

#include <QComboBox>
#include <functional>

class Field;
class FieldLink;
class Table;

// Picks a row of a list table for a record: shows the record's lookup text; the drop-down
// offers the list table's rows in that table's order, read again each time it opens (so a row
// just added elsewhere is there); choosing one writes its key into the record's key field.
class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    LookupComboBox(Table *card, const QString &lookupFieldName, const QString &keyFieldName,
                   Table *list, const QString &listKeyField, const QString &listDisplayField,
                   QWidget *parent = nullptr);

    void setErrorHandler(std::function<void(const QString &)> handler);
    void showPopup() override;

private:
    void showValue();
    void choose(int index);

    FieldLink *m_lookup;
    FieldLink *m_key;
    Table *m_list;
    Field *m_listKey;
    Field *m_listDisplay;
};
