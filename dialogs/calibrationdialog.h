#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "printcalibration.h"
#endif

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPrinter;
class QPushButton;

// "Калибровка принтера": prints the calibration page on the chosen printer, asks how far off the
// cross came out and how long the rulers are, and keeps the answer for that printer in the
// settings file. Answers that are likely typing errors are refused with the reason.
class TfmPrinterCalibration : public QDialog {
    Q_OBJECT

public:
    // printers: the names to choose from; by default the system's, the default one first.
    TfmPrinterCalibration(const QString &settingsPath, QWidget *parent = nullptr,
                          const QStringList &printers = {});

    QComboBox *printerBox() const { return m_printer; }
    QDoubleSpinBox *shiftXBox() const { return m_shiftX; }
    QDoubleSpinBox *shiftYBox() const { return m_shiftY; }
    QDoubleSpinBox *rulerXBox() const { return m_rulerX; }
    QDoubleSpinBox *rulerYBox() const { return m_rulerY; }
    QLabel *reasonLabel() const { return m_reason; }
    QPushButton *printButton() const { return m_print; }

    // The rulers' lengths as drawn on the chosen printer's paper.
    double printedRulerX() const { return m_printedX; }
    double printedRulerY() const { return m_printedY; }

    // Prints the calibration page on the chosen printer; false with the reason shown.
    bool printPage();

public Q_SLOTS:
    void accept() override;

private:
    void printerChosen();

    QString m_settingsPath;
    QComboBox *m_printer;
    QDoubleSpinBox *m_shiftX, *m_shiftY, *m_rulerX, *m_rulerY;
    QLabel *m_rulerHint;
    QLabel *m_reason;
    QPushButton *m_print;
    double m_printedX = 100;
    double m_printedY = 100;
};
