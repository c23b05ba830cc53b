#pragma once

#include <QString>

// The application title: the caption of the default error box.
inline const QString kApplicationTitle = QStringLiteral("Веснота");

class QDialog;
class QWidget;

// Every message box, file dialog and modal window of a command goes through here, so that a
// test can answer them.
class Prompter {
public:
    enum class Icon { Stop, Exclamation };

    virtual ~Prompter() = default;

    // OK box with the stop icon.
    virtual void error(QWidget *parent, const QString &text, const QString &caption);
    // Yes/No box; true only for Yes.
    virtual bool question(QWidget *parent, const QString &text, const QString &caption, Icon icon);
    // The application's default error box: the message, the application title, OK.
    virtual void errorBox(QWidget *parent, const QString &text);
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &initialDir, const QString &initialFile);
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &defaultSuffix, const QString &initialFile);
    // Modal windows of commands (wizard, organisation details, About, designer, preview).
    virtual int exec(QDialog *dialog);
};
