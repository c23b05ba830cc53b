#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;
class QPushButton;

// Where a base on a database server is: server, port, base name, user and password. The
// password is only handed to the connection; nothing here keeps it.
class TfmServerConnect : public QDialog {
    Q_OBJECT

public:
    explicit TfmServerConnect(QWidget *parent = nullptr);

    QLineEdit *edHost = nullptr;
    QSpinBox *edPort = nullptr;
    QLineEdit *edBase = nullptr;
    QLineEdit *edUser = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;

private:
    void updateOk();
};
