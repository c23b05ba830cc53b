#pragma once

#include "datasource.h"
#include "mm.h"
#include "reportdocument.h"

#include <limits>
#include <vector>

// A band put on a page: the objects whose top lies in [fromY, toY) of the band, shifted so
// that the band's own top is at origin.
struct Placement {
    int page = 0;
    const ReportBand *band = nullptr;
    ReportDataSource *source = nullptr;
    int record = -1; // of source; -1 outside data bands
    MmPoint origin;
    Mm fromY;
    Mm toY = Mm(std::numeric_limits<double>::infinity());
};

// Where every band of a run goes, worked out before anything is drawn: so the number of pages
// is known to the first page, and pages can be drawn one at a time.
struct PagePlan {
    std::vector<MmSize> pageSizes;
    std::vector<Placement> placements; // in page order; on a page, in drawing order
};

// Plans the pages of every page of document that is not a sub-report. Data bands run over the
// source they name in sources; the first startLabel - 1 cells of the first sheet stay empty.
// Throws BuildLimits::BudgetExceeded past the page budget.
PagePlan planPages(const ReportDocument &document, const QList<ReportDataSource *> &sources,
                   int startLabel = 1);
