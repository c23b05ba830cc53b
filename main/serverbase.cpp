#include "serverbase.h"

#include "basecopy.h"
#include "basedata.h"
#include "baselifecycle.h"
#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "mainwindow.h"
#include "prompter.h"
#include "schema.h"
#include "serverconnect.h"
#include "servis.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QUuid>

#include <optional>

namespace {

const QString kTitle = QStringLiteral("Подключение к серверу");

// The server base the user names in the connect dialog; nullopt when cancelled. The server and
// user of the base in use are offered (the base's name too when the base is to be opened).
std::optional<ServerAddress> chooseServerBase(TfmMainVestora *window,
                                              TfmServerConnect::Purpose purpose) {
    TfmServerConnect dialog(window, purpose);
    if (const auto current = ServerAddress::parse(window->base()->CurrentBasePath)) {
        dialog.edHost->setText(current->host);
        dialog.edPort->setValue(current->port);
        if (purpose == TfmServerConnect::Purpose::Connect)
            dialog.edBase->setText(current->base);
        dialog.edUser->setText(current->user);
        if (dialog.edBase->text().isEmpty())
            dialog.edBase->setFocus(); // the one field left to fill
    }
    if (window->prompter()->exec(&dialog) != QDialog::Accepted)
        return std::nullopt;
    ServerAddress address;
    address.host = dialog.edHost->text().trimmed();
    address.port = dialog.edPort->value();
    address.base = dialog.edBase->text().trimmed();
    address.user = dialog.edUser->text().trimmed();
    address.password = dialog.edPassword->text();
    return address;
}

// A connection of its own to the chosen server base, asking for the password when needed.
void openProbe(TfmMainVestora *window, Connection &probe, const ServerAddress &address) {
    probe.setDatabasePath(address.toString());
    probe.setPassword(address.password);
    probe.passwordRequest = [window](const QString &a, bool again, QString &password) {
        return askServerPassword(window, a, again, password);
    };
    probe.open();
}

void connectToServer(TfmMainVestora *window) {
    std::optional<ServerAddress> address =
        chooseServerBase(window, TfmServerConnect::Purpose::Connect);
    if (!address)
        return;

    // Tried on a connection of its own: an empty server base is offered to become a new base,
    // and nothing of the base in use changes until the server answered.
    Connection probe;
    try {
        openProbe(window, probe, *address);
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
    address->password = probe.sessionPassword();
    probe.close();
    if (!window->confirmUnsavedCard())
        return;
    window->OpenBase(address->toString(true));
}

// "Новая база данных на сервере…": the program's tables in an empty server base, which then
// becomes the base in use. A base with any table in it is refused as it is.
void newServerBase(TfmMainVestora *window) {
    std::optional<ServerAddress> address =
        chooseServerBase(window, TfmServerConnect::Purpose::NewBase);
    if (!address)
        return;
    Connection probe;
    probe.setOpenMode(Connection::OpenMode::EmptyServerBase);
    try {
        openProbe(window, probe, *address);
    } catch (const DataError &e) {
        window->prompter()->errorBox(window, e.message());
        return;
    }
    if (!window->confirmUnsavedCard())
        return;
    {
        TSaveCursor cursor;
        Schema::createServerBase(&probe);
    }
    address->password = probe.sessionPassword();
    probe.close();
    window->OpenBase(address->toString(true));
}

// "Сохранить базу на сервере…": the base in use (a file or a server base) copied whole into an
// empty server base in one transaction, then the copy is the base in use. A failure leaves the
// base in use as it was and nothing on the server.
void saveBaseToServer(TfmMainVestora *window) {
    std::optional<ServerAddress> address =
        chooseServerBase(window, TfmServerConnect::Purpose::SaveBase);
    if (!address)
        return;
    Connection *connection = window->data()->ADOConnection;
    if (const auto current = ServerAddress::parse(connection->databasePath());
        current && current->host == address->host && current->port == address->port &&
        current->base == address->base) {
        window->prompter()->error(window, QStringLiteral("База данных открыта!"),
                                  QStringLiteral("Ошибка"));
        return;
    }
    // The target is looked at first: a base that is not empty is refused before anything is
    // read, and the password is asked only once.
    {
        Connection probe;
        probe.setOpenMode(Connection::OpenMode::EmptyServerBase);
        try {
            openProbe(window, probe, *address);
        } catch (const DataError &e) {
            window->prompter()->errorBox(window, e.message());
            return;
        }
        address->password = probe.sessionPassword();
    }
    // A card being edited goes into the copy when the user says so.
    if (!window->confirmUnsavedCard())
        return;

    BaseCopy::Options options;
    options.emptyBase = window->programFiles().emptyBase();
    const QString source = connection->databasePath();
    const QString sourcePassword = connection->sessionPassword();
    options.passwordRequest = [window, source, sourcePassword](const QString &asked, bool again,
                                                               QString &answer) {
        if (!again && asked == source && !sourcePassword.isEmpty()) {
            answer = sourcePassword;
            return true;
        }
        return askServerPassword(window, asked, again, answer);
    };
    try {
        TSaveCursor cursor;
        // The base in use stays connected: the copy reads one state of it.
        BaseCopy::copy(connection->isServer() ? source : window->base()->CurrentBasePath,
                       address->toString(true), options);
    } catch (const DataError &e) {
        window->prompter()->error(
            window,
            withOriginalText(QStringLiteral("База данных не сохранена на сервере в %1.\n%2\nРабота "
                                            "продолжается с базой данных %3.")
                                 .arg(address->toString(), messagePart(e.message()),
                                      window->base()->CurrentBasePath),
                             originalPart(e.message())),
            QStringLiteral("Ошибка"));
        return;
    }
    window->OpenBase(address->toString(true));
}

// A command of the server menu: its errors end in the default error box.
QAction *serverAction(TfmMainVestora *window, const char *name, const QString &text,
                      const QString &tip, const QIcon &icon, void (*command)(TfmMainVestora *)) {
    auto *action = new QAction(icon, text, window);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(tip);
    QObject::connect(action, &QAction::triggered, window, [window, command] {
        try {
            command(window);
        } catch (const DataError &e) {
            window->prompter()->errorBox(window, e.message());
        }
    });
    return action;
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

QList<QAction *> createServerActions(TfmMainVestora *window) {
    window->data()->ADOConnection->passwordRequest = [window](const QString &address, bool again,
                                                              QString &password) {
        return askServerPassword(window, address, again, password);
    };
    const QIcon server =
        QIcon::fromTheme(QStringLiteral("network-server"),
                         QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon));
    return {serverAction(window, "aServerConnect", QStringLiteral("Подключиться к серверу…"),
                         QStringLiteral("Открыть базу данных на сервере PostgreSQL"), server,
                         connectToServer),
            serverAction(window, "aServerBaseNew", QStringLiteral("Новая база данных на сервере…"),
                         QStringLiteral("Создать базу данных программы в пустой базе сервера "
                                        "PostgreSQL"),
                         QIcon::fromTheme(QStringLiteral("document-new")), newServerBase),
            serverAction(window, "aServerBaseSaveAs", QStringLiteral("Сохранить базу на сервере…"),
                         QStringLiteral("Скопировать открытую базу данных в пустую базу сервера "
                                        "PostgreSQL и работать с копией"),
                         QIcon::fromTheme(QStringLiteral("document-save-as")), saveBaseToServer)};
}
