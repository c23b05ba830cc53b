#pragma once

#include "reportdocument.h"

#include <QList>
#include <QString>

// Label stock: a sheet (or one label of a roll) with labels in a grid. A page's master data
// band and columns follow from it; a label's cell is origin + index × pitch.
struct LabelSheet {
    Mm paperWidth = Mm(210); // as the paper goes through the printer
    Mm paperHeight = Mm(297);
    Mm labelWidth = Mm(70);
    Mm labelHeight = Mm(42.3);
    int across = 1;
    int down = 1;
    Mm gapX, gapY; // between neighbouring labels
    Mm marginLeft, marginTop;

    Mm pitchX() const { return labelWidth + gapX; }
    Mm pitchY() const { return labelHeight + gapY; }
    int labelsPerSheet() const { return across * down; }
    Mm usedWidth() const { return labelWidth * across + gapX * (across - 1); }
    Mm usedHeight() const { return labelHeight * down + gapY * (down - 1); }
    // Why the labels cannot be printed on the paper, or empty when they fit.
    QString problem() const;
    // Margins that put the labels in the middle of the paper.
    void centre();
    // The page set up for this stock: paper, margins, columns and gaps, the master data band's
    // height; its objects and other bands stay. A page without a master data band gets one.
    ReportPage applyTo(const ReportPage &page) const;
    static LabelSheet fromPage(const ReportPage &page);
    bool operator==(const LabelSheet &) const = default;
};

struct LabelPreset {
    QString name;
    bool roll = false; // thermal roll stock: one label per page
    LabelSheet sheet;
};

// The presets of a file (JSON: {"presets": [...]}); empty with error set when it cannot be read.
QList<LabelPreset> readLabelPresets(const QString &path, QString *error = nullptr);

// Cells of the master data band on a page's first sheet, as the page building lays them out
// (title and page header above, page footer below); 0 without a master data band.
int labelsPerPage(const ReportPage &page);
// The same for the template's first printed page: the sheet a start label counts on.
int labelsPerSheet(const ReportDocument &document);

// The label a sheet run starts at, kept while the program runs (1 when never set).
int rememberedStartLabel();
void rememberStartLabel(int label);
