/*
 * Builds the dialog for editing template variables as a two-column table of name and expression,
 * filled from the given list. The add and remove buttons insert or delete table rows. OK runs the
 * overridden `accept`, which reads the rows back through `variables` and checks them with
 * `problem`. The dialog closes only when the check finds nothing; otherwise the message is shown
 * in red under the table. `problem` is static, so the same check can run on any list.
 */
#include "variablesdialog.h"

#include "expression.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

VariablesDialog::VariablesDialog(const QList<TemplateVariable> &variables, QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableWidget(0, 2))
    , m_problem(new QLabel) {
    setWindowTitle(QStringLiteral("Переменные шаблона"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Выражение")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    for (const TemplateVariable &variable : variables) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        m_table->setItem(row, 0, new QTableWidgetItem(variable.name));
        m_table->setItem(row, 1, new QTableWidgetItem(variable.expression));
    }
    auto *add = new QPushButton(QStringLiteral("Добавить"));
    auto *remove = new QPushButton(QStringLiteral("Удалить"));
    connect(add, &QPushButton::clicked, this, &VariablesDialog::addVariable);
    connect(remove, &QPushButton::clicked, this, &VariablesDialog::removeVariable);
    auto *rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();

    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK is connected to this class's accept rather than QDialog's, so the check runs before the
    // dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &VariablesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(rowButtons);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    resize(560, 360);
}

QList<TemplateVariable> VariablesDialog::variables() const {
    QList<TemplateVariable> result;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // A row without an item in a column reads as an empty string. Text is trimmed, so " rate "
        // becomes "rate" before checking.
        const auto cell = [&](int column) {
            const QTableWidgetItem *item = m_table->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        result.append({cell(0), cell(1)});
    }
    return result;
}

// Returns the first failure in list order, checking in turn for a missing name, a repeated name
// and an unparsed expression. An empty string means the list passed; an empty list always passes.
QString VariablesDialog::problem(const QList<TemplateVariable> &variables) {
    QSet<QString> names;
    for (const TemplateVariable &variable : variables) {
        // A row left blank after Add, or holding only spaces, fails here because names are trimmed
        // when read.
        if (variable.name.isEmpty())
            return QStringLiteral("У переменной нет имени.");
        // The engine finds variables without regard to letter case.
        if (names.contains(variable.name.toCaseFolded()))
            return QStringLiteral("Переменная «%1» названа дважды.").arg(variable.name);
        names.insert(variable.name.toCaseFolded());
        const Expression expression = Expression::parse(variable.expression);
        if (!expression.isValid())
            return QStringLiteral("Выражение переменной «%1» не разобрано: %2")
                .arg(variable.name, expression.error());
    }
    return {};
}

void VariablesDialog::addVariable() {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    // Empty items are set in both cells, and the name cell opens for editing at once, so the user
    // can type the new name directly.
    m_table->setItem(row, 0, new QTableWidgetItem);
    m_table->setItem(row, 1, new QTableWidgetItem);
    m_table->setCurrentCell(row, 0);
    m_table->editItem(m_table->item(row, 0));
}

void VariablesDialog::removeVariable() {
    // currentRow is -1 when no row is current, and then nothing is removed.
    if (m_table->currentRow() >= 0)
        m_table->removeRow(m_table->currentRow());
}

void VariablesDialog::accept() {
    const QString why = problem(variables());
    // Setting the text even when it is empty clears a message left by an earlier failed attempt.
    m_problem->setText(why);
    if (why.isEmpty())
        QDialog::accept();
}
