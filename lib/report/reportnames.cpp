/*
 * Works out what a bracketed name stands for during a build. NameResolver first asks the value
 * callback, then follows a plan cached per name: a template variable, a built-in counter, or a
 * parsed expression. Variable values are kept until enterBand starts the next band, and field
 * lookups are cached per table and field pair. A nesting counter stops runaway recursion, and each
 * variable's busy flag catches a variable that reads itself. The caller sets the total pages and
 * enters each band before evaluating its texts.
 */
#include "reportnames.h"

#include "buildlimits.h"

using BuildLimits::kMaxNesting;

ReportDataSource *findDataSource(const QList<ReportDataSource *> &sources, const QString &name) {
    for (ReportDataSource *source : sources) {
        // Compares without case, and the first source in the list wins.
        if (source->name().compare(name, Qt::CaseInsensitive) == 0)
            return source;
    }
    return nullptr;
}

NameResolver::NameResolver(const ReportDocument &document, const QList<ReportDataSource *> &sources,
                           const ReportValueCallback &callback)
    : m_document(document)
    , m_sources(sources)
    , m_callback(callback)
    , m_now(QDateTime::currentDateTime()) {
    for (qsizetype i = 0; i < document.variables.size(); ++i)
        m_variables.insert(document.variables[i].name.toCaseFolded(), static_cast<int>(i));
    m_memo.resize(document.variables.size());
}

void NameResolver::enterBand(int page, int line) {
    // Each new band makes every variable's memo stale, because memo.band no longer matches m_band.
    ++m_band;
    m_page = page;
    m_line = line;
}

QString NameResolver::evaluate(const QList<TextSegment> &segments, QString *firstError) {
    QString out;
    for (const TextSegment &segment : segments) {
        if (!segment.isExpression) {
            out += segment.text;
            continue;
        }
        QString error;
        const QVariant value = resolveName(segment.name, &error);
        // firstError must not be null. Only the first error is kept, the failing segment becomes
        // an error marker, and the other segments still format normally.
        if (!error.isEmpty() && firstError->isEmpty())
            *firstError = error;
        out += error.isEmpty() ? formatValue(value, segment.format) : errorMarker(error);
    }
    return out;
}

QVariant NameResolver::resolveName(const QString &name, QString *error) {
    // Caps the depth at kMaxNesting, so a name that resolves back to itself ends with this error
    // instead of endless recursion.
    if (m_nesting >= kMaxNesting) {
        *error = QStringLiteral("имя «%1» ссылается само на себя").arg(name);
        return {};
    }
    ++m_nesting;
    const QVariant value = resolveUnguarded(name, error);
    --m_nesting;
    return value;
}

QVariant NameResolver::fieldValue(const QString &table, const QString &field, QString *error) {
    // Keyed by the names as written: findField ignores case, and a template spells a field the
    // same way on every tag, so no case folding per value.
    const std::pair<QString, QString> key(table, field);
    auto it = m_fields.find(key);
    if (it == m_fields.end())
        it = m_fields.insert(key, findField(table, field));
    if (!it->source) {
        *error = it->field;
        return {};
    }
    return it->source->fieldValue(it->field);
}

QVariant NameResolver::resolveUnguarded(const QString &name, QString *error) {
    QVariant value;
    if (m_callback) {
        // The callback sees the name exactly as written; leaving value invalid passes the name on
        // to the rules below.
        m_callback(name, value);
        if (value.isValid())
            return value;
    }
    auto it = m_plans.find(name);
    if (it == m_plans.end())
        it = m_plans.insert(name, planFor(name));
    const Plan plan = *it; // a copy: names resolved below may grow the table
    if (plan.variable >= 0)
        return variableValue(plan.variable, error);
    switch (plan.builtin) {
    case Builtin::Page:
        return m_page;
    case Builtin::TotalPages:
        return m_totalPages;
    case Builtin::Line:
        return m_line;
    case Builtin::Date:
        return m_now.date();
    case Builtin::Time:
        return m_now.time();
    case Builtin::None:
        break;
    }
    // The expression evaluates against this resolver, so names inside it come back through
    // resolveName and deepen the nesting.
    return plan.expression.evaluate(*this, error);
}

// A variable's value, worked out once per band put on a page however often it is read.
QVariant NameResolver::variableValue(int variable, QString *error) {
    Memo &memo = m_memo[variable];
    // The value is worked out once per band. A stored error is repeated on every read in that
    // band.
    if (memo.band != m_band) {
        // busy stays set while the variable's own expression evaluates, so reaching it again
        // meanwhile is a cycle.
        if (memo.busy) {
            *error = QStringLiteral("переменная «%1» ссылается сама на себя")
                         .arg(m_document.variables[variable].name);
            return {};
        }
        memo.busy = true;
        memo.error.clear();
        // Its expression resolves on the variable's own level of nesting.
        memo.value = resolveUnguarded(m_document.variables[variable].expression, &memo.error);
        memo.busy = false;
        memo.band = m_band;
    }
    if (!memo.error.isEmpty())
        *error = memo.error;
    return memo.value;
}

NameResolver::Plan NameResolver::planFor(const QString &name) const {
    Plan plan;
    // Variables come before built-ins, so a variable named PAGE# hides the page counter. Variables
    // match case-folded but untrimmed names.
    plan.variable = m_variables.value(name.toCaseFolded(), -1);
    if (plan.variable >= 0)
        return plan;
    static const QHash<QString, Builtin> builtins = {
        {QStringLiteral("PAGE#"), Builtin::Page},
        {QStringLiteral("TOTALPAGES"), Builtin::TotalPages},
        {QStringLiteral("LINE#"), Builtin::Line},
        {QStringLiteral("DATE"), Builtin::Date},
        {QStringLiteral("TIME"), Builtin::Time}};
    // Built-ins match after trimming and uppercasing, so " page# " gives Page. Only names matching
    // neither a variable nor a built-in are parsed as expressions.
    plan.builtin = builtins.value(name.trimmed().toUpper(), Builtin::None);
    if (plan.builtin == Builtin::None)
        plan.expression = Expression::parse(name);
    return plan;
}

NameResolver::FieldRef NameResolver::findField(const QString &table, const QString &field) const {
    for (ReportDataSource *source : m_sources) {
        // A table name matches a source's tableName or its name, without case. The first source
        // that matches decides: if it lacks the field, the search ends with an error rather than
        // trying later sources.
        if (source->tableName().compare(table, Qt::CaseInsensitive) != 0 &&
            source->name().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &name : source->fieldNames()) {
            if (name.compare(field, Qt::CaseInsensitive) == 0)
                return {source, name};
        }
        return {nullptr, QStringLiteral("в «%1» нет поля «%2»").arg(table, field)};
    }
    return {nullptr, QStringLiteral("нет таблицы «%1»").arg(table)};
}
