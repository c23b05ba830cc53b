// Marking codes: loading the lists the marking system hands out.
#include "basedata.h"
#include "dataerror.h"
#include "mainwindow.h"
#include "markcode.h"
#include "prompter.h"
#include "servis.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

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

void TfmMainVestora::initMarkCodes() {
    connectCommand(aImportMarkCodes, &TfmMainVestora::aImportMarkCodesExecute);
}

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
    // A pending edit is saved first: the codes link to the cards as stored.
    m_data->tblCard->refresh();
    TSaveCursor cursor;
    const MarkCode::ImportSummary summary = MarkCode::importList(m_data->ADOConnection, bytes);
    if (!summary.fileError.isEmpty()) {
        m_prompter->errorBox(this, summary.fileError);
        return;
    }
    updateMarkCodeCount();
    MarkCodeSummaryDialog dialog(QFileInfo(path).fileName(), summary.text(), this);
    m_prompter->exec(&dialog);
}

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
