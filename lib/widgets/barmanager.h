#pragma once

#include "barlayout.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

// The toolbar manager: named items (command buttons, drop-down menus, containers) placed by
// item links on the window's toolbars and in its drop-down menus. The window designs a layout;
// a loaded or customised one replaces it and the toolbars and menus are rebuilt from it.
class BarManager : public QObject {
    Q_OBJECT

public:
    // How a link shows its item on a toolbar; menus always show both.
    enum PaintStyle { Standard = 0, Caption = 1, CaptionInMenu = 2, CaptionGlyph = 3 };
    enum class Kind { Button, SubItem, Container };

    struct Item {
        QString name;
        QString category; // empty: an alias of a listed command, not offered again
        Kind kind = Kind::Button;
        QAction *action = nullptr; // the command; for a menu, the menu's own action
        QMenu *menu = nullptr;     // drop-down and container items
        PaintStyle paintStyle = Standard;
    };

    static const QString defaultCategory;   // "По умолчанию"
    static const QString navigatorCategory; // "Навигатор"
    // "Bar": a toolbar as the owner of links is "Bar<i>", i its index.
    static const QString barOwnerPrefix;

    explicit BarManager(QMainWindow *window);

    void addButton(const QString &name, QAction *action, const QString &category,
                   PaintStyle style = Standard);
    // A drop-down menu or a container item; returns its menu.
    QMenu *addSubItem(const QString &name, const QString &caption, Kind kind,
                      const QIcon &icon = {}, PaintStyle style = Standard);
    bool itemExists(const QString &name) const { return m_items.contains(name); }
    const Item *item(const QString &name) const;
    QString itemCaption(const QString &name) const;
    // Items offered in a category, in the order they were added.
    QStringList commands(const QString &category) const;
    QStringList subItemNames() const;

    void setDesigned(const BarLayout &layout);
    const BarLayout &designed() const { return m_designed; }
    // The layout as it is on screen now.
    BarLayout layout() const;
    void apply(const BarLayout &layout);

    QToolBar *bar(qsizetype index) const { return m_bars.value(index); }
    qsizetype barCount() const { return m_bars.size(); }
    // Would linking item into the menu or toolbar owner make a menu contain itself?
    static bool makesCycle(const BarLayout &layout, const QString &owner, const QString &item);

Q_SIGNALS:
    // The user asked for the customisation dialog (the toolbars' context menu).
    void customizeRequested();

private:
    void fillMenu(QMenu *menu, const QString &owner, QStringList *path);
    void fillBar(QToolBar *bar, const Bar &design);
    QToolBar *makeBar(qsizetype index);

    QMainWindow *m_window;
    QList<QString> m_order;
    QMap<QString, Item> m_items;
    BarLayout m_designed;
    BarLayout m_layout;
    QList<QToolBar *> m_bars; // children of the window, which outlive the manager
    QMenu *m_contextMenu;
};
