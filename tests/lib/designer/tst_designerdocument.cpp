/*
 * Exercises the designer's editing layer over a Report. A DesignerDocument wraps the report built
 * in init, changes its ReportDocument in place through editing calls, and records each change on
 * an undo stack that must restore the document exactly. Tests address objects by page, band and
 * index through the constant references below, which point into the sample template. Further tests
 * cover the free snapping and guide functions, the bracket display-format helpers, and the
 * handling of file loading, saving and failure. The report and data source are rebuilt before
 * every test function, so no test sees another test's edits.
 */
#include "designerdocs.h"

#include "designercanvas.h"
#include "designerdata.h"
#include "designerdocument.h"
#include "report.h"
#include "snapping.h"
#include "templatefile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using Edit = std::function<void(DesignerDocument &)>;
// Registers the function type with the meta-type system so that QTest data columns and QFETCH can
// carry it.
Q_DECLARE_METATYPE(Edit)

namespace {

// Each reference is page, band and index within the band, matching pages[p].bands[b].objects[i].
// In the data band (band 1), indices 0 and 1 are texts, 2 is a barcode and 3 is a shape, as the
// property rows below show.
const ObjectRef kCaption{0, 0, 0};
const ObjectRef kName{0, 1, 0};
const ObjectRef kPrice{0, 1, 1};
const ObjectRef kCode{0, 1, 2};
const ObjectRef kBorder{0, 1, 3};

// Looks the object up through the document and asserts that it exists, so a wrong reference stops
// a debug run.
const ReportObject &at(const DesignerDocument &document, const ObjectRef &ref) {
    const ReportObject *object = document.object(ref);
    Q_ASSERT(object);
    return *object;
}

} // namespace

class TestDesignerDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function. The data source is added to the report before
    // the sample template is set.
    void init() {
        m_report = std::make_unique<Report>();
        m_table = std::make_unique<MemoryDataSource>(samplePrintTable());
        m_report->addDataSource(m_table.get());
        m_report->setDocument(sampleTemplate());
    }

    // Each row is one user-level edit on the sample template. The test below requires the edit to
    // change the document and to form exactly one undo step.
    void editUndoesToIdenticalDocument_data() {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("insert") << Edit([](DesignerDocument &d) {
            d.insertObjects(0, 1,
                            {ReportObject{{}, Mm(1), Mm(1), Mm(5), Mm(5), {}, {}, LineContent{}}});
        });
        QTest::newRow("delete two") << Edit([](DesignerDocument &d) {
            d.removeObjects({kCode, kName});
        });
        QTest::newRow("move") << Edit([](DesignerDocument &d) {
            d.moveObjects({kName, kPrice}, Mm(1.5), Mm(-0.5));
        });
        QTest::newRow("resize") << Edit(
            [](DesignerDocument &d) { d.resizeObjects({kCode}, Mm(3), Mm(2)); });
        QTest::newRow("font size") << Edit([](DesignerDocument &d) {
            QVERIFY(d.setProperty({kName, kCode, kPrice}, ObjectProperty::FontSize, 14.0));
        });
        QTest::newRow("align right") << Edit([](DesignerDocument &d) {
            d.align({kBorder, kName}, Alignment::Right);
        });
        QTest::newRow("same size") << Edit([](DesignerDocument &d) {
            d.matchSize({kCode, kName}, SizeMatch::Both);
        });
        QTest::newRow("to front") << Edit([](DesignerDocument &d) { d.bringToFront({kName}); });
        QTest::newRow("to back") << Edit([](DesignerDocument &d) { d.sendToBack({kBorder}); });
        // at() is evaluated before the move, so it passes the price object as it stands in band 1.
        QTest::newRow("into other band")
            << Edit([](DesignerDocument &d) { d.moveToBand({kPrice}, 0, {at(d, kPrice)}); });
        QTest::newRow("add band") << Edit([](DesignerDocument &d) {
            ReportBand footer;
            footer.kind = BandKind::PageFooter;
            d.addBand(0, footer);
        });
        // Removes the first band of page 0, the band that holds kCaption.
        QTest::newRow("remove band") << Edit([](DesignerDocument &d) { d.removeBand(0, 0); });
        QTest::newRow("band height") << Edit([](DesignerDocument &d) {
            ReportBand settings = *d.band(0, 1);
            settings.height = Mm(40);
            d.changeBand(0, 1, settings);
        });
        QTest::newRow("page setup") << Edit([](DesignerDocument &d) {
            ReportPage setup = d.document().pages[0];
            setup.orientation = Orientation::Landscape;
            setup.marginLeft = Mm(5);
            setup.columns = 4;
            d.setPageSetup(0, setup);
        });
        QTest::newRow("sub-report") << Edit([](DesignerDocument &d) {
            d.insertSubReport(0, 1, ReportObject{{}, Mm(0), Mm(0), Mm(20), Mm(10), {}, {}, {}});
        });
        QTest::newRow("variables") << Edit([](DesignerDocument &d) {
            d.setVariables({{QStringLiteral("Скидка"), QStringLiteral("10")}});
        });
        QTest::newRow("paste") << Edit([](DesignerDocument &d) {
            // The copy and the paste run in one edit, yet the count must be 1, so copying pushes
            // nothing onto the undo stack.
            d.pasteObjects(0, 0, d.copyObjects({kName, kCode}), Mm(2));
        });
        QTest::newRow("shrink to fit") << Edit([](DesignerDocument &d) {
            QVERIFY(d.setProperty({kName}, ObjectProperty::ShrinkToFit, true));
        });
        QTest::newRow("smallest size") << Edit([](DesignerDocument &d) {
            QVERIFY(d.setProperty({kName, kPrice}, ObjectProperty::MinShrinkSize, 7.0));
        });
        QTest::newRow("display format") << Edit([](DesignerDocument &d) {
            QVERIFY(
                d.setProperty({kPrice}, ObjectProperty::DisplayFormat, QStringLiteral("#0.00")));
        });
        QTest::newRow("frame side") << Edit([](DesignerDocument &d) {
            QVERIFY(d.setProperty({kName, kCode}, ObjectProperty::FrameTop, true));
        });
        QTest::newRow("rename") << Edit([](DesignerDocument &d) {
            QString error;
            QVERIFY(d.renameObject(kName, QStringLiteral("Наименование"), &error));
        });
        QTest::newRow("distribute") << Edit([](DesignerDocument &d) {
            d.distribute({kName, kPrice, kBorder}, Qt::Vertical);
        });
        QTest::newRow("centre on tag") << Edit([](DesignerDocument &d) {
            d.centreInBand({kName, kPrice}, Qt::Horizontal, Mm(63));
        });
        QTest::newRow("group") << Edit([](DesignerDocument &d) {
            QVERIFY(d.group({kName, kPrice}));
        });
        QTest::newRow("lock") << Edit([](DesignerDocument &d) { d.setLocked({kCode}, true); });
        // Uses the canvas's object for a dropped field, built from a caption and a bracketed field
        // expression and placed at 3, 4 mm.
        QTest::newRow("field dropped") << Edit([](DesignerDocument &d) {
            d.insertObjects(
                0, 1,
                {DesignerCanvas::fieldObject(
                    {QStringLiteral("Размер"), QStringLiteral("[tbl_Print.\"txt_Razmer\"]")}, Mm(3),
                    Mm(4))});
        });
    }

    // Every edit is one undo step; undo gives back the very same document, redo the edit.
    void editUndoesToIdenticalDocument() {
        QFETCH(Edit, edit);
        // The document edits the report's ReportDocument in place, so the snapshots are taken from
        // m_report.
        DesignerDocument document(*m_report);
        const ReportDocument before = m_report->document();
        edit(document);
        const ReportDocument after = m_report->document();
        QVERIFY(after != before);
        QVERIFY(document.isModified());
        // Edits made of several changes, such as distribute or paste, must still push a single
        // command.
        QCOMPARE(document.undoStack()->count(), 1);

        document.undoStack()->undo();
        QVERIFY(m_report->document() == before);
        // Undoing back to the clean state clears the modified flag.
        QVERIFY(!document.isModified());
        document.undoStack()->redo();
        QVERIFY(m_report->document() == after);
    }

    void insertNamesAndSelects() {
        DesignerDocument document(*m_report);
        TextContent text;
        const ReportObject blank{QStringLiteral("Name"), Mm(0), Mm(0), Mm(10), Mm(5), {}, {}, text};
        // New objects are appended after the four objects already in the data band, so they get
        // indices 4 and 5 and become the selection.
        const QList<ObjectRef> refs = document.insertObjects(0, 1, {blank, blank});
        QCOMPARE(refs, (QList<ObjectRef>{{0, 1, 4}, {0, 1, 5}}));
        QCOMPARE(document.selection(), refs);
        // "Name" is taken by the template, and the two new ones must differ too.
        QCOMPARE(at(document, refs[0]).name, QStringLiteral("Name1"));
        QCOMPARE(at(document, refs[1]).name, QStringLiteral("Name2"));
        document.undoStack()->undo();
        QVERIFY(document.selection().isEmpty());
    }

    void repeatedEditsMerge() {
        DesignerDocument document(*m_report);
        const Mm x = at(document, kName).x;
        // Arrow keys: one undo step per run of moves of the same objects.
        for (int i = 0; i < 3; ++i)
            document.moveObjects({kName}, Mm(1), Mm(0), true);
        // The three merged moves form one step, and the object has moved 3 mm in total.
        QCOMPARE(document.undoStack()->count(), 1);
        QCOMPARE(at(document, kName).x, x + Mm(3));
        document.moveObjects({kPrice}, Mm(1), Mm(0), true);
        // A move of different objects starts a new step, even with merging requested.
        QCOMPARE(document.undoStack()->count(), 2);

        // The same property typed in again folds; another property does not.
        document.setProperty({kName, kPrice}, ObjectProperty::FontSize, 11.0);
        document.setProperty({kName, kPrice}, ObjectProperty::FontSize, 12.0);
        document.setProperty({kName, kPrice}, ObjectProperty::Bold, true);
        // The four steps are the merged moves of name, the move of price, the merged font sizes,
        // and bold.
        QCOMPARE(document.undoStack()->count(), 4);
        document.undoStack()->undo();
        document.undoStack()->undo();
        // The second undo reverts both merged font sizes at once, back to the template's 10.
        QCOMPARE(at(document, kName).as<TextContent>()->fontSize, 10.0);

        // Mouse drags stay one step each.
        document.moveObjects({kCode}, Mm(1), Mm(1));
        document.moveObjects({kCode}, Mm(1), Mm(1));
        // Pushing after two undos discards the two undone steps. The two kept steps plus two
        // separate moves give 4, where merging the moves would have given 3.
        QCOMPARE(document.undoStack()->count(), 4);
    }

    // Each row sets one property on all four data-band objects. taken says whether setProperty
    // accepts the value, and changed lists the objects that must differ afterwards.
    void propertiesTouchOnlyObjectsThatHaveThem_data() {
        QTest::addColumn<int>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QList<int>>("changed"); // indices into the data band

        using P = ObjectProperty;
        QTest::newRow("font size, texts only")
            << int(P::FontSize) << QVariant(16.0) << true << QList<int>{0, 1};
        QTest::newRow("value expression: text and barcode")
            << int(P::Text) << QVariant(QStringLiteral("x")) << true << QList<int>{0, 1, 2};
        QTest::newRow("symbology, barcode only")
            << int(P::Symbology) << QVariant(QStringLiteral("CODE128B")) << true << QList<int>{2};
        // A value that no selected object can take is rejected as a whole: the call returns false,
        // nothing changes and no undo step is pushed.
        QTest::newRow("unknown symbology")
            << int(P::Symbology) << QVariant(QStringLiteral("NOPE")) << false << QList<int>{};
        QTest::newRow("shape kind")
            << int(P::ShapeKind) << QVariant(int(ShapeKind::Ellipse)) << true << QList<int>{3};
        QTest::newRow("shape kind out of range")
            << int(P::ShapeKind) << QVariant(42) << false << QList<int>{};
        QTest::newRow("negative width") << int(P::Width) << QVariant(-1.0) << false << QList<int>{};
        QTest::newRow("frame on all")
            << int(P::FrameVisible) << QVariant(true) << true << QList<int>{0, 1, 2, 3};
        QTest::newRow("text turned")
            << int(P::Rotated) << QVariant(true) << true << QList<int>{0, 1};
        QTest::newRow("barcode turned")
            << int(P::Rotation) << QVariant(180) << true << QList<int>{2};
        QTest::newRow("barcode turned off the quarter")
            << int(P::Rotation) << QVariant(45) << false << QList<int>{};
    }

    void propertiesTouchOnlyObjectsThatHaveThem() {
        // The property is carried as an int in the data table and cast back to ObjectProperty for
        // each call.
        QFETCH(int, property);
        QFETCH(QVariant, value);
        QFETCH(bool, taken);
        QFETCH(QList<int>, changed);
        DesignerDocument document(*m_report);
        const ReportDocument before = m_report->document();
        QCOMPARE(document.setProperty({kName, kPrice, kCode, kBorder},
                                      static_cast<ObjectProperty>(property), value),
                 taken);
        for (int i = 0; i < 4; ++i) {
            const ObjectRef ref{0, 1, i};
            // Compares each object with its state in the snapshot taken before the call.
            const bool differs = at(document, ref) != before.pages[0].bands[1].objects[i];
            QCOMPARE(differs, changed.contains(i));
            if (differs)
                QCOMPARE(objectProperty(at(document, ref), static_cast<ObjectProperty>(property)),
                         value);
        }
        // An accepted change to several objects still forms one undo step.
        QCOMPARE(document.undoStack()->count(), taken ? 1 : 0);
    }

    // align and matchSize take the first object in the list as the reference. Here that is the
    // shape, which is 58 wide from x 0 and ends 38 down.
    void alignAndSizeFollowTheFirst() {
        DesignerDocument document(*m_report);
        document.align({kBorder, kName, kCode}, Alignment::HCenter);
        QCOMPARE(at(document, kName).x, Mm(9)); // (58 - 40) / 2
        document.align({kBorder, kName}, Alignment::Bottom);
        // Name is 8 high, so its bottom meets the shape's bottom at 38 when y is 38 - 8 = 30.
        QCOMPARE(at(document, kName).y, Mm(30));
        document.matchSize({kName, kBorder}, SizeMatch::Height);
        // Only the height follows name's 8. The width keeps its 58.
        QCOMPARE(at(document, kBorder).height, Mm(8));
        QCOMPARE(at(document, kBorder).width, Mm(58));
    }

    void zOrderKeepsSelection() {
        DesignerDocument document(*m_report);
        const QString name = at(document, kName).name;
        // Z order is the order within the band. Bringing name to the front moves it to the last
        // index, where the shape was, and the selection follows it to that reference.
        document.bringToFront({kName});
        QCOMPARE(at(document, kBorder).name, name);
        QCOMPARE(document.selection(), QList<ObjectRef>{kBorder});
        // Sending it to the back returns it to index 0.
        document.sendToBack(document.selection());
        QCOMPARE(at(document, kName).name, name);
    }

    void copyPaste() {
        DesignerDocument document(*m_report);
        const QByteArray bytes = document.copyObjects({kName, kCode});
        // Into another band: where they were, renamed.
        QList<ObjectRef> pasted = document.pasteObjects(0, 0, bytes, Mm(2));
        QCOMPARE(pasted.size(), 2);
        ReportObject copy = at(document, pasted[1]);
        // Pasting renames the copy so that names stay unique. With the name put back, the copy
        // equals the original, including its position.
        QVERIFY(copy.name != at(document, kCode).name);
        copy.name = at(document, kCode).name;
        QVERIFY(copy == at(document, kCode));
        // Over the originals: shifted so that they show.
        pasted = document.pasteObjects(0, 1, bytes, Mm(2));
        QCOMPARE(at(document, pasted[0]).x, at(document, kName).x + Mm(2));
        QCOMPARE(at(document, pasted[0]).y, at(document, kName).y + Mm(2));
        // Anything else on the clipboard pastes nothing.
        const int steps = document.undoStack()->count();
        QVERIFY(document.pasteObjects(0, 1, "not a template", Mm(2)).isEmpty());
        QVERIFY(document.pasteObjects(0, 1, {}, Mm(2)).isEmpty());
        // Failed pastes push no undo step.
        QCOMPARE(document.undoStack()->count(), steps);
    }

    void removingPageKeepsSubReportsPointingRight() {
        DesignerDocument document(*m_report);
        const ReportObject frame{{}, Mm(0), Mm(0), Mm(20), Mm(10), {}, {}, {}};
        // Each inserted sub-report gets a new page and points at it, so the two point at pages 1
        // and 2.
        const ObjectRef first = document.insertSubReport(0, 1, frame);
        const ObjectRef second = document.insertSubReport(0, 1, frame);
        QCOMPARE(at(document, first).as<SubReportContent>()->page, 1);
        QCOMPARE(at(document, second).as<SubReportContent>()->page, 2);
        // Removing page 1 leaves the sub-report that pointed at it with -1 and renumbers the later
        // page from 2 to 1.
        document.removePage(1);
        QCOMPARE(at(document, first).as<SubReportContent>()->page, -1);
        QCOMPARE(at(document, second).as<SubReportContent>()->page, 1);
        // The only page is never removed.
        document.removePage(1);
        document.removePage(0);
        // The first call removes the remaining extra page. The call for page 0 is then refused,
        // because it is the only page left.
        QCOMPARE(document.document().pages.size(), 1);
    }

    void snapping_data() {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("grid");
        QTest::addColumn<QPointF>("snapped");
        // The box 10..30 × 10..20 is dragged; another object stands at 40..50 × 0..5.
        QTest::newRow("grid") << QPointF(2.3, 1.6) << 1.0 << QPointF(2, 2);
        QTest::newRow("half millimetre grid") << QPointF(2.3, 1.6) << 0.5 << QPointF(2.5, 1.5);
        QTest::newRow("no grid") << QPointF(2.3, 1.6) << 0.0 << QPointF(2.3, 1.6);
        // The right edge 30 + 9.4 = 39.4 lies within 1 of the target's left edge 40, so x becomes
        // 10, while y follows the grid.
        QTest::newRow("right edge meets left edge") << QPointF(9.4, 1.6) << 1.0 << QPointF(10, 2);
        // The left edge 10 + 40.7 = 50.7 meets the target's right edge 50, which gives 40. The top
        // 10 - 4.6 = 5.4 meets the target's bottom 5, which gives -5.
        QTest::newRow("left edge meets right edge, top meets bottom")
            << QPointF(40.7, -4.6) << 1.0 << QPointF(40, -5);
        // The edges at 17.6 and 37.6 and the centre at 27.6 are none within 1 of 40, 45 or 50, so
        // the grid gives 8.
        QTest::newRow("too far: grid") << QPointF(7.6, 1.6) << 1.0 << QPointF(8, 2);
        // The box centre 20 + 24.6 = 44.6 meets the target's centre 45, so x is 25.
        QTest::newRow("centre meets centre") << QPointF(24.6, 1.6) << 1.0 << QPointF(25, 2);
        QTest::newRow("grid snapping off, edge still snaps")
            << QPointF(9.4, 1.6) << 0.0 << QPointF(10, 1.6);
    }
    void snapping() {
        QFETCH(QPointF, offset);
        QFETCH(double, grid);
        QFETCH(QPointF, snapped);
        // The target rectangle supplies its edges and centre as snap positions. The last argument
        // is the snapping distance, 1 in every row: 39.4 snaps to 40 and 37.6 does not.
        const SnapTargets targets = SnapTargets::fromRects({QRectF(40, 0, 10, 5)}, grid, 1);
        const QPointF result = snapMove(QRectF(10, 10, 20, 10), offset, targets);
        QVERIFY2(qAbs(result.x() - snapped.x()) < 1e-9 && qAbs(result.y() - snapped.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1, %2").arg(result.x()).arg(result.y())));
        // 39.3 lies 0.7 from the target's left edge 40, so it snaps there whether the grid is on
        // or off.
        QCOMPARE(snapEdge(39.3, targets.xs, grid, 1), 40.0);
    }

    // Guide lines stand where an edge or the centre of the dragged box meets a target's.
    void guides_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QList<double>>("ys");
        // Another object stands at 40..50 × 0..5 (centre 45, 2.5).
        QTest::newRow("left on left and centre on right, the same down")
            << QRectF(40, 0, 20, 10) << QList<double>{40, 50} << QList<double>{0, 5};
        // The box 35..55 has its centre at 45, matching the target's centre. Its rows 20..30 meet
        // nothing.
        QTest::newRow("centre on centre")
            << QRectF(35, 20, 20, 10) << QList<double>{45} << QList<double>{};
        // The right edge 40 meets the target's left edge, and the bottom 2.5 meets the target's
        // vertical centre.
        QTest::newRow("right on left, bottom on centre")
            << QRectF(20, -7.5, 20, 10) << QList<double>{40} << QList<double>{2.5};
        // Guides need an exact meet. Offsets of 0.2 and 0.3 give none, although snapping would
        // pull these edges in.
        QTest::newRow("near is not on")
            << QRectF(40.2, 0.3, 20, 10) << QList<double>{} << QList<double>{};
    }
    void guides() {
        QFETCH(QRectF, box);
        QFETCH(QList<double>, xs);
        QFETCH(QList<double>, ys);
        const Guides found = guidesFor(box, SnapTargets::fromRects({QRectF(40, 0, 10, 5)}, 1, 1));
        QCOMPARE(found.xs, xs);
        QCOMPARE(found.ys, ys);
    }

    // Distribute leaves the outer objects and evens the gaps; centring moves the block to the
    // middle of the band (the data band is 58 wide here, 38 high).
    void distributeAndCentre_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QList<QPointF>>("places"); // of name, price, code
        // name 2,2 40×8; price 2,12 40×8; code 2,22 40×14.
        QTest::newRow("distribute down") << Edit([](DesignerDocument &d) {
            d.moveObjects({kCode}, Mm(0), Mm(4)); // code to 26: gaps 2 and 6 become 4 and 4
            // Listing code first still leaves name and code in place, so distribute orders the
            // objects by position, not by selection.
            d.distribute({kCode, kName, kPrice}, Qt::Vertical);
        }) << QList<QPointF>{{2, 2}, {2, 14}, {2, 26}};
        QTest::newRow("distribute across") << Edit([](DesignerDocument &d) {
            d.setProperty({kName, kPrice, kCode}, ObjectProperty::Width, 10.0);
            d.moveObjects({kPrice}, Mm(5), Mm(0));
            d.moveObjects({kCode}, Mm(30), Mm(0));
            // With widths of 10 at x 2, 7 and 32, the span 2..42 holds 30 mm of objects and leaves
            // 10 mm for two gaps of 5. Price therefore moves to 2 + 10 + 5 = 17.
            d.distribute({kName, kPrice, kCode}, Qt::Horizontal);
        }) << QList<QPointF>{{2, 2}, {17, 12}, {32, 22}};
        QTest::newRow("two: nothing to even") << Edit([](DesignerDocument &d) {
            // With two objects there are no inner ones to move, so nothing changes.
            d.distribute({kName, kPrice}, Qt::Vertical);
        }) << QList<QPointF>{{2, 2}, {2, 12}, {2, 22}};
        QTest::newRow("centre across") << Edit([](DesignerDocument &d) {
            // Name and price both span 2..42, 40 wide, so centring them in the 58-wide band puts
            // them at (58 - 40) / 2 = 9. Code is not selected and stays at 2.
            d.centreInBand({kName, kPrice}, Qt::Horizontal, Mm(58));
        }) << QList<QPointF>{{9, 2}, {9, 12}, {2, 22}};
        QTest::newRow("centre down, as a block") << Edit([](DesignerDocument &d) {
            // As one block, 2..20 is 18 high. In the 38-high band the top becomes (38 - 18) / 2 =
            // 10, and price keeps its 10 mm offset below name.
            d.centreInBand({kName, kPrice}, Qt::Vertical, Mm(58));
        }) << QList<QPointF>{{2, 10}, {2, 20}, {2, 22}};
    }
    void distributeAndCentre() {
        QFETCH(Edit, edit);
        QFETCH(QList<QPointF>, places);
        DesignerDocument document(*m_report);
        edit(document);
        const QList<ObjectRef> refs = {kName, kPrice, kCode};
        for (int i = 0; i < refs.size(); ++i) {
            const ReportObject &o = at(document, refs[i]);
            QVERIFY2(
                std::abs(o.x.value() - places[i].x()) < 1e-9 &&
                    std::abs(o.y.value() - places[i].y()) < 1e-9,
                qPrintable(
                    QStringLiteral("%1: %2, %3").arg(o.name).arg(o.x.value()).arg(o.y.value())));
        }
    }

    // A format goes into every bracket of the text and comes out of the first; literal text
    // and brackets' names stay.
    void displayFormat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("result");
        // The format is added after the bracket's name, separated by a space.
        QTest::newRow("added") << QStringLiteral("[РУБ]") << QStringLiteral("#,##0")
                               << QStringLiteral("[РУБ #,##0]");
        QTest::newRow("replaced") << QStringLiteral("Цена: [РУБ #0] руб.")
                                  << QStringLiteral("#0.00")
                                  << QStringLiteral("Цена: [РУБ #0.00] руб.");
        // An empty format strips the format from every bracket.
        QTest::newRow("removed") << QStringLiteral("[РУБ #,##0]-[КОП]") << QString()
                                 << QStringLiteral("[РУБ]-[КОП]");
        QTest::newRow("no bracket")
            << QStringLiteral("руб.") << QStringLiteral("#0") << QStringLiteral("руб.");
    }
    void displayFormat() {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, result);
        QCOMPARE(withFormat(text, format), result);
        // textFormat reads the format back, or returns an empty string when there is no bracket.
        // In the removed row the expected format is empty as well.
        QCOMPARE(textFormat(result), result.contains(QLatin1Char('[')) ? format : QString());
    }

    void emptyReportGetsBlankUntitledPage() {
        Report empty;
        empty.addDataSource(m_table.get());
        // Opening the designer on a report with no pages gives the report a default page without
        // marking the document modified.
        DesignerDocument document(empty);
        QCOMPARE(empty.document().pages.size(), 1);
        const ReportPage &page = empty.document().pages[0];
        // The default page is A4 portrait, 210 × 297 mm.
        QCOMPARE(page.paperWidth, Mm(210));
        QCOMPARE(page.paperHeight, Mm(297));
        QCOMPARE(page.bands.size(), 1);
        QCOMPARE(page.bands[0].kind, BandKind::MasterData);
        QCOMPARE(page.bands[0].dataSource, QStringLiteral("frDBDataSet1"));
        QVERIFY(document.isUntitled());
        QVERIFY(!document.isModified());
        QCOMPARE(document.displayName(), QStringLiteral("Без имени"));
    }

    // Save then open gives the template back as it was; save writes back to the file the
    // report loaded last.
    void saveWritesBackToLoadedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Маленькие ценники.frf"));
        // Writes the sample template to disk first, so that the report has a file it loaded last.
        QVERIFY(writeTemplateFile(path, sampleTemplate(), nullptr));
        QCOMPARE(m_report->load(path), Report::LoadResult::Loaded);

        DesignerDocument document(*m_report);
        // The document takes its file name from the report's last load. The display name is the
        // file part without the folder.
        QCOMPARE(document.fileName(), path);
        QCOMPARE(document.displayName(), QStringLiteral("Маленькие ценники.frf"));
        document.setProperty({kName}, ObjectProperty::Text, QStringLiteral("Новый текст"));
        const ReportDocument edited = m_report->document();
        QString error;
        // Saving under the same name writes that file and clears the modified flag.
        QVERIFY2(document.save(document.fileName(), &error), qPrintable(error));
        QVERIFY(!document.isModified());

        Report reread;
        QCOMPARE(reread.load(path), Report::LoadResult::Loaded);
        QVERIFY(reread.document() == edited);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file holds exactly the bytes of templateToBytes for the edited document.
        QCOMPARE(file.readAll(), templateToBytes(edited));

        // Opening it in the designer gives the same document, unmodified, titled.
        document.newDocument();
        QVERIFY(document.isUntitled());
        QVERIFY(document.open(path, &error));
        QVERIFY(m_report->document() == edited);
        QCOMPARE(document.fileName(), path);
        // Opening a file starts with an empty undo history.
        QCOMPARE(document.undoStack()->count(), 0);
    }

    void fileFailuresKeepTheDocument() {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.frf"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes a header line followed by a body that is not valid JSON.
        file.write("VESTORA-FRF 1\n{ not json");
        file.close();

        DesignerDocument document(*m_report);
        document.moveObjects({kName}, Mm(1), Mm(1));
        const ReportDocument held = m_report->document();
        QString error;
        QVERIFY(!document.open(broken, &error));
        // The error message names the file that failed.
        QVERIFY(error.contains(QStringLiteral("broken.frf")));
        QVERIFY(!document.open(dir.filePath(QStringLiteral("missing.frf")), &error));
        QVERIFY(!document.save(dir.filePath(QStringLiteral("no/such/folder/x.frf")), &error));
        QVERIFY(!error.isEmpty());
        // None of the three failures touched the edited document, its modified flag or its
        // untitled state.
        QVERIFY(m_report->document() == held);
        QVERIFY(document.isModified());
        // The report was set from a template in init rather than loaded from a file, so the
        // document still has no file name.
        QVERIFY(document.isUntitled());
    }

    void openAsNewAndSaveCopyLeaveTheFileName() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("Образец.frf"));
        QVERIFY(writeTemplateFile(source, sampleTemplate(), nullptr));
        Report report;
        DesignerDocument document(report);
        QString error;
        // Loads the file's content without adopting the file's name.
        QVERIFY(document.openAsNew(source, &error));
        QVERIFY(report.document() == sampleTemplate());
        QVERIFY(document.isUntitled());

        document.moveObjects({kName}, Mm(1), Mm(1));
        const QString copy = dir.filePath(QStringLiteral("Копия.frf"));
        // Writes a copy without taking its name or clearing the modified flag.
        QVERIFY(document.saveCopy(copy, &error));
        QVERIFY(document.isUntitled());
        QVERIFY(document.isModified());
        ReportDocument reread;
        QVERIFY(readTemplateFile(copy, &reread, &error));
        // The copy on disk matches the document as it was edited.
        QVERIFY(reread == report.document());
    }

private:
    // Both objects are rebuilt in init. The report receives m_table only as a raw pointer, so this
    // test owns the data source.
    std::unique_ptr<Report> m_report;
    std::unique_ptr<MemoryDataSource> m_table;
};

// Creates a QCoreApplication without GUI support for the tests.
QTEST_GUILESS_MAIN(TestDesignerDocument)
#include "tst_designerdocument.moc"
