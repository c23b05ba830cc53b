#include "pdfwriter.h"
#include "report.h"
#include "reportdocs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Pages that flow to the writer one at a time, built on a second thread, give the same pages
// as the pages built in full for the preview: same texts at the same places, same checks, same
// budget.
class TestPageFlow : public QObject {
    Q_OBJECT

private:
    // Every word of every page with its box, as pdftotext reads it; the creation time left out.
    static QString wordBoxes(const QString &pdf) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(60000))
            return {};
        QStringList lines = QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n');
        lines.removeIf([](const QString &line) { return line.contains("CreationDate"); });
        return lines.join('\n');
    }

    // tbl_Print with every field the shipped templates read; names, prices and codes vary, and
    // some cards have no barcode or one that cannot print.
    static MemoryDataSource shopTags(int count) {
        MemoryDataSource source(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                                {"Card_Name", "Card_Price", "Card_Unit", "Sertificat", "Articul",
                                 "Memo", "Barcode", "txt_Country", "txt_Contragent_Name",
                                 "txt_Contragent_UAdres", "txt_Mark", "txt_Material",
                                 "txt_Razmer"});
        const QStringList names = {QStringLiteral("Платье летнее"),
                                   QStringLiteral("Куртка демисезонная с капюшоном и поясом, "
                                                  "очень длинное наименование товара"),
                                   QStringLiteral("Носки")};
        for (int i = 0; i < count; ++i) {
            QString code = QStringLiteral("460%1").arg(i, 9, 10, QLatin1Char('0'));
            if (i % 7 == 3)
                code.clear();
            else if (i % 11 == 5)
                code = QStringLiteral("ABC");
            source.addRecord({QStringLiteral("%1 №%2").arg(names[i % 3]).arg(i + 1), 99.5 + i * 3,
                              QStringLiteral("шт"), QStringLiteral("РОСС RU"),
                              QStringLiteral("A-%1").arg(i), QString(), code,
                              QStringLiteral("Россия"), QStringLiteral("ООО «Швея»"),
                              QStringLiteral("г. Тверь"), QStringLiteral("Веснушка"),
                              QStringLiteral("хлопок 100%"), QString::number(40 + i % 10)});
        }
        return source;
    }

    static void setShopValues(Report &report, MemoryDataSource &source) {
        report.setValueCallback([&source](const QString &name, QVariant &value) {
            const double price = source.fieldValue(QStringLiteral("Card_Price")).toDouble();
            if (name == QStringLiteral("Организация"))
                value = QStringLiteral("ООО «Веснота»");
            else if (name == QStringLiteral("РУБ"))
                value = static_cast<int>(price);
            else if (name == QStringLiteral("КОП"))
                value = QStringLiteral("%1").arg(qRound(price * 100) % 100, 2, 10, QChar('0'));
            else if (name == QStringLiteral("Старая цена"))
                value = price * 1.25;
            else if (name == QStringLiteral("Скидка"))
                value = 20;
        });
    }

