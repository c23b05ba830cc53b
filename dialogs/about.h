#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QKeyEvent;
class QPushButton;

// The product name and the maker's contact link.
class TfmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfmAbout(QWidget *parent = nullptr);

    static QUrl contactUrl();
    // How the contact link is opened; the desktop's mail client unless replaced (tests).
    std::function<void(const QUrl &)> openUrl;

    QLabel *makerLabel = nullptr;
    QLabel *contactLabel = nullptr;
    QPushButton *btOk = nullptr;

protected:
    // The OK button is the cancel button too: Esc presses it.
    void keyPressEvent(QKeyEvent *event) override;
};
