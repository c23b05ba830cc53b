/*
 * Checks the main window's settings file, DefParametrs.ini, in a throwaway program folder: how
 * placement, the multi-select toggle, the card pane width, the toolbar and menu layout and the
 * organisation name are written when a window closes and read at the next start. Every test builds
 * a Program, which makes the base and starts TfmMainVestora windows on that folder one after
 * another. Tests often write or replace the ini text before a start, then read keys or raw bytes
 * after the window closes. The shared TestPrompter stands in for modal dialogs: a test's onExec
 * fills in the dialog it is handed and returns the result, and the prompter records error boxes.
 * Toolbars and menus are turned into name lists, with "|" for separators, so layouts compare as
 * plain lists.
 */
#include "about.h"
#include "baselifecycle.h"
#include "cp1251.h"
#include "firmname.h"
#include "inifile.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "servis.h"
#include "testprompter.h"
#include "toolbarcustomizedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

// The section that holds the window's own keys; the toolbar and menu layout goes to sections
// prefixed fmMainVestora.dxBarManager. instead, as fileLayoutAndCodePage expects.
const QString kSection = "TfmMainVestora";

// A program folder with its default base; windows are started on it one run after another.
struct Program {
    // The temporary folder holding both the base and the settings file.
    ProgramFolder pf;
    // One prompter for every window this Program starts, so a test's onExec and the recorded texts
    // carry across restarts.
    TestPrompter prompter;
    QSize designed; // the window's size before it was first shown

    // Every start finds this base, which is why FileName is the one key written before the first
    // close.
    Program() { pf.makeBase("веснота.cloth"); }
    QString ini() const { return pf.path("DefParametrs.ini"); }
    // Closed before it is destroyed, as the program's windows are.
    struct Closer {
        // A window deleted without a close saves less, with no toolbar layout (see
        // saveAtCloseOrDestruction). Closing first lets every window a test starts write its full
        // settings when it goes out of scope.
        void operator()(TfmMainVestora *w) const {
            w->close();
            delete w;
        }
    };
    using Window = std::unique_ptr<TfmMainVestora, Closer>;

    // The size is taken before show; tests compare against it as the size the window has when
    // nothing is restored. No base path is passed, and FileName later names the folder's default
    // base.
    Window start(bool show = true) {
        Window w(new TfmMainVestora(pf.folder(), QString(), &prompter));
        designed = w->size();
        if (show)
            w->show();
        return w;
    }
    // A run that only shows the window and closes it.
    void run() { start()->close(); }
    QString read(const QString &key) const {
        return IniFile(ini()).readString(kSection, key, "<none>");
    }
    void write(const QString &key, const QString &value) {
        IniFile(ini()).writeString(kSection, key, value);
    }
    // The raw bytes, empty when there is no file, so the code page and line layout can be checked
    // byte for byte.
    QByteArray bytes() const {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file with the caller's text in Windows-1251, line endings included
    // ("\r\n" in every test here). A failed open returns from this helper only, and the test goes
    // on.
    void setText(const QString &text) {
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toCp1251(text));
    }
};

// A 1920x1080 primary screen gives "(1920x1080)", the suffix of the NormPos and MinMaxPos keys
// stored for that screen size.
QString screenSuffix() {
    const QSize s = QGuiApplication::primaryScreen()->geometry().size();
    return QString("(%1x%2)").arg(s.width()).arg(s.height());
}

// The rounded logical density, matching what is stored as PixelsPerInch; placementKeys adds 24 to
// make a density the window must treat as foreign.
int screenPpi() {
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// Compares the frame's centre, decorations included, with the screen's centre, allowing 1 pixel of
// rounding on each axis.
bool centred(const QWidget *w) {
    const QPoint d = w->frameGeometry().center() - w->screen()->geometry().center();
    return qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1;
}

// The toolbar's buttons by item name, "|" for a group separator.
QStringList toolbarItems(QToolBar *bar) {
    QStringList items;
    // Each button is named by its widget's object name, the same item names the settings file
    // stores as ItemName.
    for (QAction *a : bar->actions())
        items.append(a->isSeparator() ? "|" : bar->widgetForAction(a)->objectName());
    return items;
}

// A menu's entries by caption, "|" for a separator; sub-menus as "caption ▸".
QStringList menuItems(const QMenu *menu) {
    QStringList items;
    // The " ▸" mark lets a sub-menu be told apart from a plain command with the same caption.
    for (QAction *a : menu->actions())
        items.append(a->isSeparator() ? "|" : a->text() + (a->menu() ? " ▸" : ""));
    return items;
}

QMenu *fileMenu(TfmMainVestora *w) {
    // The container item's action carries the file drop-down as its menu.
    return w->findChild<QAction *>("dxBarContainerItem1")->menu();
}

// The layout with no stored settings: 14 entries, 11 buttons and 3 separators. That matches
// ItemLinkCount=11 in the saved file, where a separator is kept as BeginGroup=1 on the link after
// it, not as a link of its own.
const QStringList kDesignedToolbar{"dxBarContainerItem1",
                                   "dxBarSubItem2",
                                   "dxBarButton3",
                                   "|",
                                   "dxBaseOpen",
                                   "|",
                                   "dxBarDBNavInsert1",
                                   "dxBarDBNavEdit1",
                                   "dxBarDBNavDelete1",
                                   "dxBarDBNavPost1",
                                   "dxBarDBNavCancel1",
                                   "dxBarDBNavRefresh1",
                                   "|",
                                   "dxMultiSelect"};

// Selects a row of a list by the item name it stands for.
bool selectRow(QListWidget *list, const QString &name) {
    // Matches on the item name kept in Qt::UserRole rather than the shown caption. The row made
    // current is what the customise dialog's buttons then act on.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == name) {
            list->setCurrentRow(i);
            return true;
        }
    return false;
}

} // namespace

