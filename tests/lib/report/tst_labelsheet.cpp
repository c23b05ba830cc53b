// moc cannot read the C++20 library headers these pull in; the slots need none of their types.
#ifndef Q_MOC_RUN
#include "labelsheet.h"
#include "report.h"
#include "reportdocs.h"
#include "templatefile.h"
#endif

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

class TestLabelSheet : public QObject {
    Q_OBJECT

private:
    // Reads the presets shipped in the source tree's data/LabelPresets.json, located through the
    // VESTORA_SOURCE_DIR build macro. A read error is only logged, so a missing or broken file
    // shows up as a wrong preset count or empty sheets in the checks that follow.
    static QList<LabelPreset> shippedPresets() {
        QString error;
        const QList<LabelPreset> presets =
            readLabelPresets(QStringLiteral(VESTORA_SOURCE_DIR "/data/LabelPresets.json"), &error);
        if (!error.isEmpty())
            qWarning() << error;
        return presets;
    }

    // Finds a preset by exact name and returns its sheet; an unknown name yields a
    // default-constructed LabelSheet.
    static LabelSheet preset(const QString &name) {
        for (const LabelPreset &p : shippedPresets()) {
            if (p.name == name)
                return p.sheet;
        }
        return {};
    }

    // The page of a sheet with one name per label, over count tags.
    static ReportDocument labelDocument(const LabelSheet &sheet) {
        // Starts from the tagSheet document and replaces its first page with the page returned by
        // applyTo for that page.
        ReportDocument document = tagSheet();
        document.pages[0] = sheet.applyTo(document.pages[0]);
        return document;
    }

