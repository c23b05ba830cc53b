// A print run of price tags: the selected cards into the print table, the template into the
// report, the check, the preview and the marking of the printed tags.
#include "tagprinting.h"

#include "basedata.h"
#include "baselifecycle.h"
#include "inifile.h"
#include "journalgrid.h"
#include "labelsheet.h"
#include "mainwindow.h"
#include "previewwindow.h"
#include "printercalibration.h"
#include "progresswindow.h"
#include "prompter.h"
#include "startlabeldialog.h"
#include "tagvalues.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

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

TagPrinting::TagPrinting(TfmMainVestora *window)
    : m_window(window) {
    frReport.setTitle(QStringLiteral("Веснота"));
    frReport.addDataSource(&frDBDataSet1);
    frReport.setValueCallback(
        [window](const QString &name, QVariant &value) { window->frReportGetValue(name, value); });
}

void TagPrinting::run(const QString &templatePath) {
    JournalGrid *grid = m_window->journalGrid();
    BaseData *data = m_window->data();
    Prompter *prompter = m_window->prompter();
    PrintTable &table = tbl_Print;
    table.clear();
    // The grid hands out its selection in the journal's record order; moving to each card
    // completes a pending edit first, so the saved values print.
    for (int i = 0; i < grid->selectedCount(); ++i) {
        if (data->tblCard->gotoBookmark(grid->selectedRow(i)))
            table.appendCopies(*data);
    }
    m_lastChanges = m_window->lastPriceChanges();

    // A missing template leaves the report as it was: it prints with the template held.
    Report &report = frReport;
    QString error;
    if (report.load(templatePath, &error) == Report::LoadResult::Failed)
        prompter->error(m_window, error, QStringLiteral("Ошибка"));
    // The template is loaded all the same: the designer edits the one the last run loaded.
    if (grid->selectedCount() == 0) {
        prompter->error(m_window, QStringLiteral("Не выбрано ни одной карточки для печати."),
                        QStringLiteral("Ошибка"));
        return;
    }

    // Built as they will print: every tag checked, faulty fields left empty, never marked.
    std::unique_ptr<PreparedReport> pages;
    PrepareOptions options;
    options.omitFaulty = true;
    options.dpi = printerResolution();
    // A sheet of labels starts where the print wizard or the last print left it.
    const int perSheet = labelsPerSheet(report.document());
    if (perSheet > 1) {
        options.startLabel = rememberedStartLabel();
        if (const QString why = StartLabelDialog::problem(options.startLabel, perSheet);
            !why.isEmpty()) {
            prompter->error(m_window, why, QStringLiteral("Ошибка"));
            return;
        }
    }
    QList<ReportProblem> found;
    QString buildError;
    runWithProgress(m_window, QStringLiteral("Подготовка ценников"),
                    [&](const ProgressCallback &progress) {
                        pages = report.prepare(progress, options, &found, &buildError);
                    });
    if (!buildError.isEmpty()) {
        prompter->error(m_window, buildError, QStringLiteral("Ошибка"));
        return;
    }
    const bool anyTag = pages && pages->pageCount() > 0;
    const QList<TagProblem> problems = tagProblems(table, found);
    if (!problems.isEmpty()) {
        PrintProblemsDialog dialog(problems, anyTag, m_window);
        if (prompter->exec(&dialog) != QDialog::Accepted)
            return;
    }
    if (!anyTag)
        return;
    std::unique_ptr<PreparedReport> restarted; // the pages built again for another start label
    PreviewWindow preview(*pages, m_window);
    preview.setErrorBox([prompter](const QString &text, QWidget *parent) {
        prompter->error(parent, text, QStringLiteral("Ошибка"));
    });
    preview.setStartLabel(options.startLabel, perSheet, [&](int start) -> const PageSource * {
        rememberStartLabel(start);
        options.startLabel = start;
        QString error;
        restarted = report.prepare({}, options, nullptr, &error);
        if (!restarted)
            prompter->error(&preview, error, QStringLiteral("Ошибка"));
        return restarted.get();
    });
    preview.setStartDialog([prompter](int *start, int perSheet, QWidget *parent) {
        StartLabelDialog dialog(*start, perSheet, parent);
        if (prompter->exec(&dialog) != QDialog::Accepted)
            return false;
        *start = dialog.start();
        return true;
    });
    preview.setCalibrationLookup([this](const QString &printer) {
        return readPrintCalibration(IniFile(m_window->settingsPath()), printer);
    });
    QObject::connect(&preview, &PreviewWindow::pagesPrinted, m_window,
                     [this] { m_window->markTagsPrinted(tbl_Print.printedTags()); });
    prompter->exec(&preview);
}

void TagPrinting::value(const QString &name, QVariant &value) const {
    const PrintTable &table = tbl_Print;
    const BaseLifecycle *base = m_window->base();
    TagContext context{base->FirmName, base->FirmAddress, table.currentPrice()};
    if (const auto it = m_lastChanges.constFind(table.currentCardId()); it != m_lastChanges.cend())
        context.lastChange = *it;
    tagValue(name, context, value);
}
