#pragma once

#include <QString>

// The application title: the caption of the default error box.
inline const QString kApplicationTitle = QStringLiteral("Веснота");

class QDialog;
class QWidget;

// Loads Qt's own Russian texts (the buttons "Да", "Нет", "Отмена", the file and print dialogs,
// the context menus of editors); false when the translation is not installed.
bool installQtTranslation();

// Every message box, file dialog and modal window of a command goes through here, so that a
// test can answer them.
//
// A text may carry the original English text of the base or of the file system after its own
// Russian text, on a line of its own (see errortext.h); the boxes show it in smaller words.
class Prompter {
public:
    enum class Icon { Stop, Exclamation };
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;

    // OK box with the stop icon.
    virtual void error(QWidget *parent, const QString &text, const QString &caption);
    // Yes/No box; true only for Yes. Enter means Yes unless defaultNo; Esc means No.
    virtual bool question(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                          bool defaultNo = false);
    // Yes/No/Cancel box with the exclamation icon; Enter means Yes, Esc and the close box Cancel.
    virtual Answer questionWithCancel(QWidget *parent, const QString &text, const QString &caption);
    // The application's default error box: the message, the application title, OK. An empty
    // text is an abort that was already explained to the user: nothing is shown.
    virtual void errorBox(QWidget *parent, const QString &text);
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &initialDir, const QString &initialFile);
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &defaultSuffix, const QString &initialFile);
    // Modal windows of commands (wizard, organisation details, About, designer, preview).
    virtual int exec(QDialog *dialog);
};
