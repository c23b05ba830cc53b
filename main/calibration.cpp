// Printer calibration: the command of the print menu.
#include "calibration.h"

#include "calibrationdialog.h"
#include "mainwindow.h"
#include "prompter.h"

#include <QAction>
#include <QIcon>

// The action is owned by window. Each trigger builds a new calibration dialog from the window's
// settings path and runs it through the prompter's exec. The dialog is destroyed when the lambda
// returns.
QAction *createPrinterCalibrationAction(TfmMainVestora *window) {
    auto *action = new QAction(QIcon::fromTheme(QStringLiteral("document-page-setup")),
                               QStringLiteral("Калибровка принтера…"), window);
    action->setObjectName(QStringLiteral("aPrinterCalibration"));
    action->setToolTip(QStringLiteral("Напечатать страницу калибровки и поправить сдвиг и "
                                      "масштаб печати на принтере"));
    QObject::connect(action, &QAction::triggered, window, [window] {
        TfmPrinterCalibration dialog(window->settingsPath(), window);
        window->prompter()->exec(&dialog);
    });
    return action;
}
