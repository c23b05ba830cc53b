/*
 * Builds and runs the modal designer window for price-tag templates, wiring a DesignerCanvas,
 * PropertyPanel, FieldList and page tabs around one DesignerDocument that holds the report,
 * selection and undo stack. Menu and toolbar commands are QActions kept by object name in
 * m_actions, so createActions must run before createPalette and before any update method looks an
 * action up. Document signals drive updatePages, updateActions, updateFields and updateTitle,
 * which re-sync the widgets after every change. Every dialog, question and preview goes through
 * the DesignerPrompts object, and file commands first pass through maybeSave so unsaved edits are
 * never dropped silently.
 */
#include "designerwindow.h"

#include "designerdata.h"
#include "designericons.h"
#include "designerprompts.h"
#include "fieldlist.h"
#include "labelsetupdialog.h"
#include "pagesetupdialog.h"
#include "propertypanel.h"
#include "report.h"
#include "ruler.h"
#include "sampleview.h"
#include "texteditordialog.h"
#include "variablesdialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// File dialog filter shared by open, new-from-template and both save commands.
const QString kFilter = QStringLiteral("Шаблоны ценников (*.frf)");
// Suffix that chooseSavePath enforces on every save path, compared case-insensitively.
const QString kSuffix = QStringLiteral("frf");
constexpr double kPasteOffset = 2; // mm, so a paste over its original shows
// Zoom percentages offered in the toolbar box; each item stores its number as item data, which the
// activated handler divides by 100.
const QList<int> kZoomSteps = {25, 50, 75, 100, 150, 200, 300, 400};
// Grid step choices in millimetres; the box's current index is found by looking the canvas's
// present step up in this list.
const QList<double> kGridSteps = {0.5, 1, 2, 5}; // mm

} // namespace

// m_labelPresetsFile is fixed to LabelPresets.json in the executable's folder and is read anew
// each time labelSetup opens.
DesignerWindow::DesignerWindow(Report &report, DesignerPrompts *prompts, QWidget *parent)
    : QDialog(parent)
    , m_document(report)
    , m_prompts(prompts)
    , m_labelPresetsFile(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/LabelPresets.json")) {
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QMenuBar;
    layout->setMenuBar(bar);

    // Canvas and property panel both work on m_document, so an edit made in either shows up in the
    // other through the document's signals.
    m_canvas = new DesignerCanvas(&m_document);
    m_panel = new PropertyPanel(&m_document, prompts);
    m_pages = new QTabBar;
    m_pages->setDrawBase(false);
    m_toolBar = new QToolBar;
    // Must come before createPalette, which fetches the bandAdd actions by name, and before the
    // zoomChanged connection below, which writes into the m_zoomBox created here.
    createActions(bar);
    layout->addWidget(m_toolBar);

    auto *canvasArea = new QWidget;
    auto *canvasLayout = new QGridLayout(canvasArea);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->setSpacing(0);
    // Both rulers follow the canvas they are given; the fixed corner cell of ruler thickness keeps
    // the top ruler in line with the canvas edge.
    m_topRuler = new Ruler(Qt::Horizontal, m_canvas);
    m_leftRuler = new Ruler(Qt::Vertical, m_canvas);
    auto *corner = new QWidget;
    corner->setFixedSize(Ruler::kThickness, Ruler::kThickness);
    canvasLayout->addWidget(corner, 0, 0);
    canvasLayout->addWidget(m_topRuler, 0, 1);
    canvasLayout->addWidget(m_leftRuler, 1, 0);
    canvasLayout->addWidget(m_canvas, 1, 1);

    auto *center = new QWidget;
    auto *centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);
    centerLayout->addWidget(m_pages);
    centerLayout->addWidget(canvasArea);

    m_fields = new FieldList;
    m_fields->setMinimumWidth(170);

    auto *panelScroll = new QScrollArea;
    panelScroll->setWidget(m_panel);
    panelScroll->setWidgetResizable(true);
    panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll->setMinimumWidth(340);

    auto *body = new QWidget;
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    createPalette(body);
    bodyLayout->addWidget(m_palette);
    auto *splitter = new QSplitter;
    splitter->addWidget(m_fields);
    splitter->addWidget(center);
    splitter->addWidget(panelScroll);
    // Only the centre column, with tabs and canvas, takes extra width when the window grows; the
    // field list and property panel keep their sizes.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({190, 700, 360});
    bodyLayout->addWidget(splitter, 1);
    layout->addWidget(body, 1);

    auto *status = new QStatusBar;
    m_position = new QLabel;
    m_zoomLabel = new QLabel;
    m_selectionLabel = new QLabel;
    status->addWidget(m_position);
    status->addWidget(m_selectionLabel, 1);
    m_sampleLabel = new QLabel;
    status->addPermanentWidget(m_sampleLabel);
    status->addPermanentWidget(m_zoomLabel);
    layout->addWidget(status);

    // Canvas positions arrive in millimetres and are shown with one decimal in the user's locale.
    connect(m_canvas, &DesignerCanvas::cursorMoved, this, [this](const QPointF &mm) {
        m_position->setText(
            QStringLiteral("X: %1 мм  Y: %2 мм")
                .arg(QLocale().toString(mm.x(), 'f', 1), QLocale().toString(mm.y(), 'f', 1)));
    });
    connect(m_canvas, &DesignerCanvas::zoomChanged, this, [this](double zoom) {
        // Example: a factor of 1.5625 after two zoom-ins from 100% rounds to 156, which is not
        // among kZoomSteps and so shows only as edit text.
        const int percent = qRound(zoom * 100);
        m_zoomLabel->setText(QStringLiteral("Масштаб: %1%").arg(percent));
        // Zooming by keys or the wheel lands between the listed steps: shown as typed text.
        const QSignalBlocker blocker(m_zoomBox);
        m_zoomBox->setEditText(QStringLiteral("%1%").arg(percent));
    });
    // A placement tool reports done once its object is drawn; checking Select in the exclusive
    // palette group puts the palette back in step with the canvas.
    connect(m_canvas, &DesignerCanvas::toolDone, this,
            [this] { m_toolActions.value(int(DesignerCanvas::Tool::Select))->setChecked(true); });
    connect(m_canvas, &DesignerCanvas::editRequested, this, &DesignerWindow::editText);
    connect(m_canvas, &DesignerCanvas::contextMenuRequested, this,
            &DesignerWindow::showContextMenu);
    connect(m_panel, &PropertyPanel::editTextRequested, this, &DesignerWindow::editText);
    // A tab click sets the document's page; updatePages blocks the tab bar's signals while it
    // rebuilds, so that round trip does not loop.
    connect(m_pages, &QTabBar::currentChanged, &m_document, &DesignerDocument::setCurrentPage);
    // changed triggers several updates in connection order: tabs, then action states, then the
    // field list.
    connect(&m_document, &DesignerDocument::changed, this, &DesignerWindow::updatePages);
    connect(&m_document, &DesignerDocument::currentPageChanged, this, &DesignerWindow::updatePages);
    connect(&m_document, &DesignerDocument::selectionChanged, this, &DesignerWindow::updateActions);
    connect(&m_document, &DesignerDocument::changed, this, &DesignerWindow::updateActions);
    connect(&m_document, &DesignerDocument::changed, this, &DesignerWindow::updateFields);
    connect(&m_document, &DesignerDocument::fileNameChanged, this, &DesignerWindow::updateTitle);
    connect(&m_document, &DesignerDocument::modifiedChanged, this, &DesignerWindow::updateTitle);

    // Enter in a property field commits the field; no button of the window is its default.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Runs after the zoomChanged connection so the zoom label and box get their first text; the
    // update calls then fill tabs, actions, fields and title before the window shows.
    m_canvas->setZoom(1);
    updateFields();
    updatePages();
    updateActions();
    updateTitle();
    resize(1280, 820);
    m_canvas->setFocus();
}

