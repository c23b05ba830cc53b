#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

class FieldLink;
class Table;

// Controls bound to one field of a table's current record. Each shows the value, follows the
// record and the table's state, and (except DbText) writes what the user types into the field,
// which puts the table into editing. Closed or empty table: disabled and blank. Refused values
// go to the error handler and the control shows the field's value again.

class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    DbEdit(Table *table, const QString &fieldName, QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }
    void setErrorHandler(std::function<void(const QString &)> handler);
    void setBold(bool bold);

private:
    void showValue();
    FieldLink *m_link;
};

class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    DbMemo(Table *table, const QString &fieldName, QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }
    void setErrorHandler(std::function<void(const QString &)> handler);

private:
    void showValue();
    FieldLink *m_link;
    bool m_showing = false;
};

// An editable combo box: the items are suggestions, any text may be typed.
class DbComboBox : public QComboBox {
    Q_OBJECT
public:
    DbComboBox(Table *table, const QString &fieldName, const QStringList &items,
               QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }
    void setErrorHandler(std::function<void(const QString &)> handler);

private:
    void showValue();
    FieldLink *m_link;
};

// Read-only text, wrapped on two lines.
class DbText : public QLabel {
    Q_OBJECT
public:
    DbText(Table *table, const QString &fieldName, QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }

private:
    void showValue();
    FieldLink *m_link;
};
