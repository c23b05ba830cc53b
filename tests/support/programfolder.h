/*
 * Gives a test a temporary folder, removed with the object, that holds a copy of the build's empty
 * base Vestora.dat; makeBase copies that copy, and demoBase copies the example base, under a given
 * name. Each copy is made owner read-write so tests can change it.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A temporary program folder holding the empty base Vestora.dat from the build.
struct ProgramFolder {
    QTemporaryDir dir;

    ProgramFolder() {
        QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), path("Vestora.dat"));
        QFile::setPermissions(path("Vestora.dat"), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString folder() const { return dir.path() + '/'; }
    QString path(const QString &name) const { return dir.path() + '/' + name; }
    // A new base made from Vestora.dat.
    QString makeBase(const QString &name) const {
        // QFile::copy does not overwrite, so a name already in the folder keeps its first file.
        QFile::copy(path("Vestora.dat"), path(name));
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner);
        return path(name);
    }
    QString demoBase(const QString &name) const {
        QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/examples/demo.cloth"), path(name));
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner);
        return path(name);
    }
};
