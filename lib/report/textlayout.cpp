#include "textlayout.h"

#include <QImage>

namespace {

constexpr double kEps = 1e-6;
constexpr double kTextPadding = 0.5; // mm between a text and the sides of its frame
constexpr double kMinShrinkSize = 3; // points

// Greedy word wrap; a word wider than the line is broken between letters. A line's width grows
// with each word by the word's own advances, which sums them in the same order as measuring the
// whole line would, so the breaks are exactly those of measuring every candidate line.
QStringList wrapLines(const QString &text, const TextStyle &style, TextMeasurer &measurer,
                      double maxWidth, bool wrap) {
    using Extent = TextMeasurer::Extent;
    const auto width = [&](const QString &s) { return measurer.width(style, s); };
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        paragraph.remove(QLatin1Char('\r'));
        if (!wrap || width(paragraph) <= maxWidth) {
            lines.append(paragraph);
            continue;
        }
        QString current;
        Extent extent; // of current
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const Extent next = measurer.extend(
                style, current.isEmpty() ? Extent() : measurer.extend(style, extent, u" "), word);
            const double nextWidth =
                next.missing ? width(current.isEmpty() ? word : current + QLatin1Char(' ') + word)
                             : measurer.width(style, next);
            if (nextWidth <= maxWidth) {
                if (!current.isEmpty())
                    current += QLatin1Char(' ');
                current += word;
                extent = next;
                continue;
            }
            if (!current.isEmpty())
                lines.append(current);
            // A word wider than the line is cut in one pass over its letters, each line as
            // many letters as fit (at least one); what is left stays as the current line.
            const QStringView letters(word);
            qsizetype start = 0;
            extent = Extent();
            for (qsizetype end = 0; end < letters.size(); ++end) {
                const Extent grown = measurer.extend(style, extent, letters.mid(end, 1));
                const double grownWidth =
                    grown.missing ? width(letters.mid(start, end + 1 - start).toString())
                                  : measurer.width(style, grown);
                if (end > start && grownWidth > maxWidth) {
                    lines.append(letters.mid(start, end - start).toString());
                    start = end;
                    extent = measurer.extend(style, Extent(), letters.mid(end, 1));
                } else {
                    extent = grown;
                }
            }
            current = letters.mid(start).toString();
            extent = measurer.extend(style, Extent(), current);
        }
        lines.append(current);
    }
    return lines;
}

struct Placed {
    QList<PreparedReport::TextLine> lines;
    bool fits = false;
};

// Without `place` only finds whether the text fits, which shrinking asks several times.
Placed placeLines(const QString &text, const TextContent &content, const TextStyle &style,
                  const QSizeF &frame, TextMeasurer &measurer, bool place = true) {
    const double innerWidth = std::max(frame.width() - 2 * kTextPadding, 0.0);
    const QStringList lines = wrapLines(text, style, measurer, innerWidth, content.wordWrap);
    const double lineHeight = measurer.lineSpacing(style);
    const double textHeight = (lines.size() - 1) * lineHeight + measurer.height(style);
    Placed placed;
    placed.fits = textHeight <= frame.height() + kEps;

    double top = 0;
    if (content.vAlign == VAlign::Center)
        top = (frame.height() - textHeight) / 2;
    else if (content.vAlign == VAlign::Bottom)
        top = frame.height() - textHeight;
    top = std::max(top, 0.0); // an overflowing text shows its beginning

    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!place) {
            placed.fits = placed.fits && measurer.width(style, lines[i]) <= innerWidth + kEps;
            continue;
        }
        TextMeasurer::Line measured = measurer.measure(style, lines[i]);
        placed.fits = placed.fits && measured.width <= innerWidth + kEps;
        const double lineTop = top + i * lineHeight;
        if (i > 0 && lineTop + measurer.height(style) > frame.height() + kEps)
            continue;
        double x = kTextPadding;
        if (content.hAlign == HAlign::Center)
            x = (frame.width() - measured.width) / 2;
        else if (content.hAlign == HAlign::Right)
            x = frame.width() - kTextPadding - measured.width;
        placed.lines.append({lines[i], QPointF(x, lineTop + measurer.ascent(style)),
                             std::move(measured.glyphs), std::move(measured.offsets),
                             measured.width});
    }
    return placed;
}

} // namespace

