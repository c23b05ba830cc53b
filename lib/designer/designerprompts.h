#pragma once

#include <QString>

class PageSource;
class QDialog;
class QWidget;

// Every message box, file dialog and modal window of the designer goes through here, so that
// the program can route them through its own prompter and a test can answer them.
class DesignerPrompts {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~DesignerPrompts() = default;

    virtual void error(QWidget *parent, const QString &text);
    // Yes, No and Cancel; Esc and the close box cancel.
    virtual Answer askSave(QWidget *parent, const QString &text);
    virtual bool confirm(QWidget *parent, const QString &text); // Yes/No, true for Yes
    // Empty when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &folder);
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &suggested);
    // The designer's own dialogs (text editor, variables, page setup).
    virtual int exec(QDialog *dialog);
    // The built pages in the preview window; returns when it is closed.
    virtual void preview(QWidget *parent, const PageSource &pages);
};
