// The print commands: the three fixed templates, a template from a file and the print wizard.
#include "mainwindow.h"

#include "labelsheet.h"
#include "printmaster.h"
#include "prompter.h"
#include "servis.h"
#include "tagprinting.h"

#include <QFileInfo>

namespace {

// The first three names are resolved through m_files.templatePath; the discount name is appended
// to templateFolder() directly in aPrintMasterExecute.
const QString kLargeTags = QStringLiteral("Большие ценники.frf");
const QString kMiddleTags = QStringLiteral("Средние ценники.frf");
const QString kSmallTags = QStringLiteral("Маленькие ценники.frf");
const QString kDiscountTags = QStringLiteral("Ценники со скидкой.frf");

} // namespace

// m_printing must exist before report(), PrintTags or frReportGetValue, each of which dereferences
// it.
void TfmMainVestora::initPrinting() {
    m_printing = std::make_unique<TagPrinting>(this);
}

Report *TfmMainVestora::report() const {
    // A pointer into the TagPrinting object, usable only while m_printing holds that object.
    return &m_printing->frReport;
}

QString TfmMainVestora::templateFolder() const {
    return m_files.templateDialogFolder();
}

void TfmMainVestora::PrintTags(const QString &templatePath) {
    m_printing->run(templatePath);
}

// Report value requests go to TagPrinting, which fills value in place.
void TfmMainVestora::frReportGetValue(const QString &name, QVariant &value) {
    m_printing->value(name, value);
}

void TfmMainVestora::aPrintLagreExecute() {
    PrintTags(m_files.templatePath(kLargeTags));
}

void TfmMainVestora::aPrintMidleExecute() {
    PrintTags(m_files.templatePath(kMiddleTags));
}

void TfmMainVestora::aPrintSmallExecute() {
    PrintTags(m_files.templatePath(kSmallTags));
}

void TfmMainVestora::aPrintMahualExecute() {
    // The last chosen name is passed as the starting choice of the open dialog.
    const QString chosen = m_prompter->openFileName(this, QStringLiteral("Выберите шаблон ценника"),
                                                    QStringLiteral("Шаблоны ценников (*.frf)"),
                                                    templateFolder(), m_openDialogPrintFileName);
    // A cancelled dialog gives an empty name and keeps the remembered one.
    if (chosen.isEmpty())
        return;
    // The name is remembered even when it names no file.
    m_openDialogPrintFileName = chosen;
    // A name typed into the dialog may name no file: nothing to print then.
    if (QFileInfo(chosen).isFile())
        PrintTags(chosen);
}

void TfmMainVestora::aPrintMasterExecute() {
    // The busy cursor stays over the wizard, the open dialog and the preview alike.
    TSaveCursor cursor;
    TfmPrintMaster wizard(this);
    if (m_prompter->exec(&wizard) == QDialog::Accepted) {
        // The wizard is hidden before the chosen print runs, while the object itself lives until
        // the function ends.
        wizard.hide();
        // The start label is stored before any printing starts.
        rememberStartLabel(wizard.startLabel());
        switch (wizard.itemIndex()) {
        case TfmPrintMaster::LargeTags:
            aPrintLagreExecute();
            break;
        case TfmPrintMaster::MiddleTags:
            aPrintMidleExecute();
            break;
        case TfmPrintMaster::SmallTags:
            aPrintSmallExecute();
            break;
        case TfmPrintMaster::ChooseTemplate:
            aPrintMahualExecute();
            break;
        case TfmPrintMaster::DiscountTags:
            // The discount template has no command of its own, so it is printed only from the
            // wizard.
            PrintTags(templateFolder() + kDiscountTags);
            break;
        }
    }
    // The window is repainted whether the wizard was accepted or not.
    repaint();
}