// QtTest runs the private slots as tests in the order they are declared, and each _data slot
// supplies rows to the test of the same name.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noSettingsFile();
    void placementSurvivesRestart();
    void placementKeys_data();
    void placementKeys();
    void storedProperties_data();
    void storedProperties();
    void formVersionBelowZeroRestoresNothing();
    void saveAtCloseOrDestruction_data();
    void saveAtCloseOrDestruction();
    void fileLayoutAndCodePage();
    void commentsAndBlankLinesDropped();
    void writeFailureAtCloseIsReported();
    void toolbarCustomisedSurvivesRestart();
    void menuCustomisedSurvivesRestart();
    void customiseCancelledChangesNothing();
    void storedLayoutNamingUnknownItems();
    void firmNameDialog_data();
    void firmNameDialog();
    void quotedFirmNameReadsBack();
    void aboutDialog();
};

// With no settings file, every value falls back to its design: designed size, centred, toggle
// down, grid in multi-select, designed toolbar and menus.
void TestSettings::noSettingsFile() {
    Program p;
    auto w = p.start();
    QCOMPARE(w->size(), p.designed);
    QVERIFY(centred(w.get()));
    QVERIFY(w->actions().dxMultiSelect->isChecked());
    QVERIFY(w->journalGrid()->multiSelect());
    QCOMPARE(toolbarItems(w->toolBar()), kDesignedToolbar);
    QCOMPARE(w->toolBar()->windowTitle(), QString("Главная панель"));
    QCOMPARE(
        menuItems(fileMenu(w.get())),
        QStringList({"Редактирование ▸", "Печать ▸", "мастер Печати", "Наименование организации",
                     "|", "Открыть базу данных", "Новая база данных", "Сохранить базу как...", "|",
                     "Подключиться к серверу…", "Новая база данных на сервере…",
                     "Сохранить базу на сервере…", "|", "Импорт товаров…", "|", "Мульти выделение",
                     "|", "О программе...", "Выход"}));
    // The edit menu lists its container's buttons in its place.
    const QMenu *edit = w->findChild<QAction *>("dxBarSubItem1")->menu();
    QCOMPARE(menuItems(edit), QStringList({"|", "Вставить", "Сохранить", "|", "Удалить",
                                           "Отменить изменения", "Обновить"}));
    QCOMPARE(menuItems(w->findChild<QAction *>("dxBarSubItem2")->menu()),
             QStringList({"Печать (большие)", "Печать (средние)", "Печать (маленькие)",
                          "Печать (из файла)", "|", "Дизайнер шаблонов ценников", "мастер Печати",
                          "Калибровка принтера…", "|", "Выделить изменённые цены", "|",
                          "Загрузить коды маркировки…", "Печать кодов маркировки"}));
    // Nothing but the base path is written before the window closes.
    QCOMPARE(IniFile(p.ini()).keys(kSection), QStringList{"FileName"});
}

// Geometry and pane width set in one run come back unchanged in the next, and the window is not
// maximized.
void TestSettings::placementSurvivesRestart() {
    Program p;
    {
        auto w = p.start();
        w->setGeometry(40, 50, 720, 500);
        w->setCardPaneWidth(420);
        w->close();
    }
    auto w = p.start();
    QCOMPARE(w->geometry(), QRect(40, 50, 720, 500));
    QCOMPARE(w->cardPaneWidth(), 420);
    QVERIFY(!w->isMaximized());
}

