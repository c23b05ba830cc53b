/*
 * A dialog that edits a copy of the bar manager's layout. The left box picks a toolbar or a
 * sub-item; that owner's links can be moved, removed and marked to begin a group, and for toolbars
 * checked visible or hidden. The right box lists one category's commands to insert. Every edit
 * changes m_layout through currentLinks() and then redraws with showLinks(), which refreshes the
 * buttons through linkChanged(). The owner box's item data tells the two kinds apart:
 * barOwnerPrefix plus the bar index for toolbars, the item name for menus.
 */
#include "toolbarcustomizedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const BarManager *manager, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_layout(manager->layout()) {
    setObjectName("dxBarCustomizeDialog");
    setWindowTitle("Настройка панелей и меню");

    ownerBox = new QComboBox;
    ownerBox->setObjectName("ownerBox");
    // Toolbars come first, the first bar's data being the prefix plus "0"; sub-items follow in the
    // manager's order, but only those the layout has.
    for (qsizetype i = 0; i < m_layout.bars.size(); ++i)
        ownerBox->addItem("Панель «" + m_layout.bars.at(i).caption + "»",
                          BarManager::barOwnerPrefix + QString::number(i));
    for (const QString &name : manager->subItemNames())
        if (m_layout.subItems.contains(name))
            ownerBox->addItem("Меню «" + manager->itemCaption(name) + "» (" + name + ")", name);

    linkList = new QListWidget;
    linkList->setObjectName("linkList");
    linkList->setIconSize(QSize(16, 16));
    beginGroupBox = new QCheckBox("Начать группу");
    upButton = new QPushButton("Выше");
    downButton = new QPushButton("Ниже");
    removeButton = new QPushButton("Убрать");
    resetButton = new QPushButton("Как было в программе");

    categoryBox = new QComboBox;
    categoryBox->setObjectName("categoryBox");
    categoryBox->addItems({BarManager::defaultCategory, BarManager::navigatorCategory});
    commandList = new QListWidget;
    commandList->setObjectName("commandList");
    commandList->setIconSize(QSize(16, 16));
    addButton = new QPushButton("Добавить");

    auto *links = new QGroupBox("Элементы");
    auto *linksLayout = new QGridLayout(links);
    linksLayout->addWidget(ownerBox, 0, 0, 1, 2);
    linksLayout->addWidget(linkList, 1, 0, 6, 1);
    linksLayout->addWidget(upButton, 1, 1);
    linksLayout->addWidget(downButton, 2, 1);
    linksLayout->addWidget(removeButton, 3, 1);
    linksLayout->addWidget(beginGroupBox, 4, 1);
    linksLayout->setRowStretch(5, 1);
    linksLayout->addWidget(resetButton, 6, 1);

    auto *commands = new QGroupBox("Команды");
    auto *commandsLayout = new QVBoxLayout(commands);
    commandsLayout->addWidget(new QLabel("Категория:"));
    commandsLayout->addWidget(categoryBox);
    commandsLayout->addWidget(commandList, 1);
    commandsLayout->addWidget(addButton);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("ОК");
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *grid = new QGridLayout(this);
    grid->addWidget(links, 0, 0);
    grid->addWidget(commands, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);

    // Switching owner shows its links with the first one selected.
    connect(ownerBox, &QComboBox::currentIndexChanged, this, [this] { showLinks(0); });
    connect(linkList, &QListWidget::currentRowChanged, this, &ToolbarCustomizeDialog::linkChanged);
    // Checking a toolbar row sets its link's visibility directly, with no redraw. Menu rows have
    // no check box, and showLinks blocks this signal while it fills the list.
    connect(linkList, &QListWidget::itemChanged, this, [this](QListWidgetItem *changed) {
        QList<ItemLink> *current = currentLinks();
        const int row = linkList->row(changed);
        if (current && ownerIsBar() && row >= 0 && row < current->size())
            (*current)[row].visible = changed->checkState() == Qt::Checked;
    });
    // Redraws so the row's "│ " prefix appears or goes, keeping the same row current.
    connect(beginGroupBox, &QCheckBox::toggled, this, [this](bool on) {
        QList<ItemLink> *current = currentLinks();
        const int row = linkList->currentRow();
        if (!current || row < 0 || row >= current->size())
            return;
        (*current)[row].beginGroup = on;
        showLinks(row);
    });
    connect(upButton, &QPushButton::clicked, this, [this] { moveLink(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveLink(1); });
    connect(removeButton, &QPushButton::clicked, this, &ToolbarCustomizeDialog::removeLink);
    // Reset replaces every bar and menu in the copy with the designed layout, not only the owner
    // shown.
    connect(resetButton, &QPushButton::clicked, this, [this] {
        m_layout = m_manager->designed();
        showLinks(0);
    });
    connect(categoryBox, &QComboBox::currentIndexChanged, this,
            &ToolbarCustomizeDialog::showCommands);
    connect(commandList, &QListWidget::itemDoubleClicked, this,
            &ToolbarCustomizeDialog::addCommand);
    connect(addButton, &QPushButton::clicked, this, &ToolbarCustomizeDialog::addCommand);

    showCommands();
    showLinks(0);
}

