#include "serverconnect.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmServerConnect::TfmServerConnect(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmServerConnect"));
    setWindowTitle(QStringLiteral("Подключение к серверу"));

    edHost = new QLineEdit(QStringLiteral("localhost"), this);
    edHost->setObjectName(QStringLiteral("edHost"));
    edPort = new QSpinBox(this);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setRange(1, 65535);
    edPort->setValue(5432);
    edBase = new QLineEdit(this);
    edBase->setObjectName(QStringLiteral("edBase"));
    edUser = new QLineEdit(this);
    edUser->setObjectName(QStringLiteral("edUser"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);

    auto *note = new QLabel(QStringLiteral("База данных PostgreSQL, общая для нескольких касс. "
                                           "Пароль не сохраняется: программа спросит его при "
                                           "следующем запуске."),
                            this);
    note->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер:"), edHost);
    form->addRow(QStringLiteral("Порт:"), edPort);
    form->addRow(QStringLiteral("База данных:"), edBase);
    form->addRow(QStringLiteral("Пользователь:"), edUser);
    form->addRow(QStringLiteral("Пароль:"), edPassword);

    auto *buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("Подключиться"), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (QLineEdit *edit : {edHost, edBase, edUser})
        connect(edit, &QLineEdit::textChanged, this, &TfmServerConnect::updateOk);
    updateOk();
    resize(420, sizeHint().height());
}

void TfmServerConnect::updateOk() {
    btOk->setEnabled(!edHost->text().trimmed().isEmpty() && !edBase->text().trimmed().isEmpty() &&
                     !edUser->text().trimmed().isEmpty());
}
