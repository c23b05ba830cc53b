// The window and vestora-print from one program folder: what the window stores, the batch tool
// reads, and the same cards give the same tags from both.
#include "baselifecycle.h"
#include "cardbase.h"
#include "firmname.h"
#include "mainwindow.h"
#include "previewtext.h"
#include "previewwindow.h"
#include "programfolder.h"
#include "testprompter.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const QString kLarge = QStringLiteral("Большие ценники.frf");
const QString kMiddle = QStringLiteral("Средние ценники.frf");
const QString kSmall = QStringLiteral("Маленькие ценники.frf");

const QList<TestCard> kCards = {
    {"Платье летнее", 2990, "шт.", 2, "П-17", 1, "4610181590830", "Платья"},
    {"Носки", 149.9, "пара", 3, "Н-2", 1, "4600000000015"},
    {"Шарф", 700, "шт.", 1, "Ш-5"},
};

// The text of a PDF's first page in drawing order.
QString firstPageText(const QString &pdf) {
    return pdfText(pdf, 1, 1);
}

// A program folder as installed by hand: the empty base, vestora-print and the shipped
// templates side by side, and two equal card bases (printing marks tags in the base it reads).
struct SharedFolder {
    ProgramFolder folder;
    QString windowBase;
    QString batchBase;

    SharedFolder() {
        QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("Template")));
        for (const QString &name : {kLarge, kMiddle, kSmall})
            QVERIFY(QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Template/") + name,
                                folder.path(QStringLiteral("Template/") + name)));
        QVERIFY(QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/vestora-print"),
                            folder.path(QStringLiteral("vestora-print"))));
        windowBase = folder.path(QStringLiteral("window.cloth"));
        batchBase = folder.path(QStringLiteral("batch.cloth"));
        QVERIFY(makeCardBase(windowBase, kCards));
        QVERIFY(makeCardBase(batchBase, kCards));
    }

    // vestora-print of this folder run from another working folder; its PDF's path.
    QString printBatch(const QString &templateName, const QStringList &selection) {
        const QString pdf = folder.path(QStringLiteral("batch-") + templateName + ".pdf");
        QTemporaryDir work;
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.start(
            folder.path(QStringLiteral("vestora-print")),
            QStringList{batchBase} + selection +
                QStringList{QStringLiteral("--template"), templateName, QStringLiteral("-o"), pdf});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            qWarning() << process.readAllStandardError();
            return {};
        }
        return pdf;
    }
};

// The main window on the shared folder; previews are printed to PDF.
struct Window {
    explicit Window(SharedFolder &shared)
        : shared(shared) {
        prompter.onExec = [this](QDialog *dialog) { return exec(dialog); };
        window =
            std::make_unique<TfmMainVestora>(shared.folder.folder(), shared.windowBase, &prompter);
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~Window() {
        if (window)
            window->hide();
    }

    int exec(QDialog *dialog) {
        if (auto *firm = qobject_cast<TfmNameFirm *>(dialog)) {
            firm->dxEdit1->setText(firmName);
            firm->dxEdit2->setText(firmAddress);
            return QDialog::Accepted;
        }
        if (auto *preview = qobject_cast<PreviewWindow *>(dialog)) {
            const QString pdf =
                shared.folder.path(QStringLiteral("window-%1.pdf").arg(printed.size()));
            printedText(preview, pdf);
            printed.append(pdf);
        }
        return QDialog::Rejected;
    }

    SharedFolder &shared;
    TestPrompter prompter;
    std::unique_ptr<TfmMainVestora> window;
    QString firmName;
    QString firmAddress;
    QStringList printed; // PDFs of the previews shown
};

} // namespace

class TestWindowAndBatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void organisationTypedInTheWindow();
    void sameTagsFromBoth_data();
    void sameTagsFromBoth();
};

// What the organisation dialog takes is what the batch tool of the same folder prints, once
// the window has closed as well as while it is open.
void TestWindowAndBatch::organisationTypedInTheWindow() {
    SharedFolder shared;
    {
        Window w(shared);
        w.firmName = QStringLiteral("ИП Ёлкина «Лён и шерсть»");
        w.firmAddress = QStringLiteral("г. Кострома, ул. Советская, 5");
        w.window->actions().aFirmName->trigger();
        QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")), QStringList());
        QCOMPARE(w.window->base()->FirmName, w.firmName);

        const QString open = shared.printBatch(QStringLiteral("large"), {QStringLiteral("--all")});
        QVERIFY(!open.isEmpty());
        const QString text = firstPageText(open);
        QVERIFY2(text.contains(w.firmName), qPrintable(text));
        QVERIFY2(text.contains(w.firmAddress), qPrintable(text));
        w.window->close();
    }
    const QString closed = shared.printBatch(QStringLiteral("middle"), {QStringLiteral("--all")});
    QVERIFY(!closed.isEmpty());
    QVERIFY(firstPageText(closed).contains(QStringLiteral("ИП Ёлкина «Лён и шерсть»")));
}

void TestWindowAndBatch::sameTagsFromBoth_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("templateName");
    QTest::newRow("large") << QStringLiteral("aPrintLagre") << QStringLiteral("large");
    QTest::newRow("middle") << QStringLiteral("aPrintMidle") << QStringLiteral("middle");
    QTest::newRow("small") << QStringLiteral("aPrintSmall") << QStringLiteral("small");
}

// Every card selected in the window against --all: the first page reads the same.
void TestWindowAndBatch::sameTagsFromBoth() {
    QFETCH(QString, command);
    QFETCH(QString, templateName);

    SharedFolder shared;
    Window w(shared);
    w.firmName = QStringLiteral("Ателье «Ёлка»");
    w.firmAddress = QStringLiteral("г. Ярославль, пр. Ленина, 1");
    w.window->actions().aFirmName->trigger();
    w.window->actions().aSelectAll->trigger();
    w.window->findChild<QAction *>(command)->trigger();
    QCOMPARE(w.prompter.shown.size(), 0);
    QCOMPARE(w.printed.size(), 1);

    const QString batch = shared.printBatch(templateName, {QStringLiteral("--all")});
    QVERIFY(!batch.isEmpty());
    const QString fromWindow = firstPageText(w.printed[0]);
    QVERIFY2(fromWindow.contains(QStringLiteral("Платье летнее")), qPrintable(fromWindow));
    QVERIFY(fromWindow.contains(QStringLiteral("Ателье «Ёлка»")));
    QCOMPARE(fromWindow, firstPageText(batch));
}

QTEST_MAIN(TestWindowAndBatch)
#include "tst_windowandbatch.moc"
