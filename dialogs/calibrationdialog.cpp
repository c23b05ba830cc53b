/*
 * Runs printer calibration: the user picks a printer, prints an uncorrected calibration page,
 * measures the offset of the cross and the lengths of the rulers, and saves them. printerChosen
 * recomputes the ruler lengths the page draws on that printer's paper and fills the boxes from the
 * stored calibration. printPage prints the page, and accept turns the measurements into a
 * PrintCalibration and writes it to the settings file. Each failure is shown in the red reason
 * label and leaves the dialog open.
 */
#include "calibrationdialog.h"

#include "calibrationpage.h"
#include "inifile.h"
#include "printercalibration.h"
#include "printing.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Wide ranges: a value past the bounds is refused with the reason rather than clipped.
QDoubleSpinBox *mmBox(double minimum, double maximum) {
    // Values show one decimal and step by 0.5 mm; setValue clamps anything outside the range.
    auto *box = new QDoubleSpinBox;
    box->setRange(minimum, maximum);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" мм"));
    return box;
}

QStringList systemPrinters() {
    QStringList names = QPrinterInfo::availablePrinterNames();
    const QString preferred = QPrinterInfo::defaultPrinterName();
    // removeOne returns false when the default name is not in the list, for example when no
    // default is set, and the order is then left as given.
    if (names.removeOne(preferred))
        names.prepend(preferred);
    return names;
}

} // namespace

TfmPrinterCalibration::TfmPrinterCalibration(const QString &settingsPath, QWidget *parent,
                                             const QStringList &printers)
    : QDialog(parent)
    , m_settingsPath(settingsPath)
    , m_printer(new QComboBox)
    , m_shiftX(mmBox(-99, 99))
    , m_shiftY(mmBox(-99, 99))
    , m_rulerX(mmBox(0, 999))
    , m_rulerY(mmBox(0, 999))
    , m_rulerHint(new QLabel)
    , m_reason(new QLabel)
    , m_print(new QPushButton(QStringLiteral("Напечатать страницу калибровки"))) {
    setObjectName(QStringLiteral("fmPrinterCalibration"));
    setWindowTitle(QStringLiteral("Калибровка принтера"));
    m_printer->setObjectName(QStringLiteral("printer"));
    // Items are added before currentIndexChanged is connected, so the first selection fires
    // nothing; that is why printerChosen is called directly at the end.
    m_printer->addItems(printers.isEmpty() ? systemPrinters() : printers);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #b00000"));
    m_rulerHint->setWordWrap(true);

    auto *steps = new QLabel(
        QStringLiteral("1. Напечатайте страницу калибровки.\n2. Измерьте линейкой, на сколько "
                       "центр креста сдвинут от своего места (вправо и вниз — плюс, влево и "
                       "вверх — минус), и длину напечатанных линеек.\n3. Введите измеренное: "
                       "печать на этот принтер будет сдвинута и растянута так, чтобы всё "
                       "попало на место."));
    steps->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Принтер:"), m_printer);
    form->addRow(QString(), m_print);
    form->addRow(QStringLiteral("Сдвиг креста вправо:"), m_shiftX);
    form->addRow(QStringLiteral("Сдвиг креста вниз:"), m_shiftY);
    form->addRow(QStringLiteral("Длина линейки по горизонтали:"), m_rulerX);
    form->addRow(QStringLiteral("Длина линейки по вертикали:"), m_rulerY);
    form->addRow(QString(), m_rulerHint);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Сохранить"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmPrinterCalibration::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_print, &QPushButton::clicked, this, &TfmPrinterCalibration::printPage);
    connect(m_printer, &QComboBox::currentIndexChanged, this,
            &TfmPrinterCalibration::printerChosen);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(steps);
    layout->addLayout(form);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);
    // With no printers the current text stays empty; printerChosen still runs and falls back to
    // A4, and accept later refuses the empty name.
    if (m_printer->count() == 0) {
        m_reason->setText(QStringLiteral("В системе нет ни одного принтера."));
        m_print->setEnabled(false);
    }
    printerChosen();
    resize(520, sizeHint().height());
}

// The page size the printer starts with, and what is kept for it so far.
void TfmPrinterCalibration::printerChosen() {
    const QString name = m_printer->currentText();
    // A4 in millimetres, kept when the printer is unknown or reports an empty default page size.
    QSizeF paper(210, 297);
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (!info.isNull()) {
        const QSizeF size = info.defaultPageSize().size(QPageSize::Millimeter);
        if (!size.isEmpty())
            paper = size;
    }
    const CalibrationPage page(paper, name);
    m_printedX = page.rulerX();
    m_printedY = page.rulerY();
    const PrintCalibration kept = readPrintCalibration(IniFile(m_settingsPath), name);
    m_shiftX->setValue(kept.shiftX);
    m_shiftY->setValue(kept.shiftY);
    // Shown as the stored scale times the drawn length, e.g. scale 1.02 on a 100 mm ruler shows
    // 102 mm.
    m_rulerX->setValue(kept.scaleX * m_printedX);
    m_rulerY->setValue(kept.scaleY * m_printedY);
    // The Russian locale writes the lengths with a decimal comma, e.g. 100,5.
    const QLocale ru(QLocale::Russian);
    m_rulerHint->setText(QStringLiteral("Линейки печатаются длиной %1 мм по горизонтали и %2 мм "
                                        "по вертикали.")
                             .arg(ru.toString(m_printedX), ru.toString(m_printedY)));
}

bool TfmPrinterCalibration::printPage() {
    const QString name = m_printer->currentText();
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        m_reason->setText(QStringLiteral("Принтер «%1» недоступен.").arg(name));
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Калибровка принтера"));
    const QSizeF paper = info.defaultPageSize().size(QPageSize::Millimeter);
    // Same A4 fallback as printerChosen, so the printed rulers have the lengths that accept
    // measures against.
    const CalibrationPage page(paper.isEmpty() ? QSizeF(210, 297) : paper, name);
    // Printed as it is, without the correction kept so far: that is what is measured.
    QString error;
    if (!printPages(page, &printer, &error)) {
        m_reason->setText(error);
        return false;
    }
    m_reason->clear();
    return true;
}

void TfmPrinterCalibration::accept() {
    const QString name = m_printer->currentText();
    if (name.isEmpty()) {
        m_reason->setText(QStringLiteral("Выберите принтер."));
        return;
    }
    PrintCalibration calibration;
    QString error;
    // Uses m_printedX and m_printedY from the last printerChosen call; that runs on every index
    // change, so they belong to the current printer.
    if (!PrintCalibration::fromMeasurement(m_shiftX->value(), m_shiftY->value(), m_rulerX->value(),
                                           m_rulerY->value(), m_printedX, m_printedY, &calibration,
                                           &error)) {
        m_reason->setText(error);
        return;
    }
    // Validation comes first, so a refused measurement never touches the settings file; the try
    // covers both constructing IniFile and the write.
    try {
        IniFile settings(m_settingsPath);
        writePrintCalibration(settings, name, calibration);
    } catch (const IniWriteError &e) {
        m_reason->setText(e.message());
        return;
    }
    // Reached only after a successful write; every earlier return keeps the dialog open with the
    // reason shown.
    QDialog::accept();
}
