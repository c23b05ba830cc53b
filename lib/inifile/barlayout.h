#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

// The toolbar and menu layout as the settings file keeps it: the manager's options, the
// toolbars with their item links and the links of each named drop-down or container item. The
// window maps it to its real toolbars and menus; this side only reads and writes it.

struct ItemLink {
    // Which of the link's own settings replace the item's.
    enum UserDefine { OwnCaption = 1, OwnGlyph = 2, OwnPaintStyle = 4, OwnWidth = 8 };

    QString itemName; // the linked item's component name
    bool beginGroup = false;
    int userDefine = 0;
    QString userCaption;
    int userPaintStyle = 0;
    int userWidth = 0;
    bool visible = true; // kept for toolbar links only
    int useCount = 0;    // kept for lists that track recent use only
    int recentIndex = -1;

    bool operator==(const ItemLink &) const = default;
};

struct Bar {
    QString caption;
    QString dockedDockControl; // owner names and the dock control's, each ending in "."; or empty
    int dockedDockingStyle = 0;
    int dockedLeft = 0;
    int dockedTop = 0;
    bool oneOnRow = false;
    int row = 0;
    int floatLeft = 0;
    int floatTop = 0;
    int floatClientWidth = 0;
    int floatClientHeight = 0;
    QString dockControl; // same form as dockedDockControl; empty when not set
    int dockingStyle = 0;
    bool visible = true;
    bool tracksRecentUse = false; // a main menu bar
    QList<ItemLink> links;

    bool operator==(const Bar &) const = default;
};

struct SubItem {
    bool tracksRecentUse = true; // a drop-down menu; a container item does not
    QList<ItemLink> links;

    bool operator==(const SubItem &) const = default;
};

struct BarLayout {
    bool menusShowRecentItemsFirst = true;
    bool showFullMenusAfterDelay = true;
    bool largeIcons = false;
    int menuAnimations = 0;
    bool showHint = true;
    bool showShortCutInHint = false;
    QList<Bar> bars;
    QMap<QString, SubItem> subItems; // by the item's component name

    bool operator==(const BarLayout &) const = default;
};

// Writes the layout into the file under sections named prefix + "Main", "Bar<i>",
// "Bar<i>.ItemLink<j>", "SubItem_<name>", "SubItem_<name>.ItemLink<j>". The whole file is read
// and written back: sections starting with the prefix (letter case counts) are replaced, all
// others stay, but blank lines, comment lines (";"), lines before the first section and blanks
// around keys and values are dropped. The file is replaced whole, so a failure leaves it as it
// was. On failure returns false with the message of unableToWriteMessage().
bool saveLayout(const QString &path, const QString &prefix, const BarLayout &layout,
                QString *errorMessage = nullptr);

// The designed layout with what the file says applied over it. Without a stored bar count the
// designed layout stays. Otherwise every toolbar is hidden, and each toolbar the file has (a
// Row of -999 or more) gets its links, positions and visibility from the file, new toolbars
// being added as needed; links naming an item for which itemExists says false are dropped.
// Drop-down and container items take their links from the file when it has a link count for
// them.
BarLayout loadLayout(const QString &path, const QString &prefix, const BarLayout &designed,
                     const std::function<bool(const QString &)> &itemExists);
