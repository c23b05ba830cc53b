#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The organisation name and legal address printed on every tag.
class TfmNameFirm : public QDialog {
    Q_OBJECT

public:
    explicit TfmNameFirm(QWidget *parent = nullptr);

    QLineEdit *dxEdit1 = nullptr; // organisation name
    QLineEdit *dxEdit2 = nullptr; // legal address
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;

private:
    void btOkClick();
};
