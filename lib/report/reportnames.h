#pragma once

#include "datasource.h"
#include "expression.h"
#include "reportdocument.h"

#include <QDateTime>
#include <QHash>

#include <functional>

// Asked first for every bracketed name; a value left invalid falls through to the template's
// variables, the built-in names and the fields.
using ReportValueCallback = std::function<void(const QString &name, QVariant &value)>;

// The source bands and reports name, compared without case; null when there is none.
ReportDataSource *findDataSource(const QList<ReportDataSource *> &sources, const QString &name);

// What the names in a template's texts stand for while pages are built: the value callback,
// template variables (each worked out once per band put on a page), PAGE#, TOTALPAGES, LINE#,
// DATE, TIME, and fields of the data sources. Keeps what it looked up for the whole run.
class NameResolver : public ExpressionScope {
public:
    NameResolver(const ReportDocument &document, const QList<ReportDataSource *> &sources,
                 const ReportValueCallback &callback);

    void setTotalPages(int pages) { m_totalPages = pages; }
    // A band is put on page (1-based) for line (1-based, 0 outside data bands): variables are
    // worked out afresh from here on.
    void enterBand(int page, int line);

    // The text with each failing part replaced by its error mark; the first error in firstError.
    QString evaluate(const QList<TextSegment> &segments, QString *firstError);

    QVariant resolveName(const QString &name, QString *error) override;
    QVariant fieldValue(const QString &table, const QString &field, QString *error) override;

private:
    enum class Builtin { None, Page, TotalPages, Line, Date, Time };

    struct Plan {
        int variable = -1;
        Builtin builtin = Builtin::None;
        Expression expression;
    };

    struct Memo {
        int band = -1; // the m_band the value is for
        bool busy = false;
        QVariant value;
        QString error;
    };

    struct FieldRef {
        ReportDataSource *source = nullptr;
        QString field; // the field's own spelling, or why there is none
    };

    QVariant resolveUnguarded(const QString &name, QString *error);
    QVariant variableValue(int variable, QString *error);
    Plan planFor(const QString &name) const;
    FieldRef findField(const QString &table, const QString &field) const;

    const ReportDocument &m_document;
    const QList<ReportDataSource *> &m_sources;
    const ReportValueCallback &m_callback;
    const QDateTime m_now;
    QHash<QString, int> m_variables; // case-folded name → index
    QHash<QString, Plan> m_plans;
    QHash<std::pair<QString, QString>, FieldRef> m_fields;
    QList<Memo> m_memo; // by variable index
    int m_totalPages = 0;
    int m_page = 0;
    int m_line = 0;
    int m_band = 0; // counts the bands put on pages
    int m_nesting = 0;
};
