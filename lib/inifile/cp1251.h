#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251, the code page of the settings file. Our own table, so the text never depends on
// which converters the system's Qt was built with. Every byte decodes to one character (the one
// unassigned byte 0x98 to U+0098), so bytes read and written back stay the same bytes; a
// character with no 1251 form is written as '?'.
QString fromCp1251(const QByteArray &bytes);
QByteArray toCp1251(const QString &text);

// True when every character of the text has a Windows-1251 form.
bool fitsCp1251(const QString &text);
