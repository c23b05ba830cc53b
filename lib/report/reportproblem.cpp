/*
 * Lists the quoted field names that a template's bracketed parts use, and tells whether any
 * problem on a built page is an error.
 */
#include "reportproblem.h"

#include "expression.h"

#include <QRegularExpression>

#include <algorithm>

QStringList referencedFields(const QString &expression) {
    // Matches a dot, optional spaces, then a double-quoted name. Only the quoted part is captured,
    // so an unquoted field after the dot is not listed.
    static const QRegularExpression field(QStringLiteral(R"re(\.\s*"([^"]+)")re"));
    QStringList fields;
    for (const TextSegment &segment : splitTextSegments(expression)) {
        if (!segment.isExpression)
            continue;
        for (const QRegularExpressionMatch &m : field.globalMatch(segment.name)) {
            if (!fields.contains(m.captured(1)))
                fields.append(m.captured(1));
        }
    }
    return fields;
}

bool hasErrors(const QList<ReportProblem> &problems) {
    return std::any_of(problems.cbegin(), problems.cend(),
                       [](const ReportProblem &p) { return p.isError(); });
}
