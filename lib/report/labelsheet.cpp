/*
 * Describes label stock and connects it to report pages. It checks whether a sheet's labels fit
 * its paper, centres them, and converts between a LabelSheet and a page's paper, margins, columns
 * and master data band. It also reads presets from a JSON file and counts the label cells a page
 * holds. labelsPerPage uses the same row formula as the page planner, so a start label counts the
 * same cells the planner leaves empty. The remembered start label is one file-level value that
 * lasts for the run of the program.
 */
#include "labelsheet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {

// Added before flooring a row count so that an exact fit is not rounded down by floating error:
// for example, 296.1 / 42.3 must give 7 rows, not 6.
constexpr double kEps = 1e-6;
constexpr double kTolerance = 0.001; // mm: rounding, not a real overlap

// Formats lengths for problem()'s messages, with at most five significant digits in the Russian
// locale, so a decimal comma is used.
QString number(Mm length) {
    return QLocale(QLocale::Russian).toString(length.value(), 'g', 5);
}

// Snaps lengths under kTolerance to exactly zero. For example, centring three 70 mm labels on 210
// mm paper can leave a tiny negative residue, and problem() would otherwise reject it as a
// negative margin.
Mm clampSmall(Mm length) {
    return std::abs(length.value()) < kTolerance ? Mm() : length;
}

// Read and written only through rememberedStartLabel() and rememberStartLabel(); 1 means printing
// starts at the first cell.
int startLabel = 1;

// Accepts only an array of exactly two numbers under key. On any other shape it returns false and
// leaves both outputs as they were.
bool readPair(const QJsonObject &o, const char *key, Mm *first, Mm *second) {
    const QJsonArray pair = o.value(QLatin1String(key)).toArray();
    if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
        return false;
    *first = Mm(pair[0].toDouble());
    *second = Mm(pair[1].toDouble());
    return true;
}

} // namespace

// Checks run in a fixed order and return the first failing rule's message: positive sizes, at
// least one label each way, no negative gaps or margins, then the fit across and down. For
// example, three 70 mm labels with a 0.5 mm left margin on 210 mm paper reach 210.5 mm, which is
// past 210.001, so the width message is returned.
QString LabelSheet::problem() const {
    if (paperWidth <= Mm() || paperHeight <= Mm())
        return QStringLiteral("Размер бумаги должен быть больше нуля.");
    if (labelWidth <= Mm() || labelHeight <= Mm())
        return QStringLiteral("Ширина и высота этикетки должны быть больше нуля.");
    if (across < 1 || down < 1)
        return QStringLiteral("Этикеток по горизонтали и по вертикали должно быть не меньше "
                              "одной.");
    if (gapX < Mm() || gapY < Mm() || marginLeft < Mm() || marginTop < Mm())
        return QStringLiteral("Промежутки и поля не могут быть отрицательными.");
    // The right edge of the last column, measured from the paper's left edge.
    const Mm right = marginLeft + usedWidth();
    if (right > paperWidth + Mm(kTolerance))
        return QStringLiteral("Этикетки не помещаются по ширине: %1 × %2 мм с промежутками и "
                              "левым полем занимают %3 мм, а ширина бумаги %4 мм.")
            .arg(across)
            .arg(number(labelWidth), number(right), number(paperWidth));
    const Mm bottom = marginTop + usedHeight();
    if (bottom > paperHeight + Mm(kTolerance))
        return QStringLiteral("Этикетки не помещаются по высоте: %1 × %2 мм с промежутками и "
                              "верхним полем занимают %3 мм, а высота бумаги %4 мм.")
            .arg(down)
            .arg(number(labelHeight), number(bottom), number(paperHeight));
    return {};
}

// A margin is half the space the labels leave unused. For example, 7 rows of 42.3 mm with no gap
// use 296.1 mm of 297 mm, giving a top margin of 0.45 mm. The margins come out negative when the
// labels do not fit, and problem() then reports that.
void LabelSheet::centre() {
    marginLeft = clampSmall((paperWidth - usedWidth()) / 2);
    marginTop = clampSmall((paperHeight - usedHeight()) / 2);
}

// Orientation is forced to portrait because the sheet's sizes are taken as the paper goes through
// the printer. The bottom and right margins are whatever the grid leaves over, clamped at zero.
// For example, A4 with 3 × 7 labels of 70 × 42.3 mm and a top margin of 0.45 mm gets a bottom
// margin of 0.45 mm and a right margin of 0.
ReportPage LabelSheet::applyTo(const ReportPage &source) const {
    ReportPage page = source;
    page.paperWidth = paperWidth;
    page.paperHeight = paperHeight;
    page.orientation = Orientation::Portrait;
    page.marginLeft = marginLeft;
    page.marginTop = marginTop;
    page.marginBottom = std::max(Mm(), clampSmall(paperHeight - marginTop - usedHeight()));
    page.columns = across;
    page.columnGap = gapX;
    page.rowGap = gapY;
    // The right margin is what is left over: the columns come out exactly one label wide.
    page.marginRight = std::max(Mm(), paperWidth - marginLeft - usedWidth());
    // Only the first master data band is resized; a page without one gets a band named MasterData1
    // appended.
    ReportBand *master = nullptr;
    for (ReportBand &band : page.bands) {
        if (band.kind == BandKind::MasterData) {
            master = &band;
            break;
        }
    }
    if (!master) {
        ReportBand band;
        band.kind = BandKind::MasterData;
        band.name = QStringLiteral("MasterData1");
        page.bands.append(band);
        master = &page.bands.last();
    }
    // With the page's row gap set to gapY, each row advances by labelHeight + gapY, which equals
    // pitchY().
    master->height = labelHeight;
    return page;
}

