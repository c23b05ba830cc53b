/*
 * Builds three templates, writes each to a temporary file and runs the print program on a private
 * copy of the demo base. Each run is judged by its exit code, its standard error text and whether
 * the PDF appeared. One template is the shipped small-tag template behind a byte order mark; the
 * other two are generated through ReportDocument and templateToBytes to cross the object limits.
 */
#include "report.h"
#include "templatefile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// vestora-print on templates that are too much, or saved by other editors: a clear message and
// exit code 2 with no PDF, or the tags.
namespace {

const QString kProgramDir = QStringLiteral(VESTORA_PROGRAM_DIR);

// A 20 by 20 mm sub-report at x mm on the band's top edge; the name includes x so the two on one
// band differ.
ReportObject subReport(int page, double x) {
    return {QStringLiteral("Sub%1").arg(x), Mm(x), Mm(0), Mm(20), Mm(20), {}, {},
            SubReportContent{page}};
}

// Tags over the print table; below them, sub-report pages that each show the next page twice.
QByteArray fanOutTemplate(int levels) {
    ReportDocument document;
    ReportPage tags;
    ReportBand data;
    data.dataSource = QStringLiteral("frDBDataSet1");
    data.objects = {subReport(1, 0)};
    tags.bands.append(data);
    document.pages.append(tags);
    // Each level holds two sub-reports of the next page, so the object count doubles per level: 30
    // levels give 2^30 copies, far over the limit the expected message names. The last level
    // points at page -1 rather than at a further page.
    for (int i = 1; i <= levels; ++i) {
        ReportPage page;
        ReportBand band;
        band.objects = {subReport(i < levels ? i + 1 : -1, 0),
                        subReport(i < levels ? i + 1 : -1, 20)};
        page.bands.append(band);
        document.pages.append(page);
    }
    return templateToBytes(document);
}

// Returns empty bytes when the shipped template can't be opened.
QByteArray shippedTemplate() {
    QFile file(kProgramDir + QStringLiteral("/Template/Маленькие ценники.frf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pads the first band of the first page with copies of its first object until there are count
// objects; 10001 is one past the limit in the expected message.
QByteArray manyObjects(int count) {
    ReportDocument document;
    templateFromBytes(shippedTemplate(), QStringLiteral("t.frf"), &document, nullptr);
    QList<ReportObject> &objects = document.pages[0].bands[0].objects;
    while (objects.size() < count)
        objects.append(objects.first());
    return templateToBytes(document);
}

} // namespace

class TestPrintLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void templates_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // A UTF-8 byte order mark ahead of a valid template must be accepted: exit code 0, and an
        // empty expected message, which any error text contains.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + shippedTemplate() << 0 << QString();
        QTest::newRow("sub-reports fanning out")
            << fanOutTemplate(30) << 2 << "Отчёт вышел бы больше 2000000 объектов";
        QTest::newRow("too many objects")
            << manyObjects(10001) << 2 << "в шаблоне 10001 объектов, больше 10000";
    }

    void templates() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString frf = dir.filePath(QStringLiteral("t.frf"));
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        QFile file(frf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // A copy: a print run marks the printed tags in the base it reads.
        const QString base = dir.filePath(QStringLiteral("demo.cloth"));
        QVERIFY(QFile::copy(kProgramDir + QStringLiteral("/examples/demo.cloth"), base));
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
        QProcess print;
        print.start(kProgramDir + QStringLiteral("/vestora-print"),
                    {base, QStringLiteral("--all"), QStringLiteral("--template"), frf,
                     QStringLiteral("-o"), pdf});
        // A five-minute ceiling makes a runaway template fail the test instead of hanging it.
        QVERIFY2(print.waitForFinished(300000), "vestora-print hangs");
        const QString err = QString::fromUtf8(print.readAllStandardError());
        QCOMPARE(print.exitStatus(), QProcess::NormalExit);
        QVERIFY2(print.exitCode() == exitCode, qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        // A PDF must exist exactly when the run succeeded; a refused template leaves none.
        QCOMPARE(QFile::exists(pdf), exitCode == 0);
    }
};

QTEST_MAIN(TestPrintLimits)
#include "tst_printlimits.moc"
