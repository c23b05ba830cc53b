// Tags through a real print queue: a CUPS daemon (started here when none runs), a virtual PDF
// printer, the preview's own print step, and the PDF the printer made read back.
#include "calibrationdialog.h"
#include "inifile.h"
#include "labelsheet.h"
#include "previewwindow.h"
#include "printercalibration.h"
#include "report.h"
#include "templatefile.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

namespace {

// Longest wait, in ms, for the queue to turn a job into a finished PDF; also the poll limit in
// calibrationPagePrints.
constexpr int kTimeoutMs = 60000;
// Slack allowed, in mm, both for page sizes read back and for where a marker's edges may fall;
// checkSquare samples just this far inside and outside each edge.
constexpr double kTolerance = 0.2; // mm
// Pixels per millimetre of the rendered page: render asks pdftoppm for kPxPerMm × 25.4 = 254 dpi,
// so a point at (x, y) mm is pixel (10x, 10y).
constexpr double kPxPerMm = 10;    // rendered at 254 dpi

// Result of one external command: the exit code, or -1 when it timed out or crashed, and its
// output with stderr merged in.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a program to completion and collects everything it printed. A command that outlives
// timeoutMs is killed and reported as exit code -1 with a message instead of its output, so
// callers never block past the limit and need only check exitCode.
Run run(const QString &program, const QStringList &args, int timeoutMs = 30000) {
    QProcess process;
    // Merged so that the tools' error text lands in the output the QVERIFY2 and qWarning messages
    // show.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits again after kill so the killed process has ended before the QProcess goes out of
        // scope.
        process.waitForFinished();
        return {-1, QStringLiteral("%1 did not finish in time").arg(program)};
    }
    // A crash counts as -1 too, since exitCode() carries no meaning after an abnormal exit.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// True when lpstat -r reports a running CUPS scheduler; initTestCase uses it to decide whether to
// start cupsd and to wait until it is up.
bool schedulerRunning() {
    return run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
        .output.contains(QStringLiteral("scheduler is running"));
}

// A black square marking a place to find on the printed page.
ReportObject marker(const QString &name, double x, double y, double side) {
    // Black fill and a black pen of zero width: the square is meant to be solid, with its edges
    // where checkSquare looks for them.
    ShapeContent shape;
    shape.fillColor = Qt::black;
    shape.penWidth = Mm(0);
    shape.penColor = Qt::black;
    return ReportObject{name, Mm(x), Mm(y), Mm(side), Mm(side), {}, Qt::black, shape};
}

// Builds count records for the data source the bands name (frDBDataSet1, table tbl_Print). Names
// run Tag01, Tag02 and on, articles A-0, A-1 and on. Every record has size 48 and the same
// barcode, the one the roll test expects zbarimg to read back as EAN-13.
MemoryDataSource tags(int count) {
    MemoryDataSource source(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                            {QStringLiteral("Card_Name"), QStringLiteral("Articul"),
                             QStringLiteral("txt_Razmer"), QStringLiteral("Barcode")});
    for (int i = 0; i < count; ++i)
        source.addRecord({QStringLiteral("Tag%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                          QStringLiteral("A-%1").arg(i), QStringLiteral("48"),
                          QStringLiteral("4601234567893")});
    return source;
}

} // namespace

// Prints through a CUPS queue made for the run: initTestCase sets it up and cleanupTestCase
// removes it. The test slots share the queue, the output folder and the job counter.
class TestCupsPrint : public QObject {
    Q_OBJECT

private:
    QProcess *m_cupsd = nullptr; // the daemon this test started, if any
    // Queue name, unique per process by its PID; it stays empty until initTestCase gets that far,
    // which tells cleanupTestCase whether there is a queue to remove.
    QString m_printer;
    // Path of the cups-pdf config written for this queue, removed in cleanupTestCase.
    QString m_queueConfig;
    // Folder cups-pdf writes the printed PDFs into; it sits under the temp path and is opened to
    // all users in initTestCase so the backend can write there.
    QTemporaryDir m_out{QDir::tempPath() + QStringLiteral("/vestora-cups-XXXXXX")};
    // Scratch folder for the rendered page images and the ini files the tests write.
    QTemporaryDir m_work;
    // Jobs sent so far. render names its image after this count, so each job gets a fresh image
    // and the roll test finds the last one as page<m_jobs>.pgm.
    int m_jobs = 0;

