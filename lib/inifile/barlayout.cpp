/*
 * Saves and loads a toolbar and menu layout in an INI-style settings file, under section names
 * that all begin with a caller-given prefix. saveLayout reads the whole file into sections, drops
 * every section whose name starts with the prefix, appends fresh ones through LayoutWriter and
 * writes the lot back in Windows-1251 with CRLF endings. loadLayout parses the file into
 * IniContent and lets LayoutReader lay stored values over a copy of the designed layout, with
 * loadBars handling the toolbars. Item links of toolbars and sub-items share one section scheme,
 * "<owner>.ItemLink<i>", so LayoutWriter::links and LayoutReader::links must list the same keys
 * under the same conditions.
 */
#include "barlayout.h"

#include "cp1251.h"
#include "inilines.h"

namespace {

// Joined between an owner's section name and a link index: for example "Bar2" + ".ItemLink" + "0"
// gives "Bar2.ItemLink0", before the prefix is put in front.
const QString itemLinkSuffix = QStringLiteral(".ItemLink");
const QString subItemPrefix = QStringLiteral("SubItem_");

// One section head, without its brackets, and the lines kept under it in file order.
struct TextSection {
    QString name;
    QStringList lines;
};

// The file's sections as the layout save keeps them: only section heads and their lines,
// without blanks around keys and values.
QList<TextSection> readSections(const QByteArray &bytes) {
    QList<TextSection> sections;
    for (const RawLine &raw : splitRawLines(bytes)) {
        const QString text = fromCp1251(raw.text).trimmed();
        if (text.isEmpty() || text.startsWith(u';'))
            continue;
        // A line that is neither a section head nor a key is kept as its trimmed text rather than
        // rebuilt.
        const IniLine line = parseIniLine(text);
        if (line.kind == IniLine::Kind::Section)
            sections.append({line.name, {}});
        else if (!sections.isEmpty())
            sections.last().lines.append(
                line.kind == IniLine::Kind::Key ? line.name + u'=' + line.value : text);
    }
    return sections;
}

// Appends sections and key lines to a section list owned by the caller, putting the prefix in
// front of every section name. add writes into the last section, so it needs a begin before it.
class LayoutWriter {
public:
    LayoutWriter(QList<TextSection> *sections, const QString &prefix)
        : m_sections(sections)
        , m_prefix(prefix) {}

    void begin(const QString &name) { m_sections->append({m_prefix + name, {}}); }
    void add(const QString &key, const QString &value) {
        m_sections->last().lines.append(key + u'=' + storedValue(value));
    }
    void add(const QString &key, int value) { add(key, QString::number(value)); }
    // Flags are stored as "1" or "0", which LayoutReader::flag reads back as nonzero or zero.
    void add(const QString &key, bool value) { add(key, QString::number(value ? 1 : 0)); }

    // Optional keys are written only when their UserDefine bit is set, Visible only for toolbar
    // links and the recent-use keys only when tracksRecent is set; the reader tests the same
    // conditions.
    void links(const QString &owner, const QList<ItemLink> &links, bool ofBar, bool tracksRecent) {
        // The count goes into the section that is open now, so the caller must have begun the
        // owner's section before calling.
        add("ItemLinkCount", int(links.size()));
        for (qsizetype i = 0; i < links.size(); ++i) {
            const ItemLink &link = links.at(i);
            // Link sections are numbered from 0 in list order, the numbering the reader walks.
            begin(owner + itemLinkSuffix + QString::number(i));
            add("ItemName", link.itemName);
            add("BeginGroup", link.beginGroup);
            add("UserDefine", link.userDefine);
            if (link.userDefine & ItemLink::OwnCaption)
                add("UserCaption", link.userCaption);
            if (link.userDefine & ItemLink::OwnPaintStyle)
                add("UserPaintStyle", link.userPaintStyle);
            if (link.userDefine & ItemLink::OwnWidth)
                add("UserWidth", link.userWidth);
            if (ofBar)
                add("Visible", link.visible);
            if (tracksRecent) {
                add("UseCount", link.useCount);
                add("RecentIndex", link.recentIndex);
            }
        }
    }

private:
    QList<TextSection> *m_sections;
    QString m_prefix;
};

// Reads keys of the prefixed sections with the profile rules; a missing key or a number that is
// not one gives the default.
class LayoutReader {
public:
    LayoutReader(const IniContent &content, const QString &prefix)
        : m_content(content)
        , m_prefix(prefix)
        , m_sectionCount(int(content.sections().size())) {}

