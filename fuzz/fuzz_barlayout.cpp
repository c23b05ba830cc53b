// The toolbar layout read from any settings file bytes over a designed layout.
#include "barlayout.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// Set once by LLVMFuzzerInitialize; the file is rewritten with each input's bytes.
QString filePath;

ItemLink link(const char *name, bool beginGroup = false) {
    ItemLink l;
    l.itemName = QString::fromLatin1(name);
    l.beginGroup = beginGroup;
    return l;
}

// A small base layout with two bars, a grouped link and one submenu, for the loaded file to be
// laid over.
BarLayout designed() {
    BarLayout layout;
    Bar menu;
    menu.caption = QStringLiteral("Главное меню");
    menu.tracksRecentUse = true;
    menu.links = {link("dxFile"), link("dxEdit", true)};
    Bar navigator;
    navigator.caption = QStringLiteral("Навигатор");
    layout.bars = {menu, navigator};
    SubItem file;
    file.links = {link("aExit")};
    layout.subItems.insert(QStringLiteral("dxFile"), file);
    return layout;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Static, so the directory and the file in it last for the whole run.
    static QTemporaryDir dir;
    filePath = dir.filePath(QStringLiteral("DefParametrs.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    {
        // The inner scope closes the file before loadLayout reads it; an input that cannot be
        // written is skipped.
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    static const BarLayout base = designed();
    loadLayout(filePath, QStringLiteral("fmMainVestora.dxBarManager."), base,
               [](const QString &name) {
                   // Only names beginning with dx, or exactly aExit, count as known items.
                   return name.startsWith(QLatin1String("dx")) || name == QLatin1String("aExit");
               });
    return 0;
}
