#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Edits an object's text, offering what a template can print: the fields of the data
// sources, the program's named values and the template's variables. A double click (or the
// button) puts the chosen one in brackets at the cursor.
class TextEditorDialog : public QDialog {
    Q_OBJECT

public:
    struct FieldGroup {
        QString table;
        QStringList fields;
    };

    TextEditorDialog(const QString &text, const QList<FieldGroup> &fields,
                     const QStringList &namedValues, const QStringList &variables,
                     QWidget *parent = nullptr);

    QString text() const;
    QPlainTextEdit *editor() const { return m_editor; }
    QTreeWidget *names() const { return m_names; }
    // What an entry of the list puts into the text; empty for a heading.
    static QString insertion(const QTreeWidgetItem *item);
    void insertItem(const QTreeWidgetItem *item);

private:
    QPlainTextEdit *m_editor;
    QTreeWidget *m_names;
};
