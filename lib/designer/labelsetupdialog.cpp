/*
 * Edits a page's label sheet in a dialog with spin boxes for paper size, label size, counts, gaps
 * and margins. A preset combo sits above them: its row 0 is the user's own sizes and row i is
 * presets[i-1]. Every value change runs edited, which reads the boxes back into a LabelSheet and
 * selects the first preset that matches it. edited then shows either the reason the sheet is
 * refused or its label pitch and count. setSheet fills all the boxes while holding edited off
 * until the end. accept closes only when problem() is empty, and page() applies the sheet to the
 * page passed in.
 */
#include "labelsetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ranges reach below zero so that a mistyped value is refused with its reason, not clipped.
QDoubleSpinBox *lengthBox() {
    auto *box = new QDoubleSpinBox;
    box->setRange(-1000, 2000);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" мм"));
    return box;
}

QSpinBox *countBox() {
    auto *box = new QSpinBox;
    box->setRange(-99, 500);
    return box;
}

// Equal as the dialog shows them: to its two decimals.
bool sameSheet(const LabelSheet &a, const LabelSheet &b) {
    // The tolerance is half of the last shown decimal: 40.004 and 40.000 both show as 40.00, so
    // they count as equal. Counts must match exactly.
    const auto near = [](Mm x, Mm y) { return std::abs((x - y).value()) < 0.005; };
    return near(a.paperWidth, b.paperWidth) && near(a.paperHeight, b.paperHeight) &&
           near(a.labelWidth, b.labelWidth) && near(a.labelHeight, b.labelHeight) &&
           a.across == b.across && a.down == b.down && near(a.gapX, b.gapX) &&
           near(a.gapY, b.gapY) && near(a.marginLeft, b.marginLeft) &&
           near(a.marginTop, b.marginTop);
}

QString mm(double value) {
    // The Russian locale gives a decimal comma. 'g' with 5 significant digits drops trailing
    // zeros, so 52.50 shows as 52,5.
    return QLocale(QLocale::Russian).toString(value, 'g', 5);
}

} // namespace

LabelSetupDialog::LabelSetupDialog(const ReportPage &page, const QList<LabelPreset> &presets,
                                   const QString &presetError, QWidget *parent)
    : QDialog(parent)
    , m_page(page)
    , m_presets(presets)
    , m_preset(new QComboBox)
    , m_paperWidth(lengthBox())
    , m_paperHeight(lengthBox())
    , m_labelWidth(lengthBox())
    , m_labelHeight(lengthBox())
    , m_across(countBox())
    , m_down(countBox())
    , m_gapX(lengthBox())
    , m_gapY(lengthBox())
    , m_left(lengthBox())
    , m_top(lengthBox())
    , m_summary(new QLabel)
    , m_reason(new QLabel) {
    setObjectName(QStringLiteral("LabelSetupDialog"));
    setWindowTitle(QStringLiteral("Параметры этикетки"));
    m_preset->setObjectName(QStringLiteral("preset"));
    // Row 0 stands for custom sizes, so preset i sits at row i + 1.
    m_preset->addItem(QStringLiteral("Свои размеры"));
    for (const LabelPreset &preset : presets)
        m_preset->addItem(preset.name);
    m_reason->setObjectName(QStringLiteral("reason"));
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #b00000"));
    m_summary->setWordWrap(true);

    auto *presetForm = new QFormLayout;
    presetForm->addRow(QStringLiteral("Заготовка:"), m_preset);

    auto *labelBox = new QGroupBox(QStringLiteral("Этикетка"));
    auto *labelGrid = new QGridLayout(labelBox);
    // Puts a caption and two boxes into one row of a three-column grid. Row 0 of each grid holds
    // the column headings.
    const auto row = [](QGridLayout *grid, int r, const QString &caption, QWidget *first,
                        QWidget *second) {
        grid->addWidget(new QLabel(caption), r, 0);
        grid->addWidget(first, r, 1);
        grid->addWidget(second, r, 2);
    };
    labelGrid->addWidget(new QLabel(QStringLiteral("по горизонтали")), 0, 1);
    labelGrid->addWidget(new QLabel(QStringLiteral("по вертикали")), 0, 2);
    row(labelGrid, 1, QStringLiteral("Размер:"), m_labelWidth, m_labelHeight);
    row(labelGrid, 2, QStringLiteral("Этикеток на листе:"), m_across, m_down);
    row(labelGrid, 3, QStringLiteral("Промежуток:"), m_gapX, m_gapY);

    auto *paperBox = new QGroupBox(QStringLiteral("Бумага"));
    auto *paperGrid = new QGridLayout(paperBox);
    paperGrid->addWidget(new QLabel(QStringLiteral("ширина")), 0, 1);
    paperGrid->addWidget(new QLabel(QStringLiteral("высота")), 0, 2);
    row(paperGrid, 1, QStringLiteral("Размер:"), m_paperWidth, m_paperHeight);
    paperGrid->addWidget(new QLabel(QStringLiteral("левое")), 2, 1);
    paperGrid->addWidget(new QLabel(QStringLiteral("верхнее")), 2, 2);
    row(paperGrid, 3, QStringLiteral("Поля:"), m_left, m_top);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &LabelSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(presetForm);
    layout->addWidget(labelBox);
    layout->addWidget(paperBox);
    layout->addWidget(m_summary);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);

    // Fills the boxes and runs edited once, which also sets the reason label. The preset error is
    // written after that so it is not overwritten at once; the next edit replaces it.
    setSheet(LabelSheet::fromPage(page));
    if (!presetError.isEmpty())
        m_reason->setText(presetError);
    // activated fires only on the user's own choice, not on the setCurrentIndex calls in edited,
    // so matching a preset never reloads it.
    connect(m_preset, &QComboBox::activated, this, &LabelSetupDialog::presetChosen);
    for (QDoubleSpinBox *box :
         {m_paperWidth, m_paperHeight, m_labelWidth, m_labelHeight, m_gapX, m_gapY, m_left, m_top})
        connect(box, &QDoubleSpinBox::valueChanged, this, &LabelSetupDialog::edited);
    for (QSpinBox *box : {m_across, m_down})
        connect(box, &QSpinBox::valueChanged, this, &LabelSetupDialog::edited);
}

