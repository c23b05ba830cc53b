// Printing tags: the print table, the report and the print commands.
#include "mainwindow.h"

#include "basedata.h"
#include "journalgrid.h"
#include "previewwindow.h"
#include "printmaster.h"
#include "printtable.h"
#include "progresswindow.h"
#include "prompter.h"
#include "report.h"
#include "servis.h"
#include "tagvalues.h"

#include <QFileInfo>

struct TfmMainVestora::PrintingState {
    Report frReport;
    PrintTable tbl_Print;
    // The print table is itself the data source templates name.
    ReportDataSource &frDBDataSet1 = tbl_Print;
    // The printed cards' latest price changes, for the old-price values.
    QHash<qint64, PriceChange> lastChanges;
};

namespace {

const QString kLargeTags = QStringLiteral("Большие ценники.frf");
const QString kMiddleTags = QStringLiteral("Средние ценники.frf");
const QString kSmallTags = QStringLiteral("Маленькие ценники.frf");
const QString kDiscountTags = QStringLiteral("Ценники со скидкой.frf");

} // namespace

void TfmMainVestora::initPrinting() {
    m_printing = std::make_shared<PrintingState>();
    Report &report = m_printing->frReport;
    report.setTitle(QStringLiteral("Веснота"));
    report.addDataSource(&m_printing->frDBDataSet1);
    report.setValueCallback(
        [this](const QString &name, QVariant &value) { frReportGetValue(name, value); });

    connectCommand(aPrintLagre, &TfmMainVestora::aPrintLagreExecute);
    connectCommand(aPrintMidle, &TfmMainVestora::aPrintMidleExecute);
    connectCommand(aPrintSmall, &TfmMainVestora::aPrintSmallExecute);
    connectCommand(aPrintMahual, &TfmMainVestora::aPrintMahualExecute);
    connectCommand(aPrintMaster, &TfmMainVestora::aPrintMasterExecute);
}

Report *TfmMainVestora::report() const {
    return &m_printing->frReport;
}

QString TfmMainVestora::templateFolder() const {
    return m_files.templateDialogFolder();
}

void TfmMainVestora::PrintTags(const QString &templatePath) {
    PrintTable &table = m_printing->tbl_Print;
    table.clear();
    // The grid hands out its selection in the journal's record order; moving to each card
    // completes a pending edit first, so the saved values print.
    for (int i = 0; i < dxDBGrid1->GetSelectedCount(); ++i) {
        if (m_data->tblCard->gotoBookmark(dxDBGrid1->GetSelectedRow(i)))
            table.appendCopies(*m_data);
    }
    m_printing->lastChanges = lastPriceChanges();

    // A missing template leaves the report as it was: it prints with the template held.
    Report &report = m_printing->frReport;
    QString error;
    if (report.load(templatePath, &error) == Report::LoadResult::Failed)
        m_prompter->error(this, error, QStringLiteral("Ошибка"));
    // The template is loaded all the same: the designer edits the one the last run loaded.
    if (dxDBGrid1->GetSelectedCount() == 0) {
        m_prompter->error(this, QStringLiteral("Не выбрано ни одной карточки для печати."),
                          QStringLiteral("Ошибка"));
        return;
    }

    std::unique_ptr<PreparedReport> pages;
    QString buildError;
    runWithProgress(this, QStringLiteral("Подготовка ценников"),
                    [&](const ProgressCallback &progress) {
                        pages = prepareTags(report, progress, &buildError);
                    });
    if (!buildError.isEmpty())
        m_prompter->error(this, buildError, QStringLiteral("Ошибка"));
    if (!pages || pages->pageCount() == 0)
        return;
    PreviewWindow preview(*pages, this);
    preview.setErrorBox([this](const QString &text, QWidget *parent) {
        m_prompter->error(parent, text, QStringLiteral("Ошибка"));
    });
    connect(&preview, &PreviewWindow::pagesPrinted, this,
            [this] { markTagsPrinted(m_printing->tbl_Print.printedTags()); });
    m_prompter->exec(&preview);
}

void TfmMainVestora::frReportGetValue(const QString &name, QVariant &value) {
    const PrintTable &table = m_printing->tbl_Print;
    TagContext context{FirmName, FirmAddress, table.currentPrice()};
    if (const auto it = m_printing->lastChanges.constFind(table.currentCardId());
        it != m_printing->lastChanges.cend())
        context.lastChange = *it;
    tagValue(name, context, value);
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
    const QString chosen = m_prompter->openFileName(this, QStringLiteral("Выберите шаблон ценника"),
                                                    QStringLiteral("Шаблоны ценников (*.frf)"),
                                                    templateFolder(), m_openDialogPrintFileName);
    if (chosen.isEmpty())
        return;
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
        wizard.hide();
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
            PrintTags(templateFolder() + kDiscountTags);
            break;
        }
    }
    repaint();
}
