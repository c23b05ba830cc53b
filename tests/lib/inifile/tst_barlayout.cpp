/*
 * Tests that a toolbar and menu layout survives a trip through an INI settings file in the
 * Windows-1251 code page. saveLayout writes sections under a fixed key prefix. loadLayout merges
 * what it finds over a designed default layout and keeps only the item names a filter accepts.
 * init gives every test the same path in one temporary folder with no file there, so each test
 * starts from a missing file unless it writes one. The cases cover the exact bytes written, which
 * unrelated sections survive a save, missing or damaged keys on load, and the error text when the
 * file can't be written.
 */
#include "barlayout.h"
#include "cp1251.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every layout section name starts with this prefix, e.g. "…Main", "…Bar0", "…Bar0.ItemLink0" or
// "…SubItem_dxBarSubItem1". saveRewritesTheRestOfTheFile expects a section that differs from it
// only in letter case to be kept.
const QString prefix = QStringLiteral("fmMainVestora.dxBarManager.");

// Only the item name is set and every other field keeps the ItemLink default, so a loaded link
// differs from one built here only where a test sets a field.
ItemLink link(const QString &name) {
    ItemLink l;
    l.itemName = name;
    return l;
}

// The window's designed layout: one toolbar, a drop-down menu and a container.
BarLayout designedLayout() {
    BarLayout layout;
    Bar bar;
    bar.caption = "Панель";
    bar.dockedDockControl = "fmMainVestora.dxBarDockControl1";
    bar.dockedDockingStyle = 2;
    bar.links = {link("dxOpen"), link("dxPrint"), link("dxBarSubItem1")};
    layout.bars = {bar};
    layout.subItems["dxBarSubItem1"].links = {link("aPrintSmall"), link("aPrintLarge")};
    // designedLayout is the fallback in every loadLayout call, so each load_data expectation is
    // written as a change to this layout.
    layout.subItems["dxBarContainerItem1"].tracksRecentUse = false;
    layout.subItems["dxBarContainerItem1"].links = {link("aCut"), link("aCopy")};
    return layout;
}

// Accepts every non-empty name, so in savedLayoutLoadsBack the filter drops no saved link.
bool anyItem(const QString &name) {
    return !name.isEmpty();
}

// The item names the load tests accept. A name outside this list, such as dxRemoved, is expected
// to be dropped from the loaded links.
bool knownItem(const QString &name) {
    static const QStringList items{"dxOpen",      "dxPrint", "dxBarSubItem1", "aPrintSmall",
                                   "aPrintLarge", "aCut",    "aCopy"};
    return items.contains(name);
}

QByteArray readBytes(const QString &path) {
    QFile file(path);
    // An empty array on a failed open makes the following compare fail instead of aborting the
    // test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes in the same code page the layout code reads. A failing QVERIFY here returns only from
// this helper, not from the calling test.
void writeText(const QString &path, const QString &text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(toCp1251(text));
}

} // namespace

// Needed so QTest::addColumn<BarLayout> and QFETCH can carry a whole layout per data row.
Q_DECLARE_METATYPE(BarLayout)

