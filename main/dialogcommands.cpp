// The organisation details and About commands.
#include "about.h"
#include "baselifecycle.h"
#include "firmname.h"
#include "mainwindow.h"
#include "prompter.h"
#include "servis.h"

#include <QLineEdit>

void TfmMainVestora::aFirmNameExecute() {
    const TSaveCursor cursor;
    TfmNameFirm dialog(this);
    dialog.dxEdit1->setText(m_base->FirmName);
    dialog.dxEdit2->setText(m_base->FirmAddress);
    // Settings, stored values and the title change only when the dialog is accepted; a cancel
    // leaves everything as it was.
    if (m_prompter->exec(&dialog) == QDialog::Accepted) {
        // Taken as typed: an empty name or address is a valid choice.
        WriteString("DEFAULT NAME_FIRM", dialog.dxEdit1->text());
        WriteString("DEFAULT ADRES_USER", dialog.dxEdit2->text());
        m_base->FirmName = dialog.dxEdit1->text();
        m_base->FirmAddress = dialog.dxEdit2->text();
        // The title is rebuilt right away so the new firm name shows without a restart.
        setWindowTitle("Веснота (одежда), " + DateInWords(QDateTime::currentDateTime()) + ", [" +
                       m_base->FirmName + "] >>" + m_base->CurrentBasePath);
    }
    // Repaints whichever way the dialog closed.
    update();
}

void TfmMainVestora::aAboutExecute() {
    const TSaveCursor cursor;
    TfmAbout dialog(this);
    m_prompter->exec(&dialog);
    update();
}
