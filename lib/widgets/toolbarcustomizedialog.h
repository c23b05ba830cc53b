#pragma once

#include "barmanager.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Shows, hides and reorders the links of the toolbars and menus and adds commands to them; works
// on a copy of the layout, which the window applies when the dialog is accepted.
class ToolbarCustomizeDialog : public QDialog {
    Q_OBJECT

public:
    ToolbarCustomizeDialog(const BarManager *manager, QWidget *parent = nullptr);

    const BarLayout &result() const { return m_layout; }

    // Which toolbar or menu is being edited: "Bar<i>" or a drop-down item's name.
    QComboBox *ownerBox = nullptr;
    QListWidget *linkList = nullptr;
    QCheckBox *beginGroupBox = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;
    QPushButton *removeButton = nullptr;
    QComboBox *categoryBox = nullptr;
    QListWidget *commandList = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *resetButton = nullptr;

private:
    QList<ItemLink> *currentLinks();
    bool ownerIsBar() const;
    QListWidgetItem *addItemRow(QListWidget *list, const QString &name) const;
    void showLinks(int select);
    void showCommands();
    void moveLink(int by);
    void removeLink();
    void addCommand();
    void linkChanged(int row);

    const BarManager *m_manager;
    BarLayout m_layout;
};
