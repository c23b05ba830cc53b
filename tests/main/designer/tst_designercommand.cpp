#include "cardbase.h"
#include "datagridview.h"
#include "designerdata.h"
#include "designerwindow.h"
#include "fieldlist.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "previewtext.h"
#include "previewwindow.h"
#include "programfolder.h"
#include "report.h"
#include "tablemodel.h"
#include "templatefile.h"
#include "testprompter.h"

#include <QAction>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kMiddle = QStringLiteral("Средние ценники.frf");
const QString kSmall = QStringLiteral("Маленькие ценники.frf");

// The main window on a program folder with the built templates and a base of two cards.
// Previews are printed to PDF and their text kept; the designer runs the test's script.
struct DesignerFixture {
    DesignerFixture() {
        QDir(folder.dir.path()).mkdir(QStringLiteral("Template"));
        for (const QString &name : {kMiddle, kSmall})
            QVERIFY(QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Template/") + name,
                                templatePath(name)));
        const QString base = folder.path(QStringLiteral("cards.cloth"));
        QVERIFY(makeCardBase(base, {{"Альфа", 150.5, "шт.", 1, "А-1", 1, "4610181590830"},
                                    {"Бета", 12.05, "пара", 1, "Б-2"}}));
        prompter.onExec = [this](QDialog *dialog) { return exec(dialog); };
        window = std::make_unique<TfmMainVestora>(folder.folder(), base, &prompter);
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        selectFirstCard();
    }

    // Hidden before it goes: a window destroyed while shown repaints its grid over tables
    // already deleted.
    ~DesignerFixture() {
        if (window)
            window->hide();
    }

    QString templatePath(const QString &name) const {
        return folder.path(QStringLiteral("Template/") + name);
    }

    void selectFirstCard() {
        DataGridView *view = window->journalGrid()->view();
        const QRect cell = view->visualRect(view->model()->index(0, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(window->journalGrid()->selectedCount(), 1);
    }

    int exec(QDialog *dialog) {
        if (auto *designer = qobject_cast<DesignerWindow *>(dialog)) {
            ++designerRuns;
            if (onDesigner)
                onDesigner(designer);
            return QDialog::Rejected;
        }
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            questions.append(box->text());
            return saveAnswer;
        }
        if (auto *preview = qobject_cast<PreviewWindow *>(dialog))
            previews.append(printedText(preview, folder.path(QStringLiteral("shown.pdf"))));
        return QDialog::Rejected;
    }

    ProgramFolder folder;
    TestPrompter prompter;
    std::unique_ptr<TfmMainVestora> window;
    std::function<void(DesignerWindow *)> onDesigner;
    int designerRuns = 0;
    int saveAnswer = QMessageBox::No;
    QStringList questions;
    QStringList previews;
};

// The first text object whose text holds the given piece.
ObjectRef findText(const DesignerDocument &document, const QString &piece) {
    const ReportPage &page = document.document().pages[0];
    for (int b = 0; b < page.bands.size(); ++b) {
        for (int i = 0; i < page.bands[b].objects.size(); ++i) {
            const auto *text = page.bands[b].objects[i].as<TextContent>();
            if (text && text->text.contains(piece))
                return {0, b, i};
        }
    }
    qFatal("no text object holds the piece");
}

} // namespace

class TestDesignerCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Before any print run: an empty report gets one blank page over the print table, and
    // saving it asks for a name.
    void beforeAnyPrintRun() {
        DesignerFixture f;
        QVERIFY(f.window->actions().aDesignerReport->isEnabled());
        f.onDesigner = [](DesignerWindow *designer) {
            DesignerDocument *document = designer->document();
            QVERIFY(document->isUntitled());
            QCOMPARE(document->document().pages.size(), 1);
            QCOMPARE(document->document().pages[0].bands[0].dataSource,
                     QStringLiteral("frDBDataSet1"));
            designer->action(QStringLiteral("fileSave"))->trigger();
        };
        f.window->actions().aDesignerReport->trigger();
        QCOMPARE(f.designerRuns, 1);
        QCOMPARE(f.prompter.dialogTitles, QStringList{QStringLiteral("Сохранить шаблон")});
        QCOMPARE(f.window->report()->document().pages.size(), 1);
        QVERIFY(f.window->report()->fileName().isEmpty());
    }

    // Small tags, then the designer: the small-tags file is the document; a changed text saved
    // there prints in the next small-tags run.
    void savedEditPrintsInNextRun() {
        DesignerFixture f;
        f.window->actions().aPrintSmall->trigger();
        QCOMPARE(f.previews.size(), 1);
        QVERIFY(!f.previews[0].contains(QStringLiteral("Весенняя распродажа")));

        f.onDesigner = [&f](DesignerWindow *designer) {
            DesignerDocument *document = designer->document();
            QCOMPARE(document->fileName(), f.templatePath(kSmall));
            QCOMPARE(document->templateFolder(), f.window->templateFolder());
            const ObjectRef firm = findText(*document, QStringLiteral("[Организация]"));
            document->setProperty({firm}, ObjectProperty::Text,
                                  QStringLiteral("Весенняя распродажа"));
            designer->action(QStringLiteral("fileSave"))->trigger();
            QVERIFY(!document->isModified());
            designer->reject(); // nothing left to ask about
        };
        f.window->actions().aDesignerReport->trigger();
        QVERIFY(f.questions.isEmpty());
        ReportDocument saved;
        QVERIFY(readTemplateFile(f.templatePath(kSmall), &saved, nullptr));
        QVERIFY(saved == f.window->report()->document());

        f.window->actions().aPrintSmall->trigger();
        QCOMPARE(f.previews.size(), 2);
        QVERIFY2(f.previews[1].contains(QStringLiteral("Весенняя распродажа")),
                 qPrintable(f.previews[1]));
        QVERIFY(f.previews[1].contains(QStringLiteral("Альфа")));
    }

    // An edit not saved stays in the report: the next run loads its own file over it, and
    // only prints the edit when that file is missing.
    void unsavedEditLastsUntilNextLoad() {
        DesignerFixture f;
        f.window->actions().aPrintSmall->trigger();
        const ReportDocument small = f.window->report()->document();
        f.onDesigner = [](DesignerWindow *designer) {
            DesignerDocument *document = designer->document();
            const ObjectRef firm = findText(*document, QStringLiteral("[Организация]"));
            document->setProperty({firm}, ObjectProperty::Text, QStringLiteral("Черновик"));
            designer->reject(); // asked, answered No
        };
        f.window->actions().aDesignerReport->trigger();
        QCOMPARE(f.questions.size(), 1);
        QVERIFY(f.window->report()->document() != small);
        ReportDocument onDisk;
        QVERIFY(readTemplateFile(f.templatePath(kSmall), &onDisk, nullptr));
        QVERIFY(onDisk == small);

        f.window->actions().aPrintMidle->trigger();
        QVERIFY(!f.previews.last().contains(QStringLiteral("Черновик")));

        // Again, with the middle-tags file gone: the edited report prints.
        f.window->actions().aDesignerReport->trigger();
        QVERIFY(QFile::remove(f.templatePath(kMiddle)));
        f.window->actions().aPrintMidle->trigger();
        QVERIFY2(f.previews.last().contains(QStringLiteral("Черновик")),
                 qPrintable(f.previews.last()));
    }

    // Before any print run the designer shows the journal's current card, in "Данные" and in
    // its preview; the field list names the print table's fields and the named values as a
    // shop owner knows them, each writing the expression the templates use.
    void showsCurrentCardAndNamedFields() {
        DesignerFixture f;
        f.onDesigner = [&f](DesignerWindow *designer) {
            QString error;
            QVERIFY(designer->document()->open(f.templatePath(kMiddle), &error));
            FieldList *fields = designer->fieldList();
            const QList<std::pair<QString, QString>> expected = {
                {QStringLiteral("Наименование"), QStringLiteral("[tbl_Print.\"Card_Name\"]")},
                {QStringLiteral("Цена"), QStringLiteral("[tbl_Print.\"Card_Price\"]")},
                {QStringLiteral("Рубли"), QStringLiteral("[РУБ]")},
                {QStringLiteral("Копейки"), QStringLiteral("[КОП]")},
                {QStringLiteral("Размер"), QStringLiteral("[tbl_Print.\"txt_Razmer\"]")},
                {QStringLiteral("Страна"), QStringLiteral("[tbl_Print.\"txt_Country\"]")},
                {QStringLiteral("Поставщик"),
                 QStringLiteral("[tbl_Print.\"txt_Contragent_Name\"]")},
                {QStringLiteral("Адрес поставщика"),
                 QStringLiteral("[tbl_Print.\"txt_Contragent_UAdres\"]")},
                {QStringLiteral("Организация"), QStringLiteral("[Организация]")},
                {QStringLiteral("Штрихкод"), QStringLiteral("[tbl_Print.\"Barcode\"]")}};
            for (const auto &[label, expression] : expected) {
                DesignerField field;
                QVERIFY2(FieldList::fieldOf(fields->findField(label), &field), qPrintable(label));
                QCOMPARE(field.expression, expression);
                QCOMPARE(field.barcode, label == QStringLiteral("Штрихкод"));
            }
            designer->action(QStringLiteral("dataView"))->trigger();
            QVERIFY(designer->canvas()->dataView());
            designer->preview();
        };
        f.window->actions().aDesignerReport->trigger();
        QCOMPARE(f.previews.size(), 1);
        QVERIFY2(f.previews[0].contains(QStringLiteral("Альфа")), qPrintable(f.previews[0]));
        QVERIFY(!f.previews[0].contains(QStringLiteral("Бета"))); // one tag, of the current card
    }
};

QTEST_MAIN(TestDesignerCommand)
#include "tst_designercommand.moc"
