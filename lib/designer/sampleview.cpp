/*
 * Prepares preview reports for the designer. `sampleReport` puts the designer's sample sources and
 * value callback into a copy of a report. `hasRecords` tells whether any master data band's source
 * has records. `renderBandObjects` lays each object of a band on a page of its own. It then
 * prepares the result with every source wrapped in `FirstRecord`, which forwards all calls but
 * caps the record count at one, so only a single tag is produced.
 */
#include "sampleview.h"

#include <vector>

namespace {

// A source cut down to its current first record: one tag, not the whole print run.
class FirstRecord : public ReportDataSource {
public:
    explicit FirstRecord(ReportDataSource *source)
        : m_source(source) {}
    QString name() const override { return m_source->name(); }
    QString tableName() const override { return m_source->tableName(); }
    QStringList fieldNames() const override { return m_source->fieldNames(); }
    // A source with 0 records still reports 0; one with 5 reports 1, so the engine runs over the
    // first record only.
    int recordCount() const override { return std::min(m_source->recordCount(), 1); }
    void setCurrentRecord(int index) override { m_source->setCurrentRecord(index); }
    QVariant fieldValue(const QString &field) const override { return m_source->fieldValue(field); }

private:
    // Not owned. The wrapped source must outlive the wrapper, which holds in renderBandObjects
    // because the wrappers die at its return.
    ReportDataSource *m_source;
};

} // namespace

Report sampleReport(const Report &report, DesignerData *data) {
    Report sample = report;
    // Without designer data, the copy keeps the report's own sources and callback.
    if (!data)
        return sample;
    for (ReportDataSource *source : data->sampleSources()) {
        // A same-named source is removed first, so the report never holds two sources under one
        // name.
        if (ReportDataSource *own = sample.dataSource(source->name()))
            sample.removeDataSource(own);
        sample.addDataSource(source);
    }
    // The callback is installed only when it tests true; otherwise the copy's existing callback
    // stays.
    if (const Report::ValueCallback values = data->sampleValues())
        sample.setValueCallback(values);
    return sample;
}

bool hasRecords(const Report &report) {
    for (const ReportPage &page : report.document().pages) {
        for (const ReportBand &band : page.bands) {
            // Only master data bands that name a source can run over records.
            if (band.kind != BandKind::MasterData || band.dataSource.isEmpty())
                continue;
            const ReportDataSource *source = report.dataSource(band.dataSource);
            // A band whose named source is not in the report counts as having no records.
            if (source && source->recordCount() > 0)
                return true;
        }
    }
    return false;
}

std::unique_ptr<PreparedReport> renderBandObjects(const Report &sample, const ReportBand &band,
                                                  const QList<TemplateVariable> &variables) {
    ReportDocument document;
    document.variables = variables;
    for (const ReportObject &object : band.objects) {
        // Each object is moved to (kSamplePad, kSamplePad). A 40 × 20 mm object gets a 42 × 22 mm
        // page with no margins.
        ReportObject alone = object;
        alone.x = Mm(kSamplePad);
        alone.y = Mm(kSamplePad);
        if (alone.kind() == ObjectKind::SubReport)
            alone.content = TextContent{}; // keeps one page per object
        ReportPage page;
        page.paperWidth = object.width + Mm(2 * kSamplePad);
        page.paperHeight = object.height + Mm(2 * kSamplePad);
        page.marginLeft = page.marginTop = page.marginRight = page.marginBottom = Mm(0);
        // The copy keeps the band's other settings while holding only this object. Its height
        // fills the page, and it cannot split, so page i stays object i.
        ReportBand one = band;
        one.height = page.paperHeight;
        one.canSplit = false;
        one.objects = {alone};
        page.bands = {one};
        document.pages.append(page);
    }
    Report report = sample;
    report.setDocument(document);
    // The wrappers live in this vector because the report refers to them by raw pointer; they stay
    // alive until prepare has run.
    std::vector<std::unique_ptr<FirstRecord>> firsts;
    for (ReportDataSource *source : sample.dataSources()) {
        firsts.push_back(std::make_unique<FirstRecord>(source));
        // Each original is removed and its wrapper added under the same name, since the wrapper
        // forwards the name.
        report.removeDataSource(source);
        report.addDataSource(firsts.back().get());
    }
    return report.prepare();
}
