#pragma once

#include <QFrame>
#include <QString>

// Takes the enclosing double quotes off a command-line path. Both ends must be quotes: the
// desktop passes paths unquoted, and cutting their ends would break opening a base from it.
QString StripEnclosingChars(const QString &text);

// Registers the base file type with the desktop under the user's data and config folders:
// a MIME type for *.cloth, a desktop entry starting this program, its icon, and the program as
// the default application for the type. Folders that cannot be written are skipped silently.
// Nothing is written when the installed package has registered this very program.
void RegisterBaseFileType(const QString &programPath);

// True when a system data folder (XDG_DATA_DIRS) holds the package's MIME type and a desktop
// entry whose command is this program.
bool BaseFileTypeRegisteredBySystem(const QString &programPath);

// Caption-less, stay-on-top window shown while the main window is built, centred on the
// screen.
class SplashWindow : public QFrame {
public:
    SplashWindow();
    void setVisible(bool visible) override;
};
