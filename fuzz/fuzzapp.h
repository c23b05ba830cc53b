#pragma once

#include <QGuiApplication>

// The application the Qt parts need (fonts for the page builder), on the offscreen platform.
inline void startFuzzApplication(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}
