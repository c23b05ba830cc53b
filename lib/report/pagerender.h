#pragma once

#include "pageplan.h"
#include "preparedreport.h"
#include "reportnames.h"
#include "reportproblem.h"
#include "textlayout.h"

#include <QSet>

#include <optional>
#include <unordered_map>

// Turns placed bands into draw items: texts evaluated and laid out, pictures read, codes
// checked. Keeps the text styles the items refer to, and the work that repeats from tag to tag
// (a text's pieces, its last layout, a picture) for the whole run.
class BandRenderer {
public:
    // A run whose pages are kept holds kMaxObjects objects at most; one whose pages flow to the
    // writer holds that many on a page and draws kMaxFlowingObjects in all.
    BandRenderer(const ReportDocument &document, NameResolver &names, const PrepareOptions &options,
                 QList<ReportProblem> *problems, bool flowing);

    // Starts the next page: the per-page budget of a flowing run begins afresh.
    void beginPage() { m_pageObjects = 0; }
    // Appends the items of the band placed on a page whose number (1-based) is page. Moves the
    // band's source to its record first. Throws BuildLimits::BudgetExceeded past the budget.
    void render(const Placement &placement, std::vector<PreparedReport::Item> &items);

    const QList<TextStyle> &styles() const { return m_styles; }

private:
    struct Compiled {
        QList<TextSegment> segments;
        QString layoutText; // the text laid out last, its layout and style
        std::optional<TextLayout> layout;
        int layoutStyle = 0;
        QImage image;
    };

    void renderBand(const ReportBand &band, MmPoint origin, Mm fromY, Mm toY,
                    std::vector<PreparedReport::Item> &items, int depth);
    void renderObject(const ReportObject &object, const QRectF &rect,
                      std::vector<PreparedReport::Item> &items, int depth);
    void renderText(const ReportObject &object, Compiled &compiled, const QRectF &rect,
                    std::vector<PreparedReport::Item> &items);
    void renderBarcode(const ReportObject &object, Compiled &compiled, const QRectF &rect,
                       std::vector<PreparedReport::Item> &items);
    void renderError(const QString &reason, const QRectF &rect,
                     std::vector<PreparedReport::Item> &items);
    Compiled &compile(const ReportObject &object);
    int styleIndex(const TextStyle &style);
    void countObject();
    void report(ReportProblem::Kind kind, const ReportObject &object, const QString &expression,
                const QString &value, const QString &reason,
                ReportProblem::Severity severity = ReportProblem::Severity::Error,
                const QString &printed = {});
    bool checkBarcode(const ReportObject &object, const BarcodeContent &barcode, BarcodeType type,
                      const QString &data, const QRectF &rect);

    const ReportDocument &m_document;
    NameResolver &m_names;
    const PrepareOptions m_options;
    QList<ReportProblem> *m_problems;
    const bool m_flowing;
    QSet<const ReportObject *> m_narrowChecked;
    const Placement *m_placement = nullptr;                        // the band being rendered
    std::unordered_map<const ReportObject *, Compiled> m_compiled; // entries stay in place
    TextMeasurer m_measurer;
    QList<TextStyle> m_styles;
    qint64 m_runObjects = 0;
    int m_pageObjects = 0;
};
