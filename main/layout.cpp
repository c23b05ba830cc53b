// The window's layout: toolbar and menus, the journal and reference tabs, the card pane.
#include "basedata.h"
#include "baselifecycle.h"
#include "commands.h"
#include "dbcontrols.h"
#include "dbnavigator.h"
#include "journalgrid.h"
#include "lookupcombobox.h"
#include "mainwindow.h"
#include "prompter.h"
#include "refgrid.h"
#include "servis.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A popup menu with a vertical caption strip down its left side.
class StripMenu : public QMenu {
public:
    // Keeps the caption for paintEvent; the menu's items and behaviour come unchanged from QMenu.
    StripMenu(const QString &caption, QWidget *parent)
        : QMenu(parent)
        , m_caption(caption) {
        // The left contents margin of kStrip pixels moves every item right, leaving the strip free
        // for paintEvent; without it the gradient and caption would be drawn over the items' text.
        setContentsMargins(kStrip, 0, 0, 0);
    }

protected:
    // QMenu paints its items first and the strip goes on top of them afterwards. The gradient runs
    // from the strip's bottom-left to its top-right, so it is dark at the foot and light at the
    // head.
    void paintEvent(QPaintEvent *event) override {
        QMenu::paintEvent(event);
        QPainter p(this);
        const QRect strip(0, 0, kStrip, height());
        QLinearGradient g(strip.bottomLeft(), strip.topRight());
        g.setColorAt(0, QColor(60, 88, 115));
        g.setColorAt(1, QColor(159, 201, 217));
        p.fillRect(strip, g);
        QFont f = font();
        f.setBold(true);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // Moving the origin to the strip's bottom-left and turning by -90 degrees makes the x axis
        // run up the strip, so the caption reads from bottom to top. In the turned frame the text
        // box is strip.height() - 12 long and kStrip high, with 6 px left clear at each end: a
        // menu 300 px tall gets a 288 px box starting 6 px above its foot.
        p.translate(strip.left(), strip.bottom());
        p.rotate(-90);
        p.drawText(QRect(6, 0, strip.height() - 12, kStrip), Qt::AlignLeft | Qt::AlignVCenter,
                   m_caption);
    }

private:
    // Serves both as the left margin in the constructor and as the width of the painted strip, so
    // the two always match.
    static constexpr int kStrip = 22;
    QString m_caption;
};

// Adds an optional caption and then the control to one column of the card pane. An empty label
// adds no QLabel, which the address field relies on. The control is given a fixed width (329
// unless stated) and is returned so the caller can chain setObjectName.
QWidget *labelled(const QString &label, QWidget *control, QVBoxLayout *into, int width = 329) {
    if (!label.isEmpty())
        into->addWidget(new QLabel(label));
    control->setFixedWidth(width);
    into->addWidget(control);
    return control;
}

} // namespace

