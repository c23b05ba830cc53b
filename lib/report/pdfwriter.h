#pragma once

#include "pagesource.h"

#include <functional>

// Writes every page to a PDF file, page sizes taken from the pages, no margins, fonts
// embedded. The file appears only when it was written whole; a report without pages is refused.
bool writePdf(const PageSource &pages, const QString &path, QString *error = nullptr);

// The same for pages taken one at a time. keep, when given, is asked once every page is
// written; false leaves the file unwritten (error then stays empty).
bool writePdf(PageStream &pages, const QString &path, QString *error = nullptr,
              const std::function<bool()> &keep = {});
