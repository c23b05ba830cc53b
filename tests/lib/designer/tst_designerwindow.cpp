/*
 * Exercises the report designer window end to end with Qt Test. Each slot builds a fresh Report
 * over an in-memory print table and opens a DesignerWindow on it. It then drives the canvas,
 * property panel and dialogs with synthetic mouse, key and drag events, and checks the resulting
 * document, selection, undo stack and files. ScriptedPrompts replaces every message box, file
 * chooser, modal dialog and preview, so a test queues answers before an action and reads what was
 * asked afterwards. CardData supplies the designer's field list and a one-card sample, and
 * renderScene with differingPixels compares the canvas against the preview's first page at one
 * shared scale.
 */
#include "designerdocs.h"

#include "designercanvas.h"
#include "designerdata.h"
#include "designerprompts.h"
#include "designerwindow.h"
#include "fieldlist.h"
#include "labelsetupdialog.h"
#include "pagesetupdialog.h"
#include "pagesource.h"
#include "propertypanel.h"
#include "report.h"
#include "ruler.h"
#include "templatefile.h"
#include "texteditordialog.h"
#include "variablesdialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// Paths into the source tree's data folder; VESTORA_SOURCE_DIR is a macro pasted before the
// literal at compile time, so the tests read those templates in place and copy them before any
// save.
const QString kShippedSmallTags =
    QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/Маленькие ценники.frf");
const QString kShippedMiddleTags =
    QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/Средние ценники.frf");
// Both renderScene and ScriptedPrompts::preview multiply millimetre sizes by this, so a 70 × 37 mm
// band becomes a 700 × 370 pixel image in either path.
constexpr double kPixelsPerMm = 10; // pages and canvas alike are drawn at this scale to compare

// The designer's view of the program's data: a few fields by name, and one card of the print
// table with the named values that go with it.
class CardData : public DesignerData {
public:
    // The table gets the name frDBDataSet1, the alias tbl_Print that the field expressions below
    // refer to, and ten columns in a fixed order.
    CardData()
        : m_table(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                  {QStringLiteral("Card_Name"), QStringLiteral("Card_Price"),
                   QStringLiteral("Card_Unit"), QStringLiteral("Articul"),
                   QStringLiteral("txt_Razmer"), QStringLiteral("txt_Country"),
                   QStringLiteral("txt_Mark"), QStringLiteral("txt_Material"),
                   QStringLiteral("Sertificat"), QStringLiteral("Barcode")}) {
        // Values are positional and match the column list one for one; the empty QString sits in
        // the Sertificat column.
        m_table.addRecord({QStringLiteral("Юбка плиссированная длинная"), 2390.5,
                           QStringLiteral("шт."), QStringLiteral("ЮП-07"), QStringLiteral("44"),
                           QStringLiteral("Беларусь"), QStringLiteral("Милавица"),
                           QStringLiteral("вискоза"), QString(), QStringLiteral("4600000000008")});
    }
    // Returns two groups: the first maps display names to bracketed tbl_Print field expressions,
    // the second offers a named value. The third field carries an extra true flag, and
    // fieldDragCreatesObject shows that field dropped as a barcode rather than a text.
    QList<DesignerFieldGroup> fieldGroups() const override {
        return {{QStringLiteral("Товар"),
                 {{QStringLiteral("Наименование"), QStringLiteral("[tbl_Print.\"Card_Name\"]")},
                  {QStringLiteral("Размер"), QStringLiteral("[tbl_Print.\"txt_Razmer\"]")},
                  {QStringLiteral("Штрихкод"), QStringLiteral("[tbl_Print.\"Barcode\"]"), true}}},
                {QStringLiteral("Цена"), {{QStringLiteral("Рубли"), QStringLiteral("[РУБ]")}}}};
    }
    // The pointer refers to the member table, so it stays valid only while this CardData lives.
    QList<ReportDataSource *> sampleSources() override { return {&m_table}; }
    // The callback sets value only for the three names it knows and leaves it untouched for any
    // other name.
    Report::ValueCallback sampleValues() override {
        return [](const QString &name, QVariant &value) {
            if (name == QStringLiteral("Организация"))
                value = QStringLiteral("ИП Смирнова");
            else if (name == QStringLiteral("РУБ"))
                value = 2390;
            else if (name == QStringLiteral("КОП"))
                value = QStringLiteral("50");
        };
    }
    QString sampleTitle() const override { return QStringLiteral("карточка"); }

private:
    MemoryDataSource m_table;
};

// A part of the canvas's page as the scene draws it, at kPixelsPerMm on white.
// Pixels whose colours differ by more than a shade of antialiasing.
int differingPixels(const QImage &a, const QImage &b) {
    // Per-channel tolerance out of 255: red 200 against 225 counts as equal, 200 against 240 as
    // different.
    constexpr int kShade = 32;
    // Both images are brought to the same opaque layout so channels compare directly; y is indexed
    // with x's dimensions, so the caller must pass images of one size, which
    // dataViewDrawsAsPreview checks first.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            // A pixel counts once as soon as any one of its three channels is off by more than the
            // tolerance.
            if (std::abs(qRed(p) - qRed(q)) > kShade || std::abs(qGreen(p) - qGreen(q)) > kShade ||
                std::abs(qBlue(p) - qBlue(q)) > kShade)
                ++count;
        }
    }
    return count;
}

