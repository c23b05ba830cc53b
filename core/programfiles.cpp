/*
 * Decides where the program keeps its settings, base and templates. locate checks whether the
 * current user can write to the program folder. If so, everything stays there; if not, settings
 * and data move to per-user config and data locations, while the shipped templates stay in the
 * program folder. prepare, called on the located files, creates the per-user folders and a first
 * base copied from the empty one.
 */
#include "programfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

#include <unistd.h>

#include <sys/stat.h>

namespace {

QString withSlash(const QString &folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool inGroup(gid_t gid) {
    // The effective group counts as well as the supplementary groups, which getgroups may not
    // list.
    if (gid == getegid())
        return true;
    // The first call only asks for the count. If the second call fails it returns -1, and the loop
    // does not run.
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(count);
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[i] == gid)
            return true;
    return false;
}

} // namespace

bool ProgramFiles::folderWritable(const QString &folder) {
    const QByteArray path = QFile::encodeName(folder);
    // A read-only file system or no right at all.
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    // root passes access() whatever the mode; an installed folder is read-only for it too.
    if (st.st_uid == geteuid())
        return st.st_mode & S_IWUSR;
    if (inGroup(st.st_gid))
        return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

ProgramFiles ProgramFiles::locate(const QString &programFolder) {
    ProgramFiles files;
    files.m_programFolder = withSlash(programFolder);
    // A writable program folder keeps every file in it; anything else switches to per-user files.
    files.m_perUser = !folderWritable(files.m_programFolder);
    if (!files.m_perUser) {
        files.m_settingsFile = files.m_programFolder + QStringLiteral("DefParametrs.ini");
        files.m_defaultBase = files.m_programFolder + QStringLiteral("веснота.cloth");
        files.m_userTemplateFolder = files.shippedTemplateFolder();
        return files;
    }
    const QString config = withSlash(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vestora");
    const QString data = withSlash(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vestora");
    files.m_settingsFile = config + QStringLiteral("DefParametrs.ini");
    files.m_defaultBase = data + QStringLiteral("веснота.cloth");
    files.m_userTemplateFolder = data + QStringLiteral("Template/");
    return files;
}

QString ProgramFiles::templatePath(const QString &fileName) const {
    // A user's own copy wins over the shipped file of the same name, but only when files are per
    // user.
    if (m_perUser) {
        const QString own = m_userTemplateFolder + fileName;
        if (QFileInfo(own).isFile())
            return own;
    }
    return shippedTemplateFolder() + fileName;
}

QString ProgramFiles::templateDialogFolder() const {
    // The dialog opens on the user's folder once it holds at least one .frf file, and on the
    // shipped folder otherwise.
    if (m_perUser &&
        !QDir(m_userTemplateFolder).entryList({QStringLiteral("*.frf")}, QDir::Files).isEmpty())
        return m_userTemplateFolder;
    return shippedTemplateFolder();
}

bool ProgramFiles::prepare(QString *error) const {
    // When files are not per user, everything is already in the program folder.
    if (!m_perUser)
        return true;
    for (const QString &folder : {QFileInfo(m_settingsFile).absolutePath(),
                                  QFileInfo(m_defaultBase).absolutePath(), m_userTemplateFolder}) {
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("Не удалось создать папку %1").arg(folder);
            return false;
        }
    }
    // An existing base is never overwritten.
    if (QFileInfo::exists(m_defaultBase))
        return true;
    // Copied under a temporary name first, so a copy cut short never passes for the base.
    const QString partial = m_defaultBase + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a partial file left by an earlier attempt is removed
    // first.
    QFile::remove(partial);
    if (!QFile::copy(emptyBase(), partial) ||
        !QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther) ||
        !QFile::rename(partial, m_defaultBase)) {
        QFile::remove(partial);
        // Another copy of the program starting at the same moment may have made it.
        if (QFileInfo::exists(m_defaultBase))
            return true;
        *error = QStringLiteral("Не удалось создать базу %1 из %2").arg(m_defaultBase, emptyBase());
        return false;
    }
    return true;
}