void TestSettings::placementKeys_data() {
    // Each row's lines form the whole [TfmMainVestora] section. NormPos holds
    // left,top,right,bottom, so 60,70,700,560 restores as QRect(60,70,640,490).
    QTest::addColumn<QStringList>("lines"); // key=value lines of the window's section
    QTest::addColumn<QRect>("geometry");    // empty: designed size, centred
    QTest::addColumn<bool>("maximized");

    const QString s = screenSuffix();
    const QString ppi = QString::number(screenPpi());
    const QString otherPpi = QString::number(screenPpi() + 24);
    // The key for this screen size, 30,40,730,540, gives 700x500 at (30,40), and the plain NormPos
    // is ignored.
    QTest::newRow("this screen's size wins")
        << QStringList{"NormPos" + s + "=30,40,730,540", "NormPos=60,70,700,560",
                       "PixelsPerInch=" + ppi}
        << QRect(30, 40, 700, 500) << false;
    // No key for this screen: the plain NormPos wins over a key saved at another size. There is no
    // PixelsPerInch key, and the position is still used.
    QTest::newRow("without this size, the last save at any size")
        << QStringList{"NormPos=60,70,700,560", "NormPos(1x1)=30,40,730,540"}
        << QRect(60, 70, 640, 490) << false;
    QTest::newRow("another size only")
        << QStringList{"NormPos(1x1)=30,40,730,540"} << QRect() << false;
    QTest::newRow("position keys missing")
        << QStringList{"PixelsPerInch=" + ppi} << QRect() << false;
    // A right edge equal to the left leaves a width of zero, so the stored position is dropped.
    QTest::newRow("right not beyond left")
        << QStringList{"NormPos=500,40,500,540"} << QRect() << false;
    // ShowCmd=3 opens the window maximized, with the stored position kept as its normal geometry.
    QTest::newRow("maximized") << QStringList{"NormPos=60,70,700,560", "ShowCmd=3"}
                               << QRect(60, 70, 640, 490) << true;
    // A stored density 24 above this screen's discards the position but still restores the
    // maximized state.
    QTest::newRow("other density: position ignored, state kept")
        << QStringList{"NormPos" + s + "=30,40,730,540", "NormPos=30,40,730,540",
                       "PixelsPerInch=" + otherPpi, "ShowCmd=3"}
        << QRect() << true;
    QTest::newRow("other density, normal state")
        << QStringList{"NormPos=30,40,730,540", "PixelsPerInch=" + otherPpi, "ShowCmd=1"} << QRect()
        << false;
}

// A maximized window's geometry fills the screen, so the restored position is read from
// normalGeometry instead. A null expected rect means the designed size, and a centred frame when
// not maximized.
void TestSettings::placementKeys() {
    QFETCH(QStringList, lines);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
    Program p;
    // Section header, the row's lines and a final CRLF.
    p.setText("[TfmMainVestora]\r\n" + lines.join("\r\n") + "\r\n");
    auto w = p.start();
    QCOMPARE(w->isMaximized(), maximized);
    const QRect normal = maximized ? w->normalGeometry() : w->geometry();
    if (geometry.isNull()) {
        QCOMPARE(normal.size(), p.designed);
        if (!maximized)
            QVERIFY(centred(w.get()));
    } else {
        QCOMPARE(normal, geometry);
    }
}

void TestSettings::storedProperties_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<int>("paneWidth"); // -1: as designed

    // Values are trimmed and compared without case: "  FALSE " reads as false, while "no" is
    // neither and leaves the toggle down as designed.
    QTest::newRow("false") << "dxMultiSelect_Down"
                           << "false" << false << -1;
    QTest::newRow("FALSE with blanks") << "dxMultiSelect_Down"
                                       << "  FALSE " << false << -1;
    QTest::newRow("True") << "dxMultiSelect_Down"
                          << "True" << true << -1;
    QTest::newRow("other text ignored") << "dxMultiSelect_Down"
                                        << "no" << true << -1;
    // A width that is not a number, or empty, gives a pane of 0, not the designed 358.
    QTest::newRow("width") << "cxPageControl1_Width"
                           << "420" << true << 420;
    QTest::newRow("width not a number") << "cxPageControl1_Width"
                                        << "wide" << true << 0;
    QTest::newRow("width empty") << "cxPageControl1_Width"
                                 << "" << true << 0;
}

void TestSettings::storedProperties() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, toggle);
    QFETCH(int, paneWidth);
    Program p;
    p.write(key, value);
    auto w = p.start();
    QCOMPARE(w->actions().dxMultiSelect->isChecked(), toggle);
    // The grid follows the toggle once the properties are restored.
    QCOMPARE(w->journalGrid()->multiSelect(), toggle);
    // 358 is the pane's designed width.
    QCOMPARE(w->cardPaneWidth(), paneWidth < 0 ? 358 : paneWidth);
}

