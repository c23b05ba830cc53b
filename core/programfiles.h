#pragma once

#include <QString>

// Where the program finds its files. A program folder the user can write (the portable build
// folder) holds everything, as it always did. An installed, read-only one (/opt/vestora) keeps
// only what ships; the settings, the default base and changed templates go to the user's
// folders (XDG_CONFIG_HOME/vestora and XDG_DATA_HOME/vestora).
class ProgramFiles {
public:
    // programFolder: the folder of the running program file.
    static ProgramFiles locate(const QString &programFolder);

    bool perUser() const { return m_perUser; }
    // Folders end with '/'.
    const QString &programFolder() const { return m_programFolder; }
    QString emptyBase() const { return m_programFolder + QStringLiteral("Vestora.dat"); }
    const QString &settingsFile() const { return m_settingsFile; }
    const QString &defaultBase() const { return m_defaultBase; }
    QString shippedTemplateFolder() const { return m_programFolder + QStringLiteral("Template/"); }
    // Where templates are saved: the shipped folder, or the user's own when that is read-only.
    const QString &userTemplateFolder() const { return m_userTemplateFolder; }

    // The template of that file name: the user's own copy first, then the shipped one.
    QString templatePath(const QString &fileName) const;
    // Where a template dialog starts: the user's folder once it holds a template.
    QString templateDialogFolder() const;

    // Makes the user's folders and, when missing, the default base from Vestora.dat.
    // Nothing to do for a writable program folder. False with a message when it fails.
    bool prepare(QString *error) const;

    // True when this user may write into the folder. Judged by its permission bits too, so a
    // folder made read-only counts as read-only even for root.
    static bool folderWritable(const QString &folder);

private:
    QString m_programFolder;
    QString m_settingsFile;
    QString m_defaultBase;
    QString m_userTemplateFolder;
    bool m_perUser = false;
};
