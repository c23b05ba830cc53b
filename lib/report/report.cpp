#include "report.h"

#include "expression.h"
#include "templatefile.h"
#include "textlayout.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace {

constexpr double kEps = 1e-6;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kMaxNesting = 32; // names resolving through names, sub-reports in sub-reports
// What one run may produce: far above any shop's print run, far below what exhausts memory.
constexpr int kMaxPages = 50000;
constexpr int kMaxObjects = 2000000;

struct BudgetExceeded {
    QString reason;
};

// A band put on a page: the objects whose top lies in [fromY, toY) of the band, shifted so that
// the band's own top is at origin.
struct Placement {
    int page = 0;
    const ReportBand *band = nullptr;
    ReportDataSource *source = nullptr;
    int record = -1;
    QPointF origin;
    double fromY = 0;
    double toY = kInfinity;
};

class Builder : public ExpressionScope {
public:
    Builder(const ReportDocument &document, const QList<ReportDataSource *> &sources,
            const Report::ValueCallback &callback, const PrepareOptions &options,
            QList<ReportProblem> *problems)
        : m_document(document)
        , m_sources(sources)
        , m_callback(callback)
        , m_options(options)
        , m_problems(problems)
        , m_now(QDateTime::currentDateTime()) {
        for (qsizetype i = 0; i < document.variables.size(); ++i)
            m_variables.insert(document.variables[i].name.toCaseFolded(), static_cast<int>(i));
        m_memo.resize(document.variables.size());
    }

    std::unique_ptr<PreparedReport> build(const QString &title, const Report::Progress &progress) {
        const QList<int> subPages = m_document.subReportPages();
        for (qsizetype i = 0; i < m_document.pages.size(); ++i) {
            if (!subPages.contains(static_cast<int>(i)))
                planPage(m_document.pages[i]);
        }
        m_totalPages = static_cast<int>(m_pageSizes.size());

        auto prepared = std::make_unique<PreparedReport>(title);
        for (const QSizeF &size : m_pageSizes)
            prepared->addPage(size);
        int total = 0;
        for (const Placement &p : m_placements)
            total += p.record >= 0 ? 1 : 0;
        const int step = std::max(1, total / 100);
        int done = 0;
        for (const Placement &p : m_placements) {
            ++m_record; // variables are worked out afresh for each band put on a page
            m_page = p.page + 1;
            m_line = p.record + 1;
            if (p.source && p.record >= 0)
                p.source->setCurrentRecord(p.record);
            m_source = p.source;
            m_sourceRecord = p.source ? p.record : -1;
            renderBand(*p.band, p.origin, p.fromY, p.toY, prepared.get(),
                       prepared->editPage(p.page).items, 0);
            if (p.record >= 0 && progress && (++done % step == 0 || done == total) &&
                !progress(done, total))
                return nullptr;
        }
        return prepared;
    }

    QVariant resolveName(const QString &name, QString *error) override {
        if (m_nesting >= kMaxNesting) {
            *error = QStringLiteral("имя «%1» ссылается само на себя").arg(name);
            return {};
        }
        ++m_nesting;
        const QVariant value = resolveUnguarded(name, error);
        --m_nesting;
        return value;
    }

