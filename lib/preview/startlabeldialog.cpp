/*
 * Asks which label on a partly used sheet printing starts from. A spin box takes the number and a
 * red label shows why a number is refused; OK runs the overridden accept, which checks the number
 * with the static problem against the sheet size given at construction and closes the dialog only
 * when nothing is wrong. start reads the chosen number afterwards.
 */
#include "startlabeldialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

StartLabelDialog::StartLabelDialog(int start, int perSheet, QWidget *parent)
    : QDialog(parent)
    , m_start(new QSpinBox)
    , m_reason(new QLabel)
    , m_perSheet(perSheet) {
    setObjectName(QStringLiteral("StartLabelDialog"));
    setWindowTitle(QStringLiteral("Печать"));
    m_start->setObjectName(QStringLiteral("start"));
    // Wider than the sheet, so that a number past it is answered with the reason.
    m_start->setRange(1, 9999);
    m_start->setValue(start);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Начать с этикетки №"), m_start);
    auto *hint = new QLabel(QStringLiteral("На листе %1 этикеток; счёт слева направо, сверху "
                                           "вниз. Уже использованные этикетки останутся пустыми.")
                                .arg(perSheet));
    hint->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes through this class's accept so the number is checked, while Cancel closes at once
    // without a check.
    connect(buttons, &QDialogButtonBox::accepted, this, &StartLabelDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);
}

int StartLabelDialog::start() const {
    return m_start->value();
}

// For example, start 25 on a sheet of 24 is refused with a reason naming both numbers; start 0 is
// refused as below 1, and 1 to 24 give empty.
QString StartLabelDialog::problem(int start, int perSheet) {
    if (start < 1)
        return QStringLiteral("Номер этикетки начинается с 1.");
    if (start > perSheet)
        return QStringLiteral("На листе только %1 этикеток: начать с этикетки №%2 нельзя.")
            .arg(perSheet)
            .arg(start);
    return {};
}

void StartLabelDialog::accept() {
    const QString why = problem(start(), m_perSheet);
    m_reason->setText(why);
    // A refused number keeps the dialog open with its reason; an accepted one has just cleared the
    // label.
    if (why.isEmpty())
        QDialog::accept();
}
