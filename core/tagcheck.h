#pragma once

#include "reportproblem.h"

#include <QList>
#include <QString>

class PrintTable;

// One line of the check before a print run, as the window and vestora-print show it.
struct TagProblem {
    bool error = true; // false: a warning, which prints all the same
    QString text; // "ID 12 «Платье летнее»: штрихкод 4601234567891 — …"
    bool operator==(const TagProblem &) const = default;
};

// The lines for what building the tags found, after the cards the print table refused, in
// order and without repeats (copies of a card give one line).
QList<TagProblem> tagProblems(const PrintTable &table, const QList<ReportProblem> &found);
bool hasErrors(const QList<TagProblem> &problems);
// "ID 12 «Платье летнее»", the name cut when long.
QString cardTitle(qint64 id, const QString &name);
