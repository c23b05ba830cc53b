/*
 * Builds the window's toolbars and drop-down menus from a BarLayout over a registry of named
 * items. addButton and addSubItem register items in m_items, keyed by name, and in m_order, which
 * keeps insertion order for listing. setDesigned stores a layout as the designed one and applies
 * it; apply rebuilds every registered menu and every toolbar from a layout. Toolbars are created
 * on demand by makeBar in index order, and are hidden rather than deleted when a layout has fewer
 * bars. layout() reads their visibility back from the widgets. makesCycle and the path kept by
 * fillMenu keep a menu from ending up inside itself.
 */
#include "barmanager.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QToolButton>

const QString BarManager::defaultCategory = QStringLiteral("По умолчанию");
const QString BarManager::navigatorCategory = QStringLiteral("Навигатор");
const QString BarManager::barOwnerPrefix = QStringLiteral("Bar");

namespace {

// Caption always gives text only. CaptionGlyph puts the text beside the icon. Standard and
// CaptionInMenu show the icon alone. In every style an item without an icon falls back to text
// only.
Qt::ToolButtonStyle buttonStyle(BarManager::PaintStyle style, bool hasIcon) {
    switch (style) {
    case BarManager::Caption:
        return Qt::ToolButtonTextOnly;
    case BarManager::CaptionGlyph:
        return hasIcon ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly;
    case BarManager::Standard:
    case BarManager::CaptionInMenu:
        break;
    }
    return hasIcon ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly;
}

} // namespace

BarManager::BarManager(QMainWindow *window)
    : QObject(window)
    , m_window(window)
    , m_contextMenu(new QMenu(window)) {
    setObjectName("dxBarManager");
    m_contextMenu->setObjectName("dxBarManagerPopup");
    QAction *customize = m_contextMenu->addAction("Настройка...");
    customize->setObjectName("dxBarCustomize");
    // The context menu's only action just signals; the owner opens the dialog.
    connect(customize, &QAction::triggered, this, &BarManager::customizeRequested);
}

void BarManager::addButton(const QString &name, QAction *action, const QString &category,
                           PaintStyle style) {
    // A name added twice appears twice in m_order while m_items keeps only the later item.
    m_order.append(name);
    m_items.insert(name, {name, category, Kind::Button, action, nullptr, style});
}

QMenu *BarManager::addSubItem(const QString &name, const QString &caption, Kind kind,
                              const QIcon &icon, PaintStyle style) {
    // The menu is parented to the window, which owns it. Its menuAction stands for the item on
    // toolbars and in other menus, carrying the item's name and icon.
    auto *menu = new QMenu(caption, m_window);
    menu->setObjectName(name + QStringLiteral("Menu"));
    menu->menuAction()->setObjectName(name);
    menu->menuAction()->setIcon(icon);
    m_order.append(name);
    m_items.insert(name, {name, defaultCategory, kind, menu->menuAction(), menu, style});
    return menu;
}

const BarManager::Item *BarManager::item(const QString &name) const {
    const auto it = m_items.constFind(name);
    // The pointer goes into the map's own value, so it stays usable only until m_items changes.
    return it == m_items.cend() ? nullptr : &it.value();
}

QString BarManager::itemCaption(const QString &name) const {
    const Item *it = item(name);
    // Unknown names are shown as the name itself.
    return it ? it->action->text() : name;
}

QStringList BarManager::commands(const QString &category) const {
    QStringList names;
    for (const QString &name : m_order)
        if (m_items.value(name).category == category)
            names.append(name);
    return names;
}

QStringList BarManager::subItemNames() const {
    QStringList names;
    for (const QString &name : m_order)
        if (m_items.value(name).menu)
            names.append(name);
    return names;
}

void BarManager::setDesigned(const BarLayout &layout) {
    m_designed = layout;
    apply(layout);
}

BarLayout BarManager::layout() const {
    BarLayout current = m_layout;
    // Starts at 1 because fillBar never hides the main bar, so its stored flag is kept. The loop
    // stops at whichever of the layout's and the window's bar counts is smaller.
    for (qsizetype i = 1; i < current.bars.size() && i < m_bars.size(); ++i)
        current.bars[i].visible = !m_bars.at(i)->isHidden();
    return current;
}

// Depth-first walk over the layout's links. Example: A links B and B links C; makesCycle(layout,
// "C", "A") pops A, pushes B, pops B, pushes C, and C equals the owner, so it returns true. The
// set of seen names stops the walk from looping on cycles already in the layout.
bool BarManager::makesCycle(const BarLayout &layout, const QString &owner, const QString &item) {
    // Is owner reachable from item through the links of the drop-down and container items?
    QStringList pending{item};
    QSet<QString> seen;
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        if (name == owner)
            return true;
        if (seen.contains(name))
            continue;
        seen.insert(name);
        for (const ItemLink &link : layout.subItems.value(name).links)
            pending.append(link.itemName);
    }
    return false;
}