// The grid, popup, tab and card-pane code below reads m_actions and m_data, so both must exist
// before this runs; the constructor creates them first. The window's initial width of 999 also
// sets the splitter sizes at the end.
void TfmMainVestora::createLayout() {
    const MainActions &a = *m_actions;
    setWindowIcon(QApplication::windowIcon());
    // Qt scales logical pixels to the screen's density itself.
    resize(999, 470);

    createBars();

    // The journal grid.
    const auto column = [](const char *field, int width, GridColumn::Editor editor,
                           QColor background, int sortIndex = -1,
                           GridColumn::Footer footer = GridColumn::NoFooter) {
        GridColumn c(QString::fromLatin1(field), width, editor);
        // The designed widths suit a narrow font; numbers in bold must still fit.
        if (editor == GridColumn::Money || editor == GridColumn::Date) {
            QFont bold = QApplication::font();
            bold.setBold(true);
            const QString sample = editor == GridColumn::Money ? "99 999.99" : "00.00.0000 00:00";
            // Money and Date columns keep their designed width unless a bold sample plus 12 px is
            // wider. For example, if "99 999.99" measures 74 px in bold, the price column stays at
            // 80; if it measures 90, the column becomes 102.
            c.width = qMax(width, QFontMetrics(bold).horizontalAdvance(sample) + 12);
        }
        c.background = background;
        c.sortIndex = sortIndex;
        c.footer = footer;
        return c;
    };
    const QColor light(0xf4, 0xf4, 0xec), tooltip(0xff, 0xff, 0xe1), face3d(0xe3, 0xe3, 0xe3);
    QList<GridColumn> columns = {
        column("Card_Group", 116, GridColumn::PickList, light, 0, GridColumn::Count),
        column("Card_Name", 211, GridColumn::Text, Qt::white, 1),
        column("Card_Price", 80, GridColumn::Money, tooltip),
        column("Card_Unit", 66, GridColumn::FixedPickList, Qt::white),
        column("Tag", 57, GridColumn::Spin, tooltip, -1, GridColumn::Sum),
        column("DateChange", 112, GridColumn::Date, face3d),
    };
    // The group column is given a function, not a list: the grid calls it to read
    // m_base->groupList() at that moment. The unit column's list is built once, here.
    columns[0].pickListProvider = [this] { return m_base->groupList(); };
    columns[3].pickList = unitPickList();
    dxDBGrid1 = new JournalGrid(m_data->tblCard, columns);
    dxDBGrid1->setObjectName("dxDBGrid1");
    // Errors the grid reports while the journal is edited go to the prompter's error box, with the
    // window as parent.
    dxDBGrid1->setErrorHandler([this](const QString &m) { m_prompter->errorBox(this, m); });

    // The journal's popup menu.
    auto *popup = new StripMenu("Веснота", this);
    popup->setObjectName("LMDPopupMenuFile");
    QMenu *popupPrint = popup->addMenu("Печать");
    popupPrint->addActions({a.aPrintLagre, a.aPrintMidle, a.aPrintSmall});
    popupPrint->addSeparator();
    popupPrint->addAction(a.aPrintMahual);
    popupPrint->addSeparator();
    popupPrint->addAction(a.aSelectChangedPrices);
    popup->addAction(a.aPrintMaster);
    popup->addActions({a.aChangePrices, a.aPriceHistory});
    popup->addSeparator();
    popup->addActions({a.dxEditCut1, a.dxEditCopy1, a.dxEditPaste1, a.dxEditUndo1, a.dxEditRedo1,
                       a.dxEditSelectAll1, a.dxEditClear1, a.aSelectAll});
    popup->addSeparator();
    popup->addAction(a.DataSetDelete1);
    LMDPopupMenuFile = popup;
    // With CustomContextMenu the grid only emits customContextMenuRequested. Its position is in
    // grid coordinates and must be mapped to screen coordinates before popup().
    dxDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { LMDPopupMenuFile->popup(dxDBGrid1->mapToGlobal(pos)); });

    // The journal tab is added first, so it is the first tab; createReferenceTabs then adds the
    // reference lists to this same tab widget.
    cxPageControl2 = new QTabWidget;
    cxPageControl2->setObjectName("cxPageControl2");
    cxPageControl2->addTab(dxDBGrid1, "Журнал ценников");
    createReferenceTabs();

    // The card pane.
    cxPageControl1 = new QTabWidget;
    cxPageControl1->setObjectName("cxPageControl1");
    Table *card = m_data->tblCard;
    auto *info = new QWidget;
    auto *col = new QVBoxLayout(info);
    col->setSpacing(2);
    auto *name = new DbEdit(card, "Card_Name");
    name->setObjectName("DBEdit1");
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    labelled("Наименование", name, col);
    labelled("Артикул", new DbEdit(card, "Articul"), col, 169)->setObjectName("DBEdit2");
    // Every lookup box edits two fields of the card: the text field (field) and the key field
    // (key). It takes its choices from the list table, matched on a column named the same as key,
    // and shows the list's shown column. col and card are captured by reference and are used only
    // while createLayout runs.
    const auto lookup = [&](const char *objectName, const QString &label, const QString &field,
                            const QString &key, Table *list, const QString &shown) {
        auto *box = new LookupComboBox(card, field, key, list, key, shown);
        box->setObjectName(objectName);
        labelled(label, box, col);
        return box;
    };
    lookup("cxDBLookupComboBox1", "Торговая марка", "txt_Mark", "id_Mark", m_data->tblMark,
           "Mark_Name");
    lookup("cxDBLookupComboBox2", "Страна", "txt_Country", "id_Country", m_data->tblCountry,
           "Country_Name");
    lookup("cxDBLookupComboBox3", "Размер", "txt_Razmer", "id_Razmer", m_data->tblRazmer,
           "Razmer_Name");
    lookup("cxDBLookupComboBox4", "Состав сырья", "txt_Material", "id_Material",
           m_data->tblMaterial, "Material_Name");
    labelled("Сертификат", new DbComboBox(card, "Sertificat", certificateList()), col, 305)
        ->setObjectName("DBComboBox1");
    lookup("cxDBLookupComboBox5", "Контрагент", "txt_Contragent_Name", "id_Contragent",
           m_data->tblContragent, "Contragent_Name");
    auto *address = new DbText(card, "txt_Contragent_UAdres");
    address->setObjectName("DBText1");
    // Two text lines plus 4 px keep room for a two-line address even when the field is empty.
    address->setMinimumHeight(2 * address->fontMetrics().lineSpacing() + 4);
    labelled(QString(), address, col);
    col->addStretch();
    auto *history = new QPushButton("История цен");
    history->setObjectName("btnPriceHistory");
    // The button triggers the same action as the popup's price history entry, so both follow that
    // action's enabled state and handler.
    connect(history, &QPushButton::clicked, a.aPriceHistory, &QAction::trigger);
    col->addWidget(history, 0, Qt::AlignLeft);
    col->addWidget(markCodeCountLabel(), 0, Qt::AlignLeft);
    cxPageControl1->addTab(info, "Информация по товару");

    auto *notes = new QWidget;
    auto *notesLayout = new QVBoxLayout(notes);
    auto *memoBar = new QToolBar;
    memoBar->setObjectName("ToolBar4");
    memoBar->setIconSize(QSize(16, 16));
    memoBar->addActions({a.dxEditCopy1, a.dxEditCut1, a.dxEditPaste1, a.dxEditUndo1});
    notesLayout->addWidget(memoBar);
    auto *memo = new DbMemo(card, "Memo");
    memo->setObjectName("DBMemo1");
    notesLayout->addWidget(memo, 1);
    auto *barcodeBox = new QGroupBox(" Штрихкод ");
    auto *barcodeLayout = new QVBoxLayout(barcodeBox);
    auto *barcode = new DbEdit(card, "Barcode");
    barcode->setObjectName("DBEdit5");
    barcode->setFixedWidth(300);
    barcodeLayout->addWidget(barcode);
    notesLayout->addWidget(barcodeBox);
    cxPageControl1->addTab(notes, "Примечание");
    // A value the card refuses (a read-only base) is reported at the first key.
    const auto report = [this](const QString &m) { m_prompter->errorBox(this, m); };
    // findChildren searches both tabs of the card pane, because every editor is a descendant of
    // cxPageControl1. The memo is a DbMemo, which none of the three searches covers, so it is set
    // on its own.
    for (auto *e : cxPageControl1->findChildren<DbEdit *>())
        e->setErrorHandler(report);
    for (auto *e : cxPageControl1->findChildren<DbComboBox *>())
        e->setErrorHandler(report);
    for (auto *e : cxPageControl1->findChildren<LookupComboBox *>())
        e->setErrorHandler(report);
    memo->setErrorHandler(report);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->addWidget(cxPageControl2);
    Splitter1->addWidget(cxPageControl1);
    // Stretch factors 1 and 0 give all growth or shrinkage of the window to the journal side; the
    // card pane keeps its width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // width() is still the 999 set by resize at the start, so the first sizes are 641 and 358.
    Splitter1->setSizes({width() - 358, 358});

    auto *panel = new QFrame;
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(Splitter1);
    setCentralWidget(panel);
}

int TfmMainVestora::cardPaneWidth() const {
    // value(1) returns 0 when the splitter reports fewer than two sizes.
    return Splitter1->sizes().value(1);
}

void TfmMainVestora::setCardPaneWidth(int width) {
    // The total width of both panes stays the same, and the journal takes what the card pane does
    // not use. Sizes 641 + 358 with width 400 give 599 and 400. A width above the total leaves the
    // journal at 0, and a negative width is clamped to 0.
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    Splitter1->setSizes({qMax(0, total - width), qMax(0, width)});
}