// FormVersion=-1 makes the window ignore every stored value of its section, placement and
// properties alike.
void TestSettings::formVersionBelowZeroRestoresNothing() {
    Program p;
    p.setText("[TfmMainVestora]\r\nFormVersion=-1\r\nNormPos=30,40,730,540\r\nShowCmd=3\r\n"
              "dxMultiSelect_Down=False\r\ncxPageControl1_Width=400\r\n");
    {
        auto w = p.start();
        QVERIFY(!w->isMaximized());
        QCOMPARE(w->size(), p.designed);
        QVERIFY(centred(w.get()));
        QCOMPARE(w->cardPaneWidth(), 358);
        // The toggle shows down, but without the restore event the grid keeps single rows.
        QVERIFY(w->actions().dxMultiSelect->isChecked());
        QVERIFY(!w->journalGrid()->multiSelect());
        w->close();
    }
    // The close then saves FormVersion 0 and the window's current values over the ones it ignored.
    QCOMPARE(p.read("FormVersion"), QString("0"));
    QCOMPARE(p.read("dxMultiSelect_Down"), QString("True"));
    QCOMPARE(p.read("cxPageControl1_Width"), QString("358"));
}

// "0" when closed, "1" when destroyed without a close even though hidden first; a window never
// shown saves nothing, close or not.
void TestSettings::saveAtCloseOrDestruction_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("visible"); // "<none>": nothing saved
    QTest::newRow("closed") << true << true << "0";
    QTest::newRow("destroyed without a close query") << true << false << "1";
    QTest::newRow("never shown") << false << false << "<none>";
    QTest::newRow("closed, never shown") << false << true << "<none>";
}

void TestSettings::saveAtCloseOrDestruction() {
    QFETCH(bool, shown);
    QFETCH(bool, closed);
    QFETCH(QString, visible);
    Program p;
    // Written beforehand, this key must come through every row unchanged, whether the window saves
    // its section or not.
    p.write("OpenDialog_FileName", "/home/shop/база 2.cloth");
    {
        // Built on the stack without the Closer, so whether close happens is up to the row.
        TfmMainVestora w(p.pf.folder(), QString(), &p.prompter);
        if (shown)
            w.show();
        if (closed)
            w.close();
        else // off screen, but no close query: only the save at destruction is left
            w.hide();
    }
    QCOMPARE(p.read("Visible"), visible);
    QCOMPARE(p.read("FormVersion"), visible == "<none>" ? QString("<none>") : QString("0"));
    QCOMPARE(p.read("OpenDialog_FileName"), QString("/home/shop/база 2.cloth"));
    // The toolbar layout is saved by the close of a shown window only.
    QCOMPARE(IniFile(p.ini()).sectionExists("fmMainVestora.dxBarManager.Main"), shown && closed);
    QVERIFY(p.prompter.shown.isEmpty());
}

