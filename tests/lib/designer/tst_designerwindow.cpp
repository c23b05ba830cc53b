#include "designertestutil.h"

#include "designercanvas.h"
#include "designerprompts.h"
#include "designerwindow.h"
#include "pagesetupdialog.h"
#include "pagesource.h"
#include "propertypanel.h"
#include "report.h"
#include "templatefile.h"
#include "texteditordialog.h"
#include "variablesdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

const QString kShippedSmallTags =
    QStringLiteral(VESTORA_SOURCE_DIR "/data/Template/Маленькие ценники.frf");

// Answers the designer's questions and dialogs as a test says, and records what was asked.
class ScriptedPrompts : public DesignerPrompts {
public:
    QList<Answer> answers;
    QStringList openNames, saveNames;
    QStringList asked, errors;
    std::function<int(QDialog *)> onDialog;
    QStringList previewTexts;
    int previews = 0;

    void error(QWidget *, const QString &text) override { errors.append(text); }
    Answer askSave(QWidget *, const QString &text) override {
        asked.append(text);
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    bool confirm(QWidget *, const QString &text) override {
        asked.append(text);
        return !answers.isEmpty() && answers.takeFirst() == Answer::Yes;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return openNames.isEmpty() ? QString() : openNames.takeFirst();
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
    }
    int exec(QDialog *dialog) override { return onDialog ? onDialog(dialog) : QDialog::Rejected; }
    void preview(QWidget *, const PageSource &pages) override {
        ++previews;
        for (int page = 0; page < pages.pageCount(); ++page) {
            for (const PageSource::TextRun &run : pages.pageTexts(page))
                previewTexts.append(run.text);
        }
    }
};

void sendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

class TestDesignerWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_table = std::make_unique<MemoryDataSource>(samplePrintTable());
        m_report = std::make_unique<Report>();
        m_report->setTitle(QStringLiteral("Веснота"));
        m_report->addDataSource(m_table.get());
        m_prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup() {
        m_window.reset();
        m_prompts.reset();
    }

