/*
 * Drives the program's small dialogs as a user would: the firm name dialog, the about box, the
 * print wizard's start label and the printer calibration dialog. Layout tests show each dialog and
 * compare its fixed size, its texts and the relative places of its widgets. Key tests record the
 * code passed to QDialog::finished for each way of closing. The calibration tests give the dialog
 * a settings path in a temporary folder and a list of printer names, fill its spin boxes, call
 * accept() and read the stored values back with readPrintCalibration.
 */
#include "about.h"
#include "calibrationdialog.h"
#include "firmname.h"
#include "inifile.h"
#include "labelsheet.h"
#include "printercalibration.h"
#include "printmaster.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firmNameLayout();
    void firmNameKeys_data();
    void firmNameKeys();
    void firmNameKeepsLongTexts();
    void aboutLayout();
    void aboutKeys_data();
    void aboutKeys();
    void aboutContactLinkOpensMail();
    void printMasterStartLabel();
    void calibrationAnswersAreChecked_data();
    void calibrationAnswersAreChecked();
    void calibrationIsKeptPerPrinter();
};

void TestDialogs::firmNameLayout() {
    TfmNameFirm d;
    d.show();
    QCOMPARE(d.size(), QSize(487, 158));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.windowTitle(), QString("Наименование организации"));
    // The title bar must have neither a maximise nor a minimise button.
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(d.findChild<QLabel *>("RxLabel1")->text(),
             QString("введите Наименование организации:"));
    QCOMPARE(d.findChild<QLabel *>("RxLabel2")->text(), QString("Юридический адрес"));
    QCOMPARE(d.dxEdit1->width(), 424);
    QCOMPARE(d.dxEdit2->width(), 424);
    QCOMPARE(d.btOk->text(), QString("Сохранить"));
    QCOMPARE(d.btOk->toolTip(), QString("Закрыть с сохранением изменений"));
    QCOMPARE(d.btCancel->text(), QString("Отменить"));
    QCOMPARE(d.btCancel->toolTip(), QString("Отменить изменения"));
    // Name above address, buttons at the bottom right, OK before Cancel.
    QVERIFY(d.dxEdit1->mapTo(&d, QPoint()).y() < d.dxEdit2->mapTo(&d, QPoint()).y());
    const QPoint ok = d.btOk->mapTo(&d, QPoint());
    const QPoint cancel = d.btCancel->mapTo(&d, QPoint());
    QVERIFY(ok.x() < cancel.x());
    // Cancel's right edge must lie within 40 px of the dialog's right edge, and OK within 50 px of
    // the bottom.
    QVERIFY(cancel.x() + d.btCancel->width() > d.width() - 40);
    QVERIFY(ok.y() >= d.height() - 50);
}

void TestDialogs::firmNameKeys_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter in the name") << "enter" << int(QDialog::Accepted);
    QTest::newRow("click Сохранить") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Esc") << "esc" << int(QDialog::Rejected);
    QTest::newRow("click Отменить") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void TestDialogs::firmNameKeys() {
    QFETCH(QString, how);
    QFETCH(int, result);
    TfmNameFirm d;
    // If finished is never emitted, -1 remains, so a dialog that did not close fails the
    // comparison.
    int finished = -1;
    connect(&d, &QDialog::finished, this, [&](int r) { finished = r; });
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Keys go to the name edit, so Return and Escape must close the dialog even while focus is in
    // a line edit.
    d.dxEdit1->setFocus();
    if (how == "enter")
        QTest::keyClick(d.dxEdit1, Qt::Key_Return);
    else if (how == "esc")
        QTest::keyClick(d.dxEdit1, Qt::Key_Escape);
    else if (how == "ok")
        QTest::mouseClick(d.btOk, Qt::LeftButton);
    else if (how == "cancel")
        QTest::mouseClick(d.btCancel, Qt::LeftButton);
    else
        d.close();
    QCOMPARE(finished, result);
}

void TestDialogs::firmNameKeepsLongTexts() {
    TfmNameFirm d;
    // 40000 is past QLineEdit's default maxLength of 32767, so the text comes back whole only if
    // the dialog raises that limit.
    const QString longName(40000, QChar(u'Ж'));
    d.dxEdit1->setText(longName);
    QCOMPARE(d.dxEdit1->text(), longName);
}

void TestDialogs::aboutLayout() {
    TfmAbout d;
    d.show();
    QCOMPARE(d.size(), QSize(438, 149));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.windowTitle(), QString("О программе"));
    QCOMPARE(d.btOk->text(), QString("ОК"));
    QVERIFY(d.btOk->isDefault());
    QCOMPARE(d.contactLabel->toolTip(), QString("Заказы на разработку\nПожелания\nУгрозы...."));
    QCOMPARE(d.contactLabel->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(d.makerLabel->text().contains("2026"));

    // The header's diagonal gradient runs from light at the top right to dark at the bottom left,
    // with the white title and a yellow strip right under the header.
    const QImage shot = d.grab().toImage();
    // The pixel near the top right must be more than 60 lightness units brighter than the one near
    // the bottom left at y 89.
    const QColor topRight = shot.pixelColor(d.width() - 2, 1);
    const QColor bottomLeft = shot.pixelColor(1, 89);
    QVERIFY2(topRight.lightness() > bottomLeft.lightness() + 60,
             qPrintable(topRight.name() + " " + bottomLeft.name()));
    // y 92 lies just under the header, where the strip must be strongly red and green with little
    // blue.
    const QColor strip = shot.pixelColor(5, 92);
    QVERIFY2(strip.red() > 200 && strip.green() > 150 && strip.blue() < 100,
             qPrintable(strip.name()));
    // Counts pure white pixels in the title area, x 64 to 199 and y 10 to 49; more than 50 means
    // the title was drawn in white.
    int white = 0;
    for (int x = 64; x < 200; ++x)
        for (int y = 10; y < 50; ++y)
            white += shot.pixelColor(x, y) == QColor(Qt::white);
    QVERIFY(white > 50);
}

