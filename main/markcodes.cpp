// Marking codes: loading the lists the marking system hands out and printing their labels.
#include "basedata.h"
#include "dataerror.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "markcode.h"
#include "previewwindow.h"
#include "printtable.h"
#include "programfiles.h"
#include "prompter.h"
#include "report.h"
#include "servis.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The template file names are kept as item data in the print dialog's template box and resolved to
// full paths through m_files.templatePath.
const QString kRollTemplate = QStringLiteral("Код маркировки 58×40.frf");
const QString kSheetTemplate = QStringLiteral("Коды маркировки A4.frf");

// A code as the user reads it: the group separator is no printable character.
QString shownCode(QString code) {
    // The code is taken by value, so replace changes a copy and the caller's code keeps its
    // separator.
    return code.replace(MarkCode::GroupSeparator, QStringLiteral("<GS>"));
}

// Which column of a CSV list holds the codes, over the file's first rows.
class MarkCodeColumnDialog : public QDialog {
public:
    // Shows the first rows of a list whose code column the user must confirm. The combo box and
    // the table's column selection are kept in step, and column() reads the combo box's choice.
    MarkCodeColumnDialog(const QString &file, const MarkCode::ListPreview &preview, QWidget *parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("MarkCodeColumnDialog"));
        setWindowTitle(QStringLiteral("Загрузить коды маркировки"));
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(QStringLiteral("В файле «%1» несколько столбцов. Выберите "
                                                "столбец с кодами маркировки:")
                                     .arg(file),
                                 this);
        label->setWordWrap(true);
        layout->addWidget(label);
        m_column = new QComboBox(this);
        m_column->setObjectName(QStringLiteral("column"));
        const QStringList first = preview.rows.value(0);
        for (int c = 0; c < preview.columns; ++c) {
            // The caption uses the first row's cell, made readable and simplified, and cut to 40
            // characters. An empty cell in column 2 gives "Столбец 2"; a filled one gives "Столбец
            // 2: " followed by the text.
            const QString head = shownCode(first.value(c)).simplified();
            m_column->addItem(head.isEmpty()
                                  ? QStringLiteral("Столбец %1").arg(c + 1)
                                  : QStringLiteral("Столбец %1: %2").arg(c + 1).arg(head.left(40)));
        }
        layout->addWidget(m_column);
        // There is one table row per preview row. A row with fewer cells than preview.columns
        // leaves the rest of its cells empty.
        m_table = new QTableWidget(int(preview.rows.size()), preview.columns, this);
        m_table->setObjectName(QStringLiteral("preview"));
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setSelectionBehavior(QAbstractItemView::SelectColumns);
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        QStringList headers;
        for (int c = 0; c < preview.columns; ++c)
            headers.append(QString::number(c + 1));
        m_table->setHorizontalHeaderLabels(headers);
        for (int r = 0; r < preview.rows.size(); ++r)
            for (int c = 0; c < preview.rows[r].size(); ++c)
                m_table->setItem(r, c, new QTableWidgetItem(shownCode(preview.rows[r][c])));
        m_table->resizeColumnsToContents();
        layout->addWidget(m_table, 1);
        // The link runs both ways: choosing in the box selects the column, and clicking a header
        // sets the box's index, which selects that column in turn.
        connect(m_column, &QComboBox::currentIndexChanged, m_table, &QTableWidget::selectColumn);
        connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, m_column,
                &QComboBox::setCurrentIndex);
        // codeColumn is 1-based and the box index 0-based. std::max keeps the index at 0 or above,
        // so a codeColumn of 3 gives index 2 and a codeColumn of 0 gives index 0.
        m_column->setCurrentIndex(std::max(preview.codeColumn, 1) - 1);
        // Adding the first item already made index 0 current, so setCurrentIndex(0) emits no
        // signal. Selecting the column here covers that case.
        m_table->selectColumn(m_column->currentIndex());
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Загрузить"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        resize(640, 360);
    }
    // 1-based.
    int column() const { return m_column->currentIndex() + 1; }

private:
    QComboBox *m_column = nullptr;
    QTableWidget *m_table = nullptr;
};

// The choices of a label run: the template, how many labels a card, and whether codes printed
// before go again. What is left to print is shown as the choices change.
class MarkCodePrintDialog : public QDialog {
public:
    // id is the card's bookmark in the journal, name is its saved Card_Name, and counts come from
    // MarkCode::countsForCard when the dialog is opened.
    struct CardInfo {
        qint64 id = 0;
        QString name;
        MarkCode::Counts counts;
    };