bool ToolbarCustomizeDialog::ownerIsBar() const {
    return ownerBox->currentData().toString().startsWith(BarManager::barOwnerPrefix);
}

QList<ItemLink> *ToolbarCustomizeDialog::currentLinks() {
    const QString owner = ownerBox->currentData().toString();
    if (ownerIsBar()) {
        // The digits after the prefix are the bar index; an index past the last bar gives null.
        const qsizetype index = owner.mid(BarManager::barOwnerPrefix.size()).toInt();
        return index < m_layout.bars.size() ? &m_layout.bars[index].links : nullptr;
    }
    const auto it = m_layout.subItems.find(owner);
    // A name missing from the layout's sub-items gives null, which every caller treats as nothing
    // to edit.
    return it == m_layout.subItems.end() ? nullptr : &it.value().links;
}

void ToolbarCustomizeDialog::showLinks(int select) {
    // Filling the list is no edit of the links.
    const QSignalBlocker block(linkList);
    linkList->clear();
    if (const QList<ItemLink> *links = currentLinks()) {
        for (const ItemLink &link : *links) {
            QListWidgetItem *row = addItemRow(linkList, link.itemName);
            if (link.beginGroup)
                row->setText(QStringLiteral("│ ") + row->text());
            // Menus keep no hidden links: an item leaves a menu by being removed.
            if (ownerIsBar())
                row->setCheckState(link.visible ? Qt::Checked : Qt::Unchecked);
        }
    }
    // qBound keeps the selection in range. For example, after removing the last of 3 links,
    // showLinks(2) finds 2 rows and selects row 1.
    linkList->setCurrentRow(qBound(0, select, linkList->count() - 1));
    // Called directly because the blocker also suppresses the currentRowChanged that would
    // otherwise refresh the buttons.
    linkChanged(linkList->currentRow());
}

// A row standing for an item: its caption and glyph, its name kept for the edits.
QListWidgetItem *ToolbarCustomizeDialog::addItemRow(QListWidget *list, const QString &name) const {
    // Ampersands are removed from the caption so mnemonic markers don't appear in the list.
    auto *row = new QListWidgetItem(m_manager->itemCaption(name).remove(u'&'), list);
    row->setData(Qt::UserRole, name);
    row->setToolTip(name);
    if (const BarManager::Item *item = m_manager->item(name))
        row->setIcon(item->action->icon());
    return row;
}

void ToolbarCustomizeDialog::showCommands() {
    commandList->clear();
    for (const QString &name : m_manager->commands(categoryBox->currentText())) {
        addItemRow(commandList, name);
    }
    commandList->setCurrentRow(0);
}

void ToolbarCustomizeDialog::linkChanged(int row) {
    const QList<ItemLink> *links = currentLinks();
    const bool valid = links && row >= 0 && row < links->size();
    {
        const QSignalBlocker block(beginGroupBox);
        // Blocked so that showing the link's flag doesn't re-enter the toggled handler and redraw
        // the list.
        beginGroupBox->setChecked(valid && links->at(row).beginGroup);
    }
    beginGroupBox->setEnabled(valid);
    removeButton->setEnabled(valid);
    upButton->setEnabled(valid && row > 0);
    // Up needs a row above and Down needs a row below; for example, the last of 4 links (row 3)
    // enables only Up.
    downButton->setEnabled(valid && row + 1 < links->size());
}

void ToolbarCustomizeDialog::moveLink(int by) {
    QList<ItemLink> *links = currentLinks();
    const int row = linkList->currentRow();
    if (!links || row < 0 || row + by < 0 || row + by >= links->size())
        return;
    // The bounds check stops the first row from moving up and the last from moving down; the moved
    // link stays selected.
    links->swapItemsAt(row, row + by);
    showLinks(row + by);
}

void ToolbarCustomizeDialog::removeLink() {
    QList<ItemLink> *links = currentLinks();
    const int row = linkList->currentRow();
    if (!links || row < 0 || row >= links->size())
        return;
    links->removeAt(row);
    // The same row index is requested, so the link that followed the removed one becomes current.
    showLinks(row);
}

void ToolbarCustomizeDialog::addCommand() {
    QList<ItemLink> *links = currentLinks();
    const QListWidgetItem *chosen = commandList->currentItem();
    if (!links || !chosen)
        return;
    const QString name = chosen->data(Qt::UserRole).toString();
    // A menu cannot be placed inside itself, however deep.
    if (!ownerIsBar() && BarManager::makesCycle(m_layout, ownerBox->currentData().toString(), name))
        return;
    ItemLink link;
    link.itemName = name;
    // Inserts after the selected link, or at the end when none is selected. The new link keeps
    // ItemLink's defaults and becomes current.
    const int at = linkList->currentRow() < 0 ? int(links->size()) : linkList->currentRow() + 1;
    links->insert(at, link);
    showLinks(at);
}