    // Tells a missing key apart from one that holds a default-looking value; loadLayout uses it
    // for sub-items.
    bool has(const QString &section, const QString &key) const {
        return m_content.rawValue(m_prefix + section, key).has_value();
    }
    QString text(const QString &section, const QString &key, const QString &def) const {
        const std::optional<QString> raw = m_content.rawValue(m_prefix + section, key);
        return raw ? profileValue(*raw) : def;
    }
    int number(const QString &section, const QString &key, int def) const {
        bool ok = false;
        // A missing key gives empty text, which fails toInt and so gives def; " 12 " gives 12 and
        // "abc" gives def.
        const int value = text(section, key, QString()).trimmed().toInt(&ok);
        return ok ? value : def;
    }
    bool flag(const QString &section, const QString &key, bool def) const {
        // Any nonzero number is true, so "2" reads as true; text that is not a number gives def.
        return number(section, key, def ? 1 : 0) != 0;
    }
    // A count from the file, bounded by what the file can hold, so a damaged count cannot make
    // the load run for ever.
    int count(const QString &section, const QString &key, int def) const {
        return qMin(number(section, key, def), m_sectionCount);
    }

    QList<ItemLink> links(const QString &owner, bool ofBar, bool tracksRecent,
                          const std::function<bool(const QString &)> &itemExists) const {
        QList<ItemLink> links;
        // Without a stored count the result is empty, so callers that want to keep designed links
        // must check has() first.
        const int n = count(owner, "ItemLinkCount", 0);
        for (int i = 0; i < n; ++i) {
            const QString section = owner + itemLinkSuffix + QString::number(i);
            ItemLink link;
            link.itemName = text(section, "ItemName", QString());
            // A link whose item does not exist is skipped, but later links are still read at their
            // file numbers, so the list comes back shorter.
            if (!itemExists(link.itemName))
                continue;
            // Defaults come from a fresh ItemLink, not from a designed one, so a missing key gives
            // the struct's default.
            link.beginGroup = flag(section, "BeginGroup", link.beginGroup);
            link.userDefine = number(section, "UserDefine", link.userDefine);
            // UserDefine is read first because its bits decide which optional keys are looked for,
            // as in the writer.
            if (link.userDefine & ItemLink::OwnCaption)
                link.userCaption = text(section, "UserCaption", link.userCaption);
            if (link.userDefine & ItemLink::OwnPaintStyle)
                link.userPaintStyle = number(section, "UserPaintStyle", link.userPaintStyle);
            if (link.userDefine & ItemLink::OwnWidth)
                link.userWidth = number(section, "UserWidth", link.userWidth);
            if (ofBar)
                link.visible = flag(section, "Visible", link.visible);
            if (tracksRecent) {
                link.useCount = number(section, "UseCount", link.useCount);
                link.recentIndex = number(section, "RecentIndex", link.recentIndex);
            }
            links.append(link);
        }
        return links;
    }

private:
    // A reference: the reader must not outlive the content it was built on, as in loadLayout where
    // both are locals of one scope.
    const IniContent &m_content;
    QString m_prefix;
    int m_sectionCount;
};

// For example, index 3 gives "Bar3"; the prefix is added later by the reader or writer.
QString barSection(qsizetype index) {
    return QStringLiteral("Bar") + QString::number(index);
}

// Without a stored bar count the toolbars keep their design.
void loadBars(const LayoutReader &r, BarLayout *layout,
              const std::function<bool(const QString &)> &itemExists) {
    // The default of -1 marks a missing count; qMin keeps it at -1, because a section count is
    // never below 0.
    const int barCount = r.count("Main", "BarCount", -1);
    if (barCount < 0)
        return;
    // Once the file has a count, only toolbars it stores with a valid Row become visible.
    for (Bar &bar : layout->bars)
        bar.visible = false;
    for (int i = 0; i < barCount; ++i) {
        const QString s = barSection(i);
        // The -1000 default makes a missing Row fail this test, so such a toolbar stays hidden
        // with its designed settings.
        if (r.number(s, "Row", -1000) < -999)
            continue;
        // Fills the list up to index i: with 2 designed toolbars, Bar2 skipped and Bar3 stored,
        // the pass for i = 3 appends entries 2 and 3, and entry 2 stays hidden.
        while (layout->bars.size() <= i) {
            Bar created; // hidden like the rest until its own section says otherwise
            created.visible = false;
            layout->bars.append(created);
        }
        Bar &bar = layout->bars[i];
        // tracksRecentUse comes from the design, so an appended toolbar reads no recent-use keys.
        bar.links = r.links(s, true, bar.tracksRecentUse, itemExists);
        bar.caption = r.text(s, "Caption", bar.caption);
        // Written only when set, so a missing one means "none".
        bar.dockedDockControl = r.text(s, "DockedDockControl", QString());
        bar.dockedDockingStyle = r.number(s, "DockedDockingStyle", bar.dockedDockingStyle);
        bar.dockedLeft = r.number(s, "DockedLeft", bar.dockedLeft);
        bar.dockedTop = r.number(s, "DockedTop", bar.dockedTop);
        bar.oneOnRow = r.flag(s, "OneOnRow", bar.oneOnRow);
        // Row is known to be stored here, so the default is never used.
        bar.row = r.number(s, "Row", bar.row);
        bar.floatLeft = r.number(s, "FloatLeft", bar.floatLeft);
        bar.floatTop = r.number(s, "FloatTop", bar.floatTop);
        bar.floatClientWidth = r.number(s, "FloatClientWidth", bar.floatClientWidth);
        bar.floatClientHeight = r.number(s, "FloatClientHeight", bar.floatClientHeight);
        // Like DockedDockControl, omitted by saveLayout when empty, so a missing key means empty.
        bar.dockControl = r.text(s, "DockControl", QString());
        bar.dockingStyle = r.number(s, "DockingStyle", bar.dockingStyle);
        // The default is false, so a stored toolbar without the key stays hidden.
        bar.visible = r.flag(s, "Visible", false);
    }
}

} // namespace