class TestBarLayout : public QObject {
    Q_OBJECT

private:
    // One temporary folder serves every test function of this object and is removed when the
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. Removing the file is what
    // makes the "no file" row and the first write of every test start empty.
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("DefParametrs.ini");
        QFile::remove(m_path);
    }

    // Nearly every field is changed from the design, so any field the save or the load skipped
    // would make loaded differ from saved. The captions with quotes and apostrophes check that
    // quoting survives, and floatLeft = -5 checks negative numbers.
    void savedLayoutLoadsBack() {
        BarLayout saved = designedLayout();
        saved.largeIcons = true;
        saved.menuAnimations = 3;
        saved.showHint = false;
        Bar &bar = saved.bars[0];
        bar.caption = "\"Главная\"";
        bar.dockedDockControl.clear();
        bar.dockControl = "fmMainVestora.dxBarDockControl2";
        bar.oneOnRow = true;
        bar.row = 1;
        bar.floatLeft = -5;
        bar.floatTop = 40;
        bar.floatClientWidth = 300;
        bar.floatClientHeight = 26;
        bar.links[1].beginGroup = true;
        bar.links[1].userDefine =
            ItemLink::OwnCaption | ItemLink::OwnPaintStyle | ItemLink::OwnWidth;
        bar.links[1].userCaption = "'Печать'";
        bar.links[1].userPaintStyle = 3;
        bar.links[1].userWidth = 120;
        bar.links[2].visible = false;
        Bar floating;
        floating.caption = "Вторая";
        floating.dockingStyle = 0;
        floating.links = {link("aCut")};
        saved.bars.append(floating);
        saved.subItems["dxBarSubItem1"].links[0].useCount = 4;
        saved.subItems["dxBarSubItem1"].links[0].recentIndex = 0;
        // The container is left with one link, so the load has to take the saved count instead of
        // the design's two links.
        saved.subItems["dxBarContainerItem1"].links.removeFirst();

        writeText(m_path, "[TfmMainVestora]\r\nFileName=/base.cloth\r\n");
        QString error;
        QVERIFY2(saveLayout(m_path, prefix, saved, &error), qPrintable(error));
        // Loading with the design as fallback, not with saved, means the equality can only hold if
        // the values came from the file.
        const BarLayout loaded = loadLayout(m_path, prefix, designedLayout(), anyItem);
        // Counts and first-bar links are compared before the whole layout, so a failure names what
        // differs.
        QCOMPARE(loaded.bars.size(), saved.bars.size());
        QCOMPARE(loaded.bars[0].links, saved.bars[0].links);
        QVERIFY(loaded == saved);
        QVERIFY(readBytes(m_path).startsWith("[TfmMainVestora]\r\nFileName=/base.cloth\r\n\r\n"));
    }

    // Which keys a section gets, in which order, in which bytes.
    void fileText() {
        BarLayout layout;
        Bar bar;
        bar.caption = "Ценники";
        bar.dockedDockControl = "fmMainVestora.dxBarDockControl1";
        ItemLink own = link("aPrint");
        // The two flags together are written as UserDefine=3, yet the expected text has only a
        // UserCaption value key for this link.
        own.userDefine = ItemLink::OwnCaption | ItemLink::OwnGlyph;
        own.userCaption = "Печать";
        bar.links = {own};
        layout.bars = {bar};
        layout.subItems["dxBarSubItem1"].links = {link("aOpen")};

        QVERIFY(saveLayout(m_path, prefix, layout));
        // Every line ends in CRLF and every section ends with a blank line. Bar links have no
        // UseCount or RecentIndex keys, while submenu links get UseCount=0 and RecentIndex=-1.
        const QString expected = "[fmMainVestora.dxBarManager.Main]\r\n"
                                 "MenusShowRecentItemsFirst=1\r\n"
                                 "ShowFullMenusAfterDelay=1\r\n"
                                 "LargeIcons=0\r\n"
                                 "MenuAnimations=0\r\n"
                                 "ShowHint=1\r\n"
                                 "ShowShortCutInHint=0\r\n"
                                 "BarCount=1\r\n"
                                 "\r\n"
                                 "[fmMainVestora.dxBarManager.Bar0]\r\n"
                                 "Caption=Ценники\r\n"
                                 "DockedDockControl=fmMainVestora.dxBarDockControl1\r\n"
                                 "DockedDockingStyle=0\r\n"
                                 "DockedLeft=0\r\n"
                                 "DockedTop=0\r\n"
                                 "OneOnRow=0\r\n"
                                 "Row=0\r\n"
                                 "FloatLeft=0\r\n"
                                 "FloatTop=0\r\n"
                                 "FloatClientWidth=0\r\n"
                                 "FloatClientHeight=0\r\n"
                                 "DockingStyle=0\r\n"
                                 "Visible=1\r\n"
                                 "ItemLinkCount=1\r\n"
                                 "\r\n"
                                 "[fmMainVestora.dxBarManager.Bar0.ItemLink0]\r\n"
                                 "ItemName=aPrint\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=3\r\n"
                                 "UserCaption=Печать\r\n"
                                 "Visible=1\r\n"
                                 "\r\n"
                                 "[fmMainVestora.dxBarManager.SubItem_dxBarSubItem1]\r\n"
                                 "ItemLinkCount=1\r\n"
                                 "\r\n"
                                 "[fmMainVestora.dxBarManager.SubItem_dxBarSubItem1.ItemLink0]\r\n"
                                 "ItemName=aOpen\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=0\r\n"
                                 "UseCount=0\r\n"
                                 "RecentIndex=-1\r\n"
                                 "\r\n";
        // The check is on raw bytes after encoding, so it also covers the code page and the line
        // endings.
        QCOMPARE(readBytes(m_path), toCp1251(expected));
    }

    void saveRewritesTheRestOfTheFile() {
        // The hand-written file uses LF endings and has comments, a line before any section,
        // padding, blank lines, an old Bar7 layout and a Main section in different letter case.
        writeText(m_path, "; written by hand\n"
                          "stray=line before any section\n"
                          "[TfmMainVestora]\n"
                          "  FileName  =  /home/shop/база.cloth  \n"
                          "; a comment\n"
                          "\n"
                          "DEFAULT NAME_FIRM=\"\"ООО Ромашка\"\"\n"
                          "[fmMainVestora.dxBarManager.Bar7]\n"
                          "Row=0\n"
                          "[fmMainVestora.dxBarManager.Bar7.ItemLink0]\n"
                          "ItemName=gone\n"
                          "[fmmainvestora.dxbarmanager.Main]\n"
                          "BarCount=9\n"
                          "   [Tail]   \n"
                          "text without a key\n"
                          "Last = 1");
        QVERIFY(saveLayout(m_path, prefix, designedLayout()));
        const QByteArray bytes = readBytes(m_path);
        // Expected after saving: comments, lines before the first section and blank lines gone;
        // padding around "=" and brackets trimmed; a line without a key and the doubled quotes
        // kept verbatim; CRLF endings with a blank line after each section; the prefixed Bar7
        // sections removed; the new layout appended, starting with Main.
        const QByteArray kept = toCp1251("[TfmMainVestora]\r\n"
                                         "FileName=/home/shop/база.cloth\r\n"
                                         "DEFAULT NAME_FIRM=\"\"ООО Ромашка\"\"\r\n"
                                         "\r\n"
                                         "[fmmainvestora.dxbarmanager.Main]\r\n"
                                         "BarCount=9\r\n"
                                         "\r\n"
                                         "[Tail]\r\n"
                                         "text without a key\r\n"
                                         "Last=1\r\n"
                                         "\r\n"
                                         "[fmMainVestora.dxBarManager.Main]\r\n");
        // Only the kept part is compared here, since fileText already checks the layout sections
        // byte by byte.
        QCOMPARE(bytes.left(kept.size()), kept);
        QVERIFY(!bytes.contains("Bar7"));
    }

    // Each row gives the file text, where a null string means no file, and the layout the load
    // should produce.
    void load_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<BarLayout>("expected");

        const BarLayout designed = designedLayout();
        BarLayout hidden = designed;
        hidden.bars[0].visible = false;

        QTest::newRow("no file") << QString() << designed;
        // Without BarCount the bars come from the design, and the file's Bar0 is ignored even
        // though it says Visible=0.
        QTest::newRow("no bar count keeps the design")
            << "[fmMainVestora.dxBarManager.Bar0]\nRow=0\nVisible=0\nItemLinkCount=0\n"
            << designed;

        BarLayout options = designed;
        options.largeIcons = true;
        options.menuAnimations = 2;
        // Options are read without a BarCount. ShowHint=yes is not a number, so the design's value
        // stays.
        QTest::newRow("options over the design")
            << "[fmMainVestora.dxBarManager.Main]\nLargeIcons=1\nMenuAnimations=2\n"
               "ShowHint=yes\n"
            << options;

        BarLayout unknown = designed;
        unknown.bars[0].links = {link("dxPrint"), link("dxOpen")};
        unknown.bars[0].caption = "Своя";
        unknown.bars[0].dockedDockControl.clear();
        // ItemLinkCount=4 but ItemLink2 is missing and ItemLink1 names an unknown item. Both are
        // skipped and the order of the rest is kept. DockedDockControl is absent, so it becomes
        // empty instead of the design's value.
        QTest::newRow("unknown items dropped")
            << "[fmMainVestora.dxBarManager.Main]\nBarCount=1\n"
               "[fmMainVestora.dxBarManager.Bar0]\nRow=0\nVisible=1\nCaption=Своя\n"
               "ItemLinkCount=4\n"
               "[fmMainVestora.dxBarManager.Bar0.ItemLink0]\nItemName=dxPrint\n"
               "[fmMainVestora.dxBarManager.Bar0.ItemLink1]\nItemName=dxRemoved\n"
               "[fmMainVestora.dxBarManager.Bar0.ItemLink3]\nItemName=dxOpen\n"
            << unknown;

        // A bar section without Row keeps the design bar but hides it, ignoring Visible=1.
        QTest::newRow("bar without a row stays hidden with its design")
            << "[fmMainVestora.dxBarManager.Main]\nBarCount=1\n"
               "[fmMainVestora.dxBarManager.Bar0]\nVisible=1\nItemLinkCount=0\n"
            << hidden;

        BarLayout empty = hidden;
        empty.bars[0].links.clear();
        empty.bars[0].row = -999;
        empty.bars[0].dockedDockControl.clear();
        // Row is present but Visible is absent, so the bar is hidden. With no ItemLinkCount it has
        // no links, and Row=-999 is taken as written.
        QTest::newRow("visible missing means hidden")
            << "[fmMainVestora.dxBarManager.Main]\nBarCount=1\n"
               "[fmMainVestora.dxBarManager.Bar0]\nRow=-999\n"
            << empty;

        BarLayout added = hidden;
        added.bars.append(Bar());
        added.bars[1].visible = false;
        added.bars.append(Bar());
        added.bars[2].caption = "Новая";
        added.bars[2].row = 1;
        added.bars[2].links = {link("aCut")};
        // BarCount=3 with only Bar2 in the file: Bar0 becomes the hidden design bar, Bar1 has no
        // design and becomes a hidden default Bar, and Bar2 is read from the file.
        QTest::newRow("toolbars added")
            << "[fmMainVestora.dxBarManager.Main]\nBarCount=3\n"
               "[fmMainVestora.dxBarManager.Bar2]\nRow=1\nVisible=1\nCaption=Новая\n"
               "ItemLinkCount=1\n"
               "[fmMainVestora.dxBarManager.Bar2.ItemLink0]\nItemName=aCut\n"
            << added;

        BarLayout menus = designed;
        menus.subItems["dxBarContainerItem1"].links = {link("aCopy")};
        menus.subItems["dxBarContainerItem1"].links[0].beginGroup = true;
        QTest::newRow("menus with a link count")
            << "[fmMainVestora.dxBarManager.SubItem_dxBarSubItem1.ItemLink0]\nItemName=aCut\n"
               "[fmMainVestora.dxBarManager.SubItem_dxBarContainerItem1]\nItemLinkCount=1\n"
               "[fmMainVestora.dxBarManager.SubItem_dxBarContainerItem1.ItemLink0]\n"
               "ItemName=aCopy\nBeginGroup=1\n"
               "[fmMainVestora.dxBarManager.SubItem_dxUnknownMenu]\nItemLinkCount=1\n"
            << menus;

        BarLayout damaged = hidden;
        damaged.bars[0].links = {link("aCut")};
        damaged.bars[0].visible = true;
        damaged.bars[0].dockedDockControl.clear();
        // Counts of two billion are expected to give just the one bar and the one link present in
        // the file, not billions of entries.
        QTest::newRow("damaged counts")
            << "[fmMainVestora.dxBarManager.Main]\nBarCount=2000000000\n"
               "[fmMainVestora.dxBarManager.Bar0]\nRow=0\nVisible=1\nItemLinkCount=2000000000\n"
               "[fmMainVestora.dxBarManager.Bar0.ItemLink0]\nItemName=aCut\n"
            << damaged;
    }

    void load() {
        QFETCH(QString, file);
        QFETCH(BarLayout, expected);
        // A null file writes nothing, so the file stays missing after init.
        if (!file.isNull())
            writeText(m_path, file);
        const BarLayout loaded = loadLayout(m_path, prefix, designedLayout(), knownItem);
        QCOMPARE(loaded.bars.size(), expected.bars.size());
        for (qsizetype i = 0; i < loaded.bars.size(); ++i)
            QCOMPARE(loaded.bars[i].links, expected.bars[i].links);
        QCOMPARE(loaded.subItems.keys(), expected.subItems.keys());
        for (const QString &name : expected.subItems.keys())
            QVERIFY2(loaded.subItems[name].links == expected.subItems[name].links,
                     qPrintable(name));
        QVERIFY(loaded == expected);
    }

    void unwritableFile_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("missing folder") << "no such folder/DefParametrs.ini";
        QTest::newRow("a folder") << "folder.ini";
    }

    void unwritableFile() {
        QFETCH(QString, relativePath);
        // The folder makes the second row's path a directory. The first row's parent folder does
        // not exist, and the row expects saveLayout not to create it.
        QVERIFY(QDir(m_dir.path()).mkpath("folder.ini"));
        const QString path = m_dir.filePath(relativePath);
        QString error;
        QVERIFY(!saveLayout(path, prefix, designedLayout(), &error));
        // The error joins a translated message and the underlying error text with U+2028, the
        // Unicode line separator, and both parts name the full path.
        QCOMPARE(error,
                 "Не удалось записать файл настроек " + path + ".\u2028Unable to write to " + path);
    }
};

// Runs the tests with a core application and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBarLayout)
#include "tst_barlayout.moc"