void TestDialogs::aboutKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    // Escape also ends with Accepted, as if OK had been pressed.
    QTest::newRow("Esc presses ОК too") << int(Qt::Key_Escape) << int(QDialog::Accepted);
}

void TestDialogs::aboutKeys() {
    QFETCH(int, key);
    QFETCH(int, result);
    TfmAbout d;
    int finished = -1;
    connect(&d, &QDialog::finished, this, [&](int r) { finished = r; });
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key(key));
    QCOMPARE(finished, result);
}

void TestDialogs::aboutContactLinkOpensMail() {
    TfmAbout d;
    QList<QUrl> opened;
    // openUrl is replaced, so the click is recorded instead of being passed on to the desktop.
    d.openUrl = [&](const QUrl &url) { opened.append(url); };
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(d.contactLabel, Qt::LeftButton, {}, QPoint(10, d.contactLabel->height() / 2));
    QCOMPARE(opened, QList<QUrl>{QUrl("mailto:support@vestora.example")});
    // The about box stays open after the link is followed.
    QVERIFY(d.isVisible());
}

// The wizard offers the start label kept from the last run.
void TestDialogs::printMasterStartLabel() {
    // rememberStartLabel keeps the value outside the wizard. It is set to 1 first so the wizard's
    // opening value is known, and set back to 1 at the end for later runs.
    rememberStartLabel(1);
    {
        TfmPrintMaster wizard;
        QCOMPARE(wizard.seStartLabel->value(), 1);
        wizard.seStartLabel->setValue(8);
        QCOMPARE(wizard.startLabel(), 8);
        // The block ends and destroys the wizard, so the second wizard can get 8 only from the
        // remembered value.
        rememberStartLabel(wizard.startLabel());
    }
    TfmPrintMaster again;
    QCOMPARE(again.startLabel(), 8);
    rememberStartLabel(1);
}

void TestDialogs::calibrationAnswersAreChecked_data() {
    QTest::addColumn<double>("shiftX");
    QTest::addColumn<double>("rulerY");
    QTest::addColumn<QString>("reason");
    // reason is a part of the message the dialog must show; an empty reason means the answers
    // pass.
    QTest::newRow("fine") << 1.5 << 99.5 << QString();
    QTest::newRow("shift over 20 mm") << 25.0 << 100.0 << QStringLiteral("больше 20 мм");
    QTest::newRow("ruler 10 % short") << 0.0 << 85.0 << QStringLiteral("10 %");
}

// Likely typing errors are refused in the dialog with the reason, nothing stored.
void TestDialogs::calibrationAnswersAreChecked() {
    QFETCH(double, shiftX);
    QFETCH(double, rulerY);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("DefParametrs.ini"));
    TfmPrinterCalibration d(settings, nullptr, {QStringLiteral("Shop_Laser")});
    QCOMPARE(d.printedRulerX(), 100.0); // A4 unless the printer says otherwise
    d.shiftXBox()->setValue(shiftX);
    d.rulerYBox()->setValue(rulerY);
    // accept() checks the answers first. A refusal leaves the dialog not accepted, shows the
    // reason and writes no settings file.
    d.accept();
    QCOMPARE(d.result() == QDialog::Accepted, reason.isEmpty());
    QVERIFY2(d.reasonLabel()->text().contains(reason), qPrintable(d.reasonLabel()->text()));
    QCOMPARE(QFile::exists(settings), reason.isEmpty());
}

void TestDialogs::calibrationIsKeptPerPrinter() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("DefParametrs.ini"));
    {
        TfmPrinterCalibration d(settings, nullptr,
                                {QStringLiteral("Shop_Laser"), QStringLiteral("Термопринтер")});
        // Index 1 selects the second printer, and only its answers must be stored.
        d.printerBox()->setCurrentIndex(1);
        d.shiftXBox()->setValue(-2);
        d.shiftYBox()->setValue(1.5);
        d.rulerXBox()->setValue(101);
        // When the screenshot folder variable is set, the dialog is shown and saved as
        // calibration.png there; otherwise it is never shown.
        if (const QString shots = qEnvironmentVariable("VESTORA_SHOT_DIR"); !shots.isEmpty()) {
            d.show();
            (void)QTest::qWaitForWindowExposed(&d);
            d.grab().save(shots + QStringLiteral("/calibration.png"));
        }
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // A shift of -2 and 1.5, and an X ruler of 101 mm against 100, give scaleX 1.01; the untouched
    // Y ruler keeps 1.
    QCOMPARE(readPrintCalibration(IniFile(settings), QStringLiteral("Термопринтер")),
             (PrintCalibration{-2, 1.5, 1.01, 1}));
    // The first printer was not chosen, so it stays at the default.
    QCOMPARE(readPrintCalibration(IniFile(settings), QStringLiteral("Shop_Laser")),
             PrintCalibration());
    // Opened again, the printer's answers are shown as they were given.
    TfmPrinterCalibration again(settings, nullptr,
                                {QStringLiteral("Shop_Laser"), QStringLiteral("Термопринтер")});
    // Opened again, the dialog starts on the first printer showing 0. Switching to the second
    // loads its stored answers, with the ruler showing 101 again.
    QCOMPARE(again.shiftXBox()->value(), 0.0);
    again.printerBox()->setCurrentIndex(1);
    QCOMPARE(again.shiftXBox()->value(), -2.0);
    QCOMPARE(again.rulerXBox()->value(), 101.0);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
