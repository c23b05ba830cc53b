/*
 * Four controls each own a FieldLink to one field of a table and redraw through showValue whenever
 * the link emits changed. showValue enables the control only while the link is active and puts the
 * field's text on screen. User input goes back through FieldLink::write: text and memo fields on
 * every keystroke, other DbEdit fields only when editing finishes, combo boxes on typing or
 * picking, and DbText never writes. DbMemo mutes its own textChanged while it refills itself, so a
 * shown value is not written back as an edit.
 */
#include "dbcontrols.h"

#include "field.h"
#include "fieldlink.h"

#include <QScopedValueRollback>

namespace {
// Only these two field types are written keystroke by keystroke in DbEdit; every other type waits
// for editingFinished.
bool isText(const Field *field) {
    return field->type() == FieldType::WideString || field->type() == FieldType::Memo;
}
} // namespace

// ---- DbEdit ----

DbEdit::DbEdit(Table *table, const QString &fieldName, QWidget *parent)
    : QLineEdit(parent)
    , m_link(new FieldLink(table, fieldName, this)) {
    const Field *field = m_link->field();
    // A size of zero or less keeps the line edit's default length limit.
    if (field->size() > 0)
        setMaxLength(field->size());
    setReadOnly(field->isReadOnly());
    if (isText(field)) {
        // Written as typed, so a post from anywhere sees it.
        connect(this, &QLineEdit::textEdited, this,
                [this](const QString &text) { m_link->write(text); });
    } else {
        // Numbers and dates are taken when complete.
        connect(this, &QLineEdit::editingFinished, this, [this] {
            // isModified skips the write when focus merely leaves an untouched edit. A refused
            // value has already made write emit changed, and showValue has put back the field's
            // text and cleared the flag.
            if (isModified() && m_link->write(text()))
                setModified(false);
        });
    }
    connect(m_link, &FieldLink::changed, this, &DbEdit::showValue);
    showValue();
}

void DbEdit::setErrorHandler(std::function<void(const QString &)> handler) {
    m_link->errorHandler = std::move(handler);
}

void DbEdit::setBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void DbEdit::showValue() {
    setEnabled(m_link->isActive());
    const QString value = m_link->text();
    // Equal text is not set again, because setText would reset the cursor and undo history of the
    // text being typed.
    if (value != text())
        setText(value);
    // Clearing the flag after every redraw means a later editingFinished with no typing writes
    // nothing.
    setModified(false);
}

// ---- DbMemo ----

DbMemo::DbMemo(Table *table, const QString &fieldName, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(new FieldLink(table, fieldName, this)) {
    setReadOnly(m_link->field()->isReadOnly());
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // m_showing is true only inside showValue's setPlainText; without this check the shown
        // value would be written back and put the table into editing.
        if (!m_showing)
            m_link->write(toPlainText());
    });
    connect(m_link, &FieldLink::changed, this, &DbMemo::showValue);
    showValue();
}

void DbMemo::setErrorHandler(std::function<void(const QString &)> handler) {
    m_link->errorHandler = std::move(handler);
}

void DbMemo::showValue() {
    setEnabled(m_link->isActive());
    const QString value = m_link->text();
    // Equal text returns early so the cursor of the text being typed is not reset.
    if (value == toPlainText())
        return;
    // The rollback puts m_showing back to false when setPlainText returns, even by an exception.
    QScopedValueRollback guard(m_showing, true);
    setPlainText(value);
}

// ---- DbComboBox ----

DbComboBox::DbComboBox(Table *table, const QString &fieldName, const QStringList &items,
                       QWidget *parent)
    : QComboBox(parent)
    , m_link(new FieldLink(table, fieldName, this)) {
    setEditable(true);
    // NoInsert keeps typed text out of the item list, so the items stay suggestions only.
    setInsertPolicy(QComboBox::NoInsert);
    addItems(items);
    if (m_link->field()->size() > 0)
        lineEdit()->setMaxLength(m_link->field()->size());
    // Typing and picking an item both write the field at once, so a post sees the value without
    // leaving the box.
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &text) { m_link->write(text); });
    connect(this, &QComboBox::textActivated, this,
            [this](const QString &text) { m_link->write(text); });
    connect(m_link, &FieldLink::changed, this, &DbComboBox::showValue);
    showValue();
}

void DbComboBox::setErrorHandler(std::function<void(const QString &)> handler) {
    m_link->errorHandler = std::move(handler);
}

void DbComboBox::showValue() {
    setEnabled(m_link->isActive());
    const QString value = m_link->text();
    // setEditText shows a value even when it is not among the items.
    if (value != currentText())
        setEditText(value);
}

// ---- DbText ----

DbText::DbText(Table *table, const QString &fieldName, QWidget *parent)
    : QLabel(parent)
    , m_link(new FieldLink(table, fieldName, this)) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The minimum height holds two text lines plus the label's margin above and below.
    setMinimumHeight(2 * fontMetrics().lineSpacing() + 2 * margin());
    connect(m_link, &FieldLink::changed, this, &DbText::showValue);
    showValue();
}

void DbText::showValue() {
    setEnabled(m_link->isActive());
    // text() is empty while the link is inactive, so a closed or empty table blanks the label.
    setText(m_link->text());
}
