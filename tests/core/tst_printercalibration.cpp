/*
 * Checks the printer calibration in three ways. First, which measured cross shifts and printed
 * ruler lengths fromMeasurement accepts. Second, that the correction it builds cancels a modelled
 * printer distortion across the whole page. Third, that calibrations round-trip through the INI
 * settings per printer. The measurement cases run as a data-driven slot: each row pairs two shifts
 * and two printed ruler lengths against a 100 mm nominal ruler with the expected verdict. The
 * storage tests write to a settings file in a temporary folder, so nothing outside it is touched.
 */
#include "cp1251.h"
#include "inifile.h"
#include "printercalibration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPrinterCalibration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void measurementsAreChecked_data() {
        QTest::addColumn<double>("shiftX");
        QTest::addColumn<double>("shiftY");
        QTest::addColumn<double>("rulerX");
        QTest::addColumn<double>("rulerY");
        QTest::addColumn<bool>("accepted");
        // An exact print needs no correction: no shift, and both rulers print at their nominal 100
        // mm.
        QTest::newRow("exact") << 0.0 << 0.0 << 100.0 << 100.0 << true;
        QTest::newRow("usual") << 1.5 << -2.0 << 99.0 << 101.2 << true;
        // The bounds are inclusive: shifts of exactly plus or minus 20 mm, and rulers of 90 and
        // 110 mm against 100 mm, are accepted, while 20.5 mm or 110.5 mm is refused.
        QTest::newRow("20 mm is the most") << 20.0 << -20.0 << 100.0 << 100.0 << true;
        QTest::newRow("10 % is the most") << 0.0 << 0.0 << 90.0 << 110.0 << true;
        QTest::newRow("shift over 20 mm") << 20.5 << 0.0 << 100.0 << 100.0 << false;
        QTest::newRow("negative shift over 20 mm") << 0.0 << -25.0 << 100.0 << 100.0 << false;
        // A ruler of 10 against a nominal 100 gives a scale of 0.1, far outside the 10 % band, so
        // a unit slip is refused.
        QTest::newRow("ruler 10 cm typed as 10") << 0.0 << 0.0 << 10.0 << 100.0 << false;
        QTest::newRow("ruler over 10 % long") << 0.0 << 0.0 << 100.0 << 110.5 << false;
        // A ruler of zero would make a scale of zero, and the row expects it refused.
        QTest::newRow("no ruler") << 0.0 << 0.0 << 0.0 << 100.0 << false;
        // NaN is false in every comparison, so this row expects a non-number to be refused rather
        // than to pass a range test.
        QTest::newRow("not a number") << qQNaN() << 0.0 << 100.0 << 100.0 << false;
    }

    void measurementsAreChecked() {
        QFETCH(double, shiftX);
        QFETCH(double, shiftY);
        QFETCH(double, rulerX);
        QFETCH(double, rulerY);
        QFETCH(bool, accepted);
        PrintCalibration c;
        QString error;
        QCOMPARE(
            PrintCalibration::fromMeasurement(shiftX, shiftY, rulerX, rulerY, 100, 100, &c, &error),
            accepted);
        // The error text is filled exactly when the measurement is refused, so an accepted call
        // must leave it empty.
        QCOMPARE(error.isEmpty(), accepted);
        if (accepted) {
            QCOMPARE(c.shiftX, shiftX);
            // The scale is the printed length over the nominal one: 101.2 mm printed for 100 mm
            // gives 1.012.
            QCOMPARE(c.scaleX, rulerX / 100);
            QCOMPARE(c.scaleY, rulerY / 100);
        }
    }

    // The correction undoes what the printer does to every point of the page, not only the
    // cross: corners, rulers' ends, the middle.
    void correctionPutsPointsInPlace() {
        PrintCalibration c;
        QVERIFY(PrintCalibration::fromMeasurement(1.5, -2.25, 98.5, 101, 100, 100, &c, nullptr));
        const QPointF cross = kCalibrationCross;
        // Models the printer: it scales each point about the cross by scaleX and scaleY, then
        // moves it by the measured shift. With scaleX 0.985 and shiftX 1.5, a point 10 mm right of
        // the cross lands 1.5 + 9.85 mm right of it.
        const auto printer = [&](const QPointF &p) {
            return QPointF(cross.x() + c.shiftX + c.scaleX * (p.x() - cross.x()),
                           cross.y() + c.shiftY + c.scaleY * (p.y() - cross.y()));
        };
        const QTransform correction = c.correction();
        for (const QPointF &p : {QPointF(0, 0), cross, QPointF(120, 20), QPointF(20, 120),
                                 QPointF(105, 148.5), QPointF(210, 297)}) {
            // Sending the corrected point through the model must give back the original point
            // within 1e-9 mm, at the corners, the rulers' ends and the middle alike. This holds
            // only if the correction is the exact inverse of the model.
            const QPointF landed = printer(correction.map(p));
            QVERIFY2(std::abs(landed.x() - p.x()) < 1e-9 && std::abs(landed.y() - p.y()) < 1e-9,
                     qPrintable(QStringLiteral("%1,%2 lands at %3,%4")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(landed.x())
                                    .arg(landed.y())));
        }
        // Measured from a shorter ruler (a small label), the scale is the same.
        PrintCalibration small;
        // 29.55 / 30 = 0.985 and 10.1 / 10 = 1.01: the same scales that a 100 mm ruler printed at
        // 98.5 and 101 would give.
        QVERIFY(PrintCalibration::fromMeasurement(0, 0, 29.55, 10.1, 30, 10, &small, nullptr));
        QVERIFY(std::abs(small.scaleX - 0.985) < 1e-12);
        QVERIFY(std::abs(small.scaleY - 1.01) < 1e-12);
        // A default-constructed calibration must map every point to itself.
        QVERIFY(PrintCalibration().correction().isIdentity());
    }

    // Kept per printer in a section of its own, in Windows-1251; other printers and other
    // sections stay as they were.
    void storedPerPrinter() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DefParametrs.ini"));
        IniFile settings(path);
        // A key in an unrelated section, written first, must survive the calibration writes
        // unchanged.
        settings.writeString(QStringLiteral("TfmMainVestora"), QStringLiteral("DEFAULT NAME_FIRM"),
                             QStringLiteral("Магазин"));
        const PrintCalibration office{1.5, -0.5, 0.99, 1.01};
        const PrintCalibration thermal{-3, 2.25, 1.02, 0.985};
        // The name holds brackets, an equals sign and a semicolon, all of which have meaning in
        // INI syntax if written into a key as they are.
        const QString strange = QStringLiteral("Принтер [этаж=2]; склад");
        writePrintCalibration(settings, QStringLiteral("Office_Laser"), office);
        writePrintCalibration(settings, strange, thermal);
        QCOMPARE(readPrintCalibration(settings, QStringLiteral("Office_Laser")), office);
        QCOMPARE(readPrintCalibration(settings, strange), thermal);
        // A printer that was never written reads back as the default calibration.
        QCOMPARE(readPrintCalibration(settings, QStringLiteral("Never_Calibrated")),
                 PrintCalibration());
        QCOMPARE(settings.readString(QStringLiteral("TfmMainVestora"),
                                     QStringLiteral("DEFAULT NAME_FIRM"), {}),
                 QStringLiteral("Магазин"));
        // Written anew, the printer's values change and nothing is added.
        const PrintCalibration again{0.5, 0.5, 1, 1};
        writePrintCalibration(settings, strange, again);
        QCOMPARE(readPrintCalibration(settings, strange), again);
        // Eight keys means four values for each of the two printers, so rewriting a printer
        // replaced its keys instead of adding more.
        QCOMPARE(settings.keys(kCalibrationSection).size(), 8);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The raw file bytes show the section header ending in CR LF.
        QVERIFY(bytes.contains("[PrinterCalibration]\r\n"));
        // The key is the printer name with '[', '=', ']' and ';' percent-encoded, followed by
        // '.ShiftX'. The expected line is encoded to Windows-1251 before the search, because the
        // file bytes are in that encoding.
        QVERIFY(
            bytes.contains(toCp1251(QStringLiteral("Принтер %5Bэтаж%3D2%5D%3B склад.ShiftX=0.5"))));
    }

    // A value edited by hand past the bounds does not throw a print off the paper.
    void absurdStoredValuesAreIgnored() {
        QTemporaryDir dir;
        IniFile settings(dir.filePath(QStringLiteral("DefParametrs.ini")));
        // Values inside the bounds are stored first; then one of them is overwritten by hand.
        writePrintCalibration(settings, QStringLiteral("P"), {2, 2, 1.01, 1.01});
        settings.writeString(kCalibrationSection, QStringLiteral("P.ScaleY"), QStringLiteral("3"));
        // A stored ScaleY of 3 is out of range, and the whole calibration falls back to the
        // default, not just that value.
        QCOMPARE(readPrintCalibration(settings, QStringLiteral("P")), PrintCalibration());
        settings.writeString(kCalibrationSection, QStringLiteral("P.ScaleY"),
                             QStringLiteral("много"));
        // A ScaleY text that is not a number reads as 1.0.
        QCOMPARE(readPrintCalibration(settings, QStringLiteral("P")).scaleY, 1.0);
    }
};

// QTEST_MAIN supplies main() and runs each private slot, calling a _data slot before the test of
// the same name.
QTEST_MAIN(TestPrinterCalibration)
#include "tst_printercalibration.moc"
