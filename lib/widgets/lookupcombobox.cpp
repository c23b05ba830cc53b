/*
 * Shows a card record's lookup text in a combo box and fills the drop-down from a list table only
 * when it opens, so that a choice writes that row's key into the card. m_lookup supplies the shown
 * text and whether the card is active, and m_key is the field that choose() writes through.
 * showValue() runs at construction and on every change of the lookup link. showPopup() refills the
 * items just before opening, and activated leads to choose().
 */
#include "lookupcombobox.h"

#include "field.h"
#include "fieldlink.h"
#include "table.h"

#include <QSignalBlocker>

LookupComboBox::LookupComboBox(Table *card, const QString &lookupFieldName,
                               const QString &keyFieldName, Table *list,
                               const QString &listKeyField, const QString &listDisplayField,
                               QWidget *parent)
    : QComboBox(parent)
    , m_lookup(new FieldLink(card, lookupFieldName, this))
    , m_key(new FieldLink(card, keyFieldName, this))
    , m_list(list)
    , m_listKey(list->fieldByName(listKeyField))
    , m_listDisplay(list->fieldByName(listDisplayField)) {
    setMaxVisibleItems(16);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(m_lookup, &FieldLink::changed, this, &LookupComboBox::showValue);
    connect(this, &QComboBox::activated, this, &LookupComboBox::choose);
    showValue();
}

void LookupComboBox::setErrorHandler(std::function<void(const QString &)> handler) {
    m_key->errorHandler = std::move(handler);
}

void LookupComboBox::showValue() {
    setEnabled(m_lookup->isActive());
    const QVariant key = m_lookup->isActive() ? m_key->field()->value() : QVariant();
    const QString text = m_lookup->text();
    // Blocked so that rebuilding the items emits no index-change signals while the shown value is
    // being set.
    QSignalBlocker quiet(this);
    // Keep the list read for the drop-down when it holds the row; otherwise show the text alone.
    const int index = key.isNull() ? -1 : findData(key);
    if (index >= 0 && itemText(index) == text) {
        setCurrentIndex(index);
        return;
    }
    clear();
    addItem(text, key);
    setCurrentIndex(0);
}

void LookupComboBox::showPopup() {
    if (!m_lookup->isActive())
        return;
    const QVariant key = m_key->field()->value();
    {
        QSignalBlocker quiet(this);
        clear();
        if (m_list->isOpen()) {
            const int rows = m_list->recordCount();
            for (int row = 0; row < rows; ++row)
                addItem(m_list->rowText(row, m_listDisplay->index()),
                        m_list->rowValue(row, m_listKey->index()));
        }
        // Index -1 highlights nothing when the card has no key or its key is not among the list
        // rows.
        setCurrentIndex(key.isNull() ? -1 : findData(key));
    }
    QComboBox::showPopup();
}

void LookupComboBox::choose(int index) {
    const QVariant key = itemData(index);
    // Re-picking the row whose key is already stored writes nothing. showValue then shows what the
    // card holds after the write, so a refused write leaves the old text shown.
    if (key.isValid() && key != m_key->field()->value())
        m_key->write(key);
    showValue();
}
