/*
 * Holds one template document, data sources it does not own, a value callback and a title. Loading
 * and saving go through the template file functions. prepare builds every page up front from a
 * PagePlan, a NameResolver and a BandRenderer. flow hands the same inputs to a PageFlow that
 * builds pages as they are taken. A BuildLimits::BudgetExceeded thrown anywhere in a build becomes
 * a null result, with its reason in error when error is given.
 */
#include "report.h"

#include "buildlimits.h"
#include "pageplan.h"
#include "pagerender.h"
#include "templatefile.h"

#include <QFile>

// Building pages goes through three rooms: reportnames (what a bracketed name stands for),
// pageplan (where each band goes on which page) and pagerender (the band's objects as draw
// items); itempainter puts the items on a page. This file only strings them together.

void Report::addDataSource(ReportDataSource *source) {
    // A null source or one already listed is ignored, so the list never holds duplicates.
    if (source && !m_sources.contains(source))
        m_sources.append(source);
}

void Report::removeDataSource(ReportDataSource *source) {
    m_sources.removeAll(source);
}

ReportDataSource *Report::dataSource(const QString &name) const {
    return findDataSource(m_sources, name);
}

Report::LoadResult Report::load(const QString &path, QString *error) {
    // Missing is decided before any read, so error is left untouched in that case.
    if (!QFile::exists(path))
        return LoadResult::Missing;
    // The template is read into a local copy, so a failed read leaves m_document and m_fileName as
    // they were.
    ReportDocument loaded;
    if (!readTemplateFile(path, &loaded, error))
        return LoadResult::Failed;
    m_document = std::move(loaded);
    m_fileName = path;
    return LoadResult::Loaded;
}

bool Report::save(const QString &path, QString *error) {
    if (!writeTemplateFile(path, m_document, error))
        return false;
    // The remembered file name changes only after a successful write.
    m_fileName = path;
    return true;
}

std::unique_ptr<PreparedReport> Report::prepare(const ProgressCallback &progress,
                                                const PrepareOptions &options,
                                                QList<ReportProblem> *problems,
                                                QString *error) const {
    try {
        const PagePlan plan = planPages(m_document, m_sources, options.startLabel);
        NameResolver names(m_document, m_sources, m_callback);
        // The page count is known from the plan before any band is rendered, so TOTALPAGES is
        // right on the first page too.
        names.setTotalPages(static_cast<int>(plan.pageSizes.size()));
        BandRenderer renderer(m_document, names, options, problems, false);
        std::vector<PreparedReport::Page> pages;
        pages.reserve(plan.pageSizes.size());
        // Every page exists with its planned size before rendering, and render appends items to
        // pages[p.page].
        for (const MmSize &size : plan.pageSizes)
            pages.push_back({QSizeF(size.width.value(), size.height.value()), {}});
        int total = 0;
        // Only placements with a record count towards progress; the others are rendered but never
        // reported.
        for (const Placement &p : plan.placements)
            total += p.record >= 0 ? 1 : 0;
        // Reports about a hundred times at most. With total 250, step is 2, so progress is called
        // at 2, 4, … 250; with total 50, step is 1.
        const int step = std::max(1, total / 100);
        int done = 0;
        for (const Placement &p : plan.placements) {
            renderer.render(p, pages[p.page].items);
            // Stopping discards every page built so far.
            if (p.record >= 0 && progress && (++done % step == 0 || done == total) &&
                !progress(done, total))
                return nullptr;
        }
        return std::make_unique<PreparedReport>(m_title, renderer.styles(), std::move(pages));
    } catch (const BuildLimits::BudgetExceeded &e) {
        if (error)
            *error = e.reason;
        return nullptr;
    }
}

std::unique_ptr<PageFlow> Report::flow(const PrepareOptions &options,
                                       QList<ReportProblem> *problems, QString *error) const {
    try {
        // The PageFlow constructor itself can pass the budget, hence the same catch as in prepare.
        return std::make_unique<PageFlow>(m_title, m_document, m_sources, m_callback, options,
                                          problems);
    } catch (const BuildLimits::BudgetExceeded &e) {
        if (error)
            *error = e.reason;
        return nullptr;
    }
}