DesignerWindow::~DesignerWindow() = default;

// The template folder is the start folder for new-from-template and open on an untitled document,
// and the base of save suggestions.
void DesignerWindow::setTemplateFolder(const QString &folder) {
    m_document.setTemplateFolder(folder);
}

void DesignerWindow::setSaveFolder(const QString &readOnlyFolder, const QString &saveFolder) {
    // The read-only folder is made absolute so savePath can compare it with a chosen file's
    // folder; an empty argument turns redirection off.
    m_readOnlyFolder = readOnlyFolder.isEmpty() ? QString() : QDir(readOnlyFolder).absolutePath();
    m_saveFolder = saveFolder;
}

// Redirects a path inside the read-only folder to the save folder under the same file name,
// otherwise returns it unchanged. Example: "<readonly>/tag.frf" becomes "<save>/tag.frf", while
// "<other>/tag.frf" and an empty path pass through as given.
QString DesignerWindow::savePath(const QString &path) const {
    const QFileInfo info(path);
    if (m_readOnlyFolder.isEmpty() || path.isEmpty() ||
        QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(m_readOnlyFolder))
        return path;
    return QDir(m_saveFolder).filePath(info.fileName());
}

// Named values join the field groups offered in the field list and the text editor.
void DesignerWindow::setNamedValues(const QStringList &names) {
    m_namedValues = names;
    updateFields();
}

// The canvas is refreshed because data view draws tags from this data.
void DesignerWindow::setData(DesignerData *data) {
    m_document.setData(data);
    updateFields();
    m_canvas->refresh();
}

void DesignerWindow::updateFields() {
    // Groups are built from the document and the named values on every call, but only handed to
    // the list when they differ.
    const QList<DesignerFieldGroup> groups = designerFieldGroups(m_document, m_namedValues);
    // Rebuilt only when something in it changed, so that an edit keeps the list's scrolling.
    QStringList signature;
    for (const DesignerFieldGroup &group : groups) {
        signature.append(group.title);
        for (const DesignerField &field : group.fields)
            signature << field.label << field.expression;
    }
    // The signature lists every group title with each field's label and expression; an empty
    // signature always rebuilds, so a first call or an empty field list still reaches setGroups.
    if (m_fields->property("signature").toStringList() != signature || signature.isEmpty()) {
        m_fields->setGroups(groups);
        m_fields->setProperty("signature", signature);
    }
    const DesignerData *data = m_document.data();
    // The data caption shows only while data view is on and data is set, which is why the dataView
    // toggle also calls this method.
    m_sampleLabel->setText(data && m_canvas->dataView()
                               ? QStringLiteral("Данные: %1").arg(data->sampleTitle())
                               : QString());
}