private Q_SLOTS:
    void flowingPdfMatchesKeptPdf_data() {
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<int>("tags");
        QTest::newRow("3 × 7 sheet") << QString() << 50;
        for (const char *name : {"Большие ценники.frf", "Средние ценники.frf",
                                 "Маленькие ценники.frf", "Ценники со скидкой.frf"})
            QTest::newRow(name) << QString::fromUtf8(name) << 70;
    }

    void flowingPdfMatchesKeptPdf() {
        QFETCH(QString, templateFile);
        QFETCH(int, tags);
        MemoryDataSource source = shopTags(tags);
        Report report;
        report.setTitle(QStringLiteral("Веснота"));
        if (templateFile.isEmpty()) {
            report.setDocument(tagSheet());
        } else {
            QString error;
            QCOMPARE(
                report.load(QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/") + templateFile,
                            &error),
                Report::LoadResult::Loaded);
        }
        report.addDataSource(&source);
        setShopValues(report, source);
        PrepareOptions options;
        options.omitFaulty = true;

        QTemporaryDir dir;
        const QString keptPdf = dir.filePath(QStringLiteral("kept.pdf"));
        const QString flowPdf = dir.filePath(QStringLiteral("flow.pdf"));
        QList<ReportProblem> keptProblems;
        QList<ReportProblem> flowProblems;
        const std::unique_ptr<PreparedReport> kept = report.prepare({}, options, &keptProblems);
        QVERIFY(kept && kept->pageCount() > 1);
        QVERIFY(writePdf(*kept, keptPdf));
        const std::unique_ptr<PageFlow> flow = report.flow(options, &flowProblems);
        QVERIFY(flow);
        QCOMPARE(flow->pageCount(), kept->pageCount());
        QString error;
        QVERIFY2(writePdf(*flow, flowPdf, &error), qPrintable(error));
        flow->finish();

        const QString keptText = wordBoxes(keptPdf);
        QVERIFY(keptText.contains(QStringLiteral("Платье")));
        QCOMPARE(wordBoxes(flowPdf), keptText);
        // The same tags checked the same way.
        QCOMPARE(flowProblems.size(), keptProblems.size());
        for (qsizetype i = 0; i < keptProblems.size(); ++i) {
            QCOMPARE(flowProblems[i].record, keptProblems[i].record);
            QCOMPARE(flowProblems[i].reason, keptProblems[i].reason);
        }
    }

    // Pages come one at a time, in order, each holding its own page's items.
    void pagesComeOneAtATime() {
        MemoryDataSource source = shopTags(50);
        Report report;
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        const std::unique_ptr<PreparedReport> kept = report.prepare();
        const std::unique_ptr<PageFlow> flow = report.flow();
        QList<int> done;
        flow->setProgress([&](int records, int total) {
            done.append(records);
            return total == 50;
        });
        for (int page = 0; page < kept->pageCount(); ++page) {
            const std::unique_ptr<PreparedReport> one = flow->takeNextPage();
            QVERIFY(one);
            QCOMPARE(one->pageCount(), 1);
            QCOMPARE(one->pageSizeMm(0), kept->pageSizeMm(page));
            const QList<PageSource::TextRun> runs = one->pageTexts(0);
            const QList<PageSource::TextRun> expected = kept->pageTexts(page);
            QCOMPARE(runs.size(), expected.size());
            for (qsizetype i = 0; i < runs.size(); ++i) {
                QCOMPARE(runs[i].text, expected[i].text);
                QCOMPARE(runs[i].rectMm, expected[i].rectMm);
            }
        }
        QVERIFY(!flow->takeNextPage());
        QCOMPARE(done, QList<int>({21, 42, 50}));
    }

    // Stopped by its progress, over its page budget, or over the objects one page may hold:
    // no file, and the reason when there is one.
    void flowStops() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
        MemoryDataSource source = shopTags(100);
        Report report;
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        std::unique_ptr<PageFlow> flow = report.flow();
        int calls = 0;
        flow->setProgress([&](int, int) { return ++calls < 2; });
        QString error;
        QVERIFY(!writePdf(*flow, pdf, &error));
        QCOMPARE(error, QString());
        QVERIFY(!QFile::exists(pdf));
        flow->finish();

        // One band taller than the page: a page per record.
        MemoryDataSource many = shopTags(50001);
        Report pages;
        ReportPage page;
        page.bands.append(band(BandKind::MasterData, Mm(400), {}, QStringLiteral("frDBDataSet1")));
        pages.document().pages = {page};
        pages.addDataSource(&many);
        QVERIFY(!pages.flow({}, nullptr, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Отчёт вышел бы больше 50000 страниц")),
                 qPrintable(error));

        // A sub-report showing itself twice over, 2^30 frames on one page.
        Report fanOut;
        ReportPage top;
        ReportBand data = band(BandKind::MasterData, Mm(20));
        for (int copy = 0; copy < 2; ++copy)
            data.objects.append({QStringLiteral("Sub%1").arg(copy),
                                 Mm(copy * 20),
                                 Mm(0),
                                 Mm(20),
                                 Mm(20),
                                 {},
                                 {},
                                 SubReportContent{1}});
        top.bands.append(data);
        ReportPage sub = top;
        fanOut.document().pages = {top, sub};
        flow = fanOut.flow();
        QVERIFY(flow);
        QVERIFY(!writePdf(*flow, pdf, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Отчёт вышел бы больше 2000000 объектов")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(pdf));
    }

    // What writePdf is told to keep: a file only when it says yes.
    void keepDecidesTheFile() {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("tags.pdf"));
        MemoryDataSource source = shopTags(30);
        Report report;
        report.setDocument(tagSheet());
        report.addDataSource(&source);
        for (const bool keep : {false, true}) {
            const std::unique_ptr<PageFlow> flow = report.flow();
            QString error;
            QCOMPARE(writePdf(*flow, pdf, &error, [&] { return keep; }), keep);
            QCOMPARE(QFile::exists(pdf), keep);
            QCOMPARE(error, QString());
        }
    }
};

QTEST_MAIN(TestPageFlow)
#include "tst_pageflow.moc"
