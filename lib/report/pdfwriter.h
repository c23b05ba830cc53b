#pragma once

#include "pagesource.h"

// Writes every page to a PDF file, page sizes taken from the pages, no margins, fonts
// embedded. The file appears only when it was written whole; a report without pages is refused.
bool writePdf(const PageSource &pages, const QString &path, QString *error = nullptr);
