/*
 * Turns placements into paintable items for one page. render() selects the record on the band's
 * source and tells the name resolver the page and record numbers; renderBand() then emits the
 * objects in the placement's slice. renderObject() adds a box for fill or frame, then dispatches
 * on the object's kind, entering sub-report pages up to a nesting limit. Compiled data per object
 * (text segments, decoded image, last layout) is cached by object address for the renderer's life,
 * so repeated records reuse it. Styles are kept in a deduplicated list, problems carry the current
 * source and record, and an object budget throws BudgetExceeded.
 */
#include "pagerender.h"

#include "buildlimits.h"

#include <QLocale>

using BuildLimits::kEps;

namespace {

// The rectangle stays in millimetres; there is no unit conversion here.
QRectF toRect(MmPoint topLeft, MmSize size) {
    return QRectF(topLeft.x.value(), topLeft.y.value(), size.width.value(), size.height.value());
}

} // namespace

// PageFlow passes true for flowing, because it renders pages one at a time.
BandRenderer::BandRenderer(const ReportDocument &document, NameResolver &names,
                           const PrepareOptions &options, QList<ReportProblem> *problems,
                           bool flowing)
    : m_document(document)
    , m_names(names)
    , m_options(options)
    , m_problems(problems)
    , m_flowing(flowing) {}

// The record is selected before any expression is evaluated. Page and record go to the resolver
// 1-based. m_placement is set only for the duration of the call, so report() can name the source
// and record.
void BandRenderer::render(const Placement &placement, std::vector<PreparedReport::Item> &items) {
    if (placement.source && placement.record >= 0)
        placement.source->setCurrentRecord(placement.record);
    m_names.enterBand(placement.page + 1, placement.record + 1);
    m_placement = &placement;
    renderBand(*placement.band, placement.origin, placement.fromY, placement.toY, items, 0);
    m_placement = nullptr;
}

void BandRenderer::renderBand(const ReportBand &band, MmPoint origin, Mm fromY, Mm toY,
                              std::vector<PreparedReport::Item> &items, int depth) {
    for (const ReportObject &object : band.objects) {
        // Implements the half-open slice of a split band, with kEps slack. An object whose top is
        // exactly at toY belongs to the next slice: after a split at 30 mm, an object at y = 30 is
        // skipped here and drawn on the following page.
        if (object.y < fromY - Mm(kEps) || object.y >= toY - Mm(kEps))
            continue;
        // The painter's rectangle: plain millimetres from here on.
        renderObject(object,
                     toRect(origin + MmPoint{object.x, object.y}, {object.width, object.height}),
                     items, depth);
    }
}

// When flowing, the objects on one page are held to kMaxObjects; otherwise the whole run is. In
// both modes the run total is also held to kMaxFlowingObjects.
void BandRenderer::countObject() {
    const auto exceeded = [](qint64 limit) {
        return BuildLimits::BudgetExceeded{
            QStringLiteral("Отчёт вышел бы больше %1 объектов. Проверьте шаблон: вложенные "
                           "отчёты и число копий ценников.")
                .arg(limit)};
    };
    ++m_pageObjects;
    ++m_runObjects;
    if (m_flowing ? m_pageObjects > BuildLimits::kMaxObjects
                  : m_runObjects > BuildLimits::kMaxObjects)
        throw exceeded(BuildLimits::kMaxObjects);
    if (m_runObjects > BuildLimits::kMaxFlowingObjects)
        throw exceeded(BuildLimits::kMaxFlowingObjects);
}

