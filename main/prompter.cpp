#include "prompter.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

void Prompter::error(QWidget *parent, const QString &text, const QString &caption) {
    QMessageBox::critical(parent, caption, text, QMessageBox::Ok);
}

bool Prompter::question(QWidget *parent, const QString &text, const QString &caption, Icon icon) {
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::Warning, caption,
                    text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void Prompter::errorBox(QWidget *parent, const QString &text) {
    QMessageBox::critical(parent, kApplicationTitle, text, QMessageBox::Ok);
}

QString Prompter::openFileName(QWidget *parent, const QString &title, const QString &filter,
                               const QString &initialDir, const QString &initialFile) {
    QFileDialog dlg(parent, title, initialDir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!initialFile.isEmpty())
        dlg.selectFile(initialFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString Prompter::saveFileName(QWidget *parent, const QString &title, const QString &filter,
                               const QString &defaultSuffix, const QString &initialFile) {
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
    return dialog->exec();
}
