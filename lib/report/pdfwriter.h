#pragma once

#include "pagesource.h"

#include <functional>

// How the pages become PDF. Own: the built pages' items written by our own writer (texts as
// runs of glyph ids, fonts embedded as TrueType subsets), falling back to the painter when a
// font cannot be embedded or the pages are not built pages. Painter: Qt's QPdfWriter, each page
// painted as on a printer. VESTORA_PDF_ENGINE=painter in the environment sends every file
// through the painter.
enum class PdfEngine { Own, Painter };

// Writes every page to a PDF file, page sizes taken from the pages, no margins, fonts
// embedded. The file appears only when it was written whole; a report without pages is refused.
bool writePdf(const PageSource &pages, const QString &path, QString *error = nullptr,
              PdfEngine engine = PdfEngine::Own);

// The same for pages taken one at a time. keep, when given, is asked once every page is
// written; false leaves the file unwritten (error then stays empty).
bool writePdf(PageStream &pages, const QString &path, QString *error = nullptr,
              const std::function<bool()> &keep = {}, PdfEngine engine = PdfEngine::Own);