void BandRenderer::renderObject(const ReportObject &object, const QRectF &rect,
                                std::vector<PreparedReport::Item> &items, int depth) {
    countObject();
    // The box goes in first, so the object's content paints over it.
    if (object.fill.isValid() || object.frame.isVisible())
        items.push_back(PreparedReport::BoxItem{rect, object.fill, object.frame});
    Compiled &compiled = compile(object);
    switch (object.kind()) {
    case ObjectKind::Text:
        renderText(object, compiled, rect, items);
        break;
    case ObjectKind::Picture: {
        if (compiled.image.isNull()) {
            report(ReportProblem::Kind::Picture, object, {}, {},
                   QStringLiteral("рисунок не читается"));
            if (!m_options.omitFaulty)
                renderError(QStringLiteral("рисунок не читается"), rect, items);
            break;
        }
        // Scales the image to fit while keeping its aspect ratio, and centres it. For example, a
        // 100 × 50 image in a 40 × 40 frame becomes 40 × 20, sitting 10 mm below the frame's top.
        QSizeF size = compiled.image.size();
        size.scale(rect.size(), Qt::KeepAspectRatio);
        QRectF fitted(QPointF(), size);
        fitted.moveCenter(rect.center());
        items.push_back(PreparedReport::PictureItem{fitted, compiled.image});
        break;
    }
    case ObjectKind::Line: {
        const LineContent &line = *object.as<LineContent>();
        // The line runs from the frame's top-left corner to its bottom-right corner.
        items.push_back(PreparedReport::LineItem{QLineF(rect.topLeft(), rect.bottomRight()),
                                                 line.penWidth.value(), line.color});
        break;
    }
    case ObjectKind::Shape:
        items.push_back(PreparedReport::ShapeItem{rect, *object.as<ShapeContent>()});
        break;
    case ObjectKind::Barcode:
        renderBarcode(object, compiled, rect, items);
        break;
    case ObjectKind::SubReport: {
        const int pageIndex = object.as<SubReportContent>()->page;
        // A sub-report that is too deep, or that names a page outside the document, draws nothing
        // beyond its box.
        if (depth >= BuildLimits::kMaxNesting || pageIndex < 0 ||
            pageIndex >= m_document.pages.size())
            break;
        // The sub-report's bands are laid one under another for the current record, as far as
        // the frame reaches.
        const Mm bottom(rect.bottom());
        MmPoint origin{Mm(rect.left()), Mm(rect.top())};
        // Bands are stacked from the frame's top in template order, page header and footer
        // skipped. Stacking stops at the first band that would pass the frame's bottom, and each
        // band is drawn once with its whole height.
        for (const ReportBand &band : m_document.pages[pageIndex].bands) {
            if (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter)
                continue;
            if (origin.y + band.height > bottom + Mm(kEps))
                break;
            renderBand(band, origin, Mm(), Mm(std::numeric_limits<double>::infinity()), items,
                       depth + 1);
            origin.y += band.height;
        }
        break;
    }
    }
}

// On an expression error the problem is reported, and omitFaulty drops the object; otherwise the
// evaluated text is printed anyway. A text that does not fit is reported only when evaluation
// succeeded, and it is drawn flagged as overflowing.
void BandRenderer::renderText(const ReportObject &object, Compiled &compiled, const QRectF &rect,
                              std::vector<PreparedReport::Item> &items) {
    const TextContent &content = *object.as<TextContent>();
    QString error;
    const QString text = m_names.evaluate(compiled.segments, &error);
    if (!error.isEmpty()) {
        report(ReportProblem::Kind::Expression, object, content.text, text, error);
        if (m_options.omitFaulty)
            return;
    }
    // Rotated text is laid out in the frame with its width and height swapped.
    const QSizeF frame = content.rotated ? rect.size().transposed() : rect.size();
    // Copies of one card, and names that give the same text on every tag, are laid out once.
    if (!compiled.layout || compiled.layoutText != text) {
        compiled.layout = layoutText(text, content, frame, m_measurer);
        compiled.layoutText = text;
        // The style uses the size the layout settled on, which can be smaller than the declared
        // size when the text shrinks to fit.
        compiled.layoutStyle = styleIndex(styleOf(content, compiled.layout->size));
    }
    if (!compiled.layout->fits && error.isEmpty()) {
        report(ReportProblem::Kind::TextFit, object, content.text, text,
               content.shrinkToFit
                   ? QStringLiteral("текст не помещается в рамку даже шрифтом %1 пт")
                         .arg(QLocale(QLocale::Russian).toString(compiled.layout->size, 'g', 3))
                   : QStringLiteral("текст не помещается в рамку"));
        if (m_options.omitFaulty)
            return;
    }
    items.push_back(PreparedReport::TextItem{rect, compiled.layoutStyle, content.rotated, text,
                                             compiled.layout->lines, !compiled.layout->fits});
}

void BandRenderer::renderBarcode(const ReportObject &object, Compiled &compiled, const QRectF &rect,
                                 std::vector<PreparedReport::Item> &items) {
    const BarcodeContent &barcode = *object.as<BarcodeContent>();
    BarcodeType type;
    // An unknown symbology is reported, and an error marker is drawn unless omitFaulty is set.
    if (!barcodeTypeFromName(barcode.symbology, &type)) {
        const QString reason =
            QStringLiteral("неизвестный вид штрихкода «%1»").arg(barcode.symbology);
        report(ReportProblem::Kind::Barcode, object, barcode.expression, {}, reason);
        if (!m_options.omitFaulty)
            renderError(reason, rect, items);
        return;
    }
    QString error;
    QString data = m_names.evaluate(compiled.segments, &error);
    if (!error.isEmpty()) {
        report(ReportProblem::Kind::Expression, object, barcode.expression, data, error);
        if (m_options.omitFaulty)
            return;
    }
    // The one place of this rule: a card without a barcode gets none, rather than an error box
    // on its tag.
    if (data.trimmed().isEmpty())
        return;
    // Codes are checked only when the expression evaluated without error.
    if (error.isEmpty() && !checkBarcode(object, barcode, type, data, rect))
        return;
    // Pages that flow are painted on the writer's thread: the code is encoded here, on the
    // builder's, to share the work. Kept pages would hold every code twice, so not for them.
    std::shared_ptr<const EncodedBarcode> encoded;
    // Only flowing pages carry a pre-encoded code; otherwise encoded stays null.
    if (m_flowing)
        encoded = Barcode::encode(type, data, barcode.showText);
    items.push_back(PreparedReport::BarcodeItem{
        rect, type, std::move(data),
        BarcodeOptions{barcode.showText, barcode.rotation, barcode.color,
                       m_options.layoutForDpi ? m_options.dpi : 0},
        std::move(encoded)});
}

