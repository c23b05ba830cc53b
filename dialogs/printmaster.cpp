/*
 * Builds the print wizard with absolute geometry: a bold group of five exclusive radio buttons for
 * the kind of tags, a start-label spin box below it, and a bottom panel with Print and Cancel.
 * Each radio button's button-group id is its Item value, so itemIndex and setItemIndex work in
 * Item numbers, not screen positions. The spin box starts from rememberedStartLabel's value; Print
 * only accepts, and the caller reads itemIndex and startLabel afterwards.
 */
#include "printmaster.h"

#include "appicon.h"
#include "labelsheet.h" // the start label kept while the program runs

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace {
// Room for the discount tags' item and the start label.
constexpr int kExtraHeight = 26 + 32;
} // namespace

TfmPrintMaster::TfmPrintMaster(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("fmPrintMaster"));
    setWindowTitle(QStringLiteral("Мастер печати"));
    setWindowIcon(vestoraIcon());

    GroupBox = new QGroupBox(QStringLiteral(">>"), this);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setGeometry(8, 8, 394, 129 + 26);
    QFont bold = GroupBox->font();
    bold.setBold(true);
    GroupBox->setFont(bold);
    auto *itemsLayout = new QVBoxLayout(GroupBox);
    m_items = new QButtonGroup(this);
    const std::pair<Item, QString> items[] = {
        {LargeTags, QStringLiteral("Большие ценники")},
        {MiddleTags, QStringLiteral("Средние ценники")},
        {SmallTags, QStringLiteral("Маленькие ценники")},
        {DiscountTags, QStringLiteral("Ценники со скидкой")},
        {ChooseTemplate, QStringLiteral("Выбрать шаблон ценника")}};
    // Buttons are shown in array order, but each id is the enum value: discount tags come fourth
    // on screen with id 4, and choose template fifth with id 3.
    for (const auto &[id, caption] : items) {
        auto *button = new QRadioButton(caption, GroupBox);
        m_items->addButton(button, id);
        itemsLayout->addWidget(button);
    }
    // Sets the opening choice; because the group is exclusive, exactly one button is then checked.
    setItemIndex(MiddleTags);

    auto *startRow = new QWidget(this);
    // Placed just below the group box: 8 + 155 + 4 = 167 from the top, 28 pixels high.
    startRow->setGeometry(8, 8 + 129 + 26 + 4, 394, 28);
    auto *startLayout = new QHBoxLayout(startRow);
    startLayout->setContentsMargins(4, 0, 0, 0);
    auto *startCaption = new QLabel(QStringLiteral("Начать с этикетки №"), startRow);
    seStartLabel = new QSpinBox(startRow);
    seStartLabel->setObjectName(QStringLiteral("seStartLabel"));
    // Past the sheet's end is answered when the template is known, with the reason.
    seStartLabel->setRange(1, 9999);
    // QSpinBox clamps the remembered value into 1 to 9999.
    seStartLabel->setValue(rememberedStartLabel());
    seStartLabel->setToolTip(QStringLiteral("Для листов самоклеящихся этикеток: уже "
                                            "использованные этикетки останутся пустыми"));
    startCaption->setBuddy(seStartLabel);
    startLayout->addWidget(startCaption);
    startLayout->addWidget(seStartLabel);
    startLayout->addStretch();

    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    // y = 206 + 58 - 50 = 214, so the 50-pixel panel ends at the dialog's bottom edge of 264.
    pBottom->setGeometry(0, 206 + kExtraHeight - 50, 438, 50);
    pRight = new QWidget(pBottom);
    pRight->setObjectName(QStringLiteral("pRight"));
    auto *bottomLayout = new QHBoxLayout(pBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch();
    bottomLayout->addWidget(pRight);
    auto *buttons = new QHBoxLayout(pRight);

    const auto makeButton = [this](const QString &caption, QStyle::StandardPixmap icon) {
        auto *button = new QPushButton(style()->standardIcon(icon), caption, pRight);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    btOk = makeButton(QStringLiteral("Печать"), QStyle::SP_DialogOkButton);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setDefault(true);
    btCancel = makeButton(QStringLiteral("Отменить"), QStyle::SP_DialogCancelButton);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    connect(btOk, &QPushButton::clicked, this, &TfmPrintMaster::btOkClick);
    // Esc rejects through QDialog itself.
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(438, 206 + kExtraHeight);
}

int TfmPrintMaster::itemIndex() const {
    // Returns an Item value, or -1 if no button is checked.
    return m_items->checkedId();
}

void TfmPrintMaster::setItemIndex(int index) {
    // An id with no button, e.g. 5 or -1, is ignored and the current choice stays.
    if (QAbstractButton *button = m_items->button(index))
        button->setChecked(true);
}

int TfmPrintMaster::startLabel() const {
    return seStartLabel->value();
}

void TfmPrintMaster::btOkClick() {
    accept();
}
