/*
 * Runs runWithProgress over a counting loop, once to the end and once cancelling the dialog
 * partway. The work gets a progress callback that returns false once the run is cancelled, and
 * runWithProgress returns whether the work finished.
 */
#include "progresswindow.h"

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>
#include <QtTest>

class TestProgressWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsToTheEnd();
    void userCancels();
};

void TestProgressWindow::runsToTheEnd() {
    QWidget parent;
    int last = -1;
    const bool done = runWithProgress(&parent, QStringLiteral("Построение"), [&](auto progress) {
        for (int i = 0; i <= 50; ++i) {
            // Each step is reported before it is recorded, so a false return stops the loop before
            // last moves on.
            if (!progress(i, 50))
                return;
            last = i;
        }
    });
    QVERIFY(done);
    QCOMPARE(last, 50);
}

// Cancelling stops the work at its next report and the run says so.
void TestProgressWindow::userCancels() {
    QWidget parent;
    parent.show();
    int last = -1;
    const bool done = runWithProgress(&parent, QStringLiteral("Построение"), [&](auto progress) {
        for (int i = 0; i <= 1000; ++i) {
            if (!progress(i, 1000))
                return;
            last = i;
            // Cancelling right after recording 10 makes the report for 11 return false, so last
            // stays at 10; the dialog is reached as a child of parent.
            if (i == 10)
                parent.findChild<QProgressDialog *>()->cancel();
        }
    });
    QVERIFY(!done);
    QCOMPARE(last, 10);
}

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
