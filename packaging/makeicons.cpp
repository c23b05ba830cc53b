// Build tool: writes the program's drawn icon as PNG files into a hicolor icon theme tree,
// for the desktop entry (apps/vestora) and the base file type (mimetypes/...).
#include "appicon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicons ICONS_FOLDER\n");
        return 1;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap icon = vestoraIconPixmap(size);
        const QString folder = QStringLiteral("hicolor/%1x%1/").arg(size);
        for (const QString &name : {QStringLiteral("apps/vestora.png"),
                                    QStringLiteral("mimetypes/application-x-vestora-cloth.png")}) {
            const QString path = root.filePath(folder + name);
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !icon.save(path, "PNG")) {
                std::fprintf(stderr, "makeicons: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