void DesignerWindow::keyPressEvent(QKeyEvent *event) {
    // Esc and Enter reach the window from a panel field that had no use for them: closing the
    // designer or pressing some button then would surprise. Esc hands the focus to the canvas.
    switch (event->key()) {
    // Not passing Esc on keeps QDialog from rejecting, so Esc inside a property field never closes
    // the designer.
    case Qt::Key_Escape:
        m_canvas->setFocus();
        return;
    // Swallowed so that no button, default or not, is pressed by Enter from a field.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Lookup by object name; a name never given to addAction yields a null pointer.
QAction *DesignerWindow::action(const QString &objectName) const {
    return m_actions.value(objectName);
}

// Creates an action owned by the window, shows it in the given menu and registers it under its
// object name for toolbar, context menu and updateActions.
QAction *DesignerWindow::addAction(QMenu *menu, const QString &name, const QString &text,
                                   const QKeySequence &shortcut, const std::function<void()> &run,
                                   const QString &icon) {
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // A theme icon is used when present, else designerIcon keyed by the action name; actions
    // without an icon name may set one afterwards by hand.
    if (!icon.isEmpty())
        action->setIcon(QIcon::fromTheme(icon, designerIcon(name)));
    // Tooltip is the menu text without its ellipsis, e.g. "Открыть…" becomes "Открыть".
    action->setToolTip(QString(text).remove(QStringLiteral("…")));
    connect(action, &QAction::triggered, this, run);
    menu->addAction(action);
    m_actions.insert(name, action);
    return action;
}

void DesignerWindow::createActions(QMenuBar *bar) {
    QMenu *file = bar->addMenu(QStringLiteral("&Файл"));
    addAction(
        file, QStringLiteral("fileNew"), QStringLiteral("Новый"), QKeySequence::New,
        [this] { newDocument(); }, QStringLiteral("document-new"));
    addAction(file, QStringLiteral("fileNewFromTemplate"), QStringLiteral("Новый из шаблона…"), {},
              [this] { newFromTemplate(); });
    addAction(
        file, QStringLiteral("fileOpen"), QStringLiteral("Открыть…"), QKeySequence::Open,
        [this] { openDocument(); }, QStringLiteral("document-open"));
    addAction(
        file, QStringLiteral("fileSave"), QStringLiteral("Сохранить"), QKeySequence::Save,
        [this] { save(); }, QStringLiteral("document-save"));
    addAction(file, QStringLiteral("fileSaveAs"), QStringLiteral("Сохранить как…"),
              QKeySequence(QStringLiteral("Ctrl+Shift+S")), [this] { saveAs(); });
    addAction(file, QStringLiteral("fileSaveAsTemplate"), QStringLiteral("Сохранить как шаблон…"),
              {}, [this] { saveAsTemplate(); });
    file->addSeparator();
    addAction(
        file, QStringLiteral("filePreview"), QStringLiteral("Предварительный просмотр"),
        QKeySequence(QStringLiteral("Ctrl+P")), [this] { preview(); },
        QStringLiteral("document-print-preview"));
    file->addSeparator();
    // Close goes through reject, so it asks about unsaved changes like the window's own close
    // does.
    addAction(file, QStringLiteral("fileClose"), QStringLiteral("Закрыть"), {},
              [this] { reject(); });

    QMenu *edit = bar->addMenu(QStringLiteral("&Правка"));
    // Undo and redo act on the document's stack, and their enabled state follows canUndoChanged
    // and canRedoChanged as well as updateActions.
    QUndoStack *undo = m_document.undoStack();
    QAction *undoAction = addAction(
        edit, QStringLiteral("editUndo"), QStringLiteral("Отменить"), QKeySequence::Undo,
        [undo] { undo->undo(); }, QStringLiteral("edit-undo"));
    QAction *redoAction = addAction(
        edit, QStringLiteral("editRedo"), QStringLiteral("Повторить"), QKeySequence::Redo,
        [undo] { undo->redo(); }, QStringLiteral("edit-redo"));
    connect(undo, &QUndoStack::canUndoChanged, undoAction, &QAction::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, redoAction, &QAction::setEnabled);
    edit->addSeparator();
    addAction(
        edit, QStringLiteral("editCut"), QStringLiteral("Вырезать"), QKeySequence::Cut,
        [this] { cut(); }, QStringLiteral("edit-cut"));
    addAction(
        edit, QStringLiteral("editCopy"), QStringLiteral("Копировать"), QKeySequence::Copy,
        [this] { copy(); }, QStringLiteral("edit-copy"));
    addAction(
        edit, QStringLiteral("editPaste"), QStringLiteral("Вставить"), QKeySequence::Paste,
        [this] { paste(); }, QStringLiteral("edit-paste"));
    addAction(
        edit, QStringLiteral("editDelete"), QStringLiteral("Удалить"), QKeySequence::Delete,
        [this] { deleteSelection(); }, QStringLiteral("edit-delete"));
    addAction(edit, QStringLiteral("editSelectAll"), QStringLiteral("Выделить всё"),
              QKeySequence::SelectAll, [this] { selectAll(); });
    edit->addSeparator();
    // F2 and Ctrl+E both open the text editor; setShortcuts replaces the single shortcut passed
    // in.
    addAction(edit, QStringLiteral("editText"), QStringLiteral("Текст объекта…"),
              QKeySequence(QStringLiteral("F2")), [this] { editText(); })
        ->setShortcuts(
            {QKeySequence(QStringLiteral("F2")), QKeySequence(QStringLiteral("Ctrl+E"))});

    QMenu *object = bar->addMenu(QStringLiteral("&Объект"));
    // Each alignment gets its own closure; selection() is read when the action fires, not when it
    // is built.
    const auto aligner = [this](Alignment a) {
        return [this, a] { m_document.align(selection(), a); };
    };
    const QList<std::tuple<const char *, QString, Alignment>> alignments = {
        {"alignLeft", QStringLiteral("По левому краю"), Alignment::Left},
        {"alignHCenter", QStringLiteral("По центру по горизонтали"), Alignment::HCenter},
        {"alignRight", QStringLiteral("По правому краю"), Alignment::Right},
        {"alignTop", QStringLiteral("По верхнему краю"), Alignment::Top},
        {"alignVCenter", QStringLiteral("По центру по вертикали"), Alignment::VCenter},
        {"alignBottom", QStringLiteral("По нижнему краю"), Alignment::Bottom}};
    // The icon is reset from designerIcon, since these actions are added without a theme icon
    // name.
    for (const auto &[name, text, alignment] : alignments)
        addAction(object, QLatin1String(name), text, {}, aligner(alignment))
            ->setIcon(designerIcon(QLatin1String(name)));
    object->addSeparator();
    addAction(object, QStringLiteral("distributeH"), QStringLiteral("Распределить по горизонтали"),
              {}, [this] { distribute(Qt::Horizontal); })
        ->setIcon(designerIcon(QStringLiteral("distributeH")));
    addAction(object, QStringLiteral("distributeV"), QStringLiteral("Распределить по вертикали"),
              {}, [this] { distribute(Qt::Vertical); })
        ->setIcon(designerIcon(QStringLiteral("distributeV")));
    addAction(object, QStringLiteral("centreH"), QStringLiteral("По центру ценника по горизонтали"),
              {}, [this] { centreOnTag(Qt::Horizontal); })
        ->setIcon(designerIcon(QStringLiteral("centreH")));
    addAction(object, QStringLiteral("centreV"), QStringLiteral("По центру ценника по вертикали"),
              {}, [this] { centreOnTag(Qt::Vertical); })
        ->setIcon(designerIcon(QStringLiteral("centreV")));
    object->addSeparator();
    const auto sizer = [this](SizeMatch m) {
        return [this, m] { m_document.matchSize(selection(), m); };
    };
    addAction(object, QStringLiteral("sameWidth"), QStringLiteral("Одинаковая ширина"), {},
              sizer(SizeMatch::Width));
    addAction(object, QStringLiteral("sameHeight"), QStringLiteral("Одинаковая высота"), {},
              sizer(SizeMatch::Height));
    addAction(object, QStringLiteral("sameSize"), QStringLiteral("Одинаковый размер"), {},
              sizer(SizeMatch::Both));
    object->addSeparator();
    addAction(object, QStringLiteral("group"), QStringLiteral("Сгруппировать"),
              QKeySequence(QStringLiteral("Ctrl+G")), [this] { m_document.group(selection()); })
        ->setIcon(designerIcon(QStringLiteral("group")));
    addAction(object, QStringLiteral("ungroup"), QStringLiteral("Разгруппировать"),
              QKeySequence(QStringLiteral("Ctrl+Shift+G")),
              [this] { m_document.ungroup(selection()); })
        ->setIcon(designerIcon(QStringLiteral("ungroup")));
    // The run callback is empty: the work is done by the triggered(bool) connection below, which
    // carries the new checked state. updateActions shows the action checked only when every
    // selected object is locked, so clicking over a mixed selection locks them all.
    QAction *lock = addAction(object, QStringLiteral("lock"), QStringLiteral("Закрепить"),
                              QKeySequence(QStringLiteral("Ctrl+L")), [] {});
    lock->setIcon(designerIcon(QStringLiteral("lock")));
    lock->setCheckable(true);
    connect(lock, &QAction::triggered, this,
            [this](bool on) { m_document.setLocked(selection(), on); });
    object->addSeparator();
    addAction(object, QStringLiteral("bringToFront"), QStringLiteral("На передний план"), {},
              [this] { m_document.bringToFront(selection()); })
        ->setIcon(designerIcon(QStringLiteral("bringToFront")));
    addAction(object, QStringLiteral("sendToBack"), QStringLiteral("На задний план"), {}, [this] {
        m_document.sendToBack(selection());
    })->setIcon(designerIcon(QStringLiteral("sendToBack")));

    QMenu *reportMenu = bar->addMenu(QStringLiteral("&Отчёт"));
    QMenu *bands = reportMenu->addMenu(QStringLiteral("Вставить полосу"));
    // Action names are "bandAdd" plus the integer of the band kind; createPalette builds the same
    // names to reuse these actions.
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                          BandKind::PageFooter, BandKind::ReportSummary})
        addAction(bands, QStringLiteral("bandAdd%1").arg(static_cast<int>(kind)),
                  bandKindName(kind), {}, [this, kind] { addBand(kind); });
    addAction(
        reportMenu, QStringLiteral("bandRemove"), QStringLiteral("Удалить полосу"), {},
        [this] { m_document.removeBand(m_document.currentPage(), m_document.currentBand()); });
    reportMenu->addSeparator();
    addAction(reportMenu, QStringLiteral("pageSetup"), QStringLiteral("Параметры страницы…"), {},
              [this] { pageSetup(); });
    addAction(reportMenu, QStringLiteral("labelSetup"), QStringLiteral("Параметры этикетки…"), {},
              [this] { labelSetup(); });
    addAction(reportMenu, QStringLiteral("pageAdd"), QStringLiteral("Новая страница"), {},
              [this] { m_document.addPage(DesignerDocument::blankPage({})); });
    addAction(reportMenu, QStringLiteral("pageRemove"), QStringLiteral("Удалить страницу"), {},
              [this] { m_document.removePage(m_document.currentPage()); });
    reportMenu->addSeparator();
    addAction(reportMenu, QStringLiteral("variables"), QStringLiteral("Переменные…"), {},
              [this] { editVariables(); });

    QMenu *view = bar->addMenu(QStringLiteral("&Вид"));
    addAction(
        view, QStringLiteral("zoomIn"), QStringLiteral("Крупнее"), QKeySequence::ZoomIn,
        [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); }, QStringLiteral("zoom-in"));
    addAction(
        view, QStringLiteral("zoomOut"), QStringLiteral("Мельче"), QKeySequence::ZoomOut,
        [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); }, QStringLiteral("zoom-out"));
    addAction(view, QStringLiteral("zoomActual"), QStringLiteral("Настоящий размер"),
              QKeySequence(QStringLiteral("Ctrl+0")), [this] { m_canvas->setZoom(1); });
    view->addSeparator();
    // Data view is a checkable toggle; toggled switches the canvas and refreshes the field list
    // and its data caption.
    QAction *data = addAction(view, QStringLiteral("dataView"), QStringLiteral("Данные"),
                              QKeySequence(QStringLiteral("Ctrl+D")), [] {});
    data->setIcon(designerIcon(QStringLiteral("dataView")));
    data->setCheckable(true);
    data->setToolTip(QStringLiteral("Показать ценник с данными карточки, как он напечатается"));
    connect(data, &QAction::toggled, this, [this](bool on) {
        m_canvas->setDataView(on);
        updateFields();
    });
    view->addSeparator();
    QAction *grid = addAction(view, QStringLiteral("grid"), QStringLiteral("Сетка"), {}, [] {});
    grid->setIcon(designerIcon(QStringLiteral("grid")));
    grid->setCheckable(true);
    // Grid and snap toggles start from the canvas's own settings and then feed changes straight
    // back into it.
    grid->setChecked(m_canvas->showGrid());
    connect(grid, &QAction::toggled, m_canvas, &DesignerCanvas::setShowGrid);
    QAction *snapGrid =
        addAction(view, QStringLiteral("snapGrid"), QStringLiteral("Привязка к сетке"), {}, [] {});
    snapGrid->setIcon(designerIcon(QStringLiteral("snapGrid")));
    snapGrid->setCheckable(true);
    snapGrid->setChecked(m_canvas->snapToGrid());
    connect(snapGrid, &QAction::toggled, m_canvas, &DesignerCanvas::setSnapToGrid);
    QAction *snap = addAction(view, QStringLiteral("snapObjects"),
                              QStringLiteral("Привязка к краям объектов"), {}, [] {});
    snap->setIcon(designerIcon(QStringLiteral("snapObjects")));
    snap->setCheckable(true);
    snap->setChecked(m_canvas->snapToObjects());
    connect(snap, &QAction::toggled, m_canvas, &DesignerCanvas::setSnapToObjects);

    m_toolBar->setIconSize(QSize(20, 20));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Empty names in this list mark toolbar separators; every other name must already be
    // registered above.
    for (const char *name : {"fileNew",
                             "fileOpen",
                             "fileSave",
                             "",
                             "filePreview",
                             "dataView",
                             "",
                             "editUndo",
                             "editRedo",
                             "",
                             "editCut",
                             "editCopy",
                             "editPaste",
                             "editDelete",
                             "",
                             "alignLeft",
                             "alignHCenter",
                             "alignRight",
                             "alignTop",
                             "alignVCenter",
                             "alignBottom",
                             "distributeH",
                             "distributeV",
                             "centreH",
                             "centreV",
                             "",
                             "bringToFront",
                             "sendToBack",
                             "group",
                             "ungroup",
                             "lock",
                             ""}) {
        if (*name)
            m_toolBar->addAction(m_actions.value(QLatin1String(name)));
        else
            m_toolBar->addSeparator();
    }
    // The switch a shop owner looks for carries its name.
    if (auto *button = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(data)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_zoomBox = new QComboBox;
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (int percent : kZoomSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent);
    // Typed zoom is parsed after editing ends; "150 %" loses the sign and spaces and becomes 1.5,
    // while text that does not parse or is zero or less leaves the zoom as it was.
    connect(m_zoomBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int percent = m_zoomBox->currentText().remove(QLatin1Char('%')).trimmed().toInt(&ok);
        if (ok && percent > 0)
            m_canvas->setZoom(percent / 100.0);
    });
    // Choosing a listed step uses its stored percentage rather than the displayed text.
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int index) { m_canvas->setZoom(m_zoomBox->itemData(index).toInt() / 100.0); });
    m_toolBar->addWidget(m_zoomBox);
    m_toolBar->addSeparator();
    m_toolBar->addAction(grid);
    m_gridBox = new QComboBox;
    m_gridBox->setToolTip(QStringLiteral("Шаг сетки"));
    for (double step : kGridSteps)
        m_gridBox->addItem(QStringLiteral("%1 мм").arg(QLocale().toString(step)), step);
    // If the canvas step is not in kGridSteps, indexOf gives -1 and the box shows no selection
    // until the user picks one.
    m_gridBox->setCurrentIndex(int(kGridSteps.indexOf(m_canvas->gridStep())));
    connect(m_gridBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_canvas->setGridStep(m_gridBox->itemData(index).toDouble()); });
    m_toolBar->addWidget(m_gridBox);
    m_toolBar->addAction(snapGrid);
    m_toolBar->addAction(snap);
}

