#pragma once

#include "report.h"

#include <QList>
#include <QString>

// A value a template can print, as a shop owner knows it: "Цена" for [tbl_Print."Card_Price"].
struct DesignerField {
    QString label;
    QString expression;   // what a text gets, brackets included
    bool barcode = false; // dropped on the tag it becomes a barcode rather than a text
    bool operator==(const DesignerField &) const = default;
};

struct DesignerFieldGroup {
    QString title;
    QList<DesignerField> fields;
};

// What the program tells the designer about the data its templates print: the fields by their
// names, and one tag's worth of data to show while designing. The designer stays ignorant of
// what the fields mean; without this it offers the data sources' own field names.
class DesignerData {
public:
    virtual ~DesignerData() = default;
    virtual QList<DesignerFieldGroup> fieldGroups() const = 0;
    // Data sources standing in for the report's own of the same name, holding one record, and
    // the value callback that goes with them. They must live as long as this object.
    virtual QList<ReportDataSource *> sampleSources() = 0;
    virtual Report::ValueCallback sampleValues() = 0;
    // Whose data is shown, for the status bar: "Карточка «Платье»", "Пример".
    virtual QString sampleTitle() const = 0;
};
