#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

// Makes seven edit commands act on whichever text editor has the focus (a line edit, a memo,
// an editable combo box, a spin or date box, a grid's cell editor) and keeps them enabled only
// while one has: paste also needs text on the clipboard, and the commands that change the text
// need an editor that is not read-only.
class EditActions : public QObject {
    Q_OBJECT
public:
    struct Actions {
        QAction *cut;
        QAction *copy;
        QAction *paste;
        QAction *undo;
        QAction *redo;
        QAction *clear;
        QAction *selectAll;
    };

    explicit EditActions(const Actions &actions, QObject *parent = nullptr);

    // The editor the commands act on (nullptr when none has the focus).
    QWidget *editor() const { return m_editor; }
    // The text editor behind a focus widget, if any.
    static QWidget *editorOf(QWidget *focus);

private:
    void follow(QWidget *focus);
    void updateActions();
    void run(const char *method);
    void clear();

    Actions m_actions;
    QPointer<QWidget> m_editor;
};