void DesignerWindow::createPalette(QWidget *parent) {
    // The palette's actions join one exclusive QActionGroup, so exactly one drawing tool is
    // checked at a time.
    m_palette = new QToolBar(parent);
    m_palette->setOrientation(Qt::Vertical);
    m_palette->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_palette->setIconSize(QSize(22, 22));
    auto *group = new QActionGroup(this);
    using Tool = DesignerCanvas::Tool;
    const QList<std::pair<Tool, QString>> tools = {
        {Tool::Select, QStringLiteral("Выбор")},
        {Tool::Text, QStringLiteral("Текст")},
        {Tool::Picture, QStringLiteral("Рисунок")},
        {Tool::Line, QStringLiteral("Линия")},
        {Tool::Shape, QStringLiteral("Фигура")},
        {Tool::Barcode, QStringLiteral("Штрихкод")},
        {Tool::SubReport, QStringLiteral("Вложенный\nотчёт")}};
    for (const auto &[tool, title] : tools) {
        QAction *action = m_palette->addAction(title);
        action->setCheckable(true);
        // The object name "tool" plus the tool's integer also serves as the designerIcon key, and
        // the action is kept by tool number for the toolDone handler.
        action->setObjectName(QStringLiteral("tool%1").arg(static_cast<int>(tool)));
        action->setIcon(designerIcon(action->objectName()));
        group->addAction(action);
        m_toolActions.insert(static_cast<int>(tool), action);
        connect(action, &QAction::triggered, this, [this, tool] { m_canvas->setTool(tool); });
    }
    m_toolActions.value(int(Tool::Select))->setChecked(true);
    m_palette->addSeparator();
    auto *bandButton = new QToolButton;
    bandButton->setText(QStringLiteral("Полоса"));
    bandButton->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bandButton);
    // The band button's menu reuses the bandAdd actions made in createActions, so this needs those
    // to exist first.
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                          BandKind::PageFooter, BandKind::ReportSummary})
        bandMenu->addAction(
            m_actions.value(QStringLiteral("bandAdd%1").arg(static_cast<int>(kind))));
    bandButton->setMenu(bandMenu);
    m_palette->addWidget(bandButton);
}

