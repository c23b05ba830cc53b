#pragma once

#include "preparedreport.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>

#include <optional>
#include <vector>

// Measures and breaks texts into lines, in millimetres, independent of any screen: glyph
// advances come from the font's own outlines (no hinting, no kerning), so the lines built here
// keep their width on the preview, the printer and in PDF.
class TextMeasurer {
public:
    struct Line {
        double width = 0; // mm
        QList<quint32> glyphs;
        QList<float> offsets; // mm from the line's start; empty when the font lacks a character
    };

    Line measure(const TextStyle &style, const QString &text);
    double width(const TextStyle &style, const QString &text); // measure(...).width, no glyphs

    // A line measured as it grows, each step costing only the added characters.
    struct Extent {
        double units = 0;     // advances so far, at kUnitsPerEm
        bool missing = false; // a character the face lacks: only width() of the whole text counts
    };
    Extent extend(const TextStyle &style, Extent extent, QStringView more);
    double width(const TextStyle &style, Extent extent) const {
        return extent.units * mmPerUnit(style);
    }
    double ascent(const TextStyle &style) { return face(style).ascent * mmPerUnit(style); }
    double height(const TextStyle &style) { return face(style).height * mmPerUnit(style); }
    double lineSpacing(const TextStyle &style) {
        return face(style).lineSpacing * mmPerUnit(style);
    }

private:
    static constexpr char16_t kCommon = 0x500;
    struct Glyph {
        quint32 index = 0;
        double advance = 0;
    };
    struct Face {
        QRawFont raw;
        // Looked up on first use; Latin and Cyrillic in a table, the rest in a hash.
        std::vector<std::optional<Glyph>> common = std::vector<std::optional<Glyph>>(kCommon);
        QHash<char16_t, Glyph> glyphs;
        double ascent = 0, height = 0, lineSpacing = 0; // at kUnitsPerEm pixels
        std::optional<QFontMetricsF> fallback;          // for texts the face cannot show alone
    };

    static constexpr double kUnitsPerEm = 100;
    static double mmPerUnit(const TextStyle &style) {
        return style.size * kMmPerInch / kPointsPerInch / kUnitsPerEm;
    }
    struct FaceKey {
        QString family;
        bool bold = false;
        bool italic = false;
        bool operator==(const FaceKey &) const = default;
        friend size_t qHash(const FaceKey &key, size_t seed = 0) {
            return qHashMulti(seed, key.family, key.bold, key.italic);
        }
    };

    Face &face(const TextStyle &style);
    static const Glyph &glyph(Face &face, QChar c);
    double fallbackWidth(Face &face, const TextStyle &style, const QString &text);

    QHash<FaceKey, Face> m_faces;
};

struct TextLayout {
    double size = 10; // points, after shrinking
    QList<PreparedReport::TextLine> lines;
    bool fits = true; // false: lines were cut ("…" or clipped at the frame)
};

TextStyle styleOf(const TextContent &content, double size);

// Breaks the text into lines inside a frame (mm, in the text's own orientation), aligns them and
// shrinks the font when asked, down to the text's smallest size; below that the text wraps and
// its last line that fits ends with "…". Lines falling below the frame are left out, and what
// is too wide is clipped when painted.
TextLayout layoutText(const QString &text, const TextContent &content, const QSizeF &frame,
                      TextMeasurer &measurer);