void TestSettings::fileLayoutAndCodePage() {
    Program p;
    QRect normal;
    {
        auto w = p.start();
        w->setGeometry(20, 30, 640, 400);
        w->setCardPaneWidth(400);
        // Taken before close, since the saved NormPos describes the normal geometry.
        normal = w->normalGeometry();
        w->close();
    }
    const QByteArray bytes = p.bytes();
    // Windows-1251 bytes, not UTF-8: "Главная панель".
    QVERIFY(
        bytes.contains("\r\nCaption=\xC3\xEB\xE0\xE2\xED\xE0\xFF \xEF\xE0\xED\xE5\xEB\xFC\r\n"));
    QVERIFY(!bytes.contains("\xD0"));

    // Stored as left,top,right,bottom: if the window keeps 20,30 640x400, this gives
    // "20,30,660,430".
    const QString pos = QString("%1,%2,%3,%4")
                            .arg(normal.left())
                            .arg(normal.top())
                            .arg(normal.left() + normal.width())
                            .arg(normal.top() + normal.height());
    const QString s = screenSuffix();
    // The head is order-sensitive: keys are written in a fixed order, dialog paths empty, the
    // window section first, then the manager, the bar and its first link.
    const QString expectedHead =
        "[TfmMainVestora]\r\n"
        "FileName=" +
        p.pf.path("веснота.cloth") +
        "\r\n"
        "FormVersion=0\r\nFlags=0\r\nShowCmd=1\r\nPixelsPerInch=" +
        QString::number(screenPpi()) + "\r\nMinMaxPos" + s +
        "=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\n"
        "NormPos" +
        s + "=" + pos + "\r\nNormPos=" + pos +
        "\r\nVisible=0\r\n"
        "dxMultiSelect_Down=True\r\nOpenDialogPrint_FileName=\r\nOpenDialog_FileName=\r\n"
        "SaveDialog_FileName=\r\ncxPageControl1_Width=400\r\n\r\n"
        "[fmMainVestora.dxBarManager.Main]\r\n"
        "MenusShowRecentItemsFirst=1\r\nShowFullMenusAfterDelay=1\r\nLargeIcons=0\r\n"
        "MenuAnimations=2\r\nShowHint=1\r\nShowShortCutInHint=0\r\nBarCount=1\r\n\r\n"
        "[fmMainVestora.dxBarManager.Bar0]\r\n"
        "Caption=Главная панель\r\nDockedDockControl=fmMainVestora.dxBarDockControl1\r\n"
        "DockedDockingStyle=0\r\nDockedLeft=0\r\nDockedTop=0\r\nOneOnRow=1\r\nRow=0\r\n"
        "FloatLeft=0\r\nFloatTop=0\r\nFloatClientWidth=23\r\nFloatClientHeight=22\r\n"
        "DockControl=fmMainVestora.dxBarDockControl1\r\nDockingStyle=0\r\nVisible=1\r\n"
        "ItemLinkCount=11\r\n\r\n"
        "[fmMainVestora.dxBarManager.Bar0.ItemLink0]\r\n"
        "ItemName=dxBarContainerItem1\r\nBeginGroup=0\r\nUserDefine=0\r\nVisible=1\r\n\r\n";
    const QString text = fromCp1251(bytes);
    // Compared line by line over the head's length only, so a mismatch reports the first differing
    // line.
    QCOMPARE(text.left(expectedHead.size()).split("\r\n"), expectedHead.split("\r\n"));

    // One section per link; the drop-down menus after the toolbar, by name; nothing else.
    QStringList sections;
    // Section names with brackets stripped and the manager prefix removed, in file order.
    for (const QString &line : text.split("\r\n"))
        if (line.startsWith('['))
            sections.append(line.mid(1, line.size() - 2).remove("fmMainVestora.dxBarManager."));
    // Expected order: the window section, Main and Bar0, then Bar0's 11 links, then each drop-down
    // with its links (14, 5, 1 and 10).
    QStringList expected{kSection, "Main", "Bar0"};
    const auto addLinks = [&](const QString &owner, int n) {
        for (int i = 0; i < n; ++i)
            expected.append(owner + ".ItemLink" + QString::number(i));
    };
    addLinks("Bar0", 11);
    for (const auto &[name, n] :
         {std::pair{"dxBarContainerItem1", 14}, std::pair{"dxBarContainerItem2", 5},
          std::pair{"dxBarSubItem1", 1}, std::pair{"dxBarSubItem2", 10}}) {
        expected.append(QString("SubItem_") + name);
        addLinks(QString("SubItem_") + name, n);
    }
    QCOMPARE(sections, expected);
    // A drop-down menu's links keep their recent-use keys, a container's do not; menu links
    // have no Visible key.
    QVERIFY(text.contains("[fmMainVestora.dxBarManager.SubItem_dxBarSubItem2.ItemLink4]\r\n"
                          "ItemName=aDesignerReport\r\nBeginGroup=1\r\nUserDefine=0\r\n"
                          "UseCount=0\r\nRecentIndex=-1\r\n\r\n"));
    QVERIFY(text.contains("[fmMainVestora.dxBarManager.SubItem_dxBarContainerItem2.ItemLink2]\r\n"
                          "ItemName=dxBarDBNavDelete1\r\nBeginGroup=1\r\nUserDefine=0\r\n\r\n"));
    // The last section is followed by a blank line like every other.
    QVERIFY(text.endsWith("\r\n\r\n"));
}

void TestSettings::commentsAndBlankLinesDropped() {
    Program p;
    // Hand-written text: comments, a key before any section, runs of blank lines, a padded key and
    // value, and a Bar7 section naming a toolbar that does not exist.
    p.setText("; written by hand\r\n"
              "orphan=1\r\n"
              "\r\n"
              "[Other]\r\n"
              "  colour  =  red  \r\n"
              "; another comment\r\n"
              "\r\n"
              "\r\n"
              "[TfmMainVestora]\r\n"
              "DEFAULT GROUP=Платья\r\n"
              "[fmMainVestora.dxBarManager.Bar7]\r\n"
              "Caption=old\r\n");
    p.run();
    const QString text = fromCp1251(p.bytes());
    QVERIFY(!text.contains(';'));
    QVERIFY(!text.contains("orphan"));
    QVERIFY(!text.contains("\r\n\r\n\r\n"));
    QVERIFY(!text.contains("Bar7"));
    // Existing sections keep their order, padding is trimmed, and the window's own keys follow the
    // DEFAULT GROUP key already there.
    QVERIFY(text.startsWith("[Other]\r\ncolour=red\r\n\r\n[TfmMainVestora]\r\n"
                            "DEFAULT GROUP=Платья\r\nFileName="));
    QCOMPARE(p.read("DEFAULT GROUP"), QString("Платья"));
    QCOMPARE(p.read("FileName"), p.pf.path("веснота.cloth"));
}