void DesignerWindow::updateTitle() {
    // The "[*]" placeholder shows the modified mark only while setWindowModified is true.
    setWindowTitle(
        QStringLiteral("Дизайнер шаблонов ценников - %1[*]").arg(m_document.displayName()));
    setWindowModified(m_document.isModified());
}

void DesignerWindow::updateActions() {
    // Rules below: cut, copy, delete, ordering and centring need at least one object; align and
    // size matching need two; distribute needs three; ungroup needs any grouped object.
    const QList<ObjectRef> refs = selection();
    for (const char *name :
         {"editCut", "editCopy", "editDelete", "bringToFront", "sendToBack", "centreH", "centreV"})
        m_actions.value(QLatin1String(name))->setEnabled(!refs.isEmpty());
    for (const char *name : {"distributeH", "distributeV"})
        m_actions.value(QLatin1String(name))->setEnabled(refs.size() > 2);
    m_actions.value(QStringLiteral("group"))->setEnabled(refs.size() > 1);
    const bool grouped = std::any_of(refs.cbegin(), refs.cend(), [this](const ObjectRef &ref) {
        const ReportObject *o = m_document.object(ref);
        return o && !o->group.isEmpty();
    });
    m_actions.value(QStringLiteral("ungroup"))->setEnabled(grouped);
    QAction *lock = m_actions.value(QStringLiteral("lock"));
    lock->setEnabled(!refs.isEmpty());
    // Checked only if the selection is non-empty and every object exists and is locked.
    lock->setChecked(!refs.isEmpty() &&
                     std::all_of(refs.cbegin(), refs.cend(), [this](const ObjectRef &ref) {
                         const ReportObject *o = m_document.object(ref);
                         return o && o->locked;
                     }));
    for (const char *name : {"alignLeft", "alignHCenter", "alignRight", "alignTop", "alignVCenter",
                             "alignBottom", "sameWidth", "sameHeight", "sameSize"})
        m_actions.value(QLatin1String(name))->setEnabled(refs.size() > 1);
    const ReportObject *first = refs.isEmpty() ? nullptr : m_document.object(refs.first());
    m_actions.value(QStringLiteral("editText"))
        ->setEnabled(refs.size() == 1 && first && hasProperty(*first, ObjectProperty::Text));
    m_actions.value(QStringLiteral("bandRemove"))->setEnabled(m_document.currentBand() >= 0);
    m_actions.value(QStringLiteral("pageRemove"))
        ->setEnabled(m_document.document().pages.size() > 1);
    m_actions.value(QStringLiteral("editUndo"))->setEnabled(m_document.undoStack()->canUndo());
    m_actions.value(QStringLiteral("editRedo"))->setEnabled(m_document.undoStack()->canRedo());

    if (first) {
        // With several objects the caption shows the count and the first object's size, e.g. three
        // selected read "Выбрано объектов: 3: 40,0 × 20,0 мм" in a locale that uses a comma.
        m_selectionLabel->setText(
            QStringLiteral("%1: %2 × %3 мм")
                .arg(refs.size() == 1 ? first->name
                                      : QStringLiteral("Выбрано объектов: %1").arg(refs.size()),
                     QLocale().toString(first->width.value(), 'f', 1),
                     QLocale().toString(first->height.value(), 'f', 1)));
    } else if (const ReportBand *band =
                   m_document.band(m_document.currentPage(), m_document.currentBand())) {
        m_selectionLabel->setText(QStringLiteral("Полоса «%1»").arg(band->name));
    } else {
        m_selectionLabel->clear();
    }
}