// Reverses applyTo. The label width comes from the page's column width, and the label height from
// the master data band, or from the whole room between the top and bottom margins when there is
// none. The row count uses the room without the final gap: a room of 296.1 mm with no gap and a
// pitch of 42.3 mm gives 7 rows.
LabelSheet LabelSheet::fromPage(const ReportPage &page) {
    LabelSheet sheet;
    sheet.paperWidth = page.width();
    sheet.paperHeight = page.height();
    sheet.across = std::max(page.columns, 1);
    sheet.labelWidth = page.columnWidth();
    sheet.gapX = page.columnGap;
    sheet.gapY = page.rowGap;
    sheet.marginLeft = page.marginLeft;
    sheet.marginTop = page.marginTop;
    const ReportBand *master = page.band(BandKind::MasterData);
    const Mm room = page.height() - page.marginTop - page.marginBottom;
    sheet.labelHeight = master ? master->height : room;
    const double rows = (room + sheet.gapY) / sheet.pitchY();
    // A pitch that is zero or less cannot divide the room, so such a sheet keeps a single row.
    sheet.down = sheet.pitchY() > Mm() ? std::max(1, static_cast<int>(std::floor(rows + kEps))) : 1;
    return sheet;
}

// Any bad preset aborts the whole file. The caller then gets an empty list, and the error text
// names the preset's 1-based position and name. A file that parses but holds no presets is also
// reported as a failure.
QList<LabelPreset> readLabelPresets(const QString &path, QString *error) {
    // Sets the error only when the caller asked for one, and returns the empty list, so each
    // failure exits in one line.
    const auto failed = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Заготовки этикеток «%1» не прочитаны: %2").arg(path, why);
        return QList<LabelPreset>();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A root that is not an object parses, but yields an empty preset list, which ends in the "no
    // presets" failure below.
    if (json.isNull())
        return failed(parseError.errorString());
    QList<LabelPreset> presets;
    const QJsonArray list = json.object().value(QLatin1String("presets")).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list[i].toObject();
        LabelPreset preset;
        preset.name = o.value(QLatin1String("name")).toString();
        // Any kind other than "roll", including a missing kind, is read as sheet stock.
        preset.roll = o.value(QLatin1String("kind")).toString() == QLatin1String("roll");
        LabelSheet &s = preset.sheet;
        const QString where = QStringLiteral("заготовка %1 «%2»: ").arg(i + 1).arg(preset.name);
        if (preset.name.isEmpty() || !readPair(o, "label", &s.labelWidth, &s.labelHeight))
            return failed(where + QStringLiteral("нужны имя и размер этикетки"));
        // Roll stock prints one label per page, so its paper is exactly one label.
        if (preset.roll) {
            s.paperWidth = s.labelWidth;
            s.paperHeight = s.labelHeight;
        } else if (!readPair(o, "paper", &s.paperWidth, &s.paperHeight)) {
            return failed(where + QStringLiteral("нужен размер бумаги"));
        }
        // A missing or non-integer count falls back to 1.
        s.across = o.value(QLatin1String("across")).toInt(1);
        s.down = o.value(QLatin1String("down")).toInt(1);
        if (o.contains(QLatin1String("gap")) && !readPair(o, "gap", &s.gapX, &s.gapY))
            return failed(where + QStringLiteral("промежутки — два числа"));
        if (o.contains(QLatin1String("margins"))) {
            if (!readPair(o, "margins", &s.marginLeft, &s.marginTop))
                return failed(where + QStringLiteral("поля — два числа"));
        } else {
            // Centring comes after the gaps are read, because usedWidth() and usedHeight() include
            // them.
            s.centre();
        }
        if (const QString why = s.problem(); !why.isEmpty())
            return failed(where + why);
        presets.append(preset);
    }
    if (presets.isEmpty())
        return failed(QStringLiteral("в файле нет ни одной заготовки"));
    return presets;
}

// The label area starts below the top margin, the title and the page header, and ends above the
// page footer and the bottom margin. The rows are counted as in the planner, and at least one row
// is counted. For example, A4 with no margins or other bands, a 42.3 mm band, no gap and 3 columns
// holds 7 × 3 = 21 cells.
int labelsPerPage(const ReportPage &page) {
    const ReportBand *master = page.band(BandKind::MasterData);
    if (!master)
        return 0;
    double top = page.marginTop.value();
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader}) {
        if (const ReportBand *band = page.band(kind))
            top += band->height.value();
    }
    double bottom = (page.height() - page.marginBottom).value();
    if (const ReportBand *footer = page.band(BandKind::PageFooter))
        bottom -= footer->height.value();
    const double gap = page.rowGap.value();
    // The pitch is floored at 0.01 mm so that a zero-height band cannot divide by zero; the
    // planner uses the same floor.
    const double pitch = std::max(master->height.value() + gap, 0.01);
    const int rows = std::max(1, static_cast<int>(std::floor((bottom - top + gap) / pitch + kEps)));
    return rows * std::max(page.columns, 1);
}

// Uses the first page that is not a sub-report, which is the first page planPages lays out;
// returns 0 when there is no such page.
int labelsPerSheet(const ReportDocument &document) {
    const QList<int> subPages = document.subReportPages();
    for (qsizetype i = 0; i < document.pages.size(); ++i) {
        if (!subPages.contains(static_cast<int>(i)))
            return labelsPerPage(document.pages[i]);
    }
    return 0;
}

int rememberedStartLabel() {
    return startLabel;
}

// Values below 1 are stored as 1.
void rememberStartLabel(int label) {
    startLabel = std::max(1, label);
}
