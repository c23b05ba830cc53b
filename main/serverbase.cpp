#include "serverbase.h"

#include "basecopy.h"
#include "basedata.h"
#include "baselifecycle.h"
#include "connection.h"
#include "dataerror.h"
#include "mainwindow.h"
#include "prompter.h"
#include "schema.h"
#include "serverconnect.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QUuid>

namespace {

const QString kTitle = QStringLiteral("Подключение к серверу");

void connectToServer(TfmMainVestora *window) {
    TfmServerConnect dialog(window);
    // The base in use, when on a server, is where the user most likely goes again.
    if (const auto current = ServerAddress::parse(window->base()->CurrentBasePath)) {
        dialog.edHost->setText(current->host);
        dialog.edPort->setValue(current->port);
        dialog.edBase->setText(current->base);
        dialog.edUser->setText(current->user);
    }
    if (window->prompter()->exec(&dialog) != QDialog::Accepted)
        return;
    ServerAddress address;
    address.host = dialog.edHost->text().trimmed();
    address.port = dialog.edPort->value();
    address.base = dialog.edBase->text().trimmed();
    address.user = dialog.edUser->text().trimmed();
    address.password = dialog.edPassword->text();

    // Tried on a connection of its own: an empty server base is offered to become a new base,
    // and nothing of the base in use changes until the server answered.
    Connection probe;
    probe.setDatabasePath(address.toString());
    probe.setPassword(address.password);
    probe.passwordRequest = [window](const QString &a, bool again, QString &password) {
        return askServerPassword(window, a, again, password);
    };
    try {
        probe.open();
    } catch (const DataError &e) {
        if (!probe.foundEmptyServerBase()) {
            window->prompter()->errorBox(window, e.message());
            return;
        }
        if (!window->prompter()->question(
                window,
                QStringLiteral("База данных %1 на сервере пуста.\nСоздать в ней новую базу "
                               "данных?")
                    .arg(probe.databasePath()),
                QStringLiteral("Новая база данных"), Prompter::Icon::Exclamation))
            return;
        probe.setOpenMode(Connection::OpenMode::EmptyServerBase);
        probe.open();
        Schema::createServerBase(&probe);
    }
    address.password = probe.sessionPassword();
    probe.close();
    if (!window->confirmUnsavedCard())
        return;
    window->OpenBase(address.toString(true));
}

} // namespace

bool askServerPassword(TfmMainVestora *window, const QString &address, bool again,
                       QString &password) {
    QInputDialog dialog(window);
    dialog.setObjectName(QStringLiteral("fmServerPassword"));
    dialog.setWindowTitle(kTitle);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setLabelText((again ? QStringLiteral("Пароль не подошёл.\n") : QString()) +
                        QStringLiteral("Пароль для базы данных\n%1:").arg(address));
    dialog.setOkButtonText(QStringLiteral("Подключиться"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (window->prompter()->exec(&dialog) != QDialog::Accepted)
        return false;
    password = dialog.textValue();
    return true;
}

bool saveServerBaseAs(TfmMainVestora *window, const QString &file) {
    Connection *connection = window->data()->ADOConnection;
    const QFileInfo target(file);
    const QString part = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                         QStringLiteral(".tmp");
    BaseCopy::Options options;
    options.emptyBase = window->programFiles().emptyBase();
    const QString password = connection->sessionPassword();
    options.passwordRequest = [window, password](const QString &address, bool again,
                                                 QString &answer) {
        if (!again && !password.isEmpty()) {
            answer = password;
            return true;
        }
        return askServerPassword(window, address, again, answer);
    };
    try {
        BaseCopy::copy(connection->databasePath(), part, options);
    } catch (const DataError &e) {
        QFile::remove(part);
        window->prompter()->error(window, e.message(), QStringLiteral("Ошибка"));
        return false;
    }
    QFile::remove(file);
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        window->prompter()->error(window, QStringLiteral(" Ошибка записи файла: %1").arg(file),
                                  QStringLiteral("Ошибка"));
        return false;
    }
    return true;
}

QAction *createServerConnectAction(TfmMainVestora *window) {
    window->data()->ADOConnection->passwordRequest = [window](const QString &address, bool again,
                                                              QString &password) {
        return askServerPassword(window, address, again, password);
    };
    auto *action =
        new QAction(QIcon::fromTheme(QStringLiteral("network-server"),
                                     QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)),
                    QStringLiteral("Подключиться к серверу…"), window);
    action->setObjectName(QStringLiteral("aServerConnect"));
    action->setToolTip(QStringLiteral("Открыть базу данных на сервере PostgreSQL"));
    QObject::connect(action, &QAction::triggered, window, [window] {
        try {
            connectToServer(window);
        } catch (const DataError &e) {
            window->prompter()->errorBox(window, e.message());
        }
    });
    return action;
}
