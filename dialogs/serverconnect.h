#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;
class QPushButton;

// Where a base on a database server is: server, port, base name, user and password. The
// password is only handed to the connection; nothing here keeps it.
class TfmServerConnect : public QDialog {
    Q_OBJECT

public:
    // What the chosen server base is for: opening it, making a new base in it, or saving the
    // base in use into it. Only the texts differ.
    enum class Purpose { Connect, NewBase, SaveBase };

    explicit TfmServerConnect(QWidget *parent = nullptr, Purpose purpose = Purpose::Connect);

    QLineEdit *edHost = nullptr;
    QSpinBox *edPort = nullptr;
    QLineEdit *edBase = nullptr;
    QLineEdit *edUser = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QLabel *lbNote = nullptr;

private:
    void updateOk();
};