    // Where each tag went: page and cell index by its name.
    struct Placed {
        // Index of the page in the prepared report.
        int page;
        // Cell index counted row by row: row × across + column.
        int cell;
        // The printed text, which lets callers check tag order.
        QString text;
    };
    static QList<Placed> placedTags(const PreparedReport &prepared, const LabelSheet &sheet) {
        QList<Placed> placed;
        for (int p = 0; p < prepared.pageCount(); ++p) {
            for (const PreparedReport::Item &item : prepared.page(p).items) {
                // Only text items count, and every other item is skipped.
                const auto *text = std::get_if<PreparedReport::TextItem>(&item);
                if (!text)
                    continue;
                // The name stands 2 mm into its label.
                const double column =
                    (text->rect.left() - 2 - sheet.marginLeft.value()) / sheet.pitchX().value();
                const double row =
                    (text->rect.top() - 2 - sheet.marginTop.value()) / sheet.pitchY().value();
                // A text off the grid by more than 1e-6 empties the whole result, so the callers'
                // size checks fail.
                if (std::abs(column - std::round(column)) > 1e-6 ||
                    std::abs(row - std::round(row)) > 1e-6)
                    return {};
                // Entries follow page order and item order, and the callers index them as tag i.
                placed.append({p,
                               static_cast<int>(std::lround(row)) * sheet.across +
                                   static_cast<int>(std::lround(column)),
                               text->text});
            }
        }
        return placed;
    }

private Q_SLOTS:
    void presetsGiveTheirPitch_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("pitchX");
        QTest::addColumn<double>("pitchY");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<QSizeF>("paper");
        // Margins plus labels fill the page. For 4 × 10, 4 × 48.5 + 2 × 8 = 210 and 10 × 25.4 + 2
        // × 21.5 = 297; for 3 × 7, 7 × 42.3 + 2 × 0.45 = 297. Roll presets are a single label as
        // large as the paper.
        const QSizeF a4(210, 297);
        QTest::newRow("3x7") << "A4, 3 × 7, 70 × 42,3 мм" << 70.0 << 42.3 << 21 << 0.0 << 0.45
                             << a4;
        QTest::newRow("3x8") << "A4, 3 × 8, 70 × 37 мм" << 70.0 << 37.0 << 24 << 0.0 << 0.5 << a4;
        QTest::newRow("2x8") << "A4, 2 × 8, 105 × 37 мм" << 105.0 << 37.0 << 16 << 0.0 << 0.5 << a4;
        QTest::newRow("4x10") << "A4, 4 × 10, 48,5 × 25,4 мм" << 48.5 << 25.4 << 40 << 8.0 << 21.5
                              << a4;
        QTest::newRow("5x13") << "A4, 5 × 13, 38 × 21,2 мм" << 38.0 << 21.2 << 65 << 10.0 << 10.7
                              << a4;
        QTest::newRow("2x5") << "A4, 2 × 5, 105 × 57 мм" << 105.0 << 57.0 << 10 << 0.0 << 6.0 << a4;
        QTest::newRow("1x1") << "A4, 1 × 1, 210 × 297 мм" << 210.0 << 297.0 << 1 << 0.0 << 0.0
                             << a4;
        QTest::newRow("roll 58x40")
            << "Рулон 58 × 40 мм" << 58.0 << 40.0 << 1 << 0.0 << 0.0 << QSizeF(58, 40);
        QTest::newRow("roll 58x30")
            << "Рулон 58 × 30 мм" << 58.0 << 30.0 << 1 << 0.0 << 0.0 << QSizeF(58, 30);
        QTest::newRow("roll 43x25")
            << "Рулон 43 × 25 мм" << 43.0 << 25.0 << 1 << 0.0 << 0.0 << QSizeF(43, 25);
        QTest::newRow("roll 40x30")
            << "Рулон 40 × 30 мм" << 40.0 << 30.0 << 1 << 0.0 << 0.0 << QSizeF(40, 30);
        QTest::newRow("roll 30x20")
            << "Рулон 30 × 20 мм" << 30.0 << 20.0 << 1 << 0.0 << 0.0 << QSizeF(30, 20);
    }

    // The page a preset lays out puts its cells where the stock has its labels.
    void presetsGiveTheirPitch() {
        QFETCH(QString, name);
        QFETCH(double, pitchX);
        QFETCH(double, pitchY);
        QFETCH(int, perPage);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(QSizeF, paper);
        // Twelve presets are shipped, one per row of the table, so a preset added without a row
        // fails here.
        QCOMPARE(shippedPresets().size(), 12);
        const LabelSheet sheet = preset(name);
        QVERIFY2(sheet.labelsPerSheet() == perPage, qPrintable(name));
        const ReportPage page = sheet.applyTo(ReportPage());
        QCOMPARE(page.width().value(), paper.width());
        QCOMPARE(page.height().value(), paper.height());
        // The horizontal pitch is column width plus column gap. The vertical pitch is the
        // MasterData band's height plus the row gap, so the sheet becomes a multi-column page with
        // one band per label.
        QVERIFY(std::abs((page.columnWidth() + page.columnGap).value() - pitchX) < 1e-9);
        QVERIFY(std::abs(page.band(BandKind::MasterData)->height.value() + page.rowGap.value() -
                         pitchY) < 1e-9);
        QVERIFY(std::abs(page.marginLeft.value() - left) < 1e-9);
        QVERIFY(std::abs(page.marginTop.value() - top) < 1e-9);
        QCOMPARE(labelsPerPage(page), perPage);
        // Read back from the page, the stock is the same.
        const LabelSheet back = LabelSheet::fromPage(page);
        QCOMPARE(back.across, sheet.across);
        QCOMPARE(back.down, sheet.down);
        QVERIFY(std::abs((back.labelWidth - sheet.labelWidth).value()) < 1e-9);
    }

    void badStockIsRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("reason");
        // Three 71 mm labels need 213 mm of the 210 available, and seven 43 mm rows need 301 mm of
        // 297.
        QTest::newRow("too wide") << "labelWidth" << 71.0 << "не помещаются по ширине";
        QTest::newRow("too tall") << "labelHeight" << 43.0 << "не помещаются по высоте";
        QTest::newRow("zero width") << "labelWidth" << 0.0 << "больше нуля";
        QTest::newRow("negative height") << "labelHeight" << -5.0 << "больше нуля";
        QTest::newRow("no columns") << "across" << 0.0 << "не меньше одной";
        QTest::newRow("negative rows") << "down" << -2.0 << "не меньше одной";
        QTest::newRow("negative gap") << "gapX" << -1.0 << "не могут быть отрицательными";
        // Seven rows of 42.3 mm use 296.1 mm, six gaps of 0.2 add 1.2 mm and the top margin adds
        // 0.45 mm, giving 297.75 > 297. A 1 mm left margin likewise pushes 210 mm of labels to
        // 211.
        QTest::newRow("gap pushes past") << "gapY" << 0.2 << "не помещаются по высоте";
        QTest::newRow("margin pushes past") << "marginLeft" << 1.0 << "не помещаются по ширине";
        QTest::newRow("no paper") << "paperWidth" << 0.0 << "Размер бумаги";
    }

    void badStockIsRefused() {
        QFETCH(QString, field);
        QFETCH(double, value);
        QFETCH(QString, reason);
        // Each row starts from the valid 3 × 7 stock and breaks exactly one field.
        LabelSheet sheet = preset(QStringLiteral("A4, 3 × 7, 70 × 42,3 мм"));
        QVERIFY(sheet.problem().isEmpty());
        // Maps each field name to a setter. The lambdas capture sheet and value by reference, and
        // across and down take the value truncated to int.
        const QHash<QString, std::function<void()>> set = {
            {QStringLiteral("labelWidth"), [&] { sheet.labelWidth = Mm(value); }},
            {QStringLiteral("labelHeight"), [&] { sheet.labelHeight = Mm(value); }},
            {QStringLiteral("across"), [&] { sheet.across = int(value); }},
            {QStringLiteral("down"), [&] { sheet.down = int(value); }},
            {QStringLiteral("gapX"), [&] { sheet.gapX = Mm(value); }},
            {QStringLiteral("gapY"), [&] { sheet.gapY = Mm(value); }},
            {QStringLiteral("marginLeft"), [&] { sheet.marginLeft = Mm(value); }},
            {QStringLiteral("paperWidth"), [&] { sheet.paperWidth = Mm(value); }}};
        set.value(field)();
        QVERIFY2(sheet.problem().contains(reason), qPrintable(sheet.problem()));
    }

    // Gaps between rows: the pitch counts them, the last row needs none below it.
    void rowGapsKeepEveryRow() {
        // The labels span 3 × 30 + 2 × 5 = 100 mm across and 4 × 20 + 3 × 6 = 98 mm down. A gap
        // under the last row too would need 104 mm and would not fit.
        LabelSheet sheet;
        sheet.paperWidth = Mm(100);
        sheet.paperHeight = Mm(100);
        sheet.labelWidth = Mm(30);
        sheet.labelHeight = Mm(20);
        sheet.across = 3;
        sheet.down = 4;
        sheet.gapX = Mm(5);
        sheet.gapY = Mm(6);
        sheet.centre();
        QVERIFY(sheet.problem().isEmpty());
        const ReportDocument document = labelDocument(sheet);
        QCOMPARE(labelsPerPage(document.pages[0]), 12);
        MemoryDataSource source = printTable();
        // Thirteen tags go onto a 12-label page: the twelfth fills the last cell of page 0, and
        // the thirteenth starts page 1 at cell 0.
        for (int i = 0; i < 13; ++i)
            source.addRecord({tagName(i), 1, QString(), QString(), QString()});
        Report report;
        report.setDocument(document);
        report.addDataSource(&source);
        const auto prepared = report.prepare();
        QVERIFY(prepared);
        const QList<Placed> placed = placedTags(*prepared, sheet);
        QCOMPARE(placed.size(), 13);
        QCOMPARE(placed[11].page, 0);
        QCOMPARE(placed[11].cell, 11);
        QCOMPARE(placed[12].page, 1);
        QCOMPARE(placed[12].cell, 0);
        // Kept through the template file, which stays byte-equal without it.
        QTemporaryDir dir;
        // The file lives in a QTemporaryDir, which removes it when the test ends.
        const QString path = dir.filePath(QStringLiteral("gaps.frf"));
        QString error;
        QVERIFY2(writeTemplateFile(path, document, &error), qPrintable(error));
        ReportDocument back;
        QVERIFY2(readTemplateFile(path, &back, &error), qPrintable(error));
        QCOMPARE(back.pages[0].rowGap.value(), 6.0);
    }

    void startAtLabel_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("pages");
        // A 3 × 7 sheet holds 21 labels. Starting at 8 leaves 14 cells for the 21 tags, so 7 go to
        // a second page. Starting at 21 puts one tag on page 0 and 20 on page 1.
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("8") << 8 << 2;
        QTest::newRow("21") << 21 << 2;
        QTest::newRow("beyond the sheet: last cell") << 40 << 2;
    }

    // A partly used 3 × 7 sheet: the first start − 1 cells stay empty, the tags follow in order
    // and the rest go on to the next sheet from its first cell.
    void startAtLabel() {
        QFETCH(int, start);
        QFETCH(int, pages);
        const LabelSheet sheet = preset(QStringLiteral("A4, 3 × 7, 70 × 42,3 мм"));
        MemoryDataSource source = printTable();
        for (int i = 0; i < 21; ++i)
            source.addRecord({tagName(i), 1, QString(), QString(), QString()});
        Report report;
        report.setDocument(labelDocument(sheet));
        report.addDataSource(&source);
        PrepareOptions options;
        options.startLabel = start;
        const auto prepared = report.prepare({}, options);
        QVERIFY(prepared);
        QCOMPARE(prepared->pageCount(), pages);
        const QList<Placed> placed = placedTags(*prepared, sheet);
        QCOMPARE(placed.size(), 21);
        // start counts from 1. A start past the sheet is clamped to its last cell, so 40 behaves
        // like 21 and the first slot is 20.
        const int first = std::min(start, 21) - 1;
        for (int i = 0; i < 21; ++i) {
            // Slots run on across pages, so slot 25 is page 1, cell 4.
            const int slot = first + i;
            QCOMPARE(placed[i].text, tagName(i));
            QCOMPARE(placed[i].page, slot / 21);
            QCOMPARE(placed[i].cell, slot % 21);
        }
    }
};

QTEST_MAIN(TestLabelSheet)
#include "tst_labelsheet.moc"
