#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

// TrueType fonts as a PDF embeds them: glyph ids kept (Identity-H, CIDToGIDMap /Identity), the
// glyphs never drawn left empty. Each font's tables are read once, on the thread that first
// meets it; after that everything here is plain data, free to go to the thread writing the file.
class PdfFonts {
public:
    struct Font {
        QString key;
        QByteArray name; // PostScript style, no spaces
        QHash<quint32, QByteArray> tables;
        int unitsPerEm = 1000;
        int numGlyphs = 0;
        std::vector<int> widths; // per glyph, in thousandths of the em, as /W gives them
        std::vector<bool> used;
        QHash<quint32, QString> text; // glyph → the characters it was drawn for
        double ascent = 0, descent = 0;
        double bbox[4] = {0, 0, 0, 0};
        bool embeddable = false; // has glyf outlines
    };

    // The font's index; its tables are read on first sight.
    int indexOf(const QRawFont &raw);
    Font &font(int index) { return *m_fonts[index]; }
    const Font &font(int index) const { return *m_fonts[index]; }
    int count() const { return static_cast<int>(m_fonts.size()); }

    void use(int index, quint32 glyph, QStringView text = {}) {
        Font &f = *m_fonts[index];
        if (glyph < f.used.size() && !f.used[glyph]) {
            f.used[glyph] = true;
            if (!text.isEmpty())
                f.text.insert(glyph, text.toString());
        }
    }

    // Whether a font of this face can be embedded (TrueType outlines, not CFF).
    static bool embeddable(const QRawFont &raw);

    // The font file with only the used glyphs (and the parts of composite ones) left in.
    static QByteArray subset(const Font &font);
    // /W array, ToUnicode CMap for the used glyphs.
    static QByteArray widthsArray(const Font &font);
    static QByteArray toUnicode(const Font &font);

private:
    std::vector<std::unique_ptr<Font>> m_fonts;
    QHash<QString, int> m_byKey;
};
