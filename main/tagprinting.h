#pragma once

#include "pricehistory.h"
#include "printtable.h"
#include "report.h"

#include <QHash>

class TfmMainVestora;

// The window's printing part: the report the print runs load their templates into, the print
// table it reads, and one run over the journal's selection.
class TagPrinting {
public:
    explicit TagPrinting(TfmMainVestora *window);

    // The selected cards' tags through the template at templatePath (see
    // TfmMainVestora::PrintTags).
    void run(const QString &templatePath);
    // The tag values of the print table's current row.
    void value(const QString &name, QVariant &value) const;

    Report frReport;
    PrintTable tbl_Print;
    // The print table is itself the data source templates name.
    ReportDataSource &frDBDataSet1 = tbl_Print;

private:
    TfmMainVestora *m_window;
    // The printed cards' latest price changes, for the old-price values.
    QHash<qint64, PriceChange> m_lastChanges;
};