    // Prints the pages through the preview's print step on the virtual printer; gives the PDF
    // the printer wrote.
    QString printThroughQueue(const PageSource &pages, const QString &settingsPath) {
        // Snapshot of the PDFs already present, so the wait below picks only the file this job
        // adds.
        const QStringList before = QDir(m_out.path()).entryList({QStringLiteral("*.pdf")});
        PreviewWindow preview(pages);
        bool asked = false;
        // Stands in for the print dialog: it picks the test queue and accepts. If it is never
        // called, the preview did not reach printing.
        preview.setPrintDialog([&](QPrinter *printer, QWidget *) {
            asked = true;
            printer->setPrinterName(m_printer);
            return true;
        });
        QString error;
        preview.setErrorBox([&](const QString &text, QWidget *) { error = text; });
        // A fresh IniFile is read on every lookup, so a calibration written just before the call
        // is the one applied.
        preview.setCalibrationLookup(
            [&](const QString &name) { return readPrintCalibration(IniFile(settingsPath), name); });
        preview.print();
        if (!asked || !error.isEmpty()) {
            qWarning() << "print failed:" << error;
            return {};
        }
        // Counted only for jobs actually handed to the queue, which keeps render's file names in
        // step with the jobs.
        ++m_jobs;
        // The queue works on its own time: wait for the new file and for it to be finished.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kTimeoutMs) {
            const QStringList now = QDir(m_out.path()).entryList({QStringLiteral("*.pdf")});
            for (const QString &name : now) {
                if (before.contains(name))
                    continue;
                const QString path = m_out.filePath(name);
                // A new file can appear before cups-pdf has finished it. It is taken only once
                // lpstat -o lists no pending jobs for the queue and pdfinfo can parse it.
                const bool queueDone =
                    run(QStringLiteral("lpstat"), {QStringLiteral("-o"), m_printer})
                        .output.trimmed()
                        .isEmpty();
                if (queueDone && run(QStringLiteral("pdfinfo"), {path}).exitCode == 0)
                    return path;
            }
            QThread::msleep(200);
        }
        // On timeout, lists the queue's jobs in all states to show where the job stuck.
        qWarning() << "no PDF from the queue;"
                   << run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                     QStringLiteral("-o"), m_printer})
                          .output;
        return {};
    }

    // Reads the first page size from pdfinfo's "Page size: W x H pts" line and converts points to
    // mm (× 25.4 / 72): A4's 595.276 × 841.89 pts gives 210 × 297 mm. A page rotated by 90 or 270
    // degrees has width and height swapped to match the page as seen. Gives an empty size when the
    // line is missing, which fails the callers' size checks.
    static QSizeF pageSizeMm(const QString &pdf) {
        const QString info = run(QStringLiteral("pdfinfo"), {pdf}).output;
        const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                           .match(info);
        if (!m.hasMatch())
            return {};
        QSizeF size(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
        if (info.contains(QRegularExpression(QStringLiteral("Page rot:\\s+(90|270)"))))
            size.transpose();
        return size;
    }

    // Renders the PDF's first page as a grayscale image at 254 dpi. With -singlefile pdftoppm
    // writes exactly base.pgm, which is loaded back; a failed run gives a null image.
    QImage render(const QString &pdf) {
        const QString base = m_work.filePath(QStringLiteral("page%1").arg(m_jobs));
        const Run r =
            run(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(kPxPerMm * 25.4), QStringLiteral("-gray"),
                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
        return r.exitCode == 0 ? QImage(base + QStringLiteral(".pgm")) : QImage();
    }

    // The square (mm) is black within kTolerance of its edges and white just outside them.
    static QString checkSquare(const QImage &page, const QRectF &mm) {
        // Shrunk and grown by the tolerance. Every pixel inside the shrunk rectangle must be dark
        // and the one-pixel ring just outside the grown one must be light, so each edge may sit
        // anywhere within ±kTolerance.
        const QRectF inner = mm.adjusted(kTolerance, kTolerance, -kTolerance, -kTolerance);
        const QRectF outer = mm.adjusted(-kTolerance, -kTolerance, kTolerance, kTolerance);
        // Pixels off the page count as white. A square reaching past the page edge therefore fails
        // the inside check there but passes the ring check.
        const auto gray = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < page.width() && y < page.height()
                       ? qGray(page.pixel(x, y))
                       : 255;
        };
        // Takes the pixel rows and columns lying wholly inside. For a 4 mm square at (3, 3), inner
        // spans 3.2 to 6.8 mm, giving pixels 32 to 67 each way; any of them lighter than gray 100
        // fails.
        for (int y = int(std::ceil(inner.top() * kPxPerMm));
             y < int(std::floor(inner.bottom() * kPxPerMm)); ++y)
            for (int x = int(std::ceil(inner.left() * kPxPerMm));
                 x < int(std::floor(inner.right() * kPxPerMm)); ++x)
                if (gray(x, y) > 100)
                    return QStringLiteral("white inside at %1,%2 mm")
                        .arg(x / kPxPerMm)
                        .arg(y / kPxPerMm);
        // The ring of pixels wholly outside the square grown by the tolerance.
        const int left = int(std::floor(outer.left() * kPxPerMm)) - 1;
        const int right = int(std::ceil(outer.right() * kPxPerMm));
        const int top = int(std::floor(outer.top() * kPxPerMm)) - 1;
        const int bottom = int(std::ceil(outer.bottom() * kPxPerMm));
        // For the same square the grown rectangle spans 2.8 to 7.2 mm, so the ring is at columns
        // and rows 27 and 72. The -1 on left and top skips pixel 28, which starts at 2.8 mm and so
        // lies inside the grown edge. Any ring pixel darker than gray 155 fails; these are the top
        // and bottom rows.
        for (int x = left; x <= right; ++x)
            for (int y : {top, bottom})
                if (gray(x, y) < 155)
                    return QStringLiteral("black outside at %1,%2 mm")
                        .arg(x / kPxPerMm)
                        .arg(y / kPxPerMm);
        // Then the left and right columns of the same ring.
        for (int y = top; y <= bottom; ++y)
            for (int x : {left, right})
                if (gray(x, y) < 155)
                    return QStringLiteral("black outside at %1,%2 mm")
                        .arg(x / kPxPerMm)
                        .arg(y / kPxPerMm);
        // Empty means the square passed; otherwise the result names the first failing pixel in mm.
        return {};
    }

private Q_SLOTS:
    // Skips the whole test case when a tool, the cups-pdf backend or root rights are missing.
    // Otherwise it makes sure a scheduler runs, writes the queue's cups-pdf config, adds the queue
    // and waits until Qt lists it.
    void initTestCase() {
        for (const char *tool : {"cupsd", "lpadmin", "lpstat", "pdfinfo", "pdftoppm", "zbarimg"}) {
            // Looked for only in /usr/sbin and /usr/bin, where cupsd and lpadmin are found even
            // when those folders are not on PATH.
            if (QStandardPaths::findExecutable(
                    QString::fromLatin1(tool),
                    {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed: run scripts/deps.sh")
                                     .arg(QLatin1String(tool))));
        }
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            QSKIP("printer-driver-cups-pdf is not installed: run scripts/deps.sh");
        if (geteuid() != 0)
            QSKIP("adding a printer and its output folder needs root (CI runs as root)");
        QVERIFY(m_out.isValid());
        // Opened to all users so the cups-pdf backend can write into it whatever user it runs as.
        QFile::setPermissions(m_out.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther);
        if (!schedulerRunning()) {
            // Started here only when no scheduler runs, with -f to keep it in the foreground as
            // this QProcess's child, so cleanupTestCase can stop it.
            m_cupsd = new QProcess(this);
            m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
            m_cupsd->start(QStringLiteral("/usr/sbin/cupsd"), {QStringLiteral("-f")});
            QVERIFY2(m_cupsd->waitForStarted(10000), "cupsd did not start");
            QElapsedTimer timer;
            timer.start();
            // Polls for up to 20 s and gives up early if cupsd exits; its output then goes into
            // the failure message.
            while (!schedulerRunning() && timer.elapsed() < 20000 &&
                   m_cupsd->state() == QProcess::Running)
                QThread::msleep(200);
            QVERIFY2(schedulerRunning(), qPrintable(QStringLiteral("cupsd did not come up: ") +
                                                    QString::fromLocal8Bit(m_cupsd->readAll())));
        }
        // The PID in the name keeps parallel runs from sharing a queue or its config file.
        m_printer = QStringLiteral("vestora-test-%1").arg(QCoreApplication::applicationPid());
        // cups-pdf reads the queue's own settings: where this queue's PDFs go.
        m_queueConfig = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_printer);
        QFile config(m_queueConfig);
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Out and AnonDirName both point at m_out, so jobs land there whatever user they are put
        // down to; UserUMask 0000 leaves the PDFs readable by the test.
        config.write(QStringLiteral("Out %1\nAnonDirName %1\nUserUMask 0000\n")
                         .arg(m_out.path())
                         .toLocal8Bit());
        config.close();
        // -v cups-pdf:/<queue> sends jobs to that backend under the queue's name, -E enables the
        // queue and lets it accept jobs, and -P gives it the cups-pdf PPD.
        const Run added =
            run(QStringLiteral("lpadmin"),
                {QStringLiteral("-p"), m_printer, QStringLiteral("-v"),
                 QStringLiteral("cups-pdf:/") + m_printer, QStringLiteral("-E"),
                 QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
        QVERIFY2(added.exitCode == 0, qPrintable(added.output));
        QElapsedTimer timer;
        timer.start();
        // Qt's list of printers can lag behind lpadmin, so this waits up to 10 s for the queue to
        // appear before any slot selects it.
        while (QPrinterInfo::printerInfo(m_printer).isNull() && timer.elapsed() < 10000)
            QThread::msleep(200);
        QVERIFY2(!QPrinterInfo::printerInfo(m_printer).isNull(), "the printer is not seen");
    }

    // Undoes initTestCase: removes the queue and its config, then stops cupsd only if this test
    // started it, killing it when it ignores termination for 10 s. After
    // vanishedPrinterKeepsThePreview the queue is already gone, and the lpadmin result is not
    // checked.
    void cleanupTestCase() {
        if (!m_printer.isEmpty())
            run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), m_printer});
        if (!m_queueConfig.isEmpty())
            QFile::remove(m_queueConfig);
        if (m_cupsd) {
            m_cupsd->terminate();
            if (!m_cupsd->waitForFinished(10000))
                m_cupsd->kill();
            m_cupsd->waitForFinished();
        }
    }

    // A 3 × 7 sheet of labels started at label 8: the page is A4 as it is, every label's marker
    // within 0.2 mm of its cell, the empty cells empty.
    void sheetPrintsInPlace() {
        QString error;
        const QList<LabelPreset> presets =
            readLabelPresets(QStringLiteral(VESTORA_SOURCE_DIR "/data/LabelPresets.json"), &error);
        QVERIFY2(!presets.isEmpty(), qPrintable(error));
        const LabelSheet sheet = presets.constFirst().sheet;
        // The first preset in the file is taken as the sheet; the cell loop below relies on its 21
        // cells in three columns.
        QCOMPARE(sheet.labelsPerSheet(), 21);
        // Objects are placed per label: two 4 mm markers at (3, 3) and (63, 35.3) mm within the
        // label, and the name text bound to the Card_Name field.
        ReportPage page = sheet.applyTo(ReportPage());
        TextContent name;
        name.text = QStringLiteral("[tbl_Print.\"Card_Name\"]");
        name.fontSize = 12;
        ReportBand &band = page.bands.first();
        band.dataSource = QStringLiteral("frDBDataSet1");
        band.objects = {
            marker(QStringLiteral("M1"), 3, 3, 4), marker(QStringLiteral("M2"), 63, 35.3, 4),
            ReportObject{QStringLiteral("Name"), Mm(10), Mm(15), Mm(50), Mm(8), {}, {}, name}};
        Report report;
        report.document().pages = {page};
        // Ten tags started at label 8 fill cells 8 to 17, leaving cells 1 to 7 and 18 to 21 empty.
        MemoryDataSource source = tags(10);
        report.addDataSource(&source);
        PrepareOptions options;
        options.startLabel = 8;
        const auto prepared = report.prepare({}, options);
        QVERIFY(prepared);

        const QString pdf =
            printThroughQueue(*prepared, m_work.filePath(QStringLiteral("none.ini")));
        QVERIFY(!pdf.isEmpty());
        const QSizeF size = pageSizeMm(pdf);
        QVERIFY2(
            std::abs(size.width() - 210) < kTolerance && std::abs(size.height() - 297) < kTolerance,
            qPrintable(QStringLiteral("page %1 × %2 mm").arg(size.width()).arg(size.height())));
        const QImage image = render(pdf);
        QVERIFY(!image.isNull());
        for (int cell = 0; cell < 21; ++cell) {
            // Cells fill row by row: zero-based cell n sits in column n % 3 and row n / 3, offset
            // from the margins by the pitches. Cell 7, the eighth label, is column 1 of row 2.
            const QPointF origin(sheet.marginLeft.value() + (cell % 3) * sheet.pitchX().value(),
                                 sheet.marginTop.value() + (cell / 3) * sheet.pitchY().value());
            const QRectF first(origin + QPointF(3, 3), QSizeF(4, 4));
            const QRectF second(origin + QPointF(63, 35.3), QSizeF(4, 4));
            // Zero-based cells 7 to 16 hold the ten tags. The rest get only a spot check at the
            // first marker's centre, which must be near white (gray above 200).
            if (cell < 7 || cell >= 17) {
                // An empty cell: nothing where its markers would be.
                QVERIFY2(qGray(image.pixel((first.center() * kPxPerMm).toPoint())) > 200,
                         qPrintable(QStringLiteral("cell %1 is not empty").arg(cell + 1)));
                continue;
            }
            for (const QRectF &square : {first, second}) {
                const QString why = checkSquare(image, square);
                QVERIFY2(why.isEmpty(),
                         qPrintable(QStringLiteral("cell %1: %2").arg(cell + 1).arg(why)));
            }
        }
    }

    // The shipped 58 × 40 roll template: one label a page, the page exactly the label, its
    // barcode readable; then the printer's calibration moves it by the shift kept for it.
    void rollPrintsInPlaceAndCalibrated() {
        Report report;
        QString error;
        QCOMPARE(
            report.load(QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/Термоэтикетка 58×40.frf"),
                        &error),
            Report::LoadResult::Loaded);
        // Markers small enough for blank spots of the 58 × 40 label. The second, at 56 mm with a
        // 1.2 mm side, ends at 57.2 mm, inside the 58 mm width.
        ReportBand &band = report.document().pages[0].bands[0];
        // Where the tag leaves the label blank, and still on it when shifted.
        band.objects.append(marker(QStringLiteral("M1"), 3, 3, 1.2));
        band.objects.append(marker(QStringLiteral("M2"), 56, 10, 1.2));
        MemoryDataSource source = tags(2);
        report.addDataSource(&source);
        // Supplies the value named Стоимость, which the template asks for and the data source does
        // not hold.
        report.setValueCallback([](const QString &name, QVariant &value) {
            if (name == QStringLiteral("Стоимость"))
                value = QStringLiteral("1299 р.");
        });
        const auto prepared = report.prepare();
        QVERIFY(prepared);
        // One page per tag on a roll.
        QCOMPARE(prepared->pageCount(), 2);

        const QString settings = m_work.filePath(QStringLiteral("DefParametrs.ini"));
        // First with a default calibration, then with a non-default one. Each is written to the
        // ini before printing, so the preview's lookup finds it under m_printer.
        for (const PrintCalibration &calibration :
             {PrintCalibration(), PrintCalibration{1.5, -1, 1, 1}}) {
            IniFile ini(settings);
            writePrintCalibration(ini, m_printer, calibration);
            const QString pdf = printThroughQueue(*prepared, settings);
            QVERIFY(!pdf.isEmpty());
            const QSizeF size = pageSizeMm(pdf);
            QVERIFY2(
                std::abs(size.width() - 58) < kTolerance &&
                    std::abs(size.height() - 40) < kTolerance,
                qPrintable(QStringLiteral("page %1 × %2 mm").arg(size.width()).arg(size.height())));
            const QImage image = render(pdf);
            QVERIFY(!image.isNull());
            // The correction moves the drawing against the printer's own shift.
            const QPointF moved(-calibration.shiftX, -calibration.shiftY);
            for (const QRectF &square : {QRectF(3, 3, 1.2, 1.2), QRectF(56, 10, 1.2, 1.2)}) {
                const QString why = checkSquare(image, square.translated(moved));
                QVERIFY2(why.isEmpty(), qPrintable(why));
            }
            // render left this job's image at page<m_jobs>.pgm; zbarimg -q prints only the decoded
            // symbols, as TYPE:data.
            const Run decoded = run(
                QStringLiteral("zbarimg"),
                {QStringLiteral("-q"), m_work.filePath(QStringLiteral("page%1.pgm")).arg(m_jobs)});
            QVERIFY2(decoded.output.contains(QStringLiteral("EAN-13:4601234567893")),
                     qPrintable(decoded.output));
        }
    }

    // The calibration dialog prints its page on the printer chosen: the cross's centre where
    // the page says, the rulers' tens where they should be.
    void calibrationPagePrints() {
        // The dialog prints by itself rather than through PreviewWindow, so this slot does its own
        // wait for a new PDF and an empty queue.
        const QStringList before = QDir(m_out.path()).entryList({QStringLiteral("*.pdf")});
        TfmPrinterCalibration dialog(m_work.filePath(QStringLiteral("calibration.ini")), nullptr,
                                     {m_printer});
        // On failure the dialog's reason label carries the explanation.
        QVERIFY2(dialog.printPage(), qPrintable(dialog.reasonLabel()->text()));
        ++m_jobs;
        QString pdf;
        QElapsedTimer timer;
        timer.start();
        while (pdf.isEmpty() && timer.elapsed() < kTimeoutMs) {
            for (const QString &name : QDir(m_out.path()).entryList({QStringLiteral("*.pdf")})) {
                if (!before.contains(name) &&
                    run(QStringLiteral("lpstat"), {QStringLiteral("-o"), m_printer})
                        .output.trimmed()
                        .isEmpty())
                    pdf = m_out.filePath(name);
            }
            QThread::msleep(200);
        }
        QVERIFY(!pdf.isEmpty());
        const QSizeF size = pageSizeMm(pdf);
        const QImage image = render(pdf);
        QVERIFY(!image.isNull());
        // Setting VESTORA_SHOT_DIR saves the rendered page for checking by eye.
        if (const QString shot = qEnvironmentVariable("VESTORA_SHOT_DIR"); !shot.isEmpty())
            image.save(shot + QStringLiteral("/calibration-page.png"));
        // Samples one pixel at a point given in mm; darker than gray 128 counts as ink.
        const auto dark = [&](double x, double y) {
            return qGray(image.pixel(QPointF(x * kPxPerMm, y * kPxPerMm).toPoint())) < 128;
        };
        // The cross's arms run through (20, 20): dark on them, light beside them.
        const QPointF c = kCalibrationCross;
        QVERIFY(dark(c.x() - 10, c.y()) && dark(c.x(), c.y() - 10));
        // Points 0.4 mm to either side of each arm must be light, which bounds the arms' width and
        // pins them to the cross's centre.
        QVERIFY(!dark(c.x() - 10, c.y() - 0.4) && !dark(c.x() - 10, c.y() + 0.4));
        QVERIFY(!dark(c.x() - 0.4, c.y() - 10) && !dark(c.x() + 0.4, c.y() - 10));
        // The ten-millimetre ticks of the ruler stand on whole tens from the cross.
        for (double at : {10.0, 50.0, dialog.printedRulerX()})
            QVERIFY2(dark(c.x() + at, c.y() + 3) && !dark(c.x() + at - 0.5, c.y() + 3),
                     qPrintable(QStringLiteral("tick at %1 mm").arg(at)));
        // The page size is bounded only from below; this slot does not fix the paper.
        QVERIFY(size.width() > 100 && size.height() > 100);
    }

    // The printer chosen in the dialog is removed before the print starts: a clear message
    // naming it, nothing printed, the preview still open. Runs last: the queue is gone after.
    void vanishedPrinterKeepsThePreview() {
        Report report;
        QVERIFY(report.load(
                    QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/Термоэтикетка 43×25.frf")) ==
                Report::LoadResult::Loaded);
        MemoryDataSource source = tags(1);
        report.addDataSource(&source);
        const auto prepared = report.prepare();
        QVERIFY(prepared);
        PreviewWindow preview(*prepared);
        preview.show();
        // Sets the queue on the printer and then deletes the queue, so the preview gets an
        // accepted dialog for a printer that no longer exists.
        preview.setPrintDialog([&](QPrinter *printer, QWidget *) {
            printer->setPrinterName(m_printer);
            run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), m_printer});
            return true;
        });
        QStringList shown;
        preview.setErrorBox([&](const QString &text, QWidget *) { shown.append(text); });
        bool printed = false;
        // pagesPrinted must not fire, and the single error must name the printer.
        connect(&preview, &PreviewWindow::pagesPrinted, this, [&] { printed = true; });
        preview.print();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(m_printer) && shown[0].contains(QStringLiteral("недоступен")),
                 qPrintable(shown[0]));
        QVERIFY(!printed);
        QVERIFY(preview.isVisible());
    }
};

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