// Tabs are adjusted in place rather than rebuilt: with five tabs and three pages, two are removed
// from the end and the rest renamed; sub-report pages get a marker in their title.
void DesignerWindow::updatePages() {
    const auto &pages = m_document.document().pages;
    const QList<int> subPages = m_document.document().subReportPages();
    const QSignalBlocker blocker(m_pages);
    while (m_pages->count() > pages.size())
        m_pages->removeTab(m_pages->count() - 1);
    for (int i = 0; i < pages.size(); ++i) {
        QString title = QStringLiteral("Страница %1").arg(i + 1);
        if (subPages.contains(i))
            title += QStringLiteral(" (вложенная)");
        if (i < m_pages->count())
            m_pages->setTabText(i, title);
        else
            m_pages->addTab(title);
    }
    m_pages->setCurrentIndex(m_document.currentPage());
    // A single page needs no tabs, so the bar is hidden until there are at least two.
    m_pages->setVisible(pages.size() > 1);
}

// Returns true when the caller may discard the current document: nothing to save, No, or a
// successful save. A Cancel or a failed or abandoned save returns false and the caller stops.
bool DesignerWindow::maybeSave() {
    if (!m_document.isModified())
        return true;
    switch (m_prompts->askSave(this, QStringLiteral("Шаблон «%1» изменён.\nСохранить изменения?")
                                         .arg(m_document.displayName()))) {
    case DesignerPrompts::Answer::Yes:
        return save();
    case DesignerPrompts::Answer::No:
        return true;
    case DesignerPrompts::Answer::Cancel:
        break;
    }
    return false;
}