// Draws the reason as 6-point red text laid out inside the object's frame.
void BandRenderer::renderError(const QString &reason, const QRectF &rect,
                               std::vector<PreparedReport::Item> &items) {
    TextContent content;
    content.color = Qt::red;
    content.fontSize = 6;
    const QString text = errorMarker(reason);
    items.push_back(
        PreparedReport::TextItem{rect, styleIndex(styleOf(content, content.fontSize)), false, text,
                                 layoutText(text, content, rect.size(), m_measurer).lines});
}

// Compiled data is built only on an object's first visit. The cache relies on each template object
// staying at the same address for as long as the renderer lives.
BandRenderer::Compiled &BandRenderer::compile(const ReportObject &object) {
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

// A linear search; indices stay valid because styles are only ever appended.
int BandRenderer::styleIndex(const TextStyle &style) {
    qsizetype index = m_styles.indexOf(style);
    if (index < 0) {
        m_styles.append(style);
        index = m_styles.size() - 1;
    }
    return static_cast<int>(index);
}

// Does nothing without a problems list. The source name and record are filled in only while
// render() is running.
void BandRenderer::report(ReportProblem::Kind kind, const ReportObject &object,
                          const QString &expression, const QString &value, const QString &reason,
                          ReportProblem::Severity severity, const QString &printed) {
    if (!m_problems)
        return;
    const ReportDataSource *source = m_placement ? m_placement->source : nullptr;
    m_problems->append({severity, kind, object.name, expression,
                        source ? source->name() : QString(), source ? m_placement->record : -1,
                        value, reason, printed});
}

// Lists what is wrong with a code; false when it cannot be drawn and is left off.
bool BandRenderer::checkBarcode(const ReportObject &object, const BarcodeContent &barcode,
                                BarcodeType type, const QString &data, const QRectF &rect) {
    // When nobody collects problems and faulty objects are kept, no checks are made and the code
    // is drawn as it is.
    if (!m_problems && !m_options.omitFaulty)
        return true;
    const BarcodeCheck check = Barcode::check(type, data);
    if (!check.error.isEmpty()) {
        QString reason = check.error;
        // The first letter is lowercased so the checker's message reads on within a sentence.
        reason[0] = reason[0].toLower();
        report(ReportProblem::Kind::Barcode, object, barcode.expression, data, reason);
        // An invalid code is still drawn unless omitFaulty is set.
        return !m_options.omitFaulty;
    }
    if (!check.completed.isEmpty())
        report(ReportProblem::Kind::CheckDigitAdded, object, barcode.expression, data,
               QStringLiteral("добавлена контрольная цифра"), ReportProblem::Severity::Warning,
               check.completed);
    // A frame too narrow for the resolution is said once for the object.
    if (m_problems && !m_narrowChecked.contains(&object)) {
        m_narrowChecked.insert(&object);
        // A rotation of 90 or 270 degrees swaps the frame's width and height.
        const bool across = barcode.rotation % 180 != 0;
        const QSizeF local = across ? rect.size().transposed() : rect.size();
        const double module =
            Barcode::moduleWidth(type, data, barcode.showText, local, m_options.dpi);
        // A module under 80% of the nominal one triggers the warning. For example, a nominal 0.33
        // mm gives a least of 0.264 mm, so a 0.25 mm module is reported.
        const double least = 0.8 * Barcode::nominalModule(type);
        if (module > 0 && module < least - 1e-9) {
            const QLocale ru(QLocale::Russian);
            report(ReportProblem::Kind::BarcodeWidth, object, barcode.expression, data,
                   QStringLiteral("рамка штрихкода шириной %1 мм слишком узкая для печати с "
                                  "разрешением %2 dpi: модуль %3 мм, а нужно не меньше %4 мм")
                       .arg(ru.toString(local.width(), 'f', 1))
                       .arg(qRound(m_options.dpi))
                       .arg(ru.toString(module, 'f', 3), ru.toString(least, 'f', 3)),
                   ReportProblem::Severity::Warning);
        }
    }
    return true;
}
