/*
 * Puts the designer's message boxes, file dialogs and preview window behind DesignerPrompts.
 * askSave, confirm and preview run their dialogs through exec(), while error, openFileName and
 * saveFileName show theirs directly. Both kinds of message box share fixed captions.
 */
#include "designerprompts.h"

#include "previewwindow.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// One caption is used for error boxes, the other for the save and confirm questions.
const QString kErrorCaption = QStringLiteral("Ошибка");
const QString kQuestionCaption = QStringLiteral("Предупреждение");

} // namespace

void DesignerPrompts::error(QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, kErrorCaption, text, QMessageBox::Ok);
}

DesignerPrompts::Answer DesignerPrompts::askSave(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Warning, kQuestionCaption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    // Enter means Yes. Escape or closing the box gives Cancel, as does any result other than Yes
    // or No.
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (exec(&box)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool DesignerPrompts::confirm(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Warning, kQuestionCaption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Escape or closing counts as No, so only an explicit Yes returns true.
    box.setEscapeButton(QMessageBox::No);
    return exec(&box) == QMessageBox::Yes;
}

QString DesignerPrompts::openFileName(QWidget *parent, const QString &title, const QString &filter,
                                      const QString &folder) {
    // Returns an empty string when the user cancels.
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString DesignerPrompts::saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                      const QString &suggested) {
    QFileDialog dialog(parent, title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A typed name without a suffix gets one, so "report" becomes "report.frf".
    dialog.setDefaultSuffix(QStringLiteral("frf"));
    // The designer asks its own question before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling, or accepting with nothing selected, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

int DesignerPrompts::exec(QDialog *dialog) {
    return dialog->exec();
}

void DesignerPrompts::preview(QWidget *parent, const PageSource &pages) {
    PreviewWindow window(pages, parent);
    // The preview's error boxes go through this object's error(), using the parent widget the
    // preview passes in.
    window.setErrorBox([this](const QString &text, QWidget *p) { error(p, text); });
    exec(&window);
}