// Any way of closing that reaches reject asks first; the dialog stays open unless maybeSave allows
// it.
void DesignerWindow::reject() {
    if (maybeSave())
        QDialog::reject();
}

bool DesignerWindow::newDocument() {
    if (!maybeSave())
        return false;
    m_document.newDocument();
    return true;
}

// The chosen template is opened with openAsNew rather than open; a cancelled or non-file choice
// returns false without touching the document.
bool DesignerWindow::newFromTemplate() {
    if (!maybeSave())
        return false;
    const QString path = m_prompts->openFileName(this, QStringLiteral("Новый из шаблона"), kFilter,
                                                 m_document.templateFolder());
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QString error;
    if (!m_document.openAsNew(path, &error)) {
        m_prompts->error(this, error);
        return false;
    }
    return true;
}

bool DesignerWindow::openDocument() {
    if (!maybeSave())
        return false;
    // Open starts in the template folder for an untitled document, otherwise in the folder of the
    // current file.
    const QString folder = m_document.isUntitled()
                               ? m_document.templateFolder()
                               : QFileInfo(m_document.fileName()).absolutePath();
    const QString path =
        m_prompts->openFileName(this, QStringLiteral("Открыть шаблон"), kFilter, folder);
    // A name typed into the dialog may name no file: nothing to open then.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QString error;
    if (!m_document.open(path, &error)) {
        m_prompts->error(this, error);
        return false;
    }
    return true;
}

// The target directory is created only when savePath redirected the write, since the save folder
// may not exist yet; save errors go to the prompter and return false.
bool DesignerWindow::writeTo(const QString &path) {
    const QString target = savePath(path);
    if (target != path)
        QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    if (m_document.save(target, &error))
        return true;
    m_prompts->error(this, error);
    return false;
}

bool DesignerWindow::save() {
    // An untitled document has no file to write, so Save falls through to Save As.
    return m_document.isUntitled() ? saveAs() : writeTo(m_document.fileName());
}

// Shared by Save As and Save As Template: the suggestion is redirected before the dialog, then the
// answer gets the suffix and is redirected again. Example: "price" becomes "price.frf",
// "price.txt" becomes "price.txt.frf", and "price.FRF" stays. Replacing another existing file
// needs confirmation, while overwriting the document's own file does not.
QString DesignerWindow::chooseSavePath(const QString &title, const QString &suggested) {
    QString path = m_prompts->saveFileName(this, title, kFilter, savePath(suggested));
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).suffix().compare(kSuffix, Qt::CaseInsensitive) != 0)
        path += QLatin1Char('.') + kSuffix;
    path = savePath(path);
    if (QFileInfo::exists(path) && QFileInfo(path) != QFileInfo(m_document.fileName()) &&
        !m_prompts->confirm(this, QStringLiteral("Файл «%1» уже существует.\nЗаменить его?")
                                      .arg(QDir::toNativeSeparators(path))))
        return {};
    return path;
}

bool DesignerWindow::saveAs() {
    // An untitled document is suggested under the template folder as its display name plus ".frf";
    // otherwise its current file is suggested.
    const QString suggested = m_document.isUntitled()
                                  ? QDir(m_document.templateFolder())
                                        .filePath(m_document.displayName() + QStringLiteral(".frf"))
                                  : m_document.fileName();
    const QString path = chooseSavePath(QStringLiteral("Сохранить шаблон"), suggested);
    return !path.isEmpty() && writeTo(path);
}

bool DesignerWindow::saveAsTemplate() {
    const QString name = m_document.isUntitled() ? m_document.displayName() + QStringLiteral(".frf")
                                                 : m_document.displayName();
    const QString path = chooseSavePath(QStringLiteral("Сохранить как шаблон"),
                                        QDir(m_document.templateFolder()).filePath(name));
    if (path.isEmpty())
        return false;
    QString error;
    // saveCopy is used here instead of writeTo, so no savePath redirection happens after
    // chooseSavePath, which has already applied it.
    if (m_document.saveCopy(path, &error))
        return true;
    m_prompts->error(this, error);
    return false;
}

void DesignerWindow::preview() {
    // The last print run's tags; before any, the sample tag, so the preview is never blank.
    const Report &report = m_document.report();
    QString error;
    const std::unique_ptr<PreparedReport> pages =
        (hasRecords(report) ? report : sampleReport(report, m_document.data()))
            .prepare({}, {}, nullptr, &error);
    if (!error.isEmpty())
        m_prompts->error(this, error);
    if (pages && pages->pageCount() > 0)
        m_prompts->preview(this, *pages);
}

