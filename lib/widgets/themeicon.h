#pragma once

#include <QIcon>
#include <QStringList>
#include <QStyle>
#include <optional>

// An icon from the desktop's icon theme, looked up when it is first drawn (a menu never
// opened costs nothing): the first of the names the theme has; else the style's standard
// icon, given only where it means the same; else no icon rather than a misleading one. Each
// name is looked up once per process.
QIcon themeIcon(const QStringList &names,
                std::optional<QStyle::StandardPixmap> fallback = std::nullopt);

// How many distinct icons have been looked up so far, and whether one naming this theme name
// was.
int themeIconLookups();
bool themeIconLookedUp(const QString &name);

// Without a desktop the icon theme is often empty: then a theme installed with the program's
// packages (Adwaita, Breeze, …) that has the common icons is used. Runs once.
void chooseIconTheme();
