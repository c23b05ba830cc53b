#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QWidget;

// The print wizard: which tags to print. Made for one command, so it always opens on
// "Средние ценники".
class TfmPrintMaster : public QDialog {
    Q_OBJECT

public:
    // The items of the radio group. The discount tags came last and keep their own number;
    // they are shown after the small tags.
    enum Item { LargeTags, MiddleTags, SmallTags, ChooseTemplate, DiscountTags };

    explicit TfmPrintMaster(QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    // "Начать с этикетки №" for sheets of labels; remembered until the program closes.
    int startLabel() const;

    QSpinBox *seStartLabel = nullptr;
    QGroupBox *GroupBox = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QWidget *pBottom = nullptr;
    QWidget *pRight = nullptr;

private:
    void btOkClick();

    QButtonGroup *m_items = nullptr;
};
