// Which base the window works on: open, new, save as, the group list and the caption.
#include "basedata.h"
#include "dataerror.h"
#include "inifile.h"
#include "mainwindow.h"
#include "prompter.h"
#include "servis.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sys/stat.h>

namespace {

const char *const kSection = "TfmMainVestora";
const char *const kBaseFilter = "База ценников (*.cloth)";

// True when both paths name one existing file, however they are spelled.
bool sameFile(const QString &a, const QString &b) {
    if (a == b)
        return true;
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

QString TfmMainVestora::settingsPath() const {
    return m_files.settingsFile();
}

QString TfmMainVestora::ReadString(const QString &key, const QString &defaultValue) const {
    return m_settings->readString(kSection, key, defaultValue);
}

void TfmMainVestora::WriteString(const QString &key, const QString &value) {
    m_settings->writeString(kSection, key, value);
}

QString TfmMainVestora::ReadLastBasePath() const {
    return ReadString("FileName", m_files.defaultBase());
}

void TfmMainVestora::SaveLastBasePath(const QString &path) {
    WriteString("FileName", path);
}

QString TfmMainVestora::MainCaption() const {
    return "Веснота, " + DateInWords(QDateTime::currentDateTime()) + ", [" + FirmName + "] >>" +
           CurrentBasePath;
}

void TfmMainVestora::OpenBase(const QString &path) {
    try {
        if (m_firstOpenBase) {
            m_firstOpenBase = false;
            if (!GreaterThanBlank(CurrentBasePath))
                CurrentBasePath = path;
        } else {
            CurrentBasePath = path;
        }
        m_data->ADOConnection->close();
        m_data->ADOConnection->setDatabasePath(CurrentBasePath);
        m_data->ADOConnection->open();
    } catch (const DataError &) {
        connectionFailure();
    }

    m_data->openJournal();
    RefreshGroupList();
    FirmName = ReadString("DEFAULT NAME_FIRM", "Наш магазин");
    FirmAddress = ReadString("DEFAULT ADRES_USER", "Юридический адрес");
    setWindowTitle(MainCaption());
    SaveLastBasePath(CurrentBasePath);
}

void TfmMainVestora::connectionFailure() {
    QApplication::processEvents();
    const bool yes = m_prompter->question(
        this,
        "\nВНИМАНИЕ! ОШИБКА СОЕДИНЕНИЯ с базой данных!\nХодите настроить соединение вручную?\n",
        "Предупреждение", Prompter::Icon::Stop);
    if (yes) {
        dxBaseOpenClick();
    } else {
        m_terminationRequested = true;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void TfmMainVestora::dxBaseOpenClick() {
    const QString chosen = m_prompter->openFileName(this, "Выберите базу данных", kBaseFilter,
                                                    QFileInfo(m_openDialogFileName).absolutePath(),
                                                    m_openDialogFileName);
    if (chosen.isEmpty())
        return;
    m_openDialogFileName = chosen;
    if (!QFileInfo(chosen).isFile())
        return;
    OpenBase(chosen);
}

// The questions shared by the new-base and save-as commands; false when the command ends.
bool TfmMainVestora::confirmTarget(const QString &chosen) {
    if (sameFile(chosen, CurrentBasePath)) {
        m_prompter->error(this, "База данных открыта!", "Ошибка");
        return false;
    }
    if (QFileInfo::exists(chosen)) {
        if (!m_prompter->question(
                this,
                "ВНИМАНИЕ! База данных [" + chosen +
                    "] существует, данные будут БЕЗВОЗВРАТНО утеряны!\nПродолжить?",
                "Предупреждение", Prompter::Icon::Exclamation))
            return false;
        QFile::remove(chosen);
    }
    return true;
}

QString TfmMainVestora::chooseBaseToWrite(const QString &title) {
    const QString chosen =
        m_prompter->saveFileName(this, title, kBaseFilter, "cloth", m_saveDialogFileName);
    if (!chosen.isEmpty())
        m_saveDialogFileName = chosen;
    return chosen;
}

void TfmMainVestora::dxBaseNewClick() {
    const QString chosen = chooseBaseToWrite("Введите имя новой базы данных");
    if (chosen.isEmpty() || !confirmTarget(chosen))
        return;
    TSaveCursor cursor;
    CopyBaseFile(m_files.emptyBase(), chosen);
    OpenBase(chosen);
}

void TfmMainVestora::aBaseSaveAsExecute() {
    const QString chosen = chooseBaseToWrite("Введите новое имя базы данных");
    if (chosen.isEmpty() || !confirmTarget(chosen))
        return;
    TSaveCursor cursor;
    m_data->ADOConnection->close();
    CopyBaseFile(CurrentBasePath, chosen);
    OpenBase(chosen);
}

bool TfmMainVestora::CopyBaseFile(const QString &source, const QString &destination) {
    {
        QFile out(destination);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_prompter->error(this, " Ошибка записи файла: " + destination, "Ошибка");
            return false;
        }
    }
    // SQLite's own copy gives a consistent snapshot even while another program writes the base.
    const QString name = "copy-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool readOk = false;
    bool copyOk = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(source);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
        readOk = QFileInfo(source).isFile() && QFileInfo(source).size() > 0 && db.open();
        if (readOk) {
            QSqlQuery check(db);
            readOk = check.exec("PRAGMA schema_version") && check.next();
        }
        if (readOk) {
            QSqlQuery copy(db);
            copy.prepare("VACUUM INTO ?");
            copy.addBindValue(destination);
            copyOk = copy.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!readOk) {
        m_prompter->error(this, " Ошибка чтения файла: " + source, "Ошибка");
        return false;
    }
    if (!copyOk) {
        m_prompter->error(this, " Ошибка копирования: " + source + " >> " + destination, "Ошибка");
        return false;
    }
    return true;
}

void TfmMainVestora::RefreshGroupList() {
    TSaveCursor cursor;
    m_data->qGroup->close();
    m_data->qGroup->open();
    m_groupList.clear();
    const int rows = m_data->qGroup->rowCount();
    m_groupList.reserve(rows);
    for (int i = 0; i < rows; ++i)
        m_groupList.append(m_data->qGroup->text(i, 0));
}
