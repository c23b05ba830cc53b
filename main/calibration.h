#pragma once

class QAction;
class TfmMainVestora;

// "Калибровка принтера…" of the print menu.
QAction *createPrinterCalibrationAction(TfmMainVestora *window);
