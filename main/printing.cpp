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

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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

// The check before a print run: what is wrong with the tags, and whether to print them with
// the faulty fields left empty.
class PrintProblemsDialog : public QDialog {
public:
    PrintProblemsDialog(const QList<TagProblem> &problems, bool anyTag, QWidget *parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("PrintProblemsDialog"));
        setWindowTitle(QStringLiteral("Проверка ценников"));
        const bool errors = hasErrors(problems);
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(
            errors ? QStringLiteral("Не все поля ценников можно напечатать. Ценники с ошибками "
                                    "будут напечатаны без ошибочных полей, карточки с неверными "
                                    "значениями в базе — пропущены.")
                   : QStringLiteral("Проверьте предупреждения перед печатью."),
            this);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto *list = new QListWidget(this);
        list->setObjectName(QStringLiteral("problems"));
        list->setWordWrap(true);
        list->setAlternatingRowColors(true);
        const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
        const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        for (const TagProblem &p : problems) {
            auto *item = new QListWidgetItem(p.error ? errorIcon : warningIcon, p.text, list);
            item->setToolTip(p.error ? QStringLiteral("Ошибка") : QStringLiteral("Предупреждение"));
        }
        layout->addWidget(list, 1);
        auto *buttons = new QDialogButtonBox(this);
        if (anyTag) {
            QPushButton *print =
                buttons->addButton(errors ? QStringLiteral("Печатать без ошибочных полей")
                                          : QStringLiteral("Печатать"),
                                   QDialogButtonBox::AcceptRole);
            print->setObjectName(QStringLiteral("print"));
            print->setDefault(true);
        }
        QPushButton *cancel =
            buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        resize(720, 360);
    }
};

// Codes are checked for the printer the tags most likely go to; without one, for PDF.
double printerResolution() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Barcode::kLayoutDpi;
    const QPrinter printer(info, QPrinter::HighResolution);
    return printer.resolution() > 0 ? printer.resolution() : Barcode::kLayoutDpi;
}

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
    for (int i = 0; i < dxDBGrid1->selectedCount(); ++i) {
        if (m_data->tblCard->gotoBookmark(dxDBGrid1->selectedRow(i)))
            table.appendCopies(*m_data);
    }
    m_printing->lastChanges = lastPriceChanges();

    // A missing template leaves the report as it was: it prints with the template held.
    Report &report = m_printing->frReport;
    QString error;
    if (report.load(templatePath, &error) == Report::LoadResult::Failed)
        m_prompter->error(this, error, QStringLiteral("Ошибка"));
    // The template is loaded all the same: the designer edits the one the last run loaded.
    if (dxDBGrid1->selectedCount() == 0) {
        m_prompter->error(this, QStringLiteral("Не выбрано ни одной карточки для печати."),
                          QStringLiteral("Ошибка"));
        return;
    }

    // Built as they will print: every tag checked, faulty fields left empty, never marked.
    std::unique_ptr<PreparedReport> pages;
    PrepareOptions options;
    options.omitFaulty = true;
    options.dpi = printerResolution();
    QList<ReportProblem> found;
    QString buildError;
    runWithProgress(this, QStringLiteral("Подготовка ценников"),
                    [&](const ProgressCallback &progress) {
                        pages = prepareTags(report, progress, options, &found, &buildError);
                    });
    if (!buildError.isEmpty()) {
        m_prompter->error(this, buildError, QStringLiteral("Ошибка"));
        return;
    }
    const bool anyTag = pages && pages->pageCount() > 0;
    const QList<TagProblem> problems = tagProblems(table, found);
    if (!problems.isEmpty()) {
        PrintProblemsDialog dialog(problems, anyTag, this);
        if (m_prompter->exec(&dialog) != QDialog::Accepted)
            return;
    }
    if (!anyTag)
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
