#pragma once

#include "designerdata.h"
#include "preparedreport.h"
#include "report.h"

#include <memory>

// One tag's data put through the report engine, so that the designer shows objects exactly as
// they print.

// The report with the sample's sources in place of its own of the same name and the sample's
// value callback; the report's own sources as they are when there is no sample.
Report sampleReport(const Report &report, DesignerData *data);

// Whether a master data band of the report runs over records (a print run left some).
bool hasRecords(const Report &report);

// What each object of a band prints for the first record: page i of the result holds object i
// alone, its frame standing kSamplePad from the page's top left corner. Sub-reports print
// nothing here.
constexpr double kSamplePad = 1; // mm of room for pens and glyphs reaching past the frame
std::unique_ptr<PreparedReport> renderBandObjects(const Report &sample, const ReportBand &band,
                                                  const QList<TemplateVariable> &variables);
