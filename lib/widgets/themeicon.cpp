/*
 * Hands out icons whose engine looks up a theme icon only when the icon is first painted, sized or
 * named, then keeps the result in that engine. Lookups go through a process-wide cache keyed by
 * the names and the fallback, so equal requests share one theme search. chooseIconTheme() runs
 * before the first uncached search, and once per process it may extend the search paths and switch
 * the theme name. themeIconLookups and themeIconLookedUp only read that cache.
 */
#include "themeicon.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStandardPaths>

namespace {

struct Lookup {
    QStringList names;
    std::optional<QStyle::StandardPixmap> fallback;
};

QHash<QString, QIcon> &resolvedIcons() {
    static QHash<QString, QIcon> icons;
    return icons;
}

// Joins the names with '|' and appends '#' and the fallback's enum value, or nothing after '#'
// without one. For example, names {"folder","x"} give "folder|x#" followed by that number.
// themeIconLookedUp splits keys the same way.
QString keyOf(const Lookup &lookup) {
    return lookup.names.join(u'|') + u'#' +
           (lookup.fallback ? QString::number(int(*lookup.fallback)) : QString());
}

QIcon resolve(const Lookup &lookup) {
    QHash<QString, QIcon> &icons = resolvedIcons();
    const QString key = keyOf(lookup);
    const auto found = icons.constFind(key);
    if (found != icons.cend())
        return *found;
    // Settles the search paths and theme name before the first theme query; after its first run it
    // returns at once.
    chooseIconTheme();
    QIcon icon;
    for (const QString &name : lookup.names) {
        if (QIcon::hasThemeIcon(name)) {
            icon = QIcon::fromTheme(name);
            break;
        }
    }
    // The style's icon is built only when the theme has none of the names.
    if (icon.isNull() && lookup.fallback && qApp)
        icon = QApplication::style()->standardIcon(*lookup.fallback);
    // A null result is cached too, so a lookup that found nothing is not repeated.
    icons.insert(key, icon);
    return icon;
}

class LazyThemeIconEngine : public QIconEngine {
public:
    explicit LazyThemeIconEngine(Lookup lookup)
        : m_lookup(std::move(lookup)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Layouts ask before anything is drawn: an icon not looked up yet counts as one.
    bool isNull() override { return m_resolved && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("vestora-theme-icon"); }
    // The copy carries m_resolved and m_icon, so cloning an engine that has already looked up its
    // icon does no second lookup.
    QIconEngine *clone() const override { return new LazyThemeIconEngine(*this); }

private:
    // Resolves at most once per engine; later calls return the stored icon.
    const QIcon &icon() {
        if (!m_resolved) {
            m_icon = resolve(m_lookup);
            m_resolved = true;
        }
        return m_icon;
    }

    Lookup m_lookup;
    QIcon m_icon;
    bool m_resolved = false;
};

// True when any theme search path has a <theme>/index.theme file.
bool themeDirectoryExists(const QString &theme) {
    for (const QString &path : QIcon::themeSearchPaths())
        if (QFileInfo::exists(path + u'/' + theme + QStringLiteral("/index.theme")))
            return true;
    return false;
}

} // namespace

QIcon themeIcon(const QStringList &names, std::optional<QStyle::StandardPixmap> fallback) {
    return QIcon(new LazyThemeIconEngine(Lookup{names, fallback}));
}

int themeIconLookups() {
    return int(resolvedIcons().size());
}

bool themeIconLookedUp(const QString &name) {
    const QHash<QString, QIcon> &icons = resolvedIcons();
    for (auto it = icons.cbegin(); it != icons.cend(); ++it)
        if (it.key().section(u'#', 0, 0).split(u'|').contains(name))
            return true;
    return false;
}

void chooseIconTheme() {
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    // Some platforms (offscreen, minimal) search only Qt's resources for themes.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList standard =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    bool added = false;
    for (const QString &path : standard) {
        if (!paths.contains(path)) {
            paths.append(path);
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    // hicolor holds application icons only: probing it for a command icon costs hundreds of
    // failed file checks.
    const QString desktopTheme = QIcon::themeName();
    const QString probe = QStringLiteral("document-open");
    if (!desktopTheme.isEmpty() && desktopTheme != QStringLiteral("hicolor") &&
        QIcon::hasThemeIcon(probe))
        return;
    // Each installed candidate is tried in turn, and the first that has the probe icon stays set.
    // If none has it, the desktop's own theme name is set back.
    for (const char *theme : {"Adwaita", "breeze", "gnome", "oxygen", "Tango"}) {
        const QString name = QString::fromLatin1(theme);
        if (!themeDirectoryExists(name))
            continue;
        QIcon::setThemeName(name);
        if (QIcon::hasThemeIcon(probe))
            return;
    }
    QIcon::setThemeName(desktopTheme);
}