void BarManager::apply(const BarLayout &layout) {
    // Stored first, because fillMenu and fillBar read m_layout rather than the argument.
    m_layout = layout;
    for (auto it = m_layout.subItems.cbegin(); it != m_layout.subItems.cend(); ++it) {
        const Item *sub = item(it.key());
        if (!sub || !sub->menu)
            continue;
        // Each menu is emptied and filled again from its own entry, starting a path that holds
        // only itself.
        sub->menu->clear();
        QStringList path{it.key()};
        fillMenu(sub->menu, it.key(), &path);
    }
    // Existing bars are reused. makeBar appends, and when it runs i equals m_bars.size(), so
    // indexes stay aligned with the layout.
    for (qsizetype i = 0; i < m_layout.bars.size(); ++i)
        fillBar(i < m_bars.size() ? m_bars.at(i) : makeBar(i), m_layout.bars.at(i));
    // Bars beyond the layout's count are kept but hidden.
    for (qsizetype i = m_layout.bars.size(); i < m_bars.size(); ++i)
        m_bars.at(i)->hide();
    const int iconSize = m_layout.largeIcons ? 32 : 16;
    for (QToolBar *bar : std::as_const(m_bars))
        bar->setIconSize(QSize(iconSize, iconSize));
}

// path: the menus being filled, outermost first; a container listed in its own place would
// never end.
void BarManager::fillMenu(QMenu *menu, const QString &owner, QStringList *path) {
    // An owner with no entry in subItems yields no links, leaving the menu empty.
    for (const ItemLink &link : m_layout.subItems.value(owner).links) {
        const Item *it = item(link.itemName);
        // Skips unknown items, items already being expanded on the path, and drop-downs whose own
        // links lead back to the outermost menu. A drop-down is added as a submenu, so such a link
        // would make a menu contain itself.
        if (!it || path->contains(link.itemName) ||
            (it->kind == Kind::SubItem && makesCycle(m_layout, path->constFirst(), it->name)))
            continue;
        if (link.beginGroup)
            menu->addSeparator();
        if (it->kind == Kind::Container) {
            // Inside a menu a container lists its items in its own place, as a group.
            menu->addSeparator();
            // The container stays on the path only while its own links are being expanded.
            path->append(it->name);
            fillMenu(menu, it->name, path);
            path->removeLast();
        } else {
            menu->addAction(it->action);
        }
    }
}

void BarManager::fillBar(QToolBar *bar, const Bar &design) {
    // Drops the actions left from a previous layout before refilling.
    bar->clear();
    bar->setWindowTitle(design.caption);
    for (const ItemLink &link : design.links) {
        const Item *it = item(link.itemName);
        if (!it || !link.visible)
            continue;
        if (link.beginGroup)
            bar->addSeparator();
        bar->addAction(it->action);
        // An action may be shown by a widget other than a QToolButton, in which case no style is
        // set.
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(it->action));
        if (!button)
            continue;
        button->setObjectName(it->name);
        // A link's own style overrides the item's only when the OwnPaintStyle bit of userDefine is
        // set.
        const auto style = link.userDefine & ItemLink::OwnPaintStyle
                               ? PaintStyle(link.userPaintStyle)
                               : it->paintStyle;
        button->setToolButtonStyle(buttonStyle(style, !it->action->icon().isNull()));
        // Pressing a drop-down's button opens its menu at once.
        if (it->menu)
            button->setPopupMode(QToolButton::InstantPopup);
    }
    // The main toolbar cannot be closed: it is the way to the menus and to this customisation.
    bar->setHidden(bar != m_bars.value(0) && !design.visible);
}

QToolBar *BarManager::makeBar(qsizetype index) {
    auto *bar = new QToolBar(m_window);
    // Later bars are named "Bar<i>", matching the owner names that layouts give toolbars.
    bar->setObjectName(index == 0 ? QStringLiteral("Файл")
                                  : barOwnerPrefix + QString::number(index));
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this,
            [this, bar](const QPoint &pos) { m_contextMenu->popup(bar->mapToGlobal(pos)); });
    if (index == 0) {
        bar->setMovable(false);
        // With the view action disabled, the window's toolbar menu cannot hide the main bar.
        bar->toggleViewAction()->setEnabled(false);
    } else {
        // A break before each later bar puts it on its own row.
        m_window->addToolBarBreak(Qt::TopToolBarArea);
    }
    m_window->addToolBar(Qt::TopToolBarArea, bar);
    m_bars.append(bar); // bars are made in index order
    return bar;
}