    // The connection is only used, not owned. Every query the dialog makes goes through it, each
    // time update runs.
    MarkCodePrintDialog(Connection *connection, const QList<CardInfo> &cards, QWidget *parent)
        : QDialog(parent)
        , m_connection(connection)
        , m_cards(cards) {
        setObjectName(QStringLiteral("MarkCodePrintDialog"));
        setWindowTitle(QStringLiteral("Печать кодов маркировки"));
        auto *layout = new QVBoxLayout(this);
        auto *form = new QFormLayout;
        m_template = new QComboBox(this);
        m_template->setObjectName(QStringLiteral("template"));
        m_template->addItem(QStringLiteral("Код маркировки 58×40 (рулон)"), kRollTemplate);
        m_template->addItem(QStringLiteral("Коды маркировки A4 (лист)"), kSheetTemplate);
        form->addRow(QStringLiteral("Шаблон:"), m_template);
        m_perCard = new QSpinBox(this);
        m_perCard->setObjectName(QStringLiteral("perCard"));
        // 0 is shown as «все» through the special value text; the spin box value is passed as is
        // to MarkCode::chooseLabels as perCard.
        m_perCard->setRange(0, 9999);
        m_perCard->setSpecialValueText(QStringLiteral("все"));
        form->addRow(QStringLiteral("Этикеток на карточку:"), m_perCard);
        layout->addLayout(form);
        m_reprint = new QCheckBox(QStringLiteral("Перепечатать уже напечатанные коды"), this);
        m_reprint->setObjectName(QStringLiteral("reprint"));
        layout->addWidget(m_reprint);
        m_reprinted = new QListWidget(this);
        m_reprinted->setObjectName(QStringLiteral("reprinted"));
        layout->addWidget(m_reprinted, 1);
        m_notices = new QLabel(this);
        m_notices->setObjectName(QStringLiteral("notices"));
        m_notices->setWordWrap(true);
        layout->addWidget(m_notices);
        m_total = new QLabel(this);
        m_total->setObjectName(QStringLiteral("total"));
        layout->addWidget(m_total);
        layout->addStretch(); // takes the list's room when there is nothing to reprint
        auto *buttons = new QDialogButtonBox(this);
        m_print = buttons->addButton(QStringLiteral("Печать"), QDialogButtonBox::AcceptRole);
        m_print->setObjectName(QStringLiteral("print"));
        m_print->setDefault(true);
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("cancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        // Only the count and the reprint box change which labels are chosen, so only they rerun
        // update. Changing the template does not affect the choice.
        connect(m_perCard, &QSpinBox::valueChanged, this, [this] { update(); });
        connect(m_reprint, &QCheckBox::toggled, this, [this] { update(); });
        // The first update runs before the dialog is shown, so the totals, notices and Print
        // button are correct on opening.
        update();
        resize(600, 420);
    }

    // The file name stored as item data under the chosen entry, not its visible caption.
    QString templateFile() const { return m_template->currentData().toString(); }
    const MarkCode::LabelChoice &choice() const { return m_choice; }

private:
    // Asks MarkCode::chooseLabels once with reprint on, to list the codes that were printed
    // before. When the box is checked that same result becomes the choice; otherwise a second
    // query without reprint gives it. m_choice always holds the result of the latest call.
    void update() {
        QList<qint64> ids;
        for (const CardInfo &card : m_cards)
            ids.append(card.id);
        const int perCard = m_perCard->value();
        // What a reprint would take again is listed whether or not it is chosen.
        MarkCode::LabelChoice again;
        try {
            again = MarkCode::chooseLabels(m_connection, ids, true, perCard);
            m_choice = m_reprint->isChecked()
                           ? again
                           : MarkCode::chooseLabels(m_connection, ids, false, perCard);
        } catch (const DataError &e) {
            // Called from the dialog's own controls: the error is shown here, not thrown.
            m_choice = {};
            m_notices->setText(e.message());
            m_notices->show();
            m_total->clear();
            m_print->setEnabled(false);
            return;
        }
        m_reprinted->clear();
        // Only labels printed before are listed. A label whose card is not among m_cards shows its
        // code without a name.
        for (const MarkCode::Label &label : again.labels) {
            if (!label.printedBefore)
                continue;
            const auto card = std::find_if(m_cards.cbegin(), m_cards.cend(),
                                           [&](const CardInfo &c) { return c.id == label.cardId; });
            m_reprinted->addItem(
                card == m_cards.cend()
                    ? shownCode(label.code)
                    : QStringLiteral("%1 — «%2»").arg(shownCode(label.code), card->name));
        }
        // The box is enabled only while the reprint query returned something, and its text then
        // shows the count, e.g. "(3):".
        m_reprint->setEnabled(!again.reprinted.isEmpty());
        m_reprint->setText(again.reprinted.isEmpty()
                               ? QStringLiteral("Перепечатать уже напечатанные коды")
                               : QStringLiteral("Перепечатать уже напечатанные коды (%1):")
                                     .arg(again.reprinted.size()));
        m_reprinted->setVisible(!again.reprinted.isEmpty());
        // The list is greyed out while reprinting is not chosen, but it stays visible as long as
        // there is anything to reprint.
        m_reprinted->setEnabled(m_reprint->isChecked());
        QStringList notices;
        for (qint64 id : m_choice.cardsWithoutCodes) {
            const auto card = std::find_if(m_cards.cbegin(), m_cards.cend(),
                                           [id](const CardInfo &c) { return c.id == id; });
            // A card with no codes at all and a card whose codes are all printed get different
            // notices. An id not found among m_cards counts as having none and is named by its
            // number.
            const bool none = card == m_cards.cend() || card->counts.total == 0;
            notices.append(
                (none ? QStringLiteral("«%1»: нет кодов маркировки, карточка не печатается.")
                      : QStringLiteral("«%1»: все коды маркировки уже напечатаны, карточка не "
                                       "печатается."))
                    .arg(card == m_cards.cend() ? QString::number(id) : card->name));
        }
        m_notices->setText(notices.join(u'\n'));
        m_notices->setVisible(!notices.isEmpty());
        m_total->setText(
            QStringLiteral("Будет напечатано этикеток: %1").arg(m_choice.labels.size()));
        // Print is enabled only when at least one label would be printed, so accepting with an
        // empty choice is not possible from the button.
        m_print->setEnabled(!m_choice.labels.isEmpty());
    }

    Connection *m_connection;
    QList<CardInfo> m_cards;
    MarkCode::LabelChoice m_choice;
    QComboBox *m_template = nullptr;
    QSpinBox *m_perCard = nullptr;
    QCheckBox *m_reprint = nullptr;
    QListWidget *m_reprinted = nullptr;
    QLabel *m_notices = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_print = nullptr;
};

// The result of a load, with the rejected rows to read through.
class MarkCodeSummaryDialog : public QDialog {
public:
    MarkCodeSummaryDialog(const QString &file, const QString &text, QWidget *parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("MarkCodeSummaryDialog"));
        setWindowTitle(QStringLiteral("Коды маркировки"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Файл: %1").arg(file), this));
        auto *summary = new QPlainTextEdit(text, this);
        summary->setObjectName(QStringLiteral("summary"));
        summary->setReadOnly(true);
        layout->addWidget(summary);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        layout->addWidget(buttons);
        resize(560, 320);
    }
};

} // namespace

// Runs only with the journal open and the schema current. An empty path from the file dialog
// cancels. The file is read whole, and its bytes serve both the preview and the import.
void TfmMainVestora::aImportMarkCodesExecute() {
    if (!m_data->tblCard->isOpen())
        return;
    if (!m_data->schemaStatus().isCurrent()) {
        m_prompter->error(this, m_data->schemaStatus().unavailable, kApplicationTitle);
        return;
    }
    const QString path = m_prompter->openFileName(
        this, QStringLiteral("Загрузить коды маркировки"),
        QStringLiteral("Списки кодов (*.txt *.csv *.tsv);;Все файлы (*)"), QString(), QString());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompter->errorBox(this, QStringLiteral("Не удалось открыть файл «%1»:\n%2")
                                       .arg(QFileInfo(path).fileName(), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A list of several columns: the user says which holds the codes.
    QString error;
    // Only the first 20 rows are examined. The column dialog appears only when the preview
    // succeeds and reports a code column; otherwise the import runs with column 0. Cancelling the
    // dialog ends the import before anything is written.
    const MarkCode::ListPreview preview = MarkCode::previewList(bytes, 20, &error);
    int column = 0;
    if (error.isEmpty() && preview.codeColumn > 0) {
        MarkCodeColumnDialog dialog(QFileInfo(path).fileName(), preview, this);
        if (m_prompter->exec(&dialog) != QDialog::Accepted)
            return;
        column = dialog.column();
    }
    // A pending edit is saved first: the codes link to the cards as stored.
    m_data->tblCard->refresh();
    TSaveCursor cursor;
    const MarkCode::ImportSummary summary =
        MarkCode::importList(m_data->ADOConnection, bytes, column);
    if (!summary.fileError.isEmpty()) {
        m_prompter->errorBox(this, summary.fileError);
        return;
    }
    // The current card may have gained codes, so its count label is read again before the summary
    // is shown.
    updateMarkCodeCount();
    MarkCodeSummaryDialog dialog(QFileInfo(path).fileName(), summary.text(), this);
    m_prompter->exec(&dialog);
}

// Collects the selected cards, lets the user choose labels and template, builds the pages and
// opens a preview. Codes are marked printed only from that preview's pagesPrinted signal.
void TfmMainVestora::aPrintMarkCodesExecute() {
    if (!m_data->tblCard->isOpen())
        return;
    if (!m_data->schemaStatus().isCurrent()) {
        m_prompter->error(this, m_data->schemaStatus().unavailable, kApplicationTitle);
        return;
    }
    // Moving to each card completes a pending edit first, so the saved names print.
    QList<MarkCodePrintDialog::CardInfo> cards;
    // gotoBookmark moves the journal's current card, so the walk ends on the last selected card
    // that was found. Rows whose bookmark is not found are left out.
    for (int i = 0; i < dxDBGrid1->selectedCount(); ++i) {
        const qint64 id = dxDBGrid1->selectedRow(i);
        if (m_data->tblCard->gotoBookmark(id))
            cards.append({id, m_data->tblCard->fieldByName(QStringLiteral("Card_Name"))->asString(),
                          MarkCode::countsForCard(m_data->ADOConnection, id)});
    }
    if (cards.isEmpty()) {
        m_prompter->error(this, QStringLiteral("Не выбрано ни одной карточки для печати."),
                          QStringLiteral("Ошибка"));
        return;
    }
    MarkCodePrintDialog dialog(m_data->ADOConnection, cards, this);
    // Both cancelling and an accepted dialog with no labels end the command before any template is
    // loaded.
    if (m_prompter->exec(&dialog) != QDialog::Accepted || dialog.choice().labels.isEmpty())
        return;
    // The choice is copied out of the dialog and captured by reference below. That is sound
    // because m_prompter->exec(&preview) blocks until the preview closes, within this scope.
    const MarkCode::LabelChoice choice = dialog.choice();

    Report report;
    report.setTitle(kApplicationTitle);
    QString error;
    // A load error with no message means the template file was not found, and the message names
    // that file.
    if (report.load(m_files.templatePath(dialog.templateFile()), &error) !=
        Report::LoadResult::Loaded) {
        m_prompter->error(this,
                          error.isEmpty()
                              ? QStringLiteral("Шаблон «%1» не найден.").arg(dialog.templateFile())
                              : error,
                          QStringLiteral("Ошибка"));
        return;
    }
    // The report receives a raw pointer while the data source stays owned here. It lives until
    // this method returns, which is after the preview closes.
    const auto source = MarkCode::labelSource(m_data->ADOConnection, choice.labels);
    report.addDataSource(source.get());
    std::unique_ptr<PreparedReport> pages;
    {
        TSaveCursor cursor;
        pages = report.prepare({}, {}, nullptr, &error);
    }
    // A null result and zero pages are treated the same: nothing is shown, and the builder's error
    // is used if it gave one.
    if (!pages || pages->pageCount() == 0) {
        m_prompter->error(this, error.isEmpty() ? QStringLiteral("Этикетки не построены.") : error,
                          QStringLiteral("Ошибка"));
        return;
    }
    PreviewWindow preview(*pages, this);
    preview.setErrorBox([this](const QString &text, QWidget *parent) {
        m_prompter->error(parent, text, QStringLiteral("Ошибка"));
    });
    // Only pages that went to the printer mark their codes: a closed preview prints nothing.
    connect(&preview, &PreviewWindow::pagesPrinted, this, [this, &choice] {
        // Runs through runCommand, so a failure to mark the codes is shown in the error box
        // instead of escaping the signal. The count label is updated once the marks are stored.
        runCommand([&] {
            MarkCode::markPrinted(m_data->ADOConnection, choice.labels);
            updateMarkCodeCount();
        });
    });
    m_prompter->exec(&preview);
}

// Builds the label and connects it to the card table's moves, resets and state changes. Until this
// has run, m_markCodeCount is null and updateMarkCodeCount does nothing.
QLabel *TfmMainVestora::markCodeCountLabel() {
    m_markCodeCount = new QLabel;
    m_markCodeCount->setObjectName(QStringLiteral("lblMarkCodes"));
    Table *card = m_data->tblCard;
    connect(card, &Table::currentChanged, this, &TfmMainVestora::updateMarkCodeCount);
    connect(card, &Table::rowsReset, this, &TfmMainVestora::updateMarkCodeCount);
    connect(card, &Table::stateChanged, this, &TfmMainVestora::updateMarkCodeCount);
    return m_markCodeCount;
}

void TfmMainVestora::updateMarkCodeCount() {
    if (!m_markCodeCount)
        return;
    Table *card = m_data->tblCard;
    // A card being inserted has no stored row yet, so its bookmark cannot be counted. An empty or
    // closed journal and an old schema also hide the label.
    const bool known = card->isOpen() && !card->isEmpty() && card->state() != Table::Insert &&
                       m_data->schemaStatus().isCurrent();
    m_markCodeCount->setVisible(known);
    if (!known)
        return;
    try {
        m_markCodeCount->setText(
            MarkCode::countsText(MarkCode::countsForCard(m_data->ADOConnection, card->bookmark())));
    } catch (const DataError &) {
        m_markCodeCount->hide(); // the count is a hint; the journal goes on without it
    }
}
