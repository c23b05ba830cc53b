/*
 * Shows a fixed-size about dialog: a painted header with the program icon and title, a thin
 * gradient strip, then a body with the maker line, a clickable contact link and an OK button. A
 * click on the link passes its href through the replaceable openUrl member, which by default hands
 * it to QDesktopServices, so tests can catch the mailto URL that contactUrl builds. Esc with no
 * modifiers becomes an OK click, so Esc also ends the dialog accepted.
 */
#include "about.h"

#include "appicon.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used both inside the mailto URL and as the link's visible text, so the two always match.
const QString kContactAddress = QStringLiteral("support@vestora.example");

// The header: a diagonal gradient with the icon and the title in white with a shadow.
class AboutHeader : public QWidget {
public:
    explicit AboutHeader(QWidget *parent = nullptr)
        : QWidget(parent) {
        setObjectName("pnHeader");
        // The dialog is fixed at 149 pixels high, so this 91 plus the strip's 3 leaves 55 for the
        // body row.
        setFixedHeight(91);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topRight(), rect().bottomLeft());
        fill.setColorAt(0, QColor(196, 208, 222));
        fill.setColorAt(1, QColor(64, 64, 64));
        p.fillRect(rect(), fill);

        // The icon is 32 pixels square, 16 from the left and centred vertically: (91 - 32) / 2 =
        // 29 from the top.
        p.drawPixmap(16, (height() - 32) / 2, vestoraIconPixmap(32));

        QFont title(QStringLiteral("Arial"));
        title.setPixelSize(28);
        title.setBold(true);
        p.setFont(title);
        const QRect text(64, 0, width() - 72, height());
        // The shadow is drawn first, 2 pixels right and down in translucent black, so the white
        // text painted next sits on top of it.
        p.setPen(QColor(0, 0, 0, 140));
        p.drawText(text.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, "Веснота");
        p.setPen(Qt::white);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, "Веснота");
    }
};

// The yellow line under the header.
class YellowStrip : public QWidget {
public:
    explicit YellowStrip(QWidget *parent = nullptr)
        : QWidget(parent) {
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient fill(0, 0, width(), 0);
        fill.setColorAt(0, QColor(255, 204, 0));
        fill.setColorAt(1, QColor(255, 250, 200));
        p.fillRect(rect(), fill);
    }
};

} // namespace

TfmAbout::TfmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); }) {
    setObjectName("fmAbout");
    setWindowTitle("О программе");

    makerLabel = new QLabel("© 2026 Веснота, программа для магазинов одежды");
    makerLabel->setObjectName("lbMaker");
    // The href is the mailto URL and the visible text is the bare address; linkActivated later
    // hands back exactly that href.
    contactLabel = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff;\">%2</a>")
                                  .arg(contactUrl().toString(), kContactAddress));
    contactLabel->setObjectName("lbContact");
    contactLabel->setCursor(Qt::PointingHandCursor);
    contactLabel->setToolTip("Заказы на разработку\nПожелания\nУгрозы....");
    // External link opening is left off, so a click only emits linkActivated and openUrl decides
    // what happens.
    contactLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(contactLabel, &QLabel::linkActivated, this,
            [this](const QString &link) { openUrl(QUrl(link)); });

    btOk = new QPushButton("ОК");
    btOk->setObjectName("btOk");
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);

    auto *maker = new QVBoxLayout;
    maker->setSpacing(0);
    maker->addWidget(makerLabel);
    maker->addWidget(contactLabel);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(12, 6, 12, 8);
    body->addLayout(maker);
    body->addStretch();
    body->addWidget(btOk, 0, Qt::AlignBottom);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new AboutHeader);
    root->addWidget(new YellowStrip);
    root->addLayout(body, 1);
    setFixedSize(438, 149);
}

QUrl TfmAbout::contactUrl() {
    return QUrl(QStringLiteral("mailto:") + kContactAddress);
}

void TfmAbout::keyPressEvent(QKeyEvent *event) {
    // Only a bare Esc is taken over; Esc with modifiers and every other key, such as Enter for the
    // default button, go on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        btOk->click();
    else
        QDialog::keyPressEvent(event);
}
