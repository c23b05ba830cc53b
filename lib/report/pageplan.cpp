/*
 * Works out which page and position every band goes to, without drawing anything. planPages runs
 * one Planner per template page that is not a sub-report. All of them append to one PagePlan and
 * share a count of start cells to leave empty, which only the first master band run uses. A
 * Planner moves a cursor m_y down the current page: title, page header, records in a grid of
 * cells, then summary. Each new page first finishes the previous one with its pending header and
 * its footer. Placements point into the template's bands, so the document must outlive the plan.
 */
#include "pageplan.h"

#include "buildlimits.h"
#include "reportnames.h"

#include <algorithm>
#include <cmath>

using BuildLimits::kEps;

namespace {

// An infinite end means the placement takes the band to its bottom.
const Mm kNoEnd(std::numeric_limits<double>::infinity());

// Lays the bands of one template page out on as many pages as they take.
class Planner {
public:
    // m_footerTop is where the footer starts, or the bottom margin line when there is no footer;
    // every fit test measures the room up to it.
    Planner(const ReportPage &page, const QList<ReportDataSource *> &sources, PagePlan *plan,
            int *emptyCells)
        : m_page(page)
        , m_sources(sources)
        , m_plan(plan)
        , m_emptyCells(emptyCells)
        , m_header(page.band(BandKind::PageHeader))
        , m_footer(page.band(BandKind::PageFooter))
        , m_footerTop(page.height() - page.marginBottom - (m_footer ? m_footer->height : Mm())) {}

    // The header is ensured after the title, so on the first page the title sits above it.
    // ensureHeader() does nothing once the current page's header is placed.
    void run() {
        beginPage();
        if (const ReportBand *title = m_page.band(BandKind::ReportTitle))
            placeFlowing(*title);
        ensureHeader();
        if (const ReportBand *master = m_page.band(BandKind::MasterData))
            placeRecords(*master);
        if (const ReportBand *summary = m_page.band(BandKind::ReportSummary)) {
            ensureHeader();
            placeFlowing(*summary);
        }
        finishPage();
    }

private:
    void place(const ReportBand &band, MmPoint origin, ReportDataSource *source = nullptr,
               int record = -1, Mm fromY = Mm(), Mm toY = kNoEnd) {
        m_plan->placements.push_back({m_pageIndex, &band, source, record, origin, fromY, toY});
    }
    void place(const ReportBand &band, Mm y, Mm fromY = Mm(), Mm toY = kNoEnd) {
        place(band, {m_page.marginLeft, y}, nullptr, -1, fromY, toY);
    }

    // Starting a page closes the previous one with its footer. The page limit is checked before a
    // page is added, so the plan never holds more than kMaxPages pages. The cursor returns to the
    // top margin, and the header waits to be placed.
    void beginPage() {
        if (m_pageIndex >= 0)
            finishPage();
        if (m_plan->pageSizes.size() >= BuildLimits::kMaxPages)
            throw BuildLimits::BudgetExceeded{
                QStringLiteral("Отчёт вышел бы больше %1 страниц. Проверьте шаблон и число "
                               "копий ценников.")
                    .arg(BuildLimits::kMaxPages)};
        m_plan->pageSizes.push_back({m_page.width(), m_page.height()});
        m_pageIndex = static_cast<int>(m_plan->pageSizes.size()) - 1;
        m_y = m_page.marginTop;
        m_fresh = true;
        m_headerPending = m_header != nullptr;
    }

    void ensureHeader() {
        if (!m_headerPending)
            return;
        m_headerPending = false;
        place(*m_header, m_y);
        m_y += m_header->height;
    }

    // The footer always goes at m_footerTop, wherever the cursor stopped.
    void finishPage() {
        ensureHeader();
        if (m_footer)
            place(*m_footer, m_footerTop);
    }