TextMeasurer::Face &TextMeasurer::face(const TextStyle &style) {
    const FaceKey key{style.family, style.bold, style.italic};
    auto it = m_faces.find(key);
    if (it != m_faces.end())
        return *it;
    TextStyle unit = style;
    unit.size = kUnitsPerEm * kPointsPerInch / kMmPerInch; // so one unit is one "pixel"
    unit.underline = false;
    unit.strikeOut = false;
    Face face;
    face.raw = QRawFont::fromFont(fontForStyle(unit));
    face.raw.setPixelSize(kUnitsPerEm);
    face.ascent = face.raw.ascent();
    face.height = face.raw.ascent() + face.raw.descent();
    face.lineSpacing = face.height + face.raw.leading();
    return *m_faces.insert(key, face);
}

const TextMeasurer::Glyph &TextMeasurer::glyph(Face &f, QChar c) {
    const auto lookUp = [&f, c] {
        Glyph glyph;
        const QList<quint32> indexes =
            c.isSurrogate() ? QList<quint32>{0} : f.raw.glyphIndexesForString(QString(c));
        glyph.index = indexes.value(0);
        if (glyph.index != 0) {
            const QList<QPointF> advances =
                f.raw.advancesForGlyphIndexes(indexes, QRawFont::UseDesignMetrics);
            glyph.advance = advances.value(0).x();
        }
        return glyph;
    };
    if (c.unicode() < kCommon) {
        std::optional<Glyph> &slot = f.common[c.unicode()];
        if (!slot)
            slot = lookUp();
        return *slot;
    }
    auto it = f.glyphs.find(c.unicode());
    if (it == f.glyphs.end())
        it = f.glyphs.insert(c.unicode(), lookUp());
    return *it;
}

// A text with characters missing from the face: measured with font fallback, drawn as plain text.
double TextMeasurer::fallbackWidth(Face &f, const TextStyle &style, const QString &text) {
    if (!f.fallback) {
        TextStyle unit = style;
        unit.size = kUnitsPerEm * kPointsPerInch / kMmPerInch;
        QImage device(1, 1, QImage::Format_Mono);
        device.setDotsPerMeterX(qRound(kPointsPerInch / kMmPerInch * 1000));
        device.setDotsPerMeterY(qRound(kPointsPerInch / kMmPerInch * 1000));
        f.fallback.emplace(fontForStyle(unit), &device);
    }
    return f.fallback->horizontalAdvance(text) * mmPerUnit(style);
}

TextMeasurer::Line TextMeasurer::measure(const TextStyle &style, const QString &text) {
    Face &f = face(style);
    const double scale = mmPerUnit(style);
    Line line;
    line.glyphs.reserve(text.size());
    line.offsets.reserve(text.size());
    double x = 0;
    for (const QChar c : text) {
        const Glyph &g = glyph(f, c);
        if (g.index == 0)
            return {fallbackWidth(f, style, text), {}, {}};
        line.glyphs.append(g.index);
        line.offsets.append(static_cast<float>(x * scale));
        x += g.advance;
    }
    line.width = x * scale;
    return line;
}

TextMeasurer::Extent TextMeasurer::extend(const TextStyle &style, Extent extent, QStringView more) {
    if (extent.missing)
        return extent;
    Face &f = face(style);
    for (const QChar c : more) {
        const Glyph &g = glyph(f, c);
        if (g.index == 0)
            return {0, true};
        extent.units += g.advance;
    }
    return extent;
}

double TextMeasurer::width(const TextStyle &style, const QString &text) {
    const Extent extent = extend(style, Extent(), text);
    return extent.missing ? fallbackWidth(face(style), style, text) : width(style, extent);
}

TextStyle styleOf(const TextContent &content, double size) {
    return {content.fontFamily, size,          content.bold,     content.italic,
            content.underline,  content.color, content.strikeOut};
}

TextLayout layoutText(const QString &text, const TextContent &content, const QSizeF &frame,
                      TextMeasurer &measurer) {
    TextLayout layout{content.fontSize, {}};
    Placed placed = placeLines(text, content, styleOf(content, layout.size), frame, measurer);
    if (placed.fits || !content.shrinkToFit || content.fontSize <= kMinShrinkSize) {
        layout.lines = std::move(placed.lines);
        return layout;
    }
    // Largest size, in quarter points, at which everything fits.
    int low = static_cast<int>(kMinShrinkSize * 4), high = static_cast<int>(content.fontSize * 4);
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        const bool fits =
            placeLines(text, content, styleOf(content, middle / 4.0), frame, measurer, false).fits;
        (fits ? low : high) = middle;
    }
    layout.size = low / 4.0;
    layout.lines = placeLines(text, content, styleOf(content, layout.size), frame, measurer).lines;
    return layout;
}