LabelSheet LabelSetupDialog::sheet() const {
    LabelSheet s;
    s.paperWidth = Mm(m_paperWidth->value());
    s.paperHeight = Mm(m_paperHeight->value());
    s.labelWidth = Mm(m_labelWidth->value());
    s.labelHeight = Mm(m_labelHeight->value());
    s.across = m_across->value();
    s.down = m_down->value();
    s.gapX = Mm(m_gapX->value());
    s.gapY = Mm(m_gapY->value());
    s.marginLeft = Mm(m_left->value());
    s.marginTop = Mm(m_top->value());
    return s;
}

void LabelSetupDialog::setSheet(const LabelSheet &s) {
    // Each setValue fires valueChanged. m_setting keeps edited from running on a half-updated
    // sheet, which could match the wrong preset or show a passing error. edited then runs once at
    // the end.
    m_setting = true;
    m_paperWidth->setValue(s.paperWidth.value());
    m_paperHeight->setValue(s.paperHeight.value());
    m_labelWidth->setValue(s.labelWidth.value());
    m_labelHeight->setValue(s.labelHeight.value());
    m_across->setValue(s.across);
    m_down->setValue(s.down);
    m_gapX->setValue(s.gapX.value());
    m_gapY->setValue(s.gapY.value());
    m_left->setValue(s.marginLeft.value());
    m_top->setValue(s.marginTop.value());
    m_setting = false;
    edited();
}

ReportPage LabelSetupDialog::page() const {
    // Each call starts again from the page given to the constructor, so earlier calls leave
    // nothing behind.
    return sheet().applyTo(m_page);
}

QString LabelSetupDialog::problem() const {
    const LabelSheet s = sheet();
    if (QString why = s.problem(); !why.isEmpty())
        return why;
    // The sheet's own check comes first. Then the page laid out for it may hold fewer labels than
    // the sheet has: with 24 labels on the sheet and 21 fitting, the message reads 21 of 24.
    const int fit = labelsPerPage(page());
    if (fit < s.labelsPerSheet())
        return QStringLiteral("Заголовок и подвал страницы занимают место этикеток: на листе "
                              "помещается %1 из %2.")
            .arg(fit)
            .arg(s.labelsPerSheet());
    return {};
}

void LabelSetupDialog::presetChosen(int index) {
    // Row 0 (own sizes) and rows out of range change nothing. Row 2 loads m_presets[1].
    if (index < 1 || index > m_presets.size())
        return;
    setSheet(m_presets[index - 1].sheet);
    // The edited call inside setSheet selects the first preset with the same values. Setting the
    // row again keeps the one the user chose when two presets share a sheet.
    m_preset->setCurrentIndex(index);
}

// The preset the values match stays shown; any other change makes them the user's own.
void LabelSetupDialog::edited() {
    if (m_setting)
        return;
    const LabelSheet s = sheet();
    // 0 means no preset matches, which selects the custom row.
    int match = 0;
    for (qsizetype i = 0; i < m_presets.size(); ++i) {
        if (sameSheet(m_presets[i].sheet, s)) {
            match = static_cast<int>(i) + 1;
            break;
        }
    }
    m_preset->setCurrentIndex(match);
    const QString why = problem();
    m_reason->setText(why);
    // Pitch and count appear only for an acceptable sheet; otherwise the reason label carries the
    // message.
    m_summary->setText(why.isEmpty()
                           ? QStringLiteral("Шаг этикеток: %1 × %2 мм; этикеток на листе: %3.")
                                 .arg(mm(s.pitchX().value()), mm(s.pitchY().value()))
                                 .arg(s.labelsPerSheet())
                           : QString());
}

void LabelSetupDialog::accept() {
    // Checked again here so that pressing OK on a refused setup leaves the dialog open with the
    // reason shown.
    const QString why = problem();
    m_reason->setText(why);
    if (why.isEmpty())
        QDialog::accept();
}