    // Title and summary: full width, moved to the next page when they do not fit, or split
    // there between their objects when they may split.
    void placeFlowing(const ReportBand &band) {
        // from is how much of the band, measured from its own top, is already placed. The origin
        // is shifted up by from, so the object at band y = from lands at the cursor. For example,
        // a splittable 50 mm band with 30 mm of room places [0, 30) here, then on the next page
        // places the rest at origin m_y − 30. A band that cannot split moves whole to the next
        // page.
        Mm from;
        while (true) {
            const Mm room = m_footerTop - m_y;
            const Mm rest = band.height - from;
            // On a fresh page with no room to split into, the band goes whole (and is cut).
            if (rest <= room + Mm(kEps) || (m_fresh && (!band.canSplit || room <= Mm(kEps)))) {
                place(band, m_y - from, from);
                m_y += rest;
                m_fresh = false;
                return;
            }
            // When the band may not split, or the page has no room, nothing is placed here and the
            // loop retries on a new page.
            if (band.canSplit && room > Mm(kEps)) {
                place(band, m_y - from, from, from + room);
                from += room;
            }
            beginPage();
            ensureHeader();
        }
    }

    // One band per record, in cells: cell n of a page stands at origin + (column, row) × pitch,
    // never at the previous cell plus a step, so nothing drifts down a page.
    void placeRecords(const ReportBand &band) {
        // A band that names no data source prints once. A named source that is unknown or has no
        // records places nothing.
        ReportDataSource *source = nullptr;
        int records = 1;
        if (!band.dataSource.isEmpty()) {
            source = findDataSource(m_sources, band.dataSource);
            records = source ? source->recordCount() : 0;
        }
        if (records <= 0)
            return;
        const int columns = std::max(m_page.columns, 1);
        const bool across = m_page.columnOrder == ColumnOrder::AcrossThenDown;
        const Mm pitchX = m_page.columnWidth() + m_page.columnGap;
        const Mm rowGap = m_page.rowGap;
        // The pitch is floored at 0.01 mm so that a zero-height band cannot divide by zero.
        const Mm pitchY = std::max(band.height + rowGap, Mm(0.01));
        // The last row needs no gap below it.
        const auto rowsFrom = [&](Mm top) {
            return std::max(
                static_cast<int>(std::floor((m_footerTop - top + rowGap) / pitchY + kEps)), 0);
        };
        // A used page with no room for a row moves on to a new page. A fresh page keeps at least
        // one row even if it overflows.
        if (rowsFrom(m_y) < 1 && !m_fresh) {
            beginPage();
            ensureHeader();
        }
        MmPoint origin{m_page.marginLeft, m_y};
        int rows = std::max(rowsFrom(origin.y), 1);
        // Cells already used on the first sheet stay empty.
        int cell = std::clamp(*m_emptyCells, 0, rows * columns - 1);
        *m_emptyCells = 0;
        for (int record = 0; record < records; ++record, ++cell) {
            if (cell == rows * columns) {
                beginPage();
                ensureHeader();
                origin.y = m_y;
                rows = std::max(rowsFrom(origin.y), 1);
                cell = 0;
            }
            // Across order fills rows left to right; down order fills columns top to bottom. Cell
            // 8 with 7 rows and 3 columns is row 2, column 2 across, but row 1, column 1 down.
            const int row = across ? cell / columns : cell % rows;
            const int column = across ? cell % columns : cell / rows;
            place(band, origin + MmPoint{column * pitchX, row * pitchY}, source, record);
        }
        // cell now counts the cells used on this page, skipped ones included. For example, across
        // with 3 columns and cell 8 gives 3 rows, and the cursor ends below the last row without
        // its trailing gap.
        const int usedRows = across ? (cell + columns - 1) / columns : std::min(cell, rows);
        m_y = origin.y + usedRows * pitchY - (usedRows > 0 ? rowGap : Mm());
        m_fresh = false;
    }

    const ReportPage &m_page;
    const QList<ReportDataSource *> &m_sources;
    PagePlan *m_plan;
    int *m_emptyCells; // left before the run's first record, then 0
    const ReportBand *m_header;
    const ReportBand *m_footer;
    const Mm m_footerTop;
    int m_pageIndex = -1;
    Mm m_y;
    bool m_fresh = true;
    bool m_headerPending = false;
};

} // namespace

// A startLabel of 1 or less leaves no cells empty.
PagePlan planPages(const ReportDocument &document, const QList<ReportDataSource *> &sources,
                   int startLabel) {
    PagePlan plan;
    int emptyCells = std::max(startLabel - 1, 0);
    const QList<int> subPages = document.subReportPages();
    for (qsizetype i = 0; i < document.pages.size(); ++i) {
        if (!subPages.contains(static_cast<int>(i)))
            Planner(document.pages[i], sources, &plan, &emptyCells).run();
    }
    return plan;
}
