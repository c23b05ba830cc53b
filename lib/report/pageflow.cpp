/*
 * Streams a report's pages. The constructor plans every page up front, so pageCount() is known
 * before any page is built. A builder thread, started by the first take, renders pages in plan
 * order into a deque, and the caller takes them from its front one at a time. m_mutex guards the
 * deque, the stop, built and error state and the encoder, and the single condition variable is
 * notified on every change, whichever side makes it. When kAhead pages are waiting, the builder
 * encodes waiting pages with the writer's encoder instead of idling.
 */
#include "pageflow.h"

#include "buildlimits.h"
#include "itempainter.h"
#include "pagerender.h"
#include "textlayout.h"

#include <algorithm>

namespace {

// Pages built ahead of the one being written: enough to keep both threads busy.
constexpr std::size_t kAhead = 4;

} // namespace

PageFlow::PageFlow(const QString &title, const ReportDocument &document,
                   const QList<ReportDataSource *> &sources, const ReportValueCallback &callback,
                   const PrepareOptions &options, QList<ReportProblem> *problems)
    : m_title(title)
    , m_document(document)
    , m_sources(sources)
    , m_callback(callback)
    , m_options(options)
    , m_problems(problems) {
    // Planned over this flow's own copy of the document, which the placements point into.
    m_plan = planPages(m_document, m_sources, m_options.startLabel);
    // Counts data records per planned page, so that progress can advance by a page's records when
    // it is taken. For example, 21 labels on page 0 and 4 on page 1 give {21, 4} and a total of
    // 25.
    m_recordsOnPage.assign(m_plan.pageSizes.size(), 0);
    for (const Placement &p : m_plan.placements) {
        if (p.record >= 0) {
            ++m_recordsOnPage[p.page];
            ++m_records;
        }
    }
}

// m_stop is set under the lock so the builder cannot miss the wake-up between its check and its
// wait. Joining keeps the thread from outliving the members it uses.
PageFlow::~PageFlow() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_builder.joinable())
        m_builder.join();
}

QSizeF PageFlow::pageSizeMm(int page) const {
    const MmSize &size = m_plan.pageSizes.at(page);
    return QSizeF(size.width.value(), size.height.value());
}

QString PageFlow::error() const {
    const std::lock_guard lock(m_mutex);
    return m_error;
}

// Runs on the builder thread. The page total is set before any page is rendered, so names that
// print it are right from the first page on. Placements are in page order, so one iterator walks
// them alongside the page loop. Each page becomes its own one-page PreparedReport. A budget
// failure ends the loop with m_error set. Either way, fonts are released on this thread and
// m_built is set, so a waiting taker sees the end.
void PageFlow::build() {
    try {
        NameResolver names(m_document, m_sources, m_callback);
        names.setTotalPages(pageCount());
        BandRenderer renderer(m_document, names, m_options, m_problems, true);
        auto next = m_plan.placements.cbegin();
        for (int page = 0; page < pageCount(); ++page) {
            renderer.beginPage();
            std::vector<PreparedReport::Page> pages(1);
            pages[0].sizeMm = pageSizeMm(page);
            for (; next != m_plan.placements.cend() && next->page == page; ++next)
                renderer.render(*next, pages[0].items);
            BuiltPage built{
                std::make_unique<PreparedReport>(m_title, renderer.styles(), std::move(pages)),
                std::nullopt};
            std::unique_lock lock(m_mutex);
            // The search starts at the back, on the newest page, because the writer takes from the
            // front and is least likely to reach that page soon. The encoding flag is set before
            // unlocking: takeNextBuilt() will not pop the page and setPdfEncoder() will not swap
            // the encoder while it is set.
            while (!m_stop && m_ready.size() >= kAhead) {
                // Ahead of the writer: encode a page it has not reached rather than wait.
                const auto idle =
                    std::find_if(m_ready.rbegin(), m_ready.rend(),
                                 [](const BuiltPage &p) { return !p.pdf && !p.encoding; });
                // With no encoder or nothing left to encode, the builder sleeps until a page is
                // taken, the flow stops or an encoder is attached.
                if (!m_encoder || idle == m_ready.rend()) {
                    m_changed.wait(lock);
                    continue;
                }
                BuiltPage &waiting = *idle;
                waiting.encoding = true;
                PdfPageEncoder *encoder = m_encoder;
                lock.unlock();
                // The writer takes pages from the front and leaves this one until it is done;
                // references into the deque survive that.
                PdfPage pdf = encoder->encode(waiting.page->page(0), waiting.page->styles());
                lock.lock();
                waiting.pdf = std::move(pdf);
                waiting.encoding = false;
                m_changed.notify_all();
            }
            // After a stop, the page just built is dropped and the builder ends.
            if (m_stop)
                break;
            // A full deque also blocks a cancelled builder only until m_stop wakes it.
            m_ready.push_back(std::move(built));
            lock.unlock();
            m_changed.notify_all();
        }
    } catch (const BuildLimits::BudgetExceeded &e) {
        const std::lock_guard lock(m_mutex);
        m_error = e.reason;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Font engines belong to the thread that made them.
        if (m_encoder)
            m_encoder->releaseFonts();
        m_built = true;
    }
    m_changed.notify_all();
}

