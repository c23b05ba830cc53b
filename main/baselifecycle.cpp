// Which base the window works on: open, new, save as, the group list and the caption.
#include "baselifecycle.h"

#include "basedata.h"
#include "dataerror.h"
#include "errortext.h"
#include "mainwindow.h"
#include "prompter.h"
#include "serverbase.h"
#include "servis.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used as the filter by both the open and the save dialogs, so only files ending in .cloth are
// listed.
const char *const kBaseFilter = "База ценников (*.cloth)";

// True when both paths name one existing file, however they are spelled.
bool sameFile(const QString &a, const QString &b) {
    // Equal strings count as one file even when it does not exist yet, so confirmTarget catches a
    // name it is about to create.
    if (a == b)
        return true;
    // Comparing device and inode lets a relative path, a symlink or a hard link match the same
    // file. If either path cannot be stat'ed, for example because it is missing, the result is
    // false.
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// The command-line path sits in CurrentBasePath until the first OpenBase, which keeps it in place
// of its own argument when it is not blank.
BaseLifecycle::BaseLifecycle(TfmMainVestora *window, const QString &commandLineBase)
    : CurrentBasePath(commandLineBase)
    , m_window(window) {}

Prompter *BaseLifecycle::prompter() const {
    return m_window->prompter();
}

BaseData *BaseLifecycle::data() const {
    return m_window->data();
}

// Program name, date in words, firm name in brackets, then the path after ">>". For example, a
// base at /home/u/a.cloth ends the caption with ">>/home/u/a.cloth".
QString BaseLifecycle::MainCaption() const {
    QString caption = "Веснота, " + DateInWords(QDateTime::currentDateTime()) + ", [" + FirmName +
                      "] >>" + CurrentBasePath;
    // The read-only mark appears only while connected; a closed connection shows no mark even when
    // it cannot write.
    if (data()->ADOConnection->isConnected() && !data()->ADOConnection->isWritable())
        caption += " [только чтение]";
    return caption;
}

// The new path replaces CurrentBasePath first. If any step throws DataError, returnToBase restores
// the base in use when there was one, and otherwise connectionFailure asks the user what to do.
// After a success the journal, group list, firm name, address and caption are refreshed and the
// path is saved.
void BaseLifecycle::OpenBase(const QString &path) {
    Connection *connection = data()->ADOConnection;
    // The base in use, when there is one to go back to after a failure.
    const QString previous =
        connection->isConnected() && data()->tblCard->isOpen() ? CurrentBasePath : QString();
    // Tells returnToBase whether the base in use has already been closed and must be connected
    // again.
    bool inUseClosed = false;
    try {
        // On the first call, a non-blank command-line path wins over path; every later call takes
        // path.
        if (m_firstOpenBase) {
            m_firstOpenBase = false;
            if (!GreaterThanBlank(CurrentBasePath))
                CurrentBasePath = path;
        } else {
            CurrentBasePath = path;
        }
        // Stored as a full path: the next start may run from another folder. A server's
        // address is kept without its password.
        QString password;
        // A server address has its password taken out and is stored without it. A file path is
        // made absolute and cleaned, so "a.cloth" run from /home/u becomes "/home/u/a.cloth". A
        // string that only looks like a server address is left as it stands.
        if (const auto address = ServerAddress::parse(CurrentBasePath)) {
            password = address->password;
            CurrentBasePath = address->toString();
        } else if (!CurrentBasePath.isEmpty() && !ServerAddress::looksLike(CurrentBasePath)) {
            CurrentBasePath = QDir::cleanPath(QFileInfo(CurrentBasePath).absoluteFilePath());
        }
        if (!previous.isEmpty()) {
            // Tried on a connection of its own first: a base that cannot be read at all (or is
            // busy) never closes the one in use.
            Connection probe;
            probe.setDatabasePath(CurrentBasePath);
            probe.setPassword(password);
            probe.passwordRequest = connection->passwordRequest;
            probe.open();
            const Connection::ReadSnapshot read(&probe);
            password = probe.sessionPassword();
        }
        // Set before close: from here on, a failure means the base in use is gone and has to be
        // reconnected.
        inUseClosed = true;
        connection->close();
        connection->setDatabasePath(CurrentBasePath);
        // An empty password leaves the connection's password as it was.
        if (!password.isEmpty())
            connection->setPassword(password);
        connection->open();
        // When switching bases, the journal is opened inside the try so that its failure also
        // leads back to the previous base.
        if (!previous.isEmpty())
            data()->openJournal();
    } catch (const DataError &e) {
        // When there is a base to return to, the failure is reported and none of the refresh below
        // runs.
        if (!previous.isEmpty()) {
            returnToBase(previous, e.message(), inUseClosed);
            return;
        }
        connectionFailure();
    }

    data()->openJournal();
    // A failed schema upgrade is shown as an error, but the open carries on.
    if (const QString &failure = data()->schemaStatus().upgradeFailure; !failure.isEmpty())
        prompter()->error(m_window, failure, kApplicationTitle);
    RefreshGroupList();
    // The firm's name and address are read again for every base, and the given defaults are used
    // when unset.
    FirmName = m_window->ReadString("DEFAULT NAME_FIRM", "Наш магазин");
    FirmAddress = m_window->ReadString("DEFAULT ADRES_USER", "Юридический адрес");
    m_window->setWindowTitle(MainCaption());
    m_window->SaveLastBasePath(CurrentBasePath);
}

// A base that failed to open never takes the place of the one in use: that one is connected
// again when it was closed, and the caption and the remembered path never named the failed one.
void BaseLifecycle::returnToBase(const QString &previous, const QString &why, bool reconnect) {
    // The failed path is kept for the message before CurrentBasePath goes back to the previous
    // one.
    const QString failed = CurrentBasePath;
    CurrentBasePath = previous;
    QString again;
    // When only the probe failed, the base in use was never closed and is left untouched.
    if (reconnect) {
        Connection *connection = data()->ADOConnection;
        connection->close();
        try {
            connection->setDatabasePath(previous);
            connection->open();
            data()->openJournal();
            RefreshGroupList();
        } catch (const DataError &e) {
            // If the previous base cannot be opened either, the connection stays closed and a
            // second error box says so.
            connection->close();
            again = e.message();
        }
    }
    // The head is added only when the message does not already begin with it, so it is never said
    // twice.
    const QString head = "Не удалось открыть базу данных " + failed + ".";
    QString text = messagePart(why);
    if (!text.startsWith(head))
        text = head + "\n" + text;
    // The line saying work carries on with the previous base appears only when that base is open
    // again or was never closed.
    if (again.isEmpty())
        text += "\nРабота продолжается с базой данных " + previous + ".";
    prompter()->error(m_window, withOriginalText(text, originalPart(why)), "Ошибка");
    if (!again.isEmpty())
        prompter()->error(m_window,
                          withOriginalText("Не удалось снова открыть базу данных " + previous +
                                               ".\n" + messagePart(again),
                                           originalPart(again)),
                          "Ошибка");
}

// Events still waiting are handled before the blocking question is asked.
void BaseLifecycle::connectionFailure() {
    QApplication::processEvents();
    const bool yes = prompter()->question(
        m_window,
        "\nВНИМАНИЕ! ОШИБКА СОЕДИНЕНИЯ с базой данных!\nХодите настроить соединение вручную?\n",
        "Предупреждение", Prompter::Icon::Stop);
    // Yes opens the file dialog, which reaches OpenBase again for the chosen file. No sets the
    // flag and queues quit, which acts only once the event loop runs, so callers can still read
    // terminationRequested.
    if (yes) {
        dxBaseOpenClick();
    } else {
        m_terminationRequested = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

// Returns false only when the user picks Cancel. Otherwise the card is left neither in Edit nor in
// Insert: Yes posts it, No or an unchanged edit cancels it.
bool BaseLifecycle::confirmUnsavedCard() {
    // An editor still holding typed text hands it to the card when it loses the focus.
    if (QPointer<QWidget> focus = QApplication::focusWidget();
        focus && m_window->isAncestorOf(focus)) {
        focus->clearFocus();
        if (focus)
            focus->setFocus();
    }
    Table *card = data()->tblCard;
    if (card->state() != Table::Edit && card->state() != Table::Insert)
        return true;
    // An edit with no changes is cancelled without asking.
    if (!card->isModified()) {
        card->cancel();
        return true;
    }
    const QString question =
        "Сохранить изменения карточки «" + data()->tblCardCard_Name->asString() + "»?";
    switch (prompter()->questionWithCancel(m_window, question, "Предупреждение")) {
    case Prompter::Answer::Yes:
        card->post();
        return true;
    case Prompter::Answer::No:
        card->cancel();
        return true;
    case Prompter::Answer::Cancel:
        break;
    }
    return false;
}

// The card table is closed and opened again while a read snapshot of the main connection is held
// for the whole function.
void BaseLifecycle::reopenJournal() {
    const Connection::ReadSnapshot snapshot(data()->ADOConnection);
    data()->tblCard->close();
    data()->tblCard->open();
}

void BaseLifecycle::dxBaseOpenClick() {
    // The dialog starts in the folder of the last chosen name.
    const QString chosen =
        prompter()->openFileName(m_window, "Выберите базу данных", kBaseFilter,
                                 QFileInfo(openDialogFileName).absolutePath(), openDialogFileName);
    if (chosen.isEmpty())
        return;
    // The choice is remembered even when it is not a file, so the next dialog starts there.
    openDialogFileName = chosen;
    if (!QFileInfo(chosen).isFile())
        return;
    // The unsaved card is asked about only after the file check, just before switching bases.
    if (!confirmUnsavedCard())
        return;
    OpenBase(chosen);
}

// The questions shared by the new-base and save-as commands; false when the command ends.
bool BaseLifecycle::confirmTarget(const QString &chosen) {
    // The template is refused both by inode and by its cleaned absolute path. The path comparison
    // also catches the template when it does not exist.
    const QString templateBase = m_window->programFiles().emptyBase();
    if (sameFile(chosen, templateBase) ||
        QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()) ==
            QDir::cleanPath(QFileInfo(templateBase).absoluteFilePath())) {
        prompter()->error(m_window,
                          "Vestora.dat — образец, из которого программа делает новые базы "
                          "данных; его нельзя заменить.\nВыберите другое имя файла.",
                          "Ошибка");
        return false;
    }
    // The base in use can never be the target.
    if (sameFile(chosen, CurrentBasePath)) {
        prompter()->error(m_window, "База данных открыта!", "Ошибка");
        return false;
    }
    // The file is replaced only when the copy is whole (CopyBaseFile).
    if (QFileInfo::exists(chosen) &&
        !prompter()->question(m_window,
                              "ВНИМАНИЕ! База данных [" + chosen +
                                  "] существует, данные будут БЕЗВОЗВРАТНО утеряны!\nПродолжить?",
                              "Предупреждение", Prompter::Icon::Exclamation, true))
        return false;
    // Asked last, so the card question comes only when the command will go ahead.
    return confirmUnsavedCard();
}

// An empty result means the dialog was cancelled; the remembered name then stays as it was.
QString BaseLifecycle::chooseBaseToWrite(const QString &title) {
    const QString chosen =
        prompter()->saveFileName(m_window, title, kBaseFilter, "cloth", saveDialogFileName);
    if (!chosen.isEmpty())
        saveDialogFileName = chosen;
    return chosen;
}

void BaseLifecycle::dxBaseNewClick() {
    const QString chosen = chooseBaseToWrite("Введите имя новой базы данных");
    if (chosen.isEmpty() || !confirmTarget(chosen))
        return;
    // The copy is made from the program's empty template and opened only when the copy succeeds.
    TSaveCursor cursor;
    // A failed copy leaves the base in use as it is.
    if (CopyBaseFile(m_window->programFiles().emptyBase(), chosen))
        OpenBase(chosen);
}

// A server base is saved with saveServerBaseAs and a file base is copied from CurrentBasePath. On
// success the window switches to the new copy.
void BaseLifecycle::aBaseSaveAsExecute() {
    const QString chosen = chooseBaseToWrite("Введите новое имя базы данных");
    if (chosen.isEmpty() || !confirmTarget(chosen))
        return;
    TSaveCursor cursor;
    // SQLite's copy is a consistent snapshot, so the base stays connected while it is made.
    if (data()->ADOConnection->isServer() ? saveServerBaseAs(m_window, chosen)
                                          : CopyBaseFile(CurrentBasePath, chosen))
        OpenBase(chosen);
}

// The copy is made in a temporary file beside the destination and renamed to it at the end, so
// the destination is either the whole copy or what it was before.
bool BaseLifecycle::CopyBaseFile(const QString &source, const QString &destination) {
    const QFileInfo target(destination);
    // A hidden name in the destination's folder, so the final rename stays within one filesystem.
    // For example, /d/a.cloth gets /d/.a.cloth.<first 12 hex digits of a UUID>.tmp.
    const QString temporary = target.absolutePath() + "/." + target.fileName() + "." +
                              QUuid::createUuid().toString(QUuid::Id128).left(12) + ".tmp";
    {
        QFile out(temporary);
        // NewOnly fails if the name already exists, so no file is overwritten. The empty file
        // reserves the name, and VACUUM INTO accepts an empty target.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            prompter()->error(
                m_window,
                describeSystemError(" Ошибка записи файла: " + destination, out.errorString()),
                "Ошибка");
            return false;
        }
    }
    // Removes the temporary file on every early return; it is cleared only once the rename has
    // succeeded.
    struct RemoveUnlessRenamed {
        QString path;
        ~RemoveUnlessRenamed() {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } cleanup{temporary};

    // SQLite's own copy gives a consistent snapshot even while another program writes the base.
    const QString name = "copy-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString readFailure;
    QString copyFailure;
    const QFileInfo from(source);
    // Checked before SQLite sees the file, since SQLite would open a missing or empty file as an
    // empty database.
    if (!from.isFile())
        readFailure = from.exists() ? "Это не файл." : "Файл не найден.";
    else if (from.size() == 0)
        readFailure = "Файл пуст.";
    {
        // A unique connection name avoids clashing with other connections. The source is opened
        // read-only, and a busy timeout of 2000 ms waits that long on another program's lock.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(source);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
        if (readFailure.isEmpty() && !db.open())
            readFailure = describeSystemError(QString(), db.lastError().text());
        if (readFailure.isEmpty()) {
            QSqlQuery check(db);
            // Opening an SQLite file does not read it; this query forces a read, so a file that is
            // not a database fails here.
            if (!check.exec("PRAGMA schema_version") || !check.next())
                readFailure = describeSystemError(QString(), check.lastError().text());
        }
        if (readFailure.isEmpty()) {
            QSqlQuery copy(db);
            // Writes a compacted copy of the whole base into the temporary file, with the path
            // bound as a parameter.
            copy.prepare("VACUUM INTO ?");
            copy.addBindValue(temporary);
            if (!copy.exec())
                copyFailure = describeSystemError(QString(), copy.lastError().text());
        }
        // The database is closed and its object goes out of scope before removeDatabase, as Qt
        // requires when no copies of the connection may remain.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // A read failure is reported instead of a copy failure; each has its own head.
    if (!readFailure.isEmpty()) {
        prompter()->error(
            m_window,
            withOriginalText(" Ошибка чтения файла: " + source + "\n" + messagePart(readFailure),
                             originalPart(readFailure)),
            "Ошибка");
        return false;
    }
    if (!copyFailure.isEmpty()) {
        prompter()->error(m_window,
                          withOriginalText(" Ошибка копирования: " + source + " >> " + destination +
                                               "\n" + messagePart(copyFailure),
                                           originalPart(copyFailure)),
                          "Ошибка");
        return false;
    }

    // On disk before it takes the destination's name; then the name, at once.
    QString writeFailure;
    {
        QFile done(temporary);
        // The copy is flushed to disk through a new handle before the rename, so the destination
        // never names a half-written file.
        if (!done.open(QIODevice::ReadWrite) || ::fsync(done.handle()) != 0)
            writeFailure = done.errorString();
    }
    if (writeFailure.isEmpty() && ::rename(QFile::encodeName(temporary).constData(),
                                           QFile::encodeName(destination).constData()) != 0)
        writeFailure = QString::fromLocal8Bit(std::strerror(errno));
    if (!writeFailure.isEmpty()) {
        prompter()->error(m_window,
                          describeSystemError(" Ошибка записи файла: " + destination, writeFailure),
                          "Ошибка");
        return false;
    }
    // After the rename the temporary name no longer exists, so the destructor must not remove
    // anything.
    cleanup.path.clear();
    // Syncing the folder makes the rename itself durable. A folder that cannot be opened is
    // skipped, since the copy is already in place.
    const int folder = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// The group query is run again and the first column of each row is copied, in the query's order.
void BaseLifecycle::RefreshGroupList() {
    TSaveCursor cursor;
    data()->qGroup->close();
    data()->qGroup->open();
    m_groupList.clear();
    const int rows = data()->qGroup->rowCount();
    m_groupList.reserve(rows);
    for (int i = 0; i < rows; ++i)
        m_groupList.append(data()->qGroup->text(i, 0));
}

// ---- the window's handlers ----

void TfmMainVestora::OpenBase(const QString &path) {
    // Each window handler below forwards to its BaseLifecycle.
    m_base->OpenBase(path);
}

void TfmMainVestora::dxBaseOpenClick() {
    m_base->dxBaseOpenClick();
}

void TfmMainVestora::dxBaseNewClick() {
    m_base->dxBaseNewClick();
}

void TfmMainVestora::aBaseSaveAsExecute() {
    m_base->aBaseSaveAsExecute();
}

void TfmMainVestora::RefreshGroupList() {
    m_base->RefreshGroupList();
}

QString TfmMainVestora::MainCaption() const {
    return m_base->MainCaption();
}

bool TfmMainVestora::CopyBaseFile(const QString &source, const QString &destination) {
    return m_base->CopyBaseFile(source, destination);
}

bool TfmMainVestora::confirmUnsavedCard() {
    return m_base->confirmUnsavedCard();
}

void TfmMainVestora::reopenJournal() {
    m_base->reopenJournal();
}

const QStringList &TfmMainVestora::groupList() const {
    return m_base->groupList();
}

// This is true after the user declined to set up the connection by hand and quit was queued.
bool TfmMainVestora::terminationRequested() const {
    return m_base->terminationRequested();
}
