#pragma once

#include <QIcon>
#include <QString>

// The designer's toolbar icons: the desktop theme's where it has them, else drawn here, so that
// no button is text alone on a system without an icon theme.
QIcon designerIcon(const QString &name);
