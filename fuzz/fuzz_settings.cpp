// The settings file read from any bytes: every section, key and value, as numbers too.
#include "inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {
QString filePath;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Static, so one folder lasts the whole process and every run rewrites the same file.
    static QTemporaryDir dir;
    filePath = dir.filePath(QStringLiteral("DefParametrs.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        // In its own scope, so the file is closed and written out before IniFile reads it.
        QFile file(filePath);
        // An input that cannot be written is skipped.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const IniFile ini(filePath);
    for (const QString &section : ini.sections()) {
        ini.sectionExists(section);
        for (const QString &key : ini.keys(section)) {
            ini.readString(section, key, QString());
            // The -1 default makes every value also go through number parsing.
            ini.readInteger(section, key, -1);
        }
    }
    // A fixed section and key, looked up whether or not the input has them.
    ini.readString(QStringLiteral("TfmMainVestora"), QStringLiteral("FileName"), QString());
    return 0;
}