void DesignerWindow::editText() {
    const QList<ObjectRef> refs = selection();
    const ReportObject *object = refs.size() == 1 ? m_document.object(refs.first()) : nullptr;
    if (!object || !hasProperty(*object, ObjectProperty::Text))
        return;
    TextEditorDialog dialog(objectProperty(*object, ObjectProperty::Text).toString(),
                            designerFieldGroups(m_document, m_namedValues), this);
    // The text is written back only on accept, as one setProperty call over the single selected
    // ref.
    if (m_prompts->exec(&dialog) == QDialog::Accepted)
        m_document.setProperty(refs, ObjectProperty::Text, dialog.text());
}

void DesignerWindow::editVariables() {
    VariablesDialog dialog(m_document.document().variables, this);
    if (m_prompts->exec(&dialog) == QDialog::Accepted)
        m_document.setVariables(dialog.variables());
}

void DesignerWindow::pageSetup() {
    const int page = m_document.currentPage();
    // QList::value gives a default page if the index is out of range, so the dialog always gets a
    // page to show.
    PageSetupDialog dialog(m_document.document().pages.value(page), this);
    if (m_prompts->exec(&dialog) == QDialog::Accepted)
        m_document.setPageSetup(page, dialog.page());
}

void DesignerWindow::labelSetup() {
    const int page = m_document.currentPage();
    QString error;
    // A read error of the presets file is not shown here but handed to the dialog along with
    // whatever presets were read.
    const QList<LabelPreset> presets = readLabelPresets(m_labelPresetsFile, &error);
    LabelSetupDialog dialog(m_document.document().pages.value(page), presets, error, this);
    if (m_prompts->exec(&dialog) == QDialog::Accepted)
        m_document.setLabelSetup(page, dialog.page());
}

void DesignerWindow::copy() {
    // An empty result leaves the clipboard unchanged; otherwise the objects go under the
    // document's own MIME type, and the clipboard takes ownership of the QMimeData.
    const QByteArray bytes = m_document.copyObjects(selection());
    if (bytes.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setData(DesignerDocument::mimeType(), bytes);
    QApplication::clipboard()->setMimeData(data);
}

void DesignerWindow::cut() {
    // Copy must come first, while the selection still names the objects that deleteSelection then
    // removes.
    copy();
    deleteSelection();
}

void DesignerWindow::paste() {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // Only clipboard content in the document's own format is pasted; anything else is ignored.
    if (!data || !data->hasFormat(DesignerDocument::mimeType()))
        return;
    const int page = m_document.currentPage();
    int band = m_document.currentBand();
    // Without a current band, paste targets the page's first band, or -1 when the page has no
    // bands at all.
    if (band < 0)
        band = m_document.document().pages.value(page).bands.isEmpty() ? -1 : 0;
    m_document.pasteObjects(page, band, data->data(DesignerDocument::mimeType()), Mm(kPasteOffset));
}

void DesignerWindow::deleteSelection() {
    m_document.removeObjects(selection());
}

void DesignerWindow::selectAll() {
    const int page = m_document.currentPage();
    QList<ObjectRef> all;
    // Collects objects from every band of the current page only; other pages stay unselected.
    for (int band = 0; band < m_document.document().pages.value(page).bands.size(); ++band)
        all += m_document.objectsOf(page, band);
    m_document.setSelection(all);
}

void DesignerWindow::addBand(BandKind kind) {
    ReportBand band;
    band.kind = kind;
    band.name = bandKindName(kind);
    const QList<ReportDataSource *> sources = m_document.report().dataSources();
    // A master data band is bound to the report's first data source when one exists; other kinds
    // and a report without sources get no data source.
    if (kind == BandKind::MasterData && !sources.isEmpty())
        band.dataSource = sources.first()->name();
    m_document.addBand(m_document.currentPage(), band);
}

void DesignerWindow::distribute(Qt::Orientation orientation) {
    m_document.distribute(selection(), orientation);
}

void DesignerWindow::centreOnTag(Qt::Orientation orientation) {
    const QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    // The width used is the canvas rectangle of the band holding the first selected object,
    // converted to millimetres.
    m_document.centreInBand(refs, orientation,
                            Mm(m_canvas->bandRects()[refs.first().band].width()));
}

void DesignerWindow::showContextMenu(const QPoint &globalPos) {
    // The menu reuses the shared actions, so their enabled and checked states already follow
    // updateActions; empty names in the align list mark separators, and exec blocks until the menu
    // closes.
    QMenu menu(this);
    const auto add = [&](QMenu *to, const char *name) {
        to->addAction(m_actions.value(QLatin1String(name)));
    };
    for (const char *name : {"editCut", "editCopy", "editPaste", "editDelete"})
        add(&menu, name);
    menu.addSeparator();
    add(&menu, "editText");
    menu.addSeparator();
    QMenu *align = menu.addMenu(QStringLiteral("Выровнять"));
    for (const char *name : {"alignLeft", "alignHCenter", "alignRight", "alignTop", "alignVCenter",
                             "alignBottom", "", "distributeH", "distributeV", "", "centreH",
                             "centreV", "", "sameWidth", "sameHeight", "sameSize"}) {
        if (*name)
            add(align, name);
        else
            align->addSeparator();
    }
    QMenu *order = menu.addMenu(QStringLiteral("Порядок"));
    add(order, "bringToFront");
    add(order, "sendToBack");
    menu.addSeparator();
    for (const char *name : {"group", "ungroup", "lock"})
        add(&menu, name);
    menu.exec(globalPos);
}