// Scene coordinates are millimetres, as click and centerOf show, so mm selects a region of the
// page and the image is kPixelsPerMm times its size.
QImage renderScene(DesignerCanvas *canvas, const QRectF &mm) {
    QImage image((mm.size() * kPixelsPerMm).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The white fill matches the preview image's background, so untouched areas compare equal.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The source rectangle mm is scaled onto the whole image, so one millimetre covers exactly
    // kPixelsPerMm pixels.
    canvas->scene()->render(&painter, QRectF(QPointF(0, 0), image.size()), mm);
    return image;
}

// Answers the designer's questions and dialogs as a test says, and records what was asked.
class ScriptedPrompts : public DesignerPrompts {
public:
    // Consumed front first by askSave and confirm; once empty, askSave answers Cancel and confirm
    // answers no.
    QList<Answer> answers;
    // Returned in order by the open and save choosers; an empty list yields an empty QString,
    // which saveUntitledAsksForName shows the window takes as no name chosen.
    QStringList openNames, saveNames;
    // Every question text and every error text, in order, so tests can count them.
    QStringList asked, errors;
    // Stands in for running each modal dialog and returns its result code; without it every dialog
    // counts as rejected.
    std::function<int(QDialog *)> onDialog;
    // Collects text runs from every previewed page and keeps growing across previews until a test
    // clears it.
    QStringList previewTexts;
    QImage previewImage; // the first page at kPixelsPerMm
    int previews = 0;

    void error(QWidget *, const QString &text) override { errors.append(text); }
    Answer askSave(QWidget *, const QString &text) override {
        asked.append(text);
        // An empty queue means Cancel, so an unscripted question never saves or discards anything.
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    bool confirm(QWidget *, const QString &text) override {
        asked.append(text);
        // Only a queued Yes confirms; No, Cancel and an empty queue all refuse, and a non-Yes
        // answer is still taken off the queue.
        return !answers.isEmpty() && answers.takeFirst() == Answer::Yes;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return openNames.isEmpty() ? QString() : openNames.takeFirst();
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
    }
    // The callback receives the dialog already set up by the window and can change its editors
    // before returning a result.
    int exec(QDialog *dialog) override { return onDialog ? onDialog(dialog) : QDialog::Rejected; }
    // Only page 0 is painted, into an image sized from that page's millimetre size, while text
    // runs are taken from all pages.
    void preview(QWidget *, const PageSource &pages) override {
        ++previews;
        // With zero pages previewImage keeps whatever it held before, while previews still counts
        // the call.
        if (pages.pageCount() > 0) {
            previewImage = QImage((pages.pageSizeMm(0) * kPixelsPerMm).toSize(),
                                  QImage::Format_ARGB32_Premultiplied);
            previewImage.fill(Qt::white);
            QPainter painter(&previewImage);
            pages.paintPage(0, &painter, QRectF(QPointF(0, 0), previewImage.size()));
        }
        for (int page = 0; page < pages.pageCount(); ++page) {
            for (const PageSource::TextRun &run : pages.pageTexts(page))
                previewTexts.append(run.text);
        }
    }
};

void sendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Press and move report the left button held; release reports no buttons held, since the left
    // button has just come up. The changed button is the left one in every case.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // The global position is derived from the viewport, so handlers reading either coordinate see
    // the same point.
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton, buttons, modifiers);
    // sendEvent delivers synchronously, so the canvas has handled the event before this returns
    // and tests can check the result at once.
    QApplication::sendEvent(viewport, &event);
}

} // namespace

