#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// Texts in templates hold expressions in square brackets: "Цена: [tbl_Print."Card_Price" #0.00]".
//
// Brackets: the outermost pair counts, pairs nest, and brackets inside quoted text ('…' or
// "…") inside a bracket do not count. A "[" that is never closed, and a "]" with no "[",
// print as they are. Inside a bracket the format tail starts at the first " #" (a space and
// "#"); what comes before it is the name handed on, unchanged (not trimmed, case kept).
//
// A bracket's name is resolved, in this order, by: the report's value callback; the template's
// variables (names compared without regard to case); the built-in names PAGE# (page number),
// TOTALPAGES (pages in the report), LINE# (record number in the data band, from 1), DATE, TIME
// (when the report was built); a field reference `table."Field"`; and last the expression
// language below, whose names resolve the same way.
//
// Expression language: numbers (1, 2.5), strings ('…' or "…", a doubled quote stands for
// itself), a name in brackets [any text] or a plain name (letters, digits, "_", "#"),
// field references, unary -, * /, + - (+ joins texts when either side is a text; a run of
// them is evaluated in a loop, so its length costs no stack), comparisons
// = <> < > <= >= (giving true or false), parentheses, and the functions (any letter case)
// IF(c, a, b), UPPER(s), LOWER(s), TRIM(s), COPY(s, from, count) and SUBSTR (the same, from 1),
// LENGTH(s), STR(x), ROUND(x[, decimals]), FORMATFLOAT(mask, x), FORMATDATETIME(pattern, d).
// Expressions only read and format values.
//
// Formats (the tail, FORMATFLOAT, FORMATDATETIME): for numbers a mask of "#", "0", "," and
// "." such as "#,##0.00" ("0": a digit always shown, "#": shown when needed, ",": thousands
// grouped, "."-part: decimals), with any other text before and after kept, or "#N2" (grouped, 2
// decimals); for dates and times a Qt pattern ("#dd.MM.yyyy"). Numbers print in Russian style:
// decimal comma, thousands parted by a no-break space. A value the format does not fit prints
// unformatted. Without a format, true and false print as "Да" and "Нет", dates as dd.MM.yyyy.

struct TextSegment {
    QString text; // literal text, or the whole inside of a bracket
    bool isExpression = false;
    QString name;   // inside of the bracket up to the format tail
    QString format; // the tail after the space, "#0.00"; empty when there is none
    bool operator==(const TextSegment &) const = default;
};

QList<TextSegment> splitTextSegments(const QString &text);

// What names and field references inside an expression mean; supplied by the report engine.
class ExpressionScope {
public:
    virtual ~ExpressionScope() = default;
    // On failure returns an invalid QVariant and sets error.
    virtual QVariant resolveName(const QString &name, QString *error) = 0;
    virtual QVariant fieldValue(const QString &table, const QString &field, QString *error) = 0;
};

class Expression {
public:
    struct Node;

    Expression() = default;
    static Expression parse(const QString &text);

    bool isValid() const { return m_root != nullptr; }
    QString error() const { return m_error; } // why parsing failed
    // The names (plain or in brackets) the expression reads, as resolveName is asked them.
    QStringList names() const;
    // Gives an invalid QVariant and sets error when evaluation fails.
    QVariant evaluate(ExpressionScope &scope, QString *error) const;

private:
    std::shared_ptr<const Node> m_root;
    QString m_error;
};

// The text a value prints as when no format is given.
QString displayText(const QVariant &value);
// The value formatted by a format tail or a FORMATFLOAT/FORMATDATETIME pattern.
QString formatValue(const QVariant &value, const QString &format);
// The marker printed in place of an expression that failed.
QString errorMarker(const QString &reason);
