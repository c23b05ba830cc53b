/*
 * Builds the fixed-size dialog for the organisation name and legal address: two bordered line
 * edits above a bottom panel with Save and Cancel. The dialog neither loads nor stores the values;
 * the caller fills and reads dxEdit1 and dxEdit2 around exec. Save only accepts without checking
 * the text, so empty fields pass.
 */
#include "firmname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

QLineEdit *flatEdit(const char *name) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(424);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7f9db9; padding: 1px; }"));
    // Names and addresses of any length are kept whole.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

QLabel *label(const char *name, const QString &text) {
    auto *l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TfmNameFirm::TfmNameFirm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("fmNameFirm");
    setWindowTitle("Наименование организации");

    dxEdit1 = flatEdit("dxEdit1");
    dxEdit2 = flatEdit("dxEdit2");

    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(24, 10, 24, 4);
    fields->setSpacing(3);
    fields->addWidget(label("RxLabel1", "введите Наименование организации:"));
    fields->addWidget(dxEdit1);
    fields->addSpacing(6);
    fields->addWidget(label("RxLabel2", "Юридический адрес"));
    fields->addWidget(dxEdit2);
    fields->addStretch();

    btOk = new QPushButton("Сохранить");
    btOk->setObjectName("btOk");
    btOk->setToolTip("Закрыть с сохранением изменений");
    btOk->setDefault(true);
    // Enter in either edit presses btOk; btCancel never becomes the default even when it has
    // focus, so Enter does not cancel.
    btOk->setAutoDefault(true);
    connect(btOk, &QPushButton::clicked, this, &TfmNameFirm::btOkClick);

    // Esc rejects the dialog on its own, which is the cancel button's result.
    btCancel = new QPushButton("Отменить");
    btCancel->setObjectName("btCancel");
    btCancel->setToolTip("Отменить изменения");
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QWidget;
    bottom->setObjectName("Panel1");
    bottom->setFixedHeight(50);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 8, 12, 8);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(fields, 1);
    root->addWidget(bottom);
    // The layouts fit inside this fixed 487 by 158 box: the bottom panel takes 50 pixels and the
    // fields get the other 108.
    setFixedSize(487, 158);
}

// Accepting leaves the edits' text for the caller to read; nothing is saved here.
void TfmNameFirm::btOkClick() {
    accept();
}