// QTest runs each private slot as a test; init and cleanup bracket every one, so the fixtures
// below start fresh per test.
class TestDesignerWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // The sample print table is copied into a new MemoryDataSource owned here; the report is
        // given only a raw pointer to it.
        m_table = std::make_unique<MemoryDataSource>(samplePrintTable());
        m_report = std::make_unique<Report>();
        m_report->setTitle(QStringLiteral("Веснота"));
        m_report->addDataSource(m_table.get());
        m_prompts = std::make_unique<ScriptedPrompts>();
    }
    // The window is destroyed before the prompts object it was given, since it holds a pointer to
    // it; the report and table are replaced by the next init.
    void cleanup() {
        m_window.reset();
        m_prompts.reset();
    }

    // The shipped small-tags template opens with every object drawn on its page.
    void opensShippedTemplate() {
        // Loading goes through the report itself; the document is then copied so the final check
        // can show that opening and painting changed nothing.
        QCOMPARE(m_report->load(kShippedSmallTags), Report::LoadResult::Loaded);
        const ReportDocument loaded = m_report->document();
        DesignerWindow &window = open();
        QVERIFY(window.windowTitle().contains(QStringLiteral("Маленькие ценники.frf")));
        int objects = 0;
        // Only page 0's bands are counted, and the scene must hold exactly one item per object, so
        // any extra scene item added by the canvas would break this equality.
        for (const ReportBand &band : loaded.pages[0].bands)
            objects += static_cast<int>(band.objects.size());
        QVERIFY(objects > 0);
        QCOMPARE(window.canvas()->scene()->items().size(), objects);
        // Grabbing forces the whole window to paint, and the test only requires that to produce an
        // image.
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        // Nothing is changed by looking.
        QVERIFY(m_report->document() == loaded);
        QVERIFY(!window.document()->isModified());
    }

    // Click, Shift-click and rubber band select; a drag moves by whole millimetres; arrow
    // keys move by the grid and undo as one step.
    void mouseAndKeysEdit() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerCanvas *canvas = window.canvas();
        DesignerDocument *document = window.document();
        // Fields are page, band and object index, as the later checks against pages[0].bands[1]
        // and selection[0].band show: both objects sit in band 1 of page 0.
        const ObjectRef name{0, 1, 0}, price{0, 1, 1};

        click(canvas, centerOf(canvas, name));
        QCOMPARE(document->selection(), QList<ObjectRef>{name});
        // Shift adds to the selection and keeps click order, so the name stays first.
        click(canvas, centerOf(canvas, price), Qt::ShiftModifier);
        QCOMPARE(document->selection(), (QList<ObjectRef>{name, price}));

        // A click on a resize handle, without moving, changes nothing, even with the edge off
        // the grid.
        document->setProperty({name}, ObjectProperty::Height, 7.6);
        click(canvas, centerOf(canvas, name));
        const QRectF rect = canvas->objectRect(name);
        // The middle of the bottom edge is where the resize handle is clicked.
        click(canvas, QPointF(rect.center().x(), rect.bottom()));
        QCOMPARE(document->undoStack()->count(), 1);
        QCOMPARE(document->object(name)->height, Mm(7.6));

        // Drag the name 10.2 mm right, 0.2 mm down: it lands on the 1 mm grid (edges of other
        // objects are left out here; snapping to them has its own test).
        canvas->setSnapToObjects(false);
        const QPointF from = centerOf(canvas, name);
        // The name starts at x = 2; a 10.2 mm move would put it at 12.2, and the grid rounds that
        // to 12.
        const QPointF to = from + QPointF(10.2, 0.2);
        // With nothing selected, the following press both picks the name and drags it.
        click(canvas, QPointF(150, 5)); // empty paper: selection cleared
        QVERIFY(document->selection().isEmpty());
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, canvas->mapFromScene(from));
        sendMouse(canvas->viewport(), QEvent::MouseMove, canvas->mapFromScene(to));
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, canvas->mapFromScene(to));
        const ReportObject *moved = document->object(name);
        QCOMPARE(moved->x, Mm(12));
        QCOMPARE(moved->y, Mm(2));

        // Each Down press moves one grid step of 1 mm, so three presses take y from 2 to 5.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(canvas, Qt::Key_Down);
        QCOMPARE(document->object(name)->y, Mm(5));
        const int steps = document->undoStack()->count();
        // One undo restores y to 2 and lowers the index by exactly one, so the three key moves are
        // merged into a single undo command.
        window.action(QStringLiteral("editUndo"))->trigger();
        QCOMPARE(document->object(name)->y, Mm(2));
        QCOMPARE(document->undoStack()->index(), steps - 1);

        // A rubber band from the margin over the data band's left part: price, barcode and
        // frame; the name has been moved out of its way.
        const QRectF band = canvas->bandRects()[1];
        // The press starts 3 mm left of the band, in the margin where no object is hit, so the
        // drag draws a rubber band instead of moving something.
        const QPointF start = band.topLeft() + QPointF(-3, 2.5);
        const QPointF end = band.topLeft() + QPointF(5, 25);
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, canvas->mapFromScene(start));
        sendMouse(canvas->viewport(), QEvent::MouseMove, canvas->mapFromScene(end));
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, canvas->mapFromScene(end));
        // The selection lists objects in index order, not in the order the band met them.
        QCOMPARE(document->selection(), (QList<ObjectRef>{price, {0, 1, 2}, {0, 1, 3}}));
    }

    // The palette arms a tool; a click on a band puts the object there on the grid.
    void paletteInserts() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerCanvas *canvas = window.canvas();
        // The tool stays armed only until the next insert.
        canvas->setTool(DesignerCanvas::Tool::Barcode);
        const QRectF band = canvas->bandRects()[0];
        // A click 20.4 mm right and 3.2 mm down from band 0's corner snaps to the grid at 20 and 3
        // mm.
        click(canvas, band.topLeft() + QPointF(20.4, 3.2));
        const QList<ObjectRef> selection = window.document()->selection();
        QCOMPARE(selection.size(), 1);
        const ReportObject *inserted = window.document()->object(selection[0]);
        QCOMPARE(selection[0].band, 0);
        QCOMPARE(inserted->kind(), ObjectKind::Barcode);
        QCOMPARE(inserted->x, Mm(20));
        QCOMPARE(inserted->y, Mm(3));
        // After one insert the tool falls back to Select, so a second click selects rather than
        // inserting again.
        QCOMPARE(canvas->tool(), DesignerCanvas::Tool::Select);
    }

    // The panel shows the first selected object's values and sets all selected.
    void propertyPanelEdits() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerDocument *document = window.document();
        // A text object first and the barcode at index 2 second, so the panel has kinds with
        // different rows.
        document->setSelection({{0, 1, 0}, {0, 1, 2}});
        PropertyPanel *panel = window.propertyPanel();
        auto *width = qobject_cast<QDoubleSpinBox *>(panel->editor(ObjectProperty::Width));
        QCOMPARE(width->value(), 40.0);
        // setValue emits valueChanged, and the panel applies the new width to every selected
        // object, not only the first.
        width->setValue(33.5);
        QCOMPARE(document->object({0, 1, 0})->width, Mm(33.5));
        QCOMPARE(document->object({0, 1, 2})->width, Mm(33.5));
        auto *symbology = qobject_cast<QComboBox *>(panel->editor(ObjectProperty::Symbology));
        // isVisibleTo checks visibility relative to the panel; the row is hidden because the first
        // selected object is a text, even though the second is a barcode.
        QVERIFY(!symbology->isVisibleTo(panel)); // the first (a text) has none

        // The current band with nothing selected: made a data band over the print table.
        document->setSelection({});
        document->setCurrentBand(0);
        QVERIFY(panel->bandHeightBox()->isVisibleTo(panel));
        // setCurrentIndex alone does not emit activated, the signal for a user's choice that the
        // panel reacts to, so the helper emits it by hand.
        const auto choose = [](QComboBox *box, const QVariant &data) {
            box->setCurrentIndex(box->findData(data));
            Q_EMIT box->activated(box->currentIndex());
        };
        // Band 0 starts as a title band, whose source box is disabled.
        QVERIFY(!panel->bandSourceBox()->isEnabled()); // a title runs once
        // The kind is changed first, which enables the source box so the next choice takes effect.
        choose(panel->bandKindBox(), int(BandKind::MasterData));
        choose(panel->bandSourceBox(), QStringLiteral("frDBDataSet1"));
        QCOMPARE(document->band(0, 0)->kind, BandKind::MasterData);
        QCOMPARE(document->band(0, 0)->dataSource, QStringLiteral("frDBDataSet1"));
        // Changing kind and source leaves the band's objects exactly as in the template.
        QCOMPARE(document->band(0, 0)->objects, sampleTemplate().pages[0].bands[0].objects);
    }

    // The text editor offers the print table's fields, the named values and the variables.
    void textEditorInsertsNames() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        // These names are listed in the editor beside the table's fields and the template's
        // variables.
        window.setNamedValues({QStringLiteral("Организация"), QStringLiteral("Стоимость")});
        window.document()->setSelection({{0, 1, 0}});
        // The callback edits and accepts the dialog directly; the window then writes the editor's
        // text back to the selected object.
        m_prompts->onDialog = [](QDialog *dialog) {
            auto *editor = qobject_cast<TextEditorDialog *>(dialog);
            if (!editor)
                return int(QDialog::Rejected);
            editor->editor()->setPlainText(QStringLiteral("Цена: "));
            // The cursor goes to the end so each insertion is appended after the typed prefix.
            editor->editor()->moveCursor(QTextCursor::End);
            const auto pick = [&](const QString &text) {
                // MatchRecursive also searches child items, where names sit under their group
                // headings; each picked name must occur exactly once in the tree.
                const auto found = editor->names()->findItems(text, Qt::MatchRecursive);
                Q_ASSERT(found.size() == 1);
                editor->insertItem(found.first());
            };
            // A table field is inserted as its full tbl_Print expression, a named value and a
            // template variable as their bracketed names, as the comparison below shows.
            pick(QStringLiteral("Card_Price"));
            pick(QStringLiteral("Стоимость"));
            pick(QStringLiteral("Валюта"));
            return int(QDialog::Accepted);
        };
        window.editText();
        QCOMPARE(window.document()->object({0, 1, 0})->as<TextContent>()->text,
                 QStringLiteral("Цена: [tbl_Print.\"Card_Price\"][Стоимость][Валюта]"));
    }

    void pageSetupAndVariables() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        m_prompts->onDialog = [](QDialog *dialog) {
            auto *setup = qobject_cast<PageSetupDialog *>(dialog);
            // After choosing A5 and landscape, the page keeps A5's 148 × 210 mm as width and
            // height and records landscape in its orientation field, as the checks below show.
            setup->paperBox()->setCurrentIndex(setup->paperBox()->findText(QStringLiteral("A5")));
            // Emitted by hand because only activated applies a user's paper choice.
            Q_EMIT setup->paperBox()->activated(setup->paperBox()->currentIndex());
            setup->landscapeButton()->setChecked(true);
            setup->columnsBox()->setValue(2);
            return int(QDialog::Accepted);
        };
        window.pageSetup();
        const ReportPage &page = window.document()->document().pages[0];
        QCOMPARE(page.paperWidth, Mm(148));
        QCOMPARE(page.paperHeight, Mm(210));
        QCOMPARE(page.orientation, Orientation::Landscape);
        QCOMPARE(page.columns, 2);
        // Page setup changes paper, orientation and columns but leaves every band as it was.
        QCOMPARE(page.bands, sampleTemplate().pages[0].bands);

        m_prompts->onDialog = [](QDialog *dialog) {
            auto *variables = qobject_cast<VariablesDialog *>(dialog);
            // The sample template has one variable, so the added row is row 1; column 0 holds the
            // name and column 1 the expression.
            variables->addVariable();
            variables->table()->item(1, 0)->setText(QStringLiteral("Скидка"));
            variables->table()->item(1, 1)->setText(QStringLiteral("10"));
            return int(QDialog::Accepted);
        };
        window.editVariables();
        QCOMPARE(window.document()->document().variables.size(), 2);
        QCOMPARE(window.document()->document().variables[1].expression, QStringLiteral("10"));
    }

    // Label stock from a preset lays the page out; what does not fit is refused with the reason
    // and the page stays as it was.
    void labelSetup() {
        ReportDocument document = sampleTemplate();
        document.pages[0].bands.removeFirst(); // no title: the labels fill the sheet
        m_report->setDocument(document);
        DesignerWindow &window = open();
        // Presets are read from the JSON file in the source tree, so the preset names below must
        // match it.
        window.setLabelPresetsFile(QStringLiteral(VESTORA_SOURCE_DIR "/data/LabelPresets.json"));
        QVERIFY(window.action(QStringLiteral("labelSetup")));
        QCOMPARE(window.action(QStringLiteral("labelSetup"))->text(),
                 QStringLiteral("Параметры этикетки…"));
        // Receives the reason label's text after each accept, one entry per dialog run; an empty
        // text means the setup was taken.
        QStringList reasons;
        const auto choose = [&](const QString &preset,
                                const std::function<void(LabelSetupDialog *)> &edit = {}) {
            // preset and edit are copied because the closure is stored in m_prompts and outlives
            // this call of choose; reasons is captured by reference so the test sees what it
            // appends.
            m_prompts->onDialog = [&, preset, edit](QDialog *dialog) {
                auto *setup = qobject_cast<LabelSetupDialog *>(dialog);
                const int index = setup->presetBox()->findText(preset);
                setup->presetBox()->setCurrentIndex(index);
                // Emitting activated makes the dialog fill its size and count boxes from the
                // chosen preset before any edit.
                Q_EMIT setup->presetBox()->activated(index);
                if (edit)
                    edit(setup);
                // Screenshots are written only when the environment variable names a folder, and
                // only for an unedited preset.
                const QString shots = qEnvironmentVariable("VESTORA_SHOT_DIR");
                if (!shots.isEmpty() && !edit) {
                    setup->show();
                    (void)QTest::qWaitForWindowExposed(setup);
                    setup->grab().save(shots + QStringLiteral("/label-setup.png"));
                }
                // Returning result() rather than Accepted passes on whatever the dialog settled on
                // after accept(), so a refused setup reaches the window as rejected.
                setup->accept();
                reasons.append(setup->reasonLabel()->text());
                return setup->result();
            };
            window.labelSetup();
        };
        // Three columns of 70 mm labels, eight rows of 37 mm: 3 × 8 = 24 labels per sheet.
        choose(QStringLiteral("A4, 3 × 8, 70 × 37 мм"));
        const ReportPage &page = window.document()->document().pages[0];
        QCOMPARE(reasons.last(), QString());
        QCOMPARE(page.columns, 3);
        QCOMPARE(page.columnWidth(), Mm(70));
        QCOMPARE(page.band(BandKind::MasterData)->height, Mm(37));
        // 0.5 mm is half of the 1 mm that eight 37 mm rows leave of an A4 sheet's 297 mm height.
        QCOMPARE(page.marginTop, Mm(0.5));
        QCOMPARE(labelsPerPage(page), 24);
        if (const QString shots = qEnvironmentVariable("VESTORA_SHOT_DIR"); !shots.isEmpty()) {
            window.resize(1100, 800);
            QTest::qWait(50);
            window.grab().save(shots + QStringLiteral("/label-designer.png"));
        }
        // The objects stay where they were in the label.
        QCOMPARE(page.band(BandKind::MasterData)->objects,
                 sampleTemplate().pages[0].bands[1].objects);

        // A value copy, because page is a reference into the document and would follow any change.
        const ReportPage before = page;
        choose(QStringLiteral("A4, 2 × 8, 105 × 37 мм"),
               [](LabelSetupDialog *setup) { setup->labelWidthBox()->setValue(0); });
        QVERIFY2(reasons.last().contains(QStringLiteral("больше нуля")),
                 qPrintable(reasons.last()));
        choose(QStringLiteral("A4, 2 × 8, 105 × 37 мм"),
               [](LabelSetupDialog *setup) { setup->acrossBox()->setValue(3); });
        QVERIFY2(reasons.last().contains(QStringLiteral("не помещаются по ширине")),
                 qPrintable(reasons.last()));
        choose(QStringLiteral("A4, 2 × 8, 105 × 37 мм"),
               [](LabelSetupDialog *setup) { setup->downBox()->setValue(-1); });
        QVERIFY2(reasons.last().contains(QStringLiteral("не меньше одной")),
                 qPrintable(reasons.last()));
        // None of the three refused setups changed the page.
        QCOMPARE(window.document()->document().pages[0], before);

        // A title band takes the room of a row: refused, saying how many labels still fit.
        m_report->setDocument(sampleTemplate());
        // open replaces m_window, so the earlier window and its reference are destroyed here and
        // must not be used again.
        DesignerWindow &titled = open();
        titled.setLabelPresetsFile(QStringLiteral(VESTORA_SOURCE_DIR "/data/LabelPresets.json"));
        m_prompts->onDialog = [&](QDialog *dialog) {
            auto *setup = qobject_cast<LabelSetupDialog *>(dialog);
            const int index = setup->presetBox()->findText(QStringLiteral("A4, 3 × 8, 70 × 37 мм"));
            Q_EMIT setup->presetBox()->activated(index);
            setup->accept();
            reasons.append(setup->reasonLabel()->text());
            return setup->result();
        };
        titled.labelSetup();
        // The title band takes one row's room: seven rows of three give 21 of the 24 labels.
        QVERIFY2(reasons.last().contains(QStringLiteral("помещается 21 из 24")),
                 qPrintable(reasons.last()));
        // A refused setup leaves the whole page, title included, as the template had it.
        QCOMPARE(titled.document()->document().pages[0], sampleTemplate().pages[0]);
    }

    // Each row gives a list of variables and whether VariablesDialog::problem should find nothing
    // wrong with it.
    void variableProblems_data() {
        QTest::addColumn<QList<TemplateVariable>>("variables");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("fine") << QList<TemplateVariable>{{"a", "1"}, {"b", "'x' + [a]"}} << true;
        QTest::newRow("no name") << QList<TemplateVariable>{{"", "1"}} << false;
        // Names are compared without regard to case, so two spellings of one name count as a
        // duplicate.
        QTest::newRow("same name, other case")
            << QList<TemplateVariable>{{"Цена", "1"}, {"цена", "2"}} << false;
        // An unbalanced parenthesis makes the expression fail to parse.
        QTest::newRow("broken expression") << QList<TemplateVariable>{{"a", "(1 +"}} << false;
    }
    void variableProblems() {
        QFETCH(QList<TemplateVariable>, variables);
        QFETCH(bool, accepted);
        // An empty problem text means the list is accepted.
        QCOMPARE(VariablesDialog::problem(variables).isEmpty(), accepted);
    }

    // Closing with unsaved changes asks: Cancel stays, No leaves the edit in the report, Yes
    // saves to the file the report was loaded from.
    void closeAsksBeforeLosingChanges() {
        QTemporaryDir dir;
        // The shipped template is copied into a temporary folder so saving never writes to the
        // source tree.
        const QString path = dir.filePath(QStringLiteral("Маленькие ценники.frf"));
        QVERIFY(QFile::copy(kShippedSmallTags, path));
        QCOMPARE(m_report->load(path), Report::LoadResult::Loaded);
        DesignerWindow &window = open();
        // Moving object 0 of band 0 by 1 mm marks the document modified, which is what makes
        // closing ask.
        window.document()->moveObjects({{0, 0, 0}}, Mm(1), Mm(0));
        const ReportDocument edited = m_report->document();

        // reject() is the dialog's close path; with Cancel the window stays open after exactly one
        // question.
        m_prompts->answers = {DesignerPrompts::Answer::Cancel};
        window.reject();
        QVERIFY(window.isVisible());
        QCOMPARE(m_prompts->asked.size(), 1);

        // Yes saves to the file the report was loaded from and then closes.
        m_prompts->answers = {DesignerPrompts::Answer::Yes};
        window.reject();
        QVERIFY(!window.isVisible());
        ReportDocument saved;
        // The file on disk and the report both hold the edited document.
        QVERIFY(readTemplateFile(path, &saved, nullptr));
        QVERIFY(saved == edited);
        QVERIFY(m_report->document() == edited);
    }

    // The keyboard reaches the commands while the canvas has the focus.
    void shortcutsReachCommands() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.frf"));
        QVERIFY(writeTemplateFile(path, sampleTemplate(), nullptr));
        QCOMPARE(m_report->load(path), Report::LoadResult::Loaded);
        DesignerWindow &window = open();
        // Shortcuts fire only in the active window, so the window is activated before any key is
        // sent.
        QApplication::setActiveWindow(&window);
        window.canvas()->setFocus();
        window.document()->setSelection({{0, 1, 0}});
        // Delete removes the selected name, taking the data band from four objects to three.
        QTest::keyClick(window.canvas(), Qt::Key_Delete);
        QCOMPARE(window.document()->document().pages[0].bands[1].objects.size(), 3);
        // Ctrl+S writes to the loaded temporary file and clears the modified flag.
        QTest::keyClick(window.canvas(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!window.document()->isModified());
        // Undo still restores the deleted object after saving, so saving leaves the undo history
        // in place.
        QTest::keyClick(window.canvas(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(window.document()->document().pages[0].bands[1].objects.size(), 4);
    }

    // An untitled document asks for a name; an existing other file is replaced only on Yes.
    void saveUntitledAsksForName() {
        QTemporaryDir dir;
        DesignerWindow &window = open();
        // The temporary folder is handed to the window as its template folder.
        window.setTemplateFolder(dir.path());
        QVERIFY(window.document()->isUntitled());
        // No queued name gives an empty file name, so save returns false and the document stays
        // untitled.
        QVERIFY(!window.save()); // no name given
        // The name has no suffix; the checks below show .frf appended.
        m_prompts->saveNames = {dir.filePath(QStringLiteral("Новый"))};
        QVERIFY(window.save());
        const QString path = dir.filePath(QStringLiteral("Новый.frf"));
        QCOMPARE(m_report->fileName(), path);
        QVERIFY(QFile::exists(path));

        const QString other = dir.filePath(QStringLiteral("Другой.frf"));
        QVERIFY(writeTemplateFile(other, sampleTemplate(), nullptr));
        m_prompts->saveNames = {other};
        // The chosen file exists and belongs to another document, so the window asks first; No
        // leaves that file untouched.
        m_prompts->answers = {DesignerPrompts::Answer::No};
        QVERIFY(!window.saveAs());
        ReportDocument kept;
        QVERIFY(readTemplateFile(other, &kept, nullptr));
        QVERIFY(kept == sampleTemplate());

        // Saving as a template leaves the document's own file as it is.
        m_prompts->saveNames = {dir.filePath(QStringLiteral("Образец.frf"))};
        // Saving as a template writes a copy while the report keeps its own file name.
        QVERIFY(window.saveAsTemplate());
        QCOMPARE(m_report->fileName(), path);

        // Unwritable: an error, the document still named as before.
        m_prompts->saveNames = {dir.filePath(QStringLiteral("нет/такой/папки.frf"))};
        QVERIFY(!window.saveAs());
        // One error is reported and the file name is left as it was.
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_report->fileName(), path);
    }

    // A template from a read-only folder is saved under its name into the save folder, by
    // Save, Save as and Save as template alike; other folders are written where chosen.
    void readOnlyFolderSavesElsewhere() {
        QTemporaryDir dir;
        const QString shipped = dir.filePath(QStringLiteral("shipped"));
        const QString own = dir.filePath(QStringLiteral("own/Template"));
        QVERIFY(QDir().mkpath(shipped));
        const QString original = shipped + QStringLiteral("/Маленькие.frf");
        QVERIFY(writeTemplateFile(original, sampleTemplate(), nullptr));
        QCOMPARE(m_report->load(original), Report::LoadResult::Loaded);
        DesignerWindow &window = open();
        // Saves aimed at the first folder are redirected into the second, keeping the file name.
        window.setSaveFolder(shipped, own);

        window.document()->setProperty({ObjectRef{0, 1, 0}}, ObjectProperty::Height, 9.0);
        QVERIFY(window.save());
        // The own folder was never created by the test, so the save makes its folders as needed.
        QCOMPARE(m_report->fileName(), own + QStringLiteral("/Маленькие.frf"));
        ReportDocument onDisk;
        QVERIFY(readTemplateFile(original, &onDisk, nullptr));
        // The original in the read-only folder is left exactly as written.
        QVERIFY(onDisk == sampleTemplate());
        QVERIFY(readTemplateFile(m_report->fileName(), &onDisk, nullptr));
        QVERIFY(onDisk == m_report->document());

        // The first name is used by saveAs and the second, given without a suffix, by
        // saveAsTemplate.
        m_prompts->saveNames = {shipped + QStringLiteral("/Копия.frf"),
                                shipped + QStringLiteral("/Образец")};
        QVERIFY(window.saveAs());
        QCOMPARE(m_report->fileName(), own + QStringLiteral("/Копия.frf"));
        QVERIFY(window.saveAsTemplate());
        QVERIFY(QFile::exists(own + QStringLiteral("/Образец.frf")));
        // After both saves the read-only folder still holds only the original file.
        QCOMPARE(QDir(shipped).entryList(QDir::Files),
                 QStringList{QStringLiteral("Маленькие.frf")});

        // A folder outside the read-only one is written where chosen, with no error.
        m_prompts->saveNames = {dir.filePath(QStringLiteral("Свой.frf"))};
        QVERIFY(window.saveAs());
        QCOMPARE(m_report->fileName(), dir.filePath(QStringLiteral("Свой.frf")));
        QVERIFY(m_prompts->errors.isEmpty());
    }

    // A damaged file is refused with a message naming it; a name that is no file is passed
    // over in silence. Either way the document stays as it was.
    void openRefusesBadFiles() {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("Испорченный.frf"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A valid header line followed by an unterminated bracket, so reading fails after the
        // header.
        file.write("VESTORA-FRF 1\n[1, 2");
        file.close();
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        // The first name is the damaged file, which yields an error naming it; the second does not
        // exist and yields no error at all.
        m_prompts->openNames = {broken, dir.filePath(QStringLiteral("нет.frf"))};
        QVERIFY(!window.openDocument());
        QCOMPARE(m_prompts->errors.size(), 1);
        QVERIFY(m_prompts->errors[0].contains(QStringLiteral("Испорченный.frf")));
        QVERIFY(!window.openDocument());
        QCOMPARE(m_prompts->errors.size(), 1);
        // Neither failed open replaced the document in the report.
        QVERIFY(m_report->document() == sampleTemplate());
    }

    // Preview builds over the print table with the report's callback.
    void previewBuildsOverPrintTable() {
        m_report->setDocument(sampleTemplate());
        // The report's own callback supplies the named value that the preview prints.
        m_report->setValueCallback([](const QString &name, QVariant &value) {
            if (name == QStringLiteral("Организация"))
                value = QStringLiteral("ООО Веснота");
        });
        DesignerWindow &window = open();
        window.preview();
        QCOMPARE(m_prompts->previews, 1);
        // The record text comes from the sample print table the report was given in init.
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("Платье летнее")));
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("ООО Веснота")));
    }

    void cutCopyPaste() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerDocument *document = window.document();
        document->setSelection({{0, 1, 1}});
        // Cut removes the price object, taking the data band from four objects to three.
        window.cut();
        QCOMPARE(document->document().pages[0].bands[1].objects.size(), 3);
        // Paste goes into the current band, so the object lands in band 0 after its one existing
        // object.
        document->setCurrentBand(0);
        window.paste();
        QCOMPARE(document->document().pages[0].bands[0].objects.size(), 2);
        // The pasted object keeps the text it had when cut.
        QCOMPARE(document->document().pages[0].bands[0].objects[1].as<TextContent>()->text,
                 QStringLiteral("[Стоимость]"));
    }

    // "Данные" shows each object of the middle tags as the preview prints the same card, pixel
    // for pixel; off, the canvas shows the expressions instead. Before any print run the
    // preview shows that card too.
    void dataViewDrawsAsPreview() {
        QCOMPARE(m_report->load(kShippedMiddleTags), Report::LoadResult::Loaded);
        // An empty table with the same name, alias and fields replaces the full one, so there is
        // no print run and the preview falls back to the card.
        MemoryDataSource noRun(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                               m_table->fieldNames());
        m_report->removeDataSource(m_table.get());
        m_report->addDataSource(&noRun);
        CardData card;
        DesignerWindow &window = open();
        // setData supplies the field list, the sample card and its named values.
        window.setData(&card);
        DesignerCanvas *canvas = window.canvas();
        const QRectF band = canvas->bandRects()[0];
        // Rendered before the data view is on, so this image shows the expressions.
        const QImage expressions = renderScene(canvas, band);
        window.action(QStringLiteral("dataView"))->trigger();
        QVERIFY(canvas->dataView());
        const QImage shown = renderScene(canvas, band);

        window.preview();
        QCOMPARE(m_prompts->previews, 1);
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("ИП Смирнова")));
        // The preview page and the scene both measure from the paper's corner, so the band's
        // rectangle scaled by kPixelsPerMm cuts the same area out of the preview.
        const QImage cell = m_prompts->previewImage.copy(
            QRectF(band.topLeft() * kPixelsPerMm, band.size() * kPixelsPerMm).toRect());
        QCOMPARE(shown.size(), cell.size());
        // With the environment variable set, both images are saved for inspection.
        if (qEnvironmentVariableIsSet("VESTORA_KEEP_IMAGES")) {
            shown.save(QStringLiteral("/tmp/shown.png"));
            cell.save(QStringLiteral("/tmp/cell.png"));
        }
        // Glyph edges may differ by a shade where a position sums up to a half pixel in one path
        // and a hair beside it in the other; a text or line out of place by a pixel would
        // differ by far more.
        QCOMPARE(differingPixels(shown, cell), 0);
        // The data view must actually change what is drawn.
        QVERIFY(shown != expressions);
        // Switching views and previewing do not mark the document modified.
        QVERIFY(!window.document()->isModified());
    }

    // The preview runs over the last print run's records when there are some, else over the
    // sample card.
    void previewPrefersPrintRun() {
        m_report->setDocument(sampleTemplate());
        CardData card;
        DesignerWindow &window = open();
        window.setData(&card);
        window.preview();
        // The print table has records, so the preview uses them and not the card.
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("Платье летнее")));
        QVERIFY(!m_prompts->previewTexts.contains(QStringLiteral("Юбка плиссированная длинная")));
        // Once the table is emptied the same preview falls back to the sample card.
        m_table->clear();
        m_prompts->previewTexts.clear();
        window.preview();
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("Юбка плиссированная длинная")));
    }

    // A field dragged from the list onto the tag becomes a text (a barcode for the barcode
    // field) under the mouse, snapped, with guide lines while it lines up with another
    // object; the text editor offers the same names and writes the same expressions.
    void fieldDragCreatesObject() {
        m_report->setDocument(sampleTemplate());
        CardData card;
        DesignerWindow &window = open();
        window.setData(&card);
        DesignerCanvas *canvas = window.canvas();
        DesignerDocument *document = window.document();
        FieldList *fields = window.fieldList();
        QVERIFY(fields->findField(QStringLiteral("Наименование")));
        QVERIFY(fields->findField(QStringLiteral("Валюта"))); // the template's variable
        // Headings are not fields, so they cannot be found or dragged.
        QVERIFY(!fields->findField(QStringLiteral("Товар"))); // a heading

        struct Case {
            QString label;
            QPointF at; // mm from the data band's corner
            ObjectKind kind;
            QString expression;
            // Expected position after snapping, in mm from the band's corner.
            QPointF placed;
        };
        // The name stands at x = 2 in the data band: a drop 0.3 mm off lines up with it; the
        // bottom meets the barcode's (36).
        const QList<Case> cases = {
            {QStringLiteral("Размер"),
             {2.3, 30.4},
             ObjectKind::Text,
             QStringLiteral("[tbl_Print.\"txt_Razmer\"]"),
             {2, 31}},
            {QStringLiteral("Штрихкод"),
             {20.2, 3.3},
             ObjectKind::Barcode,
             QStringLiteral("[tbl_Print.\"Barcode\"]"),
             {20, 3}},
        };
        // The data band, as in the earlier tests.
        const QRectF band = canvas->bandRects()[1];
        for (const Case &c : cases) {
            // dragData returns an object the caller owns; the events below only borrow it, and
            // unique_ptr frees it at the end of each case.
            std::unique_ptr<QMimeData> data(FieldList::dragData(fields->findField(c.label)));
            QVERIFY(data);
            const QPoint pos = canvas->mapFromScene(band.topLeft() + c.at);
            // Enter and move must both be accepted, or the canvas would not take the drop.
            QDragEnterEvent enter(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(canvas->viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(canvas->viewport(), &move);
            QVERIFY(move.isAccepted());
            // A guide line appears at the name's left edge, band.left() + 2, while the text case
            // is lined up with it.
            if (c.kind == ObjectKind::Text)
                QVERIFY(canvas->guideXs().contains(band.left() + 2));
            QDropEvent drop(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(canvas->viewport(), &drop);
            // Guides are cleared as soon as the drop is handled.
            QVERIFY(canvas->guideXs().isEmpty());
            const QList<ObjectRef> selection = document->selection();
            QCOMPARE(selection.size(), 1);
            QCOMPARE(selection[0].band, 1);
            const ReportObject *object = document->object(selection[0]);
            QCOMPARE(object->kind(), c.kind);
            QCOMPARE(objectProperty(*object, ObjectProperty::Text).toString(), c.expression);
            // The new object is named after its field with a counter, 1 for the first.
            QCOMPARE(object->name, c.label + QStringLiteral("1"));
            // A tolerance instead of exact equality, with the label and coordinates printed on
            // failure.
            QVERIFY2(std::abs(object->x.value() - c.placed.x()) < 1e-9 &&
                         std::abs(object->y.value() - c.placed.y()) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2, %3")
                                    .arg(c.label)
                                    .arg(object->x.value())
                                    .arg(object->y.value())));
        }
        // A drop outside every band puts nothing in.
        const int count = document->undoStack()->count();
        std::unique_ptr<QMimeData> data(
            FieldList::dragData(fields->findField(QStringLiteral("Рубли"))));
        // 280 mm down lies below every band on the page.
        const QPoint outside = canvas->mapFromScene(QPointF(100, 280));
        QDropEvent drop(outside, Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(canvas->viewport(), &drop);
        // An unchanged undo count shows nothing was inserted.
        QCOMPARE(document->undoStack()->count(), count);

        document->setSelection({{0, 1, 1}});
        m_prompts->onDialog = [](QDialog *dialog) {
            auto *editor = qobject_cast<TextEditorDialog *>(dialog);
            editor->editor()->clear();
            // value(0) gives a null pointer if nothing matches instead of failing on an empty
            // list.
            editor->insertItem(
                editor->names()->findItems(QStringLiteral("Размер"), Qt::MatchRecursive).value(0));
            return int(QDialog::Accepted);
        };
        window.editText();
        QCOMPARE(document->object({0, 1, 1})->as<TextContent>()->text,
                 QStringLiteral("[tbl_Print.\"txt_Razmer\"]"));
    }

    // Keys as in other editors: Enter in a panel field commits it and opens nothing, Esc
    // outside the canvas leaves the designer open, Delete removes, F2 edits the text.
    void keysInPanelAndCanvas() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerDocument *document = window.document();
        int dialogs = 0;
        // Counts every dialog the window runs and rejects it, so nothing is changed by one.
        m_prompts->onDialog = [&](QDialog *) {
            ++dialogs;
            return int(QDialog::Rejected);
        };
        QApplication::setActiveWindow(&window);
        document->setSelection({{0, 1, 0}});
        auto *x = qobject_cast<QDoubleSpinBox *>(window.propertyPanel()->editor(ObjectProperty::X));
        x->setFocus();
        x->selectAll();
        // The value is typed in the spin box's locale so the decimal separator matches what it
        // parses.
        QTest::keyClicks(x, x->locale().toString(12.5, 'f', 2));
        // Return commits the field's value without closing the window or opening a dialog.
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(document->object({0, 1, 0})->x, Mm(12.5));
        QCOMPARE(dialogs, 0);
        QVERIFY(window.isVisible());

        QLineEdit *name = window.propertyPanel()->nameEdit();
        name->setFocus();
        // Esc in a panel field hands focus to the canvas and neither closes the window nor asks
        // about saving.
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QCOMPARE(window.result(), 0);
        QVERIFY(m_prompts->asked.isEmpty());
        QVERIFY(window.canvas()->hasFocus());

        // F2 runs the text editor dialog, counted by the callback.
        QTest::keyClick(window.canvas(), Qt::Key_F2);
        QCOMPARE(dialogs, 1);
        // Delete removes the selected object and clears the selection.
        QTest::keyClick(window.canvas(), Qt::Key_Delete);
        QCOMPARE(document->document().pages[0].bands[1].objects.size(), 3);
        QVERIFY(document->selection().isEmpty());
    }

    // The new rows of the panel: shrinking and its smallest size, the display format, frame
    // sides, the object's name, installed fonts only, and a check of the barcode's sample.
    void propertyPanelNewRows() {
        m_report->setDocument(sampleTemplate());
        CardData card;
        DesignerWindow &window = open();
        window.setData(&card);
        DesignerDocument *document = window.document();
        PropertyPanel *panel = window.propertyPanel();
        const ObjectRef name{0, 1, 0};
        document->setSelection({name});
        // setChecked emits toggled, which the panel applies to the selected object.
        qobject_cast<QCheckBox *>(panel->editor(ObjectProperty::ShrinkToFit))->setChecked(true);
        qobject_cast<QDoubleSpinBox *>(panel->editor(ObjectProperty::MinShrinkSize))->setValue(6);
        auto *format = qobject_cast<QComboBox *>(panel->editor(ObjectProperty::DisplayFormat));
        // The display format is written into the text's expression after a space, as the check
        // below shows.
        format->setCurrentIndex(format->findData(QStringLiteral("#,##0.00")));
        Q_EMIT format->activated(format->currentIndex());
        qobject_cast<QCheckBox *>(panel->editor(ObjectProperty::FrameBottom))->setChecked(true);
        const TextContent *text = document->object(name)->as<TextContent>();
        QVERIFY(text->shrinkToFit);
        QCOMPARE(text->minShrinkSize, 6.0);
        QCOMPARE(text->text, QStringLiteral("[tbl_Print.\"Card_Name\" #,##0.00]"));
        const Frame &frame = document->object(name)->frame;
        QVERIFY(frame.bottom.visible && !frame.top.visible && !frame.left.visible);
        // Free text: a format without "#" would not read back as one and is refused.
        format->setEditText(QStringLiteral("0.0"));
        Q_EMIT format->lineEdit()->editingFinished();
        QCOMPARE(text->text, QStringLiteral("[tbl_Print.\"Card_Name\" #,##0.00]"));

        QLineEdit *nameEdit = panel->nameEdit();
        QVERIFY(!nameEdit->isReadOnly());
        // Price is refused with one error and the object keeps its name Name.
        nameEdit->setText(QStringLiteral("Price"));
        Q_EMIT nameEdit->editingFinished();
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(document->object(name)->name, QStringLiteral("Name"));
        nameEdit->setText(QStringLiteral("Наименование"));
        Q_EMIT nameEdit->editingFinished();
        QCOMPARE(document->object(name)->name, QStringLiteral("Наименование"));

        auto *font = qobject_cast<QComboBox *>(panel->editor(ObjectProperty::FontFamily));
        // Every family offered must be installed on this machine.
        const QStringList installed = QFontDatabase::families();
        for (int i = 0; i < font->count(); ++i)
            QVERIFY(installed.contains(font->itemData(i).toString()));
        // An unknown family set directly still shows in the box, marked as not installed.
        document->setProperty({name}, ObjectProperty::FontFamily, QStringLiteral("Нет Такого"));
        QVERIFY(font->currentText().contains(QStringLiteral("не установлен")));

        const ObjectRef code{0, 1, 2};
        document->setSelection({code});
        // The negative form contains the positive text as a substring, so the second check is what
        // tells them apart.
        QVERIFY(panel->barcodeCheck()->text().contains(QStringLiteral("подходит")));
        QVERIFY(!panel->barcodeCheck()->text().contains(QStringLiteral("не подходит")));
        // Switching to EAN8 makes the same sample fail the check.
        document->setProperty({code}, ObjectProperty::Symbology, QStringLiteral("EAN8"));
        QVERIFY(panel->barcodeCheck()->text().contains(QStringLiteral("не подходит")));
    }

    // A click on one object of a group picks the whole group and a drag moves it; a locked
    // object is picked but neither mouse nor arrows move it. Both are kept in the file.
    void groupAndLock() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerCanvas *canvas = window.canvas();
        DesignerDocument *document = window.document();
        canvas->setSnapToObjects(false);
        const ObjectRef name{0, 1, 0}, price{0, 1, 1}, code{0, 1, 2};
        document->setSelection({name, price});
        // Groups the two selected objects.
        window.action(QStringLiteral("group"))->trigger();
        // An empty paper click clears the selection before the group is picked.
        click(canvas, QPointF(150, 5));
        click(canvas, centerOf(canvas, price));
        // Clicking price picks the whole group, the clicked object first.
        QCOMPARE(document->selection(), (QList<ObjectRef>{price, name}));
        const QPointF from = centerOf(canvas, price);
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, canvas->mapFromScene(from));
        sendMouse(canvas->viewport(), QEvent::MouseMove,
                  canvas->mapFromScene(from + QPointF(3, 0)));
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease,
                  canvas->mapFromScene(from + QPointF(3, 0)));
        // Both members move together by 3 mm, from x = 2 to 5.
        QCOMPARE(document->object(name)->x, Mm(5));
        QCOMPARE(document->object(price)->x, Mm(5));

        document->setSelection({code});
        // Locks the barcode, and the lock action shows as checked while it is selected.
        window.action(QStringLiteral("lock"))->trigger();
        QVERIFY(document->object(code)->locked);
        QVERIFY(window.action(QStringLiteral("lock"))->isChecked());
        const QPointF at = centerOf(canvas, code);
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, canvas->mapFromScene(at));
        sendMouse(canvas->viewport(), QEvent::MouseMove, canvas->mapFromScene(at + QPointF(4, 4)));
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease,
                  canvas->mapFromScene(at + QPointF(4, 4)));
        // The locked object is still picked by a press, but neither the drag nor the arrow key
        // moves it from 2, 22.
        QCOMPARE(document->selection(), QList<ObjectRef>{code});
        QTest::keyClick(canvas, Qt::Key_Right);
        QCOMPARE(document->object(code)->x, Mm(2));
        QCOMPARE(document->object(code)->y, Mm(22));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("g.frf"));
        // Writing and reading back keeps group and lock.
        QVERIFY(writeTemplateFile(path, m_report->document(), nullptr));
        ReportDocument read;
        QVERIFY(readTemplateFile(path, &read, nullptr));
        QVERIFY(read == m_report->document());
        // Ungrouping through one member clears the group of the other as well.
        document->ungroup({price});
        QVERIFY(document->object(name)->group.isEmpty());
    }

    // The rulers count millimetres from the paper's corner and mark the mouse.
    void rulersFollowCanvas() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerCanvas *canvas = window.canvas();
        Ruler *top = window.ruler(Qt::Horizontal);
        // A scene point 30 mm right and 40 mm down from the paper's corner.
        const QPoint at = canvas->mapFromScene(QPointF(30, 40));
        // The point goes through global coordinates into the ruler's own.
        const QPoint onRuler = top->mapFromGlobal(canvas->viewport()->mapToGlobal(at));
        // The ruler's pixel for 30 mm must lie within one pixel of that point.
        QVERIFY(std::abs(top->pixelOf(30) - onRuler.x()) <= 1);
        // A mouse move updates the markers on both rulers to within half a millimetre.
        sendMouse(canvas->viewport(), QEvent::MouseMove, at);
        QVERIFY(std::abs(top->marker() - 30) < 0.5);
        QVERIFY(std::abs(window.ruler(Qt::Vertical)->marker() - 40) < 0.5);
        // The grid step box sets the canvas's step.
        window.gridBox()->setCurrentIndex(window.gridBox()->findData(5.0));
        QCOMPARE(canvas->gridStep(), 5.0);
    }

private:
    // Replaces any earlier window, which leaves references from a previous open dangling; it waits
    // for exposure so the canvas has its geometry for mapping, and only warns if that times out.
    DesignerWindow &open() {
        m_window = std::make_unique<DesignerWindow>(*m_report, m_prompts.get());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            qWarning("designer window not exposed");
        return *m_window;
    }
    static QPointF centerOf(DesignerCanvas *canvas, const ObjectRef &ref) {
        return canvas->objectRect(ref).center();
    }
    // Press and release at one point with no move between, so the canvas sees a click and not a
    // drag.
    static void click(DesignerCanvas *canvas, const QPointF &mm,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint pos = canvas->mapFromScene(mm);
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, pos, modifiers);
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, pos, modifiers);
    }

    // The report holds a raw pointer to this table, so both are replaced together in init.
    std::unique_ptr<MemoryDataSource> m_table;
    std::unique_ptr<Report> m_report;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<DesignerWindow> m_window;
};

QTEST_MAIN(TestDesignerWindow)
#include "tst_designerwindow.moc"