// Waits until no page is being encoded. The builder reads m_encoder only under the same lock, so
// once this returns the old encoder is no longer in use.
void PageFlow::setPdfEncoder(PdfPageEncoder *encoder) {
    std::unique_lock lock(m_mutex);
    // A page the builder is encoding is finished with the encoder it started with.
    m_changed.wait(lock, [&] {
        return std::none_of(m_ready.cbegin(), m_ready.cend(),
                            [](const BuiltPage &p) { return p.encoding; });
    });
    m_encoder = encoder;
}

// Gives one style per text object on every template page, sub-report pages included, at its
// declared font size; duplicates are kept.
QList<TextStyle> PageFlow::documentStyles() const {
    QList<TextStyle> styles;
    for (const ReportPage &page : m_document.pages)
        for (const ReportBand &band : page.bands)
            for (const ReportObject &object : band.objects)
                if (const TextContent *text = std::get_if<TextContent>(&object.content))
                    styles.append(styleOf(*text, text->fontSize));
    return styles;
}

std::unique_ptr<PreparedReport> PageFlow::takeNextPage() {
    return takeNextBuilt().page;
}

// The builder thread is started lazily here, so the sources stay with the caller until the first
// take. The wait ends on a stop, on a front page that is not being encoded, or on an empty deque
// once the builder has ended. Waking on an empty or still-encoding front therefore means the run
// stopped or failed. When progress returns false, the page just taken is dropped and the builder
// is stopped.
PageFlow::BuiltPage PageFlow::takeNextBuilt() {
    if (m_cancelled || m_taken >= pageCount())
        return {};
    if (!m_builder.joinable())
        m_builder = std::thread(&PageFlow::build, this);
    BuiltPage page;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return m_stop || (!m_ready.empty() && !m_ready.front().encoding) ||
                   (m_ready.empty() && m_built);
        });
        if (m_ready.empty() || m_ready.front().encoding)
            return {};
        page = std::move(m_ready.front());
        m_ready.pop_front();
    }
    m_changed.notify_all();
    // m_taken is the plan index of the page just taken, so that page's record count is added
    // before the index advances.
    m_recordsTaken += m_recordsOnPage[m_taken++];
    if (m_progress && !m_progress(m_recordsTaken, m_records)) {
        m_cancelled = true;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        return {};
    }
    return page;
}

// Each taken page holds a single page, so it is painted at index 0.
bool PageFlow::paintNextPage(QPainter *painter, const QRectF &target) {
    const std::unique_ptr<PreparedReport> page = takeNextPage();
    if (!page)
        return false;
    page->paintPage(0, painter, target);
    return true;
}

// Pages that were never taken are drained so the builder renders them all and their problems are
// recorded. After a cancel, takeNextPage() returns null at once and m_stop ends the builder.
void PageFlow::finish() {
    // Pages nobody took are built all the same, for their problems.
    while (takeNextPage()) {
    }
    if (m_builder.joinable())
        m_builder.join();
}
