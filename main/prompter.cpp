/*
 * Default Prompter: each question or error becomes a modal QMessageBox built by showBox, whose
 * text goes through setBoxText so that a message carrying an original text after it, split by
 * messagePart and originalPart, shows that part in small type. File dialogs are Qt's own widgets
 * run modally, returning the first selected path or an empty string. installQtTranslation loads
 * Qt's Russian catalogue for the standard texts.
 */
#include "prompter.h"

#include "errortext.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace {

// The text of a box: plain as it is, or, with an original text after it, as rich text with the
// original in smaller words.
void setBoxText(QMessageBox &box, const QString &text) {
    const QString original = originalPart(text);
    // No original part: the whole text, newlines included, is shown in plain format.
    if (original.isEmpty()) {
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        return;
    }
    // Both parts are escaped before markup is added, so < or & in a base message show literally;
    // rich text ignores \n, hence the <br> replacement.
    QString html = messagePart(text).toHtmlEscaped();
    html.replace(u'\n', QStringLiteral("<br>"));
    box.setTextFormat(Qt::RichText);
    box.setText(html + QStringLiteral("<br><small>") + original.toHtmlEscaped() +
                QStringLiteral("</small>"));
}

int showBox(QMessageBox::Icon icon, QWidget *parent, const QString &caption, const QString &text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
            QMessageBox::StandardButton escapeButton) {
    // The text is left empty here because setBoxText picks the format before setting it.
    QMessageBox box(icon, caption, QString(), buttons, parent);
    setBoxText(box, text);
    box.setDefaultButton(defaultButton);
    // Esc and the close box make exec return the escape button, so callers comparing with Yes
    // treat them as not Yes.
    box.setEscapeButton(escapeButton);
    return box.exec();
}

} // namespace

bool installQtTranslation() {
    // Owned by the application object once loaded; deleted at once after a failed load.
    auto *translator = new QTranslator(qApp);
    // The meta catalogue "qt_ru" brings qtbase_ru and the other modules' texts.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // False also when the application refuses the translator.
    return QCoreApplication::installTranslator(translator);
}

void Prompter::error(QWidget *parent, const QString &text, const QString &caption) {
    showBox(QMessageBox::Critical, parent, caption, text, QMessageBox::Ok, QMessageBox::Ok,
            QMessageBox::Ok);
}

bool Prompter::question(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                        bool defaultNo) {
    // Icon::Stop gives the critical icon; the other value, Exclamation, the warning icon.
    return showBox(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::Warning, parent,
                   caption, text, QMessageBox::Yes | QMessageBox::No,
                   defaultNo ? QMessageBox::No : QMessageBox::Yes,
                   QMessageBox::No) == QMessageBox::Yes;
}

Prompter::Answer Prompter::questionWithCancel(QWidget *parent, const QString &text,
                                              const QString &caption) {
    switch (showBox(QMessageBox::Warning, parent, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                    QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Cancel, Esc and the close box all end here, the escape button being Cancel.
    default:
        return Answer::Cancel;
    }
}

void Prompter::errorBox(QWidget *parent, const QString &text) {
    if (text.isEmpty())
        return;
    showBox(QMessageBox::Critical, parent, kApplicationTitle, text, QMessageBox::Ok,
            QMessageBox::Ok, QMessageBox::Ok);
}

QString Prompter::openFileName(QWidget *parent, const QString &title, const QString &filter,
                               const QString &initialDir, const QString &initialFile) {
    QFileDialog dlg(parent, title, initialDir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile accepts a typed name that does not exist, so the result need not be an existing
    // file.
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!initialFile.isEmpty())
        dlg.selectFile(initialFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString Prompter::saveFileName(QWidget *parent, const QString &title, const QString &filter,
                               const QString &defaultSuffix, const QString &initialFile) {
    // The starting folder is initialFile's folder; the name itself is preselected below.
    QFileDialog dlg(parent, title, QFileInfo(initialFile).absolutePath(), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(defaultSuffix);
    // The commands ask their own question before replacing a file.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!initialFile.isEmpty())
        dlg.selectFile(initialFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

int Prompter::exec(QDialog *dialog) {
    // The dialog's result code, such as QDialog::Accepted, is returned unchanged.
    return dialog->exec();
}
