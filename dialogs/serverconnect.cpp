/*
 * Builds the server connection form for three purposes that differ only in title, OK caption and
 * note; every note ends with the same remark that the password is not kept. The fields are public
 * so the caller can read them after exec. updateOk keeps OK disabled until host, base name and
 * user all hold non-blank text, and rechecks on every edit of those three fields.
 */
#include "serverconnect.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmServerConnect::TfmServerConnect(QWidget *parent, Purpose purpose)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmServerConnect"));
    const QString passwordNote = QStringLiteral("Пароль не сохраняется: программа спросит его "
                                                "при следующем запуске.");
    QString title = QStringLiteral("Подключение к серверу");
    QString okText = QStringLiteral("Подключиться");
    QString noteText =
        QStringLiteral("База данных PostgreSQL, общая для нескольких касс. ") + passwordNote;
    // Connect keeps the texts set above; the other two purposes replace all three.
    switch (purpose) {
    case Purpose::Connect:
        break;
    case Purpose::NewBase:
        title = QStringLiteral("Новая база данных на сервере");
        okText = QStringLiteral("Создать");
        noteText = QStringLiteral("Таблицы программы создаются в пустой базе данных PostgreSQL "
                                  "(её заводит администратор сервера); затем программа работает "
                                  "с ней. ") +
                   passwordNote;
        break;
    case Purpose::SaveBase:
        title = QStringLiteral("Сохранить базу на сервере");
        okText = QStringLiteral("Сохранить");
        noteText = QStringLiteral("Открытая база данных копируется со всеми записями в пустую "
                                  "базу данных PostgreSQL (её заводит администратор сервера); "
                                  "затем программа работает с копией. ") +
                   passwordNote;
        break;
    }
    setWindowTitle(title);

    edHost = new QLineEdit(QStringLiteral("localhost"), this);
    edHost->setObjectName(QStringLiteral("edHost"));
    edPort = new QSpinBox(this);
    edPort->setObjectName(QStringLiteral("edPort"));
    // The full TCP port range; 5432 is the usual PostgreSQL port.
    edPort->setRange(1, 65535);
    edPort->setValue(5432);
    edBase = new QLineEdit(this);
    edBase->setObjectName(QStringLiteral("edBase"));
    edUser = new QLineEdit(this);
    edUser->setObjectName(QStringLiteral("edUser"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    // The password is only masked and never checked, so an empty password passes; the port is
    // always in range, so only three edits feed updateOk.
    edPassword->setEchoMode(QLineEdit::Password);

    lbNote = new QLabel(noteText, this);
    lbNote->setObjectName(QStringLiteral("lbNote"));
    lbNote->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер:"), edHost);
    form->addRow(QStringLiteral("Порт:"), edPort);
    form->addRow(QStringLiteral("База данных:"), edBase);
    form->addRow(QStringLiteral("Пользователь:"), edUser);
    form->addRow(QStringLiteral("Пароль:"), edPassword);

    auto *buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbNote);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (QLineEdit *edit : {edHost, edBase, edUser})
        connect(edit, &QLineEdit::textChanged, this, &TfmServerConnect::updateOk);
    // Run once for the initial state: localhost is filled in but the base and user are empty, so
    // OK starts disabled.
    updateOk();
    resize(420, sizeHint().height());
}

void TfmServerConnect::updateOk() {
    // Trimming only decides the button; the text the caller reads keeps any surrounding spaces,
    // and a field holding only spaces counts as empty.
    btOk->setEnabled(!edHost->text().trimmed().isEmpty() && !edBase->text().trimmed().isEmpty() &&
                     !edUser->text().trimmed().isEmpty());
}