void TestSettings::writeFailureAtCloseIsReported() {
    Program p;
    auto w = p.start();
    // The settings file turns into something that cannot be written.
    QVERIFY(QFile::remove(p.ini()));
    QVERIFY(QDir().mkdir(p.ini()));
    // The close still succeeds and hides the window; the failure goes only to error boxes.
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    // The Russian text, a U+2028 line separator, then the write error, all naming the same path.
    // One close gives two identical reports.
    const QString message =
        "Не удалось записать файл настроек " + p.ini() + ".\u2028Unable to write to " + p.ini();
    QCOMPARE(p.prompter.texts("errorBox"), QStringList({message, message}));
    // The deleter closes the window again and deletes it, yet no third report follows.
    w.reset(); // no second report at destruction
    QCOMPARE(p.prompter.shown.size(), 2);
}

void TestSettings::toolbarCustomisedSurvivesRestart() {
    Program p;
    QStringList customised;
    {
        auto w = p.start();
        p.prompter.onExec = [](QDialog *d) {
            auto *c = qobject_cast<ToolbarCustomizeDialog *>(d);
            if (!c)
                return int(QDialog::Rejected);
            // The dialog edits the links of whichever owner ownerBox holds, found here by its data
            // "Bar0".
            c->ownerBox->setCurrentIndex(c->ownerBox->findData("Bar0"));
            // Hide the edit button, move the toggle before the refresh button.
            selectRow(c->linkList, "dxBarDBNavEdit1");
            // Unchecking hides the link but keeps it in the layout.
            c->linkList->currentItem()->setCheckState(Qt::Unchecked);
            selectRow(c->linkList, "dxMultiSelect");
            // The toggle moves above the refresh button; clearing beginGroup drops the separator
            // it carried.
            c->upButton->click();
            c->beginGroupBox->setChecked(false);
            // The navigator's "next" only exists in the dialog's category.
            c->categoryBox->setCurrentText("Навигатор");
            selectRow(c->commandList, "dxBarDBNavNext1");
            selectRow(c->linkList, "dxBarDBNavRefresh1");
            // With refresh current, the added command lands after it, and beginGroup then puts a
            // separator before the new link.
            c->addButton->click();
            c->beginGroupBox->setChecked(true);
            return int(QDialog::Accepted);
        };
        w->findChild<QAction *>("dxBarCustomize")->trigger();
        customised = toolbarItems(w->toolBar());
        QCOMPARE(customised,
                 QStringList({"dxBarContainerItem1", "dxBarSubItem2", "dxBarButton3", "|",
                              "dxBaseOpen", "|", "dxBarDBNavInsert1", "dxBarDBNavDelete1",
                              "dxBarDBNavPost1", "dxBarDBNavCancel1", "dxMultiSelect",
                              "dxBarDBNavRefresh1", "|", "dxBarDBNavNext1"}));
        w->close();
    }
    auto w = p.start();
    QCOMPARE(toolbarItems(w->toolBar()), customised);
    // A hidden link stays in the layout, so it can be shown again.
    QCOMPARE(IniFile(p.ini()).readString("fmMainVestora.dxBarManager.Bar0", "ItemLinkCount", ""),
             QString("12"));
    // Toggling the moved button still runs its command.
    QVERIFY(w->journalGrid()->multiSelect());
    w->actions().dxMultiSelect->trigger();
    QVERIFY(!w->journalGrid()->multiSelect());
}

