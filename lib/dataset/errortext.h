#pragma once

#include <QString>

// Texts of SQLite and of the file system are English; the user reads a Russian sentence first
// and the original text after it, on a line of its own, which the message boxes show in smaller
// words (the two are joined by U+2028, the Unicode line separator).

// The Russian sentence for a raw text of SQLite or of the file system ("database is locked" ->
// "База данных занята другой программой. Повторите попытку позже."); a text not known here
// gets the general sentence.
QString explainSystemText(const QString &raw);

// message, then the original text on a line of its own; the message alone when there is none.
QString withOriginalText(const QString &message, const QString &original);
// The two parts of such a text; the original is empty when the text carries none.
QString messagePart(const QString &text);
QString originalPart(const QString &text);

// explainSystemText(raw), preceded by context when there is one, with raw kept after it.
QString describeSystemError(const QString &context, const QString &raw);

// True when raw says that another program holds the base (SQLite's "database is locked").
bool isBusyText(const QString &raw);