    // The shipped small-tags template opens with every object drawn on its page.
    void opensShippedTemplate() {
        QCOMPARE(m_report->load(kShippedSmallTags), Report::LoadResult::Loaded);
        const ReportDocument loaded = m_report->document();
        DesignerWindow &window = open();
        QVERIFY(window.windowTitle().contains(QStringLiteral("Маленькие ценники.frf")));
        int objects = 0;
        for (const ReportBand &band : loaded.pages[0].bands)
            objects += static_cast<int>(band.objects.size());
        QVERIFY(objects > 0);
        QCOMPARE(window.canvas()->scene()->items().size(), objects);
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
        const ObjectRef name{0, 1, 0}, price{0, 1, 1};

        click(canvas, centerOf(canvas, name));
        QCOMPARE(document->selection(), QList<ObjectRef>{name});
        click(canvas, centerOf(canvas, price), Qt::ShiftModifier);
        QCOMPARE(document->selection(), (QList<ObjectRef>{name, price}));

        // A click on a resize handle, without moving, changes nothing, even with the edge off
        // the grid.
        document->setProperty({name}, ObjectProperty::Height, 7.6);
        click(canvas, centerOf(canvas, name));
        const QRectF rect = canvas->objectRect(name);
        click(canvas, QPointF(rect.center().x(), rect.bottom()));
        QCOMPARE(document->undoStack()->count(), 1);
        QCOMPARE(document->object(name)->height, Mm(7.6));

        // Drag the name 10.2 mm right, 0.2 mm down: it lands on the 1 mm grid (edges of other
        // objects are left out here; snapping to them has its own test).
        canvas->setSnapToObjects(false);
        const QPointF from = centerOf(canvas, name);
        const QPointF to = from + QPointF(10.2, 0.2);
        click(canvas, QPointF(150, 5)); // empty paper: selection cleared
        QVERIFY(document->selection().isEmpty());
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, canvas->mapFromScene(from));
        sendMouse(canvas->viewport(), QEvent::MouseMove, canvas->mapFromScene(to));
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, canvas->mapFromScene(to));
        const ReportObject *moved = document->object(name);
        QCOMPARE(moved->x, Mm(12));
        QCOMPARE(moved->y, Mm(2));

        for (int i = 0; i < 3; ++i)
            QTest::keyClick(canvas, Qt::Key_Down);
        QCOMPARE(document->object(name)->y, Mm(5));
        const int steps = document->undoStack()->count();
        window.action(QStringLiteral("editUndo"))->trigger();
        QCOMPARE(document->object(name)->y, Mm(2));
        QCOMPARE(document->undoStack()->index(), steps - 1);

        // A rubber band from the margin over the data band's left part: price, barcode and
        // frame; the name has been moved out of its way.
        const QRectF band = canvas->bandRects()[1];
        const QPointF start = band.topLeft() + QPointF(-3, 2.5);
        const QPointF end = band.topLeft() + QPointF(5, 25);
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, canvas->mapFromScene(start));
        sendMouse(canvas->viewport(), QEvent::MouseMove, canvas->mapFromScene(end));
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, canvas->mapFromScene(end));
        QCOMPARE(document->selection(), (QList<ObjectRef>{price, {0, 1, 2}, {0, 1, 3}}));
    }

    // The palette arms a tool; a click on a band puts the object there on the grid.
    void paletteInserts() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerCanvas *canvas = window.canvas();
        canvas->setTool(DesignerCanvas::Tool::Barcode);
        const QRectF band = canvas->bandRects()[0];
        click(canvas, band.topLeft() + QPointF(20.4, 3.2));
        const QList<ObjectRef> selection = window.document()->selection();
        QCOMPARE(selection.size(), 1);
        const ReportObject *inserted = window.document()->object(selection[0]);
        QCOMPARE(selection[0].band, 0);
        QCOMPARE(inserted->kind(), ObjectKind::Barcode);
        QCOMPARE(inserted->x, Mm(20));
        QCOMPARE(inserted->y, Mm(3));
        QCOMPARE(canvas->tool(), DesignerCanvas::Tool::Select);
    }

    // The panel shows the first selected object's values and sets all selected.
    void propertyPanelEdits() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerDocument *document = window.document();
        document->setSelection({{0, 1, 0}, {0, 1, 2}});
        PropertyPanel *panel = window.propertyPanel();
        auto *width = qobject_cast<QDoubleSpinBox *>(panel->editor(ObjectProperty::Width));
        QCOMPARE(width->value(), 40.0);
        width->setValue(33.5);
        QCOMPARE(document->object({0, 1, 0})->width, Mm(33.5));
        QCOMPARE(document->object({0, 1, 2})->width, Mm(33.5));
        auto *symbology = qobject_cast<QComboBox *>(panel->editor(ObjectProperty::Symbology));
        QVERIFY(!symbology->isVisibleTo(panel)); // the first (a text) has none

        // The current band with nothing selected: made a data band over the print table.
        document->setSelection({});
        document->setCurrentBand(0);
        QVERIFY(panel->bandHeightBox()->isVisibleTo(panel));
        const auto choose = [](QComboBox *box, const QVariant &data) {
            box->setCurrentIndex(box->findData(data));
            Q_EMIT box->activated(box->currentIndex());
        };
        QVERIFY(!panel->bandSourceBox()->isEnabled()); // a title runs once
        choose(panel->bandKindBox(), int(BandKind::MasterData));
        choose(panel->bandSourceBox(), QStringLiteral("frDBDataSet1"));
        QCOMPARE(document->band(0, 0)->kind, BandKind::MasterData);
        QCOMPARE(document->band(0, 0)->dataSource, QStringLiteral("frDBDataSet1"));
        QCOMPARE(document->band(0, 0)->objects, sampleTemplate().pages[0].bands[0].objects);
    }

    // The text editor offers the print table's fields, the named values and the variables.
    void textEditorInsertsNames() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        window.setNamedValues({QStringLiteral("Организация"), QStringLiteral("Стоимость")});
        window.document()->setSelection({{0, 1, 0}});
        m_prompts->onDialog = [](QDialog *dialog) {
            auto *editor = qobject_cast<TextEditorDialog *>(dialog);
            if (!editor)
                return int(QDialog::Rejected);
            editor->editor()->setPlainText(QStringLiteral("Цена: "));
            editor->editor()->moveCursor(QTextCursor::End);
            const auto pick = [&](const QString &text) {
                const auto found = editor->names()->findItems(text, Qt::MatchRecursive);
                Q_ASSERT(found.size() == 1);
                editor->insertItem(found.first());
            };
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
            setup->paperBox()->setCurrentIndex(setup->paperBox()->findText(QStringLiteral("A5")));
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
        QCOMPARE(page.bands, sampleTemplate().pages[0].bands);

        m_prompts->onDialog = [](QDialog *dialog) {
            auto *variables = qobject_cast<VariablesDialog *>(dialog);
            variables->addVariable();
            variables->table()->item(1, 0)->setText(QStringLiteral("Скидка"));
            variables->table()->item(1, 1)->setText(QStringLiteral("10"));
            return int(QDialog::Accepted);
        };
        window.editVariables();
        QCOMPARE(window.document()->document().variables.size(), 2);
        QCOMPARE(window.document()->document().variables[1].expression, QStringLiteral("10"));
    }

    void variableProblems_data() {
        QTest::addColumn<QList<TemplateVariable>>("variables");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("fine") << QList<TemplateVariable>{{"a", "1"}, {"b", "'x' + [a]"}} << true;
        QTest::newRow("no name") << QList<TemplateVariable>{{"", "1"}} << false;
        QTest::newRow("same name, other case")
            << QList<TemplateVariable>{{"Цена", "1"}, {"цена", "2"}} << false;
        QTest::newRow("broken expression") << QList<TemplateVariable>{{"a", "(1 +"}} << false;
    }
    void variableProblems() {
        QFETCH(QList<TemplateVariable>, variables);
        QFETCH(bool, accepted);
        QCOMPARE(VariablesDialog::problem(variables).isEmpty(), accepted);
    }

    // Closing with unsaved changes asks: Cancel stays, No leaves the edit in the report, Yes
    // saves to the file the report was loaded from.
    void closeAsksBeforeLosingChanges() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Маленькие ценники.frf"));
        QVERIFY(QFile::copy(kShippedSmallTags, path));
        QCOMPARE(m_report->load(path), Report::LoadResult::Loaded);
        DesignerWindow &window = open();
        window.document()->moveObjects({{0, 0, 0}}, Mm(1), Mm(0));
        const ReportDocument edited = m_report->document();

        m_prompts->answers = {DesignerPrompts::Answer::Cancel};
        window.reject();
        QVERIFY(window.isVisible());
        QCOMPARE(m_prompts->asked.size(), 1);

        m_prompts->answers = {DesignerPrompts::Answer::Yes};
        window.reject();
        QVERIFY(!window.isVisible());
        ReportDocument saved;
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
        QApplication::setActiveWindow(&window);
        window.canvas()->setFocus();
        window.document()->setSelection({{0, 1, 0}});
        QTest::keyClick(window.canvas(), Qt::Key_Delete);
        QCOMPARE(window.document()->document().pages[0].bands[1].objects.size(), 3);
        QTest::keyClick(window.canvas(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!window.document()->isModified());
        QTest::keyClick(window.canvas(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(window.document()->document().pages[0].bands[1].objects.size(), 4);
    }

    // An untitled document asks for a name; an existing other file is replaced only on Yes.
    void saveUntitledAsksForName() {
        QTemporaryDir dir;
        DesignerWindow &window = open();
        window.setTemplateFolder(dir.path());
        QVERIFY(window.document()->isUntitled());
        QVERIFY(!window.save()); // no name given
        m_prompts->saveNames = {dir.filePath(QStringLiteral("Новый"))};
        QVERIFY(window.save());
        const QString path = dir.filePath(QStringLiteral("Новый.frf"));
        QCOMPARE(m_report->fileName(), path);
        QVERIFY(QFile::exists(path));

        const QString other = dir.filePath(QStringLiteral("Другой.frf"));
        QVERIFY(writeTemplateFile(other, sampleTemplate(), nullptr));
        m_prompts->saveNames = {other};
        m_prompts->answers = {DesignerPrompts::Answer::No};
        QVERIFY(!window.saveAs());
        ReportDocument kept;
        QVERIFY(readTemplateFile(other, &kept, nullptr));
        QVERIFY(kept == sampleTemplate());

        // Saving as a template leaves the document's own file as it is.
        m_prompts->saveNames = {dir.filePath(QStringLiteral("Образец.frf"))};
        QVERIFY(window.saveAsTemplate());
        QCOMPARE(m_report->fileName(), path);

        // Unwritable: an error, the document still named as before.
        m_prompts->saveNames = {dir.filePath(QStringLiteral("нет/такой/папки.frf"))};
        QVERIFY(!window.saveAs());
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
        window.setSaveFolder(shipped, own);

        window.document()->setProperty({ObjectRef{0, 1, 0}}, ObjectProperty::Height, 9.0);
        QVERIFY(window.save());
        QCOMPARE(m_report->fileName(), own + QStringLiteral("/Маленькие.frf"));
        ReportDocument onDisk;
        QVERIFY(readTemplateFile(original, &onDisk, nullptr));
        QVERIFY(onDisk == sampleTemplate());
        QVERIFY(readTemplateFile(m_report->fileName(), &onDisk, nullptr));
        QVERIFY(onDisk == m_report->document());

        m_prompts->saveNames = {shipped + QStringLiteral("/Копия.frf"),
                                shipped + QStringLiteral("/Образец")};
        QVERIFY(window.saveAs());
        QCOMPARE(m_report->fileName(), own + QStringLiteral("/Копия.frf"));
        QVERIFY(window.saveAsTemplate());
        QVERIFY(QFile::exists(own + QStringLiteral("/Образец.frf")));
        QCOMPARE(QDir(shipped).entryList(QDir::Files),
                 QStringList{QStringLiteral("Маленькие.frf")});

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
        file.write("VESTORA-FRF 1\n[1, 2");
        file.close();
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        m_prompts->openNames = {broken, dir.filePath(QStringLiteral("нет.frf"))};
        QVERIFY(!window.openDocument());
        QCOMPARE(m_prompts->errors.size(), 1);
        QVERIFY(m_prompts->errors[0].contains(QStringLiteral("Испорченный.frf")));
        QVERIFY(!window.openDocument());
        QCOMPARE(m_prompts->errors.size(), 1);
        QVERIFY(m_report->document() == sampleTemplate());
    }

    // Preview builds over the print table with the report's callback.
    void previewBuildsOverPrintTable() {
        m_report->setDocument(sampleTemplate());
        m_report->setValueCallback([](const QString &name, QVariant &value) {
            if (name == QStringLiteral("Организация"))
                value = QStringLiteral("ООО Веснота");
        });
        DesignerWindow &window = open();
        window.preview();
        QCOMPARE(m_prompts->previews, 1);
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("Платье летнее")));
        QVERIFY(m_prompts->previewTexts.contains(QStringLiteral("ООО Веснота")));
    }

    void cutCopyPaste() {
        m_report->setDocument(sampleTemplate());
        DesignerWindow &window = open();
        DesignerDocument *document = window.document();
        document->setSelection({{0, 1, 1}});
        window.cut();
        QCOMPARE(document->document().pages[0].bands[1].objects.size(), 3);
        document->setCurrentBand(0);
        window.paste();
        QCOMPARE(document->document().pages[0].bands[0].objects.size(), 2);
        QCOMPARE(document->document().pages[0].bands[0].objects[1].as<TextContent>()->text,
                 QStringLiteral("[Стоимость]"));
    }

private:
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
    static void click(DesignerCanvas *canvas, const QPointF &mm,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint pos = canvas->mapFromScene(mm);
        sendMouse(canvas->viewport(), QEvent::MouseButtonPress, pos, modifiers);
        sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, pos, modifiers);
    }

    std::unique_ptr<MemoryDataSource> m_table;
    std::unique_ptr<Report> m_report;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<DesignerWindow> m_window;
};

QTEST_MAIN(TestDesignerWindow)
#include "tst_designerwindow.moc"
