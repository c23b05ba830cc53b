#include "textlayout.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEps = 1e-6;
constexpr double kTextPadding = 0.5; // mm between a text and the sides of its frame
constexpr double kSmallestSize = 1;  // points, whatever a template asks

// Pieces a line may break after: each word with the spaces that follow it, and a hyphenated
// word split after each hyphen ("Сине-зелёный" is "Сине-" and "зелёный").
QStringList breakPieces(const QString &paragraph) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
        const QChar c = paragraph[i];
        const bool hyphen = (c == u'-' || c == u'\u2010') && i > start &&
                            !paragraph[i - 1].isSpace() && i + 1 < paragraph.size() &&
                            !paragraph[i + 1].isSpace();
        const bool spaceEnd = c == u' ' && (i + 1 == paragraph.size() || paragraph[i + 1] != u' ');
        if (hyphen || spaceEnd) {
            pieces.append(paragraph.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < paragraph.size() || pieces.isEmpty())
        pieces.append(paragraph.mid(start));
    return pieces;
}

QString trimmedEnd(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

// Greedy wrap at spaces and after hyphens; a word wider than the line is broken between
// letters only when nothing else fits. Trailing spaces do not count against the width.
QStringList wrapLines(const QString &text, const TextStyle &style, TextMeasurer &measurer,
                      double maxWidth, bool wrap, bool *brokeWord) {
    const auto width = [&](const QString &s) { return measurer.width(style, s); };
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        paragraph.remove(QLatin1Char('\r'));
        if (!wrap || width(paragraph) <= maxWidth) {
            lines.append(paragraph);
            continue;
        }
        QString current;
        for (const QString &piece : breakPieces(paragraph)) {
            const QString candidate = current + piece;
            if (current.isEmpty() || width(trimmedEnd(candidate)) <= maxWidth) {
                if (!current.isEmpty() || width(trimmedEnd(piece)) <= maxWidth) {
                    current = candidate;
                    continue;
                }
            } else {
                lines.append(trimmedEnd(current));
                current.clear();
                if (width(trimmedEnd(piece)) <= maxWidth) {
                    current = piece;
                    continue;
                }
            }
            // A piece longer than a whole line: the last resort, between letters, in one pass
            // with each line as many letters as fit (at least one).
            QString rest = piece;
            if (rest.size() > 1 && width(trimmedEnd(rest)) > maxWidth) {
                *brokeWord = true;
                using Extent = TextMeasurer::Extent;
                const QStringView letters(rest);
                qsizetype start = 0;
                Extent extent;
                for (qsizetype end = 0; end < letters.size(); ++end) {
                    const Extent grown = measurer.extend(style, extent, letters.mid(end, 1));
                    const double grownWidth =
                        grown.missing ? width(letters.mid(start, end + 1 - start).toString())
                                      : measurer.width(style, grown);
                    if (end > start && grownWidth > maxWidth && letters[end] != u' ') {
                        lines.append(letters.mid(start, end - start).toString());
                        start = end;
                        extent = measurer.extend(style, Extent(), letters.mid(end, 1));
                    } else {
                        extent = grown;
                    }
                }
                rest = letters.mid(start).toString();
            }
            current = rest;
        }
        lines.append(trimmedEnd(current));
    }
    return lines;
}

const QString kEllipsis = QStringLiteral("…");

struct Placed {
    QList<PreparedReport::TextLine> lines;
    bool fits = false;
};

// Without `place` only finds whether the text fits, which shrinking asks several times; a word
// broken between letters then does not count as fitting, so a smaller size is tried first. With
// `ellipsis` the lines that fit end with "…" when the text goes on below them.
Placed placeLines(const QString &text, const TextContent &content, const TextStyle &style,
                  const QSizeF &frame, TextMeasurer &measurer, bool place = true, bool wrap = false,
                  bool ellipsis = false) {
    const double innerWidth = std::max(frame.width() - 2 * kTextPadding, 0.0);
    bool brokeWord = false;
    QStringList lines = wrapLines(text, style, measurer, innerWidth,
                                  content.wordWrap || wrap || ellipsis, &brokeWord);
    const double lineHeight = measurer.lineSpacing(style);
    const double height = measurer.height(style);
    const double textHeight = (lines.size() - 1) * lineHeight + height;
    Placed placed;
    placed.fits = textHeight <= frame.height() + kEps;
    if (!place) {
        placed.fits = placed.fits && !brokeWord;
        for (const QString &line : lines)
            placed.fits = placed.fits && measurer.width(style, line) <= innerWidth + kEps;
        return placed;
    }
    // Lines that fit under each other; the rest is cut, the last kept line saying so.
    qsizetype shown = lines.size();
    if (!placed.fits) {
        shown = 0;
        while (shown < lines.size() && shown * lineHeight + height <= frame.height() + kEps)
            ++shown;
        if (ellipsis && shown == 0)
            shown = 1;
    }
    if (ellipsis && shown < lines.size()) {
        QString last = trimmedEnd(lines[shown - 1]);
        while (!last.isEmpty() && measurer.width(style, last + kEllipsis) > innerWidth + kEps)
            last = trimmedEnd(last.chopped(1));
        lines[shown - 1] = last + kEllipsis;
    }
    lines.resize(shown);
    const double shownHeight = shown > 0 ? (shown - 1) * lineHeight + height : 0;

    double top = 0;
    if (content.vAlign == VAlign::Center)
        top = (frame.height() - shownHeight) / 2;
    else if (content.vAlign == VAlign::Bottom)
        top = frame.height() - shownHeight;
    top = std::max(top, 0.0); // an overflowing text shows its beginning

    for (qsizetype i = 0; i < lines.size(); ++i) {
        TextMeasurer::Line measured = measurer.measure(style, lines[i]);
        placed.fits = placed.fits && measured.width <= innerWidth + kEps;
        const double lineTop = top + i * lineHeight;
        double x = kTextPadding;
        if (content.hAlign == HAlign::Center)
            x = (frame.width() - measured.width) / 2;
        else if (content.hAlign == HAlign::Right)
            x = frame.width() - kTextPadding - measured.width;
        // Too wide for the frame: the beginning shows, the rest is clipped.
        if (measured.width > innerWidth + kEps)
            x = kTextPadding;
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
    TextLayout layout{content.fontSize, {}, true};
    Placed placed = placeLines(text, content, styleOf(content, layout.size), frame, measurer);
    const double minSize = std::clamp(content.minShrinkSize, kSmallestSize, content.fontSize);
    if (!content.shrinkToFit ||
        (placed.fits &&
         placeLines(text, content, styleOf(content, layout.size), frame, measurer, false).fits)) {
        layout.lines = std::move(placed.lines);
        layout.fits = placed.fits;
        return layout;
    }
    // Largest size, in quarter points, at which everything fits.
    int low = static_cast<int>(std::ceil(minSize * 4)),
        high = static_cast<int>(content.fontSize * 4);
    const auto fitsAt = [&](int quarters) {
        return placeLines(text, content, styleOf(content, quarters / 4.0), frame, measurer, false)
            .fits;
    };
    if (low < high && fitsAt(low)) {
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            (fitsAt(middle) ? low : high) = middle;
        }
        layout.size = low / 4.0;
        layout.lines =
            placeLines(text, content, styleOf(content, layout.size), frame, measurer).lines;
        return layout;
    }
    // Not even at the smallest size: wrapped at that size, and cut with "…" if still too long.
    layout.size = minSize;
    Placed last =
        placeLines(text, content, styleOf(content, layout.size), frame, measurer, true, true, true);
    layout.lines = std::move(last.lines);
    layout.fits = last.fits;
    return layout;
}
