#pragma once

#include <QIcon>

// The program's icon, drawn rather than shipped as a file: a price tag on a hanger string.
QIcon vestoraIcon();
QPixmap vestoraIconPixmap(int size);