void TestSettings::menuCustomisedSurvivesRestart() {
    Program p;
    {
        auto w = p.start();
        p.prompter.onExec = [](QDialog *d) {
            auto *c = qobject_cast<ToolbarCustomizeDialog *>(d);
            // Removes the exit command from the file menu, then tries to add menus where they
            // would contain themselves.
            c->ownerBox->setCurrentIndex(c->ownerBox->findData("dxBarContainerItem1"));
            selectRow(c->linkList, "aExit");
            c->removeButton->click();
            // A menu cannot take itself, not even through the menus inside it.
            selectRow(c->commandList, "dxBarContainerItem1");
            c->addButton->click();
            selectRow(c->commandList, "dxBarSubItem1");
            c->ownerBox->setCurrentIndex(c->ownerBox->findData("dxBarContainerItem2"));
            const int before = c->linkList->count();
            selectRow(c->commandList, "dxBarSubItem1");
            c->addButton->click();
            // Either refusal failing changes the link count, and Rejected then keeps the design,
            // so the later check for the exit command fails.
            if (c->linkList->count() != before)
                return int(QDialog::Rejected);
            c->ownerBox->setCurrentIndex(c->ownerBox->findData("dxBarSubItem2"));
            c->categoryBox->setCurrentText("Навигатор");
            selectRow(c->commandList, "dxBarDBNavFirst1");
            // With the last link current, the navigator's first-record command ends up last in the
            // print menu.
            c->linkList->setCurrentRow(c->linkList->count() - 1);
            c->addButton->click();
            return int(QDialog::Accepted);
        };
        w->findChild<QAction *>("dxBarCustomize")->trigger();
        w->close();
    }
    auto w = p.start();
    const QStringList file = menuItems(fileMenu(w.get()));
    QVERIFY(!file.contains("Выход"));
    QCOMPARE(file.count("Файл ▸"), 0);
    QCOMPARE(menuItems(w->findChild<QAction *>("dxBarSubItem2")->menu()).constLast(),
             QString("Первая запись"));
    // Menu edits leave the toolbar as designed.
    QCOMPARE(toolbarItems(w->toolBar()), kDesignedToolbar);
}

void TestSettings::customiseCancelledChangesNothing() {
    Program p;
    auto w = p.start();
    p.prompter.onExec = [](QDialog *d) {
        auto *c = qobject_cast<ToolbarCustomizeDialog *>(d);
        // Two removals, then Rejected: the toolbar keeps its design.
        c->removeButton->click();
        c->removeButton->click();
        return int(QDialog::Rejected);
    };
    w->findChild<QAction *>("dxBarCustomize")->trigger();
    QCOMPARE(toolbarItems(w->toolBar()), kDesignedToolbar);
    // The dialog's reset brings back the design after a customisation.
    p.prompter.onExec = [](QDialog *d) {
        auto *c = qobject_cast<ToolbarCustomizeDialog *>(d);
        c->removeButton->click();
        return int(QDialog::Accepted);
    };
    // Accepted with no row picked, the remove took the first link, dxBarContainerItem1.
    w->findChild<QAction *>("dxBarCustomize")->trigger();
    QCOMPARE(toolbarItems(w->toolBar()), kDesignedToolbar.mid(1));
    p.prompter.onExec = [](QDialog *d) {
        qobject_cast<ToolbarCustomizeDialog *>(d)->resetButton->click();
        return int(QDialog::Accepted);
    };
    w->findChild<QAction *>("dxBarCustomize")->trigger();
    QCOMPARE(toolbarItems(w->toolBar()), kDesignedToolbar);
}

void TestSettings::storedLayoutNamingUnknownItems() {
    Program p;
    // A stored layout naming an unknown button, a hidden bar, a separator before the third link
    // and a sub-menu listing itself.
    p.setText("[fmMainVestora.dxBarManager.Main]\r\nBarCount=1\r\n"
              "[fmMainVestora.dxBarManager.Bar0]\r\nRow=0\r\nVisible=0\r\nItemLinkCount=3\r\n"
              "[fmMainVestora.dxBarManager.Bar0.ItemLink0]\r\nItemName=dxNoSuchButton\r\n"
              "[fmMainVestora.dxBarManager.Bar0.ItemLink1]\r\nItemName=aAbout\r\n"
              "[fmMainVestora.dxBarManager.Bar0.ItemLink2]\r\nItemName=dxBarSubItem2\r\n"
              "BeginGroup=1\r\n"
              "[fmMainVestora.dxBarManager.SubItem_dxBarSubItem1]\r\nItemLinkCount=1\r\n"
              "[fmMainVestora.dxBarManager.SubItem_dxBarSubItem1.ItemLink0]\r\n"
              "ItemName=dxBarSubItem1\r\n");
    auto w = p.start();
    // The unknown name is dropped; the other two keep their order and the separator.
    QCOMPARE(toolbarItems(w->toolBar()), QStringList({"aAbout", "|", "dxBarSubItem2"}));
    // The main toolbar holds the way to the menus and cannot be closed.
    QVERIFY(w->toolBar()->isVisible());
    // A menu stored as holding itself comes out empty instead of looping.
    QVERIFY(w->findChild<QAction *>("dxBarSubItem1")->menu()->actions().isEmpty());
}

