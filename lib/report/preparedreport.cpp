#include "preparedreport.h"

#include "itempainter.h"
#include "mm.h"

#include <algorithm>

QFont fontForStyle(const TextStyle &style) {
    QFont font(style.family);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    // Unhinted outlines: glyph advances scale exactly, so lines measured when the pages were
    // built keep their width on every device.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

QRawFont rawFontForStyle(const TextStyle &style, double dotsPerMm) {
    TextStyle plain = style;
    plain.underline = false;
    plain.strikeOut = false;
    QRawFont raw = QRawFont::fromFont(fontForStyle(plain));
    raw.setPixelSize(style.size / kPointsPerInch * kMmPerInch * dotsPerMm);
    return raw;
}

LineDecorations lineDecorations(const QRawFont &raw) {
    LineDecorations d;
    d.thickness = std::max(raw.lineThickness(), 1.0);
    d.underline = raw.underlinePosition();
    // Through the middle of the small letters, as thick as an underline.
    d.strikeOut = -raw.xHeight() / 2 - d.thickness / 2;
    return d;
}

QList<PageSource::TextRun> PreparedReport::pageTexts(int page) const {
    QList<TextRun> runs;
    for (const Item &item : m_pages.at(page).items) {
        if (const auto *text = std::get_if<TextItem>(&item))
            runs.append({text->text, text->rect});
    }
    return runs;
}

void PreparedReport::paintPage(int page, QPainter *painter, const QRectF &target) const {
    const Page &p = m_pages.at(page);
    if (p.sizeMm.isEmpty())
        return;
    paintItems(p, m_styles, painter, target);
}