bool saveLayout(const QString &path, const QString &prefix, const BarLayout &layout,
                QString *errorMessage) {
    // The message is set only when a pointer was given; the lambda always returns false.
    const auto fail = [&] {
        if (errorMessage)
            *errorMessage = unableToWriteMessage(path);
        return false;
    };
    QByteArray bytes;
    // A file we cannot read is not replaced: the settings in it would be lost.
    if (!readFileBytes(path, &bytes))
        return fail();

    QList<TextSection> sections = readSections(bytes);
    // The test is a case-sensitive prefix match. Removing every old section with the prefix also
    // clears stale ones, such as Bar5 left by a layout that had more toolbars.
    sections.removeIf([&](const TextSection &s) { return s.name.startsWith(prefix); });

    // New sections go after all the kept ones.
    LayoutWriter w(&sections, prefix);
    w.begin("Main");
    w.add("MenusShowRecentItemsFirst", layout.menusShowRecentItemsFirst);
    w.add("ShowFullMenusAfterDelay", layout.showFullMenusAfterDelay);
    w.add("LargeIcons", layout.largeIcons);
    w.add("MenuAnimations", layout.menuAnimations);
    w.add("ShowHint", layout.showHint);
    w.add("ShowShortCutInHint", layout.showShortCutInHint);
    // The stored count equals the number of toolbars written, so loadBars finds a section for
    // each.
    w.add("BarCount", int(layout.bars.size()));
    for (qsizetype i = 0; i < layout.bars.size(); ++i) {
        const Bar &bar = layout.bars.at(i);
        w.begin(barSection(i));
        w.add("Caption", bar.caption);
        if (!bar.dockedDockControl.isEmpty())
            w.add("DockedDockControl", bar.dockedDockControl);
        w.add("DockedDockingStyle", bar.dockedDockingStyle);
        w.add("DockedLeft", bar.dockedLeft);
        w.add("DockedTop", bar.dockedTop);
        w.add("OneOnRow", bar.oneOnRow);
        w.add("Row", bar.row);
        w.add("FloatLeft", bar.floatLeft);
        w.add("FloatTop", bar.floatTop);
        w.add("FloatClientWidth", bar.floatClientWidth);
        w.add("FloatClientHeight", bar.floatClientHeight);
        if (!bar.dockControl.isEmpty())
            w.add("DockControl", bar.dockControl);
        w.add("DockingStyle", bar.dockingStyle);
        w.add("Visible", bar.visible);
        // Called after the toolbar's own keys because links writes ItemLinkCount into the open
        // Bar<i> section before it opens the link sections.
        w.links(barSection(i), bar.links, true, bar.tracksRecentUse);
    }
    // QMap iterates in key order, so sub-items are written sorted by name.
    for (auto it = layout.subItems.cbegin(); it != layout.subItems.cend(); ++it) {
        // Each sub-item gets a section even with no links, so its count of 0 is stored; on load,
        // has() then finds it and clears the designed links.
        w.begin(subItemPrefix + it.key());
        w.links(subItemPrefix + it.key(), it.value().links, false, it.value().tracksRecentUse);
    }

    QString text;
    for (const TextSection &s : std::as_const(sections)) {
        // Every section becomes "[name]", its lines and one blank line, all ending in CRLF.
        text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const QString &line : s.lines)
            text += line + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // A failed write goes through fail, which sets the message and returns false.
    return writeFileBytes(path, toCp1251(text)) || fail();
}

