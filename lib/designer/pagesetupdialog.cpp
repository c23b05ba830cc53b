/*
 * Builds a dialog that edits a copy of a ReportPage: paper size and orientation, margins, and
 * column count, gap and order. The paper list and the width and height boxes keep each other in
 * step. Choosing a named paper fills in both sizes, and any size change reselects the matching
 * paper or the final "own size" entry. Nothing reaches the caller until page() is called; it lays
 * the dialog's values over the stored copy, so fields the dialog does not show are kept.
 */
#include "pagesetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A named sheet with its size in portrait.
struct Paper {
    const char *name;
    double width, height; // mm, portrait
};

// Combo item i stands for kPapers[i]; the item after the last is the own-size entry, whose index
// equals the array's size.
const Paper kPapers[] = {{"A3", 297, 420}, {"A4", 210, 297},         {"A5", 148, 210},
                         {"A6", 105, 148}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};

// The range is set before the value because a new spin box tops out at 99.99: a 297 mm height set
// first would be cut to 99.99.
QDoubleSpinBox *lengthBox(double value, double maximum) {
    auto *box = new QDoubleSpinBox;
    box->setRange(0, maximum);
    box->setDecimals(2); // what template files keep
    box->setSuffix(QStringLiteral(" мм"));
    box->setValue(value);
    return box;
}

} // namespace

// Each editor is created from the page's stored value; the page itself is kept in m_page for
// page() to build on.
PageSetupDialog::PageSetupDialog(const ReportPage &page, QWidget *parent)
    : QDialog(parent)
    , m_page(page)
    , m_paper(new QComboBox)
    , m_width(lengthBox(page.paperWidth.value(), 2000))
    , m_height(lengthBox(page.paperHeight.value(), 2000))
    , m_portrait(new QRadioButton(QStringLiteral("Книжная")))
    , m_landscape(new QRadioButton(QStringLiteral("Альбомная")))
    , m_left(lengthBox(page.marginLeft.value(), 500))
    , m_top(lengthBox(page.marginTop.value(), 500))
    , m_right(lengthBox(page.marginRight.value(), 500))
    , m_bottom(lengthBox(page.marginBottom.value(), 500))
    , m_columns(new QSpinBox)
    , m_gap(lengthBox(page.columnGap.value(), 500))
    , m_order(new QComboBox) {
    setWindowTitle(QStringLiteral("Параметры страницы"));
    for (const Paper &paper : kPapers)
        m_paper->addItem(QString::fromLatin1(paper.name));
    m_paper->addItem(QStringLiteral("Свой размер"));
    // Raising the minimum after lengthBox also lifts a stored size below 10 mm up to 10, and
    // page() then returns 10.
    m_width->setMinimum(10);
    m_height->setMinimum(10);
    // Called before any connection so the list starts on the paper the page's size matches;
    // setCurrentIndex does not emit activated, so paperChosen does not run.
    sizeEdited();
    // activated fires only on a user's choice, so sizeEdited's own setCurrentIndex cannot call
    // back into paperChosen.
    connect(m_paper, &QComboBox::activated, this, &PageSetupDialog::paperChosen);
    // paperChosen sets width, then height, and each change re-runs the match: going from A4 to A3,
    // width 297 with height 297 matches nothing and shows own size, then height 420 selects A3.
    connect(m_width, &QDoubleSpinBox::valueChanged, this, &PageSetupDialog::sizeEdited);
    connect(m_height, &QDoubleSpinBox::valueChanged, this, &PageSetupDialog::sizeEdited);
    (page.orientation == Orientation::Portrait ? m_portrait : m_landscape)->setChecked(true);
    m_columns->setRange(1, 50);
    m_columns->setValue(page.columns);
    m_order->addItems(
        {QStringLiteral("Слева направо, затем вниз"), QStringLiteral("Сверху вниз, затем вправо")});
    // The order item's index is the ColumnOrder value, so the two items must stay in the enum's
    // order.
    m_order->setCurrentIndex(static_cast<int>(page.columnOrder));

    auto *paperBox = new QGroupBox(QStringLiteral("Бумага"));
    auto *paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QStringLiteral("Размер:"), m_paper);
    paperForm->addRow(QStringLiteral("Ширина:"), m_width);
    paperForm->addRow(QStringLiteral("Высота:"), m_height);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    paperForm->addRow(QStringLiteral("Ориентация:"), orientation);

    auto *marginBox = new QGroupBox(QStringLiteral("Поля"));
    auto *marginForm = new QFormLayout(marginBox);
    marginForm->addRow(QStringLiteral("Левое:"), m_left);
    marginForm->addRow(QStringLiteral("Верхнее:"), m_top);
    marginForm->addRow(QStringLiteral("Правое:"), m_right);
    marginForm->addRow(QStringLiteral("Нижнее:"), m_bottom);

    auto *columnBox = new QGroupBox(QStringLiteral("Колонки"));
    auto *columnForm = new QFormLayout(columnBox);
    columnForm->addRow(QStringLiteral("Число:"), m_columns);
    columnForm->addRow(QStringLiteral("Промежуток:"), m_gap);
    columnForm->addRow(QStringLiteral("Порядок:"), m_order);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(paperBox);
    layout->addWidget(marginBox);
    layout->addWidget(columnBox);
    layout->addWidget(buttons);
}

// The own-size entry's index is out of the array's range and leaves the sizes unchanged.
void PageSetupDialog::paperChosen(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kPapers)))
        return;
    m_width->setValue(kPapers[index].width);
    m_height->setValue(kPapers[index].height);
}

// The list shows the named paper the size matches, or "own size".
void PageSetupDialog::sizeEdited() {
    // Starts at the own-size index, which is also the loop bound, so with no match that entry
    // stays selected.
    int match = static_cast<int>(std::size(kPapers));
    for (int i = 0; i < match; ++i) {
        // Compares width with width and height with height within 0.05 mm, enough to absorb
        // two-decimal rounding; a swapped size such as 297 × 210 therefore shows as own size.
        if (std::abs(kPapers[i].width - m_width->value()) < 0.05 &&
            std::abs(kPapers[i].height - m_height->value()) < 0.05) {
            match = i;
            break;
        }
    }
    m_paper->setCurrentIndex(match);
}

// Starts from the stored copy so bands and other unedited fields survive; orientation is portrait
// whenever landscape is not checked.
ReportPage PageSetupDialog::page() const {
    ReportPage page = m_page;
    page.paperWidth = Mm(m_width->value());
    page.paperHeight = Mm(m_height->value());
    page.orientation = m_landscape->isChecked() ? Orientation::Landscape : Orientation::Portrait;
    page.marginLeft = Mm(m_left->value());
    page.marginTop = Mm(m_top->value());
    page.marginRight = Mm(m_right->value());
    page.marginBottom = Mm(m_bottom->value());
    page.columns = m_columns->value();
    page.columnGap = Mm(m_gap->value());
    // The combo index is cast straight to the enum.
    page.columnOrder = static_cast<ColumnOrder>(m_order->currentIndex());
    return page;
}
