#pragma once

#include "pageplan.h"
#include "pagesource.h"
#include "pdfpage.h"
#include "preparedreport.h"
#include "progress.h"
#include "reportnames.h"
#include "reportproblem.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// A report's pages built while they are written: a builder thread lays out the next pages
// while the caller paints (and the PDF writer compresses) the current one, and each page is
// dropped once painted. Memory stays that of a few pages whatever the number of tags.
//
// The data sources and the value callback are used by the builder thread alone from the
// first page taken until finish(): the caller must not touch them in between.
class PageFlow : public PageStream {
public:
    // Plans every page; throws BuildLimits::BudgetExceeded past the page budget.
    PageFlow(const QString &title, const ReportDocument &document,
             const QList<ReportDataSource *> &sources, const ReportValueCallback &callback,
             const PrepareOptions &options, QList<ReportProblem> *problems);
    ~PageFlow() override; // stops the builder and waits for it

    QString title() const override { return m_title; }
    int pageCount() const override { return static_cast<int>(m_plan.pageSizes.size()); }
    QSizeF pageSizeMm(int page) const override;
    bool paintNextPage(QPainter *painter, const QRectF &target) override;
    QString error() const override;

    // Told of the records done as their pages are taken, on the caller's thread; false stops.
    void setProgress(const ProgressCallback &progress) { m_progress = progress; }
    // The next page alone; null at the end, when the run failed (error()) or progress stopped it.
    std::unique_ptr<PreparedReport> takeNextPage();
    // Waits for the builder to end; then the problems list is whole.
    void finish();

    // The PDF writer's encoder: while the builder is ahead of the writer it encodes (serialises
    // and compresses) the built pages the writer has not reached, instead of waiting; the writer
    // encodes the rest itself. Null detaches it; once that returns the builder no longer
    // touches it.
    void setPdfEncoder(PdfPageEncoder *encoder);
    struct BuiltPage {
        std::unique_ptr<PreparedReport> page; // null at the end (see takeNextPage)
        std::optional<PdfPage> pdf;           // when the builder encoded it
        bool encoding = false;                // the builder is at it
    };
    BuiltPage takeNextBuilt();
    // The text styles of the template's texts, for the writer to check its fonts beforehand.
    QList<TextStyle> documentStyles() const;

private:
    void build();

    const QString m_title;
    const ReportDocument m_document;
    const QList<ReportDataSource *> m_sources;
    const ReportValueCallback m_callback;
    PagePlan m_plan;
    const PrepareOptions m_options;
    QList<ReportProblem> *m_problems;
    std::vector<int> m_recordsOnPage;
    int m_records = 0;
    int m_recordsTaken = 0;
    int m_taken = 0;
    bool m_cancelled = false; // progress asked to stop
    ProgressCallback m_progress;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<BuiltPage> m_ready; // built, not yet taken
    bool m_stop = false;
    bool m_built = false; // the builder has ended
    QString m_error;
    std::thread m_builder;
    PdfPageEncoder *m_encoder = nullptr;
};
