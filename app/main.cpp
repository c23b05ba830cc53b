#include "appicon.h"
#include "mainwindow.h"
#include "prompter.h"
#include "startup.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vestora"));
    QApplication::setWindowIcon(vestoraIcon());
    // Qt's own buttons, dialogs and menus speak the program's language.
    installQtTranslation();

    // The raw argument text: a path with blanks that reached us split is put back together.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    const QString basePath = StripEnclosingChars(commandLine);

    auto splash = std::make_unique<SplashWindow>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    Prompter prompter;
    try {
        RegisterBaseFileType(QApplication::applicationFilePath());
        TfmMainVestora window(QApplication::applicationDirPath(), basePath, &prompter);
        splash.reset();
        if (window.terminationRequested())
            return 0;
        window.show();
        return app.exec();
    } catch (const std::exception &e) {
        // The splash stays behind the box until the program ends.
        const QString text = QString::fromUtf8(e.what());
        if (text.isEmpty())
            QMessageBox::critical(nullptr, kApplicationTitle, QString());
        else
            prompter.errorBox(nullptr, text);
    } catch (...) {
        QMessageBox::critical(nullptr, kApplicationTitle, QString());
    }
    return 0;
}