void TestSettings::firmNameDialog_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("OK") << int(QDialog::Accepted) << "ООО «Ромашка»"
                        << "г. Тверь, ул. Мира, 1";
    // Accepting two empty fields stores them as they are.
    QTest::newRow("OK with both empty") << int(QDialog::Accepted) << ""
                                        << "";
    QTest::newRow("Cancel") << int(QDialog::Rejected) << "ООО «Ромашка»"
                            << "г. Тверь";
}

void TestSettings::firmNameDialog() {
    QFETCH(int, result);
    QFETCH(QString, name);
    QFETCH(QString, address);
    Program p;
    auto w = p.start();
    const QString captionBefore = w->windowTitle();
    const QByteArray fileBefore = p.bytes();
    QStringList shownTexts;
    bool busy = false;
    p.prompter.onExec = [&](QDialog *d) {
        auto *f = qobject_cast<TfmNameFirm *>(d);
        if (!f)
            return int(QDialog::Rejected);
        // Read while the dialog is open: a wait cursor is set around it and removed afterwards.
        busy = QGuiApplication::overrideCursor() &&
               QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        shownTexts = {f->dxEdit1->text(), f->dxEdit2->text()};
        f->dxEdit1->setText(name);
        f->dxEdit2->setText(address);
        return result;
    };
    w->actions().aFirmName->trigger();
    QVERIFY(busy);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The dialog opens on the base's current values.
    QCOMPARE(shownTexts, QStringList({"Наш магазин", "Юридический адрес"}));
    if (result == QDialog::Rejected) {
        QCOMPARE(w->base()->FirmName, QString("Наш магазин"));
        QCOMPARE(w->windowTitle(), captionBefore);
        // Cancel changes neither the base, nor the caption, nor a byte of the file.
        QCOMPARE(p.bytes(), fileBefore);
        return;
    }
    QCOMPARE(w->base()->FirmName, name);
    QCOMPARE(w->base()->FirmAddress, address);
    // The caption carries the date in words, the firm name in brackets and the base path.
    QCOMPARE(w->windowTitle(), "Веснота (одежда), " + DateInWords(QDateTime::currentDateTime()) +
                                   ", [" + name + "] >>" + w->base()->CurrentBasePath);
    // Only these three keys, in this order, with nothing else saved until the close.
    QCOMPARE(IniFile(p.ini()).keys(kSection),
             QStringList({"FileName", "DEFAULT NAME_FIRM", "DEFAULT ADRES_USER"}));
    QCOMPARE(p.read("DEFAULT NAME_FIRM"), name);
    QCOMPARE(p.read("DEFAULT ADRES_USER"), address);
    // The next base opened reads them back and drops the prefix.
    w->OpenBase(w->base()->CurrentBasePath);
    QCOMPARE(w->base()->FirmName, name);
    QVERIFY(w->windowTitle().startsWith("Веснота, "));
}

void TestSettings::quotedFirmNameReadsBack() {
    Program p;
    {
        auto w = p.start();
        p.prompter.onExec = [](QDialog *d) {
            auto *f = qobject_cast<TfmNameFirm *>(d);
            f->dxEdit1->setText("\"Ромашка\"");
            f->dxEdit2->setText("'Тверь'");
            return int(QDialog::Accepted);
        };
        w->actions().aFirmName->trigger();
        w->close();
    }
    const QString text = fromCp1251(p.bytes());
    // A value that starts and ends with a quote is wrapped in another pair of double quotes, so
    // reading strips only the outer pair: both come back exactly as typed.
    QVERIFY(text.contains("\r\nDEFAULT NAME_FIRM=\"\"Ромашка\"\"\r\n"));
    QVERIFY(text.contains("\r\nDEFAULT ADRES_USER=\"'Тверь'\"\r\n"));
    auto w = p.start();
    QCOMPARE(w->base()->FirmName, QString("\"Ромашка\""));
    QCOMPARE(w->base()->FirmAddress, QString("'Тверь'"));
}

void TestSettings::aboutDialog() {
    Program p;
    auto w = p.start();
    QString title;
    bool busy = false;
    // busy records whether any override cursor was set while the last dialog was open; the title
    // is taken from the about dialog only.
    p.prompter.onExec = [&](QDialog *d) {
        if (qobject_cast<TfmAbout *>(d))
            title = d->windowTitle();
        busy = QGuiApplication::overrideCursor() != nullptr;
        return int(QDialog::Accepted);
    };
    w->actions().aAbout->trigger();
    QCOMPARE(title, QString("О программе"));
    QVERIFY(busy);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Builds the application object the windows need and runs the slots; the moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
