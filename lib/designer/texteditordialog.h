#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#ifndef Q_MOC_RUN
#include "designerdata.h"
#endif

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Edits an object's text, offering what a template can print under the names the field list
// shows. A double click (or the button) puts the chosen one's expression at the cursor.
class TextEditorDialog : public QDialog {
    Q_OBJECT

public:
    TextEditorDialog(const QString &text, const QList<DesignerFieldGroup> &groups,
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