BarLayout loadLayout(const QString &path, const QString &prefix, const BarLayout &designed,
                     const std::function<bool(const QString &)> &itemExists) {
    QByteArray bytes;
    // An unreadable file reads like a missing one: the designed layout stays.
    readFileBytes(path, &bytes);
    // Empty bytes parse to content with no sections, so every key gives its default.
    const IniContent content = IniContent::parse(bytes);
    const LayoutReader r(content, prefix);

    BarLayout layout = designed;
    layout.menusShowRecentItemsFirst =
        r.flag("Main", "MenusShowRecentItemsFirst", layout.menusShowRecentItemsFirst);
    layout.showFullMenusAfterDelay =
        r.flag("Main", "ShowFullMenusAfterDelay", layout.showFullMenusAfterDelay);
    layout.largeIcons = r.flag("Main", "LargeIcons", layout.largeIcons);
    // Read as a number, not a flag, so values other than 0 and 1 survive.
    layout.menuAnimations = r.number("Main", "MenuAnimations", layout.menuAnimations);
    layout.showHint = r.flag("Main", "ShowHint", layout.showHint);
    layout.showShortCutInHint = r.flag("Main", "ShowShortCutInHint", layout.showShortCutInHint);

    loadBars(r, &layout, itemExists);
    // Only sub-items the design knows are looked up; stored sections for other names are ignored.
    for (auto it = layout.subItems.begin(); it != layout.subItems.end(); ++it) {
        const QString s = subItemPrefix + it.key();
        // Without a stored count the designed links stay, because LayoutReader::links would return
        // an empty list.
        if (r.has(s, "ItemLinkCount"))
            it.value().links = r.links(s, false, it.value().tracksRecentUse, itemExists);
    }
    return layout;
}
