#include "report.h"
#include "reportdocs.h"

#include <QTest>

// Templates that would make a print run endless or enormous stop with a clear error; texts
// that are large but honest still lay out.
class TestReportLimits : public QObject {
    Q_OBJECT

private:
    // Page i (i < levels) shows page i + 1 in two sub-report frames; the last page shows an
    // empty frame. Nothing is drawn, so only the work grows: 2^levels frames.
    static ReportDocument fanOut(int levels) {
        ReportDocument document;
        for (int i = 0; i <= levels; ++i) {
            ReportBand data = band(BandKind::MasterData, Mm(20));
            for (int copy = 0; copy < 2; ++copy)
                data.objects.append({QStringLiteral("Sub%1").arg(copy),
                                     Mm(copy * 20),
                                     Mm(0),
                                     Mm(20),
                                     Mm(20),
                                     {},
                                     {},
                                     SubReportContent{i < levels ? i + 1 : -1}});
            ReportPage page;
            page.bands.append(data);
            document.pages.append(page);
        }
        return document;
    }

private Q_SLOTS:
    void runOverBudgetStops_data() {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("error");
        const QString objects = QStringLiteral("Отчёт вышел бы больше 2000000 объектов");
        QTest::newRow("sub-reports fanning out") << 30 << 0 << objects;
        QTest::newRow("one tag a page, too many tags")
            << -1 << 50001 << QStringLiteral("Отчёт вышел бы больше 50000 страниц");
        QTest::newRow("within budget") << 12 << 1000 << QString();
    }

    void runOverBudgetStops() {
        QFETCH(int, levels);
        QFETCH(int, records);
        QFETCH(QString, error);
        Report report;
        if (levels >= 0)
            report.setDocument(fanOut(levels));
        MemoryDataSource source = printTable();
        for (int i = 0; i < records; ++i)
            source.addRecord({tagName(i), 10.0});
        report.addDataSource(&source);
        if (records > 0) {
            // A band taller than the page: one tag a page.
            ReportPage page;
            page.bands.append(
                band(BandKind::MasterData, Mm(400), {}, QStringLiteral("frDBDataSet1")));
            report.document().pages.prepend(page);
            for (ReportPage &p : report.document().pages)
                for (ReportBand &b : p.bands)
                    for (ReportObject &o : b.objects)
                        if (auto *sub = o.as<SubReportContent>(); sub && sub->page >= 0)
                            ++sub->page;
        }
        QString message;
        const std::unique_ptr<PreparedReport> pages = report.prepare({}, {}, nullptr, &message);
        if (error.isEmpty()) {
            QVERIFY2(pages, qPrintable(message));
            QCOMPARE(pages->pageCount(), records + 1);
        } else {
            QVERIFY(!pages);
            QVERIFY2(message.startsWith(error), qPrintable(message));
        }
    }

    // One word of 100,000 letters, shrunk to fit a 20 mm frame: cut between letters, every
    // placed line inside the frame, the lines reading as the word's beginning.
    void longWordShrinksAndCuts() {
        const QString word = QString(QStringLiteral("Ценник")).repeated(100000 / 6);
        for (const bool shrink : {false, true}) {
            ReportObject object = textObject(QStringLiteral("T"), QStringLiteral("[Слово]"), Mm(0),
                                             Mm(0), Mm(20), Mm(9));
            object.as<TextContent>()->shrinkToFit = shrink;
            ReportPage page;
            page.bands.append(band(BandKind::MasterData, Mm(10), {object}));
            Report report;
            report.document().pages = {page};
            report.setValueCallback([&](const QString &name, QVariant &value) {
                if (name == QStringLiteral("Слово"))
                    value = word;
            });
            const std::unique_ptr<PreparedReport> pages = report.prepare();
            QVERIFY(pages);
            const auto &item = std::get<PreparedReport::TextItem>(pages->page(0).items.at(0));
            QVERIFY(!item.lines.isEmpty());
            QString shown;
            for (const PreparedReport::TextLine &line : item.lines) {
                QVERIFY2(line.width <= 20 - 1 + 1e-6, qPrintable(QString::number(line.width)));
                QVERIFY(line.baseline.y() <= 9 + 1e-6);
                shown += line.text;
            }
            // What does not fit ends in an ellipsis.
            if (shown.endsWith(QChar(0x2026)))
                shown.chop(1);
            QVERIFY2(word.startsWith(shown), qPrintable(shown.left(80)));
            QVERIFY(shown.size() > 3);
        }
    }
};

QTEST_MAIN(TestReportLimits)
#include "tst_reportlimits.moc"