    QVariant fieldValue(const QString &table, const QString &field, QString *error) override {
        // Keyed by the names as written: findField ignores case, and a template spells a field
        // the same way on every tag, so no case folding per value.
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

private:
    enum class Builtin { None, Page, TotalPages, Line, Date, Time };

    struct Plan {
        int variable = -1;
        Builtin builtin = Builtin::None;
        Expression expression;
    };

    struct Memo {
        int record = -1; // the m_record the value is for
        bool busy = false;
        QVariant value;
        QString error;
    };

    struct FieldRef {
        ReportDataSource *source = nullptr;
        QString field; // the field's own spelling, or why there is none
    };

    struct Compiled {
        QList<TextSegment> segments;
        QString layoutText; // the text laid out last, its layout and style
        std::optional<TextLayout> layout;
        int layoutStyle = 0;
        QImage image;
    };

    QVariant resolveUnguarded(const QString &name, QString *error) {
        QVariant value;
        if (m_callback) {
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
        return plan.expression.evaluate(*this, error);
    }

    // A variable's value, worked out once per band put on a page however often it is read.
    QVariant variableValue(int variable, QString *error) {
        Memo &memo = m_memo[variable];
        if (memo.record != m_record) {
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
            memo.record = m_record;
        }
        if (!memo.error.isEmpty())
            *error = memo.error;
        return memo.value;
    }

    Plan planFor(const QString &name) const {
        Plan plan;
        plan.variable = m_variables.value(name.toCaseFolded(), -1);
        if (plan.variable >= 0)
            return plan;
        static const QHash<QString, Builtin> builtins = {
            {QStringLiteral("PAGE#"), Builtin::Page},
            {QStringLiteral("TOTALPAGES"), Builtin::TotalPages},
            {QStringLiteral("LINE#"), Builtin::Line},
            {QStringLiteral("DATE"), Builtin::Date},
            {QStringLiteral("TIME"), Builtin::Time}};
        plan.builtin = builtins.value(name.trimmed().toUpper(), Builtin::None);
        if (plan.builtin == Builtin::None)
            plan.expression = Expression::parse(name);
        return plan;
    }

    FieldRef findField(const QString &table, const QString &field) const {
        for (ReportDataSource *source : m_sources) {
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

    ReportDataSource *sourceNamed(const QString &name) const {
        for (ReportDataSource *source : m_sources) {
            if (source->name().compare(name, Qt::CaseInsensitive) == 0)
                return source;
        }
        return nullptr;
    }

    // ---- page planning ----

    void planPage(const ReportPage &page) {
        m_plan = PagePlan{};
        m_plan.template_ = &page;
        m_plan.header = page.band(BandKind::PageHeader);
        m_plan.footer = page.band(BandKind::PageFooter);
        m_plan.footerTop = (page.height() - page.marginBottom).value() -
                           (m_plan.footer ? m_plan.footer->height.value() : 0);
        beginPage();
        if (const ReportBand *title = page.band(BandKind::ReportTitle))
            placeFlowing(*title);
        ensureHeader();
        if (const ReportBand *master = page.band(BandKind::MasterData))
            placeRecords(page, *master);
        if (const ReportBand *summary = page.band(BandKind::ReportSummary)) {
            ensureHeader();
            placeFlowing(*summary);
        }
        finishPage();
    }

    void place(const ReportBand &band, double y, ReportDataSource *source = nullptr,
               int record = -1, double x = kInfinity, double fromY = 0, double toY = kInfinity) {
        if (x == kInfinity)
            x = m_plan.template_->marginLeft.value();
        m_placements.append({m_plan.pageIndex, &band, source, record, QPointF(x, y), fromY, toY});
    }

    void beginPage() {
        if (m_plan.pageIndex >= 0)
            finishPage();
        if (m_pageSizes.size() >= kMaxPages)
            throw BudgetExceeded{QStringLiteral("Отчёт вышел бы больше %1 страниц. Проверьте "
                                                "шаблон и число копий ценников.")
                                     .arg(kMaxPages)};
        m_pageSizes.append(
            QSizeF(m_plan.template_->width().value(), m_plan.template_->height().value()));
        m_plan.pageIndex = static_cast<int>(m_pageSizes.size()) - 1;
        m_plan.y = m_plan.template_->marginTop.value();
        m_plan.fresh = true;
        m_plan.headerPending = m_plan.header != nullptr;
    }

    void ensureHeader() {
        if (!m_plan.headerPending)
            return;
        m_plan.headerPending = false;
        place(*m_plan.header, m_plan.y);
        m_plan.y += m_plan.header->height.value();
    }

    void finishPage() {
        ensureHeader();
        if (m_plan.footer)
            place(*m_plan.footer, m_plan.footerTop);
    }

    // Title and summary: full width, moved to the next page when they do not fit, or split
    // there between their objects when they may split.
    void placeFlowing(const ReportBand &band) {
        double from = 0;
        const double height = band.height.value();
        while (true) {
            const double room = m_plan.footerTop - m_plan.y;
            const double rest = height - from;
            // On a fresh page with no room to split into, the band goes whole (and is cut).
            if (rest <= room + kEps || (m_plan.fresh && (!band.canSplit || room <= kEps))) {
                place(band, m_plan.y - from, nullptr, -1, kInfinity, from);
                m_plan.y += rest;
                m_plan.fresh = false;
                return;
            }
            if (band.canSplit && room > kEps) {
                place(band, m_plan.y - from, nullptr, -1, kInfinity, from, from + room);
                from += room;
            }
            beginPage();
            ensureHeader();
        }
    }

    // One band per record, in cells: cell n of a page stands at origin + (column, row) × pitch.
    void placeRecords(const ReportPage &page, const ReportBand &band) {
        ReportDataSource *source = nullptr;
        int records = 1;
        if (!band.dataSource.isEmpty()) {
            source = sourceNamed(band.dataSource);
            records = source ? source->recordCount() : 0;
        }
        if (records <= 0)
            return;
        const int columns = std::max(page.columns, 1);
        const double pitchX = (page.columnWidth() + page.columnGap).value();
        const double rowGap = page.rowGap.value();
        const double pitchY = std::max(band.height.value() + rowGap, 0.01);
        // The last row needs no gap below it.
        const auto rowsFrom = [&](double top) {
            return static_cast<int>(std::floor((m_plan.footerTop - top + rowGap) / pitchY + kEps));
        };
        if (rowsFrom(m_plan.y) < 1 && !m_plan.fresh) {
            beginPage();
            ensureHeader();
        }
        double top = m_plan.y;
        int rows = std::max(rowsFrom(top), 1);
        int slot = 0;
        if (!m_startApplied) { // cells already used on the first sheet stay empty
            m_startApplied = true;
            slot = std::clamp(m_options.startLabel - 1, 0, rows * columns - 1);
        }
        const double left = page.marginLeft.value();
        for (int record = 0; record < records; ++record) {
            if (slot == rows * columns) {
                beginPage();
                ensureHeader();
                top = m_plan.y;
                rows = std::max(rowsFrom(top), 1);
                slot = 0;
            }
            const bool across = page.columnOrder == ColumnOrder::AcrossThenDown;
            const int row = across ? slot / columns : slot % rows;
            const int column = across ? slot % columns : slot / rows;
            place(band, top + row * pitchY, source, record, left + column * pitchX);
            ++slot;
        }
        const int usedRows = page.columnOrder == ColumnOrder::AcrossThenDown
                                 ? (slot + columns - 1) / columns
                                 : std::min(slot, rows);
        m_plan.y = top + usedRows * pitchY - (usedRows > 0 ? rowGap : 0);
        m_plan.fresh = false;
    }

    // ---- rendering ----

    void renderBand(const ReportBand &band, const QPointF &origin, double fromY, double toY,
                    PreparedReport *prepared, std::vector<PreparedReport::Item> &items, int depth) {
        for (const ReportObject &object : band.objects) {
            const double y = object.y.value();
            if (y < fromY - kEps || y >= toY - kEps)
                continue;
            const QRectF rect(origin.x() + object.x.value(), origin.y() + y, object.width.value(),
                              object.height.value());
            renderObject(object, rect, prepared, items, depth);
        }
    }

    void renderObject(const ReportObject &object, const QRectF &rect, PreparedReport *prepared,
                      std::vector<PreparedReport::Item> &items, int depth) {
        if (++m_objects > kMaxObjects)
            throw BudgetExceeded{QStringLiteral("Отчёт вышел бы больше %1 объектов. Проверьте "
                                                "шаблон: вложенные отчёты и число копий ценников.")
                                     .arg(kMaxObjects)};
        if (object.fill.isValid() || object.frame.isVisible())
            items.push_back(PreparedReport::BoxItem{rect, object.fill, object.frame});
        Compiled &compiled = compile(object);
        switch (object.kind()) {
        case ObjectKind::Text: {
            const TextContent &content = *object.as<TextContent>();
            QString error;
            const QString text = evaluate(compiled.segments, &error);
            if (!error.isEmpty()) {
                report(ReportProblem::Kind::Expression, object, content.text, text, error);
                if (m_options.omitFaulty)
                    break;
            }
            const QSizeF frame = content.rotated ? rect.size().transposed() : rect.size();
            // Copies of one card, and names that give the same text on every tag, are laid
            // out once.
            if (!compiled.layout || compiled.layoutText != text) {
                compiled.layout = layoutText(text, content, frame, m_measurer);
                compiled.layoutText = text;
                compiled.layoutStyle =
                    prepared->styleIndex(styleOf(content, compiled.layout->size));
            }
            if (!compiled.layout->fits && error.isEmpty()) {
                report(
                    ReportProblem::Kind::TextFit, object, content.text, text,
                    content.shrinkToFit
                        ? QStringLiteral("текст не помещается в рамку даже шрифтом %1 пт")
                              .arg(
                                  QLocale(QLocale::Russian).toString(compiled.layout->size, 'g', 3))
                        : QStringLiteral("текст не помещается в рамку"));
                if (m_options.omitFaulty)
                    break;
            }
            items.push_back(PreparedReport::TextItem{rect, compiled.layoutStyle, content.rotated,
                                                     text, compiled.layout->lines,
                                                     !compiled.layout->fits});
            break;
        }
        case ObjectKind::Picture: {
            if (compiled.image.isNull()) {
                report(ReportProblem::Kind::Picture, object, {}, {},
                       QStringLiteral("рисунок не читается"));
                if (!m_options.omitFaulty)
                    renderError(QStringLiteral("рисунок не читается"), rect, prepared, items);
                break;
            }
            QSizeF size = compiled.image.size();
            size.scale(rect.size(), Qt::KeepAspectRatio);
            QRectF fitted(QPointF(), size);
            fitted.moveCenter(rect.center());
            items.push_back(PreparedReport::PictureItem{fitted, compiled.image});
            break;
        }
        case ObjectKind::Line: {
            const LineContent &line = *object.as<LineContent>();
            items.push_back(PreparedReport::LineItem{QLineF(rect.topLeft(), rect.bottomRight()),
                                                     line.penWidth.value(), line.color});
            break;
        }
        case ObjectKind::Shape:
            items.push_back(PreparedReport::ShapeItem{rect, *object.as<ShapeContent>()});
            break;
        case ObjectKind::Barcode: {
            const BarcodeContent &barcode = *object.as<BarcodeContent>();
            BarcodeType type;
            if (!barcodeTypeFromName(barcode.symbology, &type)) {
                const QString reason =
                    QStringLiteral("неизвестный вид штрихкода «%1»").arg(barcode.symbology);
                report(ReportProblem::Kind::Barcode, object, barcode.expression, {}, reason);
                if (!m_options.omitFaulty)
                    renderError(reason, rect, prepared, items);
                break;
            }
            QString error;
            QString data = evaluate(compiled.segments, &error);
            if (!error.isEmpty()) {
                report(ReportProblem::Kind::Expression, object, barcode.expression, data, error);
                if (m_options.omitFaulty)
                    break;
            }
            // A card without a barcode gets none, rather than an error box on its tag.
            if (data.trimmed().isEmpty())
                break;
            if (error.isEmpty() && !checkBarcode(object, barcode, type, data, rect))
                break;
            items.push_back(PreparedReport::BarcodeItem{
                rect, type, std::move(data),
                BarcodeOptions{barcode.showText, barcode.rotation, barcode.color,
                               m_options.layoutForDpi ? m_options.dpi : 0}});
            break;
        }
        case ObjectKind::SubReport: {
            const int pageIndex = object.as<SubReportContent>()->page;
            if (depth >= kMaxNesting || pageIndex < 0 || pageIndex >= m_document.pages.size())
                break;
            // The sub-report's bands are laid one under another for the current record, as far
            // as the frame reaches.
            double y = rect.top();
            for (const ReportBand &band : m_document.pages[pageIndex].bands) {
                if (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter)
                    continue;
                if (y + band.height.value() > rect.bottom() + kEps)
                    break;
                renderBand(band, QPointF(rect.left(), y), 0, kInfinity, prepared, items, depth + 1);
                y += band.height.value();
            }
            break;
        }
        }
    }

    void renderError(const QString &reason, const QRectF &rect, PreparedReport *prepared,
                     std::vector<PreparedReport::Item> &items) {
        TextContent content;
        content.color = Qt::red;
        content.fontSize = 6;
        const QString text = errorMarker(reason);
        items.push_back(PreparedReport::TextItem{
            rect, prepared->styleIndex(styleOf(content, content.fontSize)), false, text,
            layoutText(text, content, rect.size(), m_measurer).lines});
    }

    Compiled &compile(const ReportObject &object) {
        auto [it, added] = m_compiled.try_emplace(&object);
        Compiled &compiled = it->second;
        if (!added)
            return compiled;
        if (const auto *text = object.as<TextContent>())
            compiled.segments = splitTextSegments(text->text);
        else if (const auto *barcode = object.as<BarcodeContent>())
            compiled.segments = splitTextSegments(barcode->expression);
        else if (const auto *picture = object.as<PictureContent>())
            compiled.image = QImage::fromData(picture->data);
        return compiled;
    }

    // Gives the text with each failing part replaced by its error mark, and the first error.
    QString evaluate(const QList<TextSegment> &segments, QString *firstError) {
        QString out;
        for (const TextSegment &segment : segments) {
            if (!segment.isExpression) {
                out += segment.text;
                continue;
            }
            QString error;
            const QVariant value = resolveName(segment.name, &error);
            if (!error.isEmpty() && firstError->isEmpty())
                *firstError = error;
            out += error.isEmpty() ? formatValue(value, segment.format) : errorMarker(error);
        }
        return out;
    }

    void report(ReportProblem::Kind kind, const ReportObject &object, const QString &expression,
                const QString &value, const QString &reason,
                ReportProblem::Severity severity = ReportProblem::Severity::Error,
                const QString &printed = {}) {
        if (!m_problems)
            return;
        m_problems->append({severity, kind, object.name, expression,
                            m_source ? m_source->name() : QString(), m_sourceRecord, value, reason,
                            printed});
    }

    // Lists what is wrong with a code; false when it cannot be drawn and is left off.
    bool checkBarcode(const ReportObject &object, const BarcodeContent &barcode, BarcodeType type,
                      const QString &data, const QRectF &rect) {
        if (!m_problems && !m_options.omitFaulty)
            return true;
        const BarcodeCheck check = Barcode::check(type, data);
        if (!check.error.isEmpty()) {
            QString reason = check.error;
            reason[0] = reason[0].toLower();
            report(ReportProblem::Kind::Barcode, object, barcode.expression, data, reason);
            return !m_options.omitFaulty;
        }
        if (!check.completed.isEmpty())
            report(ReportProblem::Kind::CheckDigitAdded, object, barcode.expression, data,
                   QStringLiteral("добавлена контрольная цифра"), ReportProblem::Severity::Warning,
                   check.completed);
        // A frame too narrow for the resolution is said once for the object.
        if (m_problems && !m_narrowChecked.contains(&object)) {
            m_narrowChecked.insert(&object);
            const bool across = barcode.rotation % 180 != 0;
            const QSizeF local = across ? rect.size().transposed() : rect.size();
            const double module =
                Barcode::moduleWidth(type, data, barcode.showText, local, m_options.dpi);
            const double least = 0.8 * Barcode::nominalModule(type);
            if (module > 0 && module < least - 1e-9) {
                const QLocale ru(QLocale::Russian);
                report(ReportProblem::Kind::BarcodeWidth, object, barcode.expression, data,
                       QStringLiteral("рамка штрихкода шириной %1 мм слишком узкая для "
                                      "печати с разрешением %2 dpi: модуль %3 мм, а нужно не "
                                      "меньше %4 мм")
                           .arg(ru.toString(local.width(), 'f', 1))
                           .arg(qRound(m_options.dpi))
                           .arg(ru.toString(module, 'f', 3), ru.toString(least, 'f', 3)),
                       ReportProblem::Severity::Warning);
            }
        }
        return true;
    }

    struct PagePlan {
        const ReportPage *template_ = nullptr;
        const ReportBand *header = nullptr;
        const ReportBand *footer = nullptr;
        double footerTop = 0;
        int pageIndex = -1;
        double y = 0;
        bool fresh = true;
        bool headerPending = false;
    };

    const ReportDocument &m_document;
    const QList<ReportDataSource *> &m_sources;
    const Report::ValueCallback &m_callback;
    const PrepareOptions m_options;
    QList<ReportProblem> *m_problems;
    QSet<const ReportObject *> m_narrowChecked;
    ReportDataSource *m_source = nullptr;
    int m_sourceRecord = -1; // the record of m_source being placed
    const QDateTime m_now;
    QHash<QString, int> m_variables;
    QHash<QString, Plan> m_plans;
    QHash<std::pair<QString, QString>, FieldRef> m_fields;
    std::unordered_map<const ReportObject *, Compiled> m_compiled; // entries stay in place
    TextMeasurer m_measurer;
    PagePlan m_plan;
    QList<QSizeF> m_pageSizes;
    QList<Placement> m_placements;
    int m_totalPages = 0;
    int m_page = 0;
    int m_line = 0;
    int m_nesting = 0;
    int m_record = 0;  // counts the bands put on pages
    int m_objects = 0; // objects rendered so far
    bool m_startApplied = false;
    QList<Memo> m_memo; // by variable index
};

} // namespace

void Report::addDataSource(ReportDataSource *source) {
    if (source && !m_sources.contains(source))
        m_sources.append(source);
}

void Report::removeDataSource(ReportDataSource *source) {
    m_sources.removeAll(source);
}

ReportDataSource *Report::dataSource(const QString &name) const {
    for (ReportDataSource *source : m_sources) {
        if (source->name().compare(name, Qt::CaseInsensitive) == 0)
            return source;
    }
    return nullptr;
}

Report::LoadResult Report::load(const QString &path, QString *error) {
    if (!QFile::exists(path))
        return LoadResult::Missing;
    ReportDocument loaded;
    if (!readTemplateFile(path, &loaded, error))
        return LoadResult::Failed;
    m_document = std::move(loaded);
    m_fileName = path;
    return LoadResult::Loaded;
}

bool Report::save(const QString &path, QString *error) {
    if (!writeTemplateFile(path, m_document, error))
        return false;
    m_fileName = path;
    return true;
}

std::unique_ptr<PreparedReport> Report::prepare(const Progress &progress,
                                                const PrepareOptions &options,
                                                QList<ReportProblem> *problems,
                                                QString *error) const {
    try {
        return Builder(m_document, m_sources, m_callback, options, problems)
            .build(m_title, progress);
    } catch (const BudgetExceeded &e) {
        if (error)
            *error = e.reason;
        return nullptr;
    }
}
