/*
 * Reads the TrueType tables a PDF needs from a QRawFont, keeps one Font record per face key, and
 * later writes each font's subset file, its /W widths array and its ToUnicode CMap. indexOf reads
 * tables and metrics once and scales them to thousandths of the em. use (in the header) marks
 * glyphs and their characters as pages are drawn. subset, widthsArray and toUnicode read only
 * those used flags, so they give complete results only after all drawing with that font is done.
 * Reads past the end of a table yield zero, so a missing or short table gives zero metrics and
 * empty glyphs rather than a failure.
 */
#include "pdffont.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Packs a four-letter table name big-endian, first letter in the top byte, as a font's table
// directory stores tags.
constexpr quint32 tag(const char (&t)[5]) {
    return (quint32(quint8(t[0])) << 24) | (quint32(quint8(t[1])) << 16) |
           (quint32(quint8(t[2])) << 8) | quint32(quint8(t[3]));
}

// The tables read from a font; cmap stays out of the file (glyph ids are the codes), and so do
// the hinting programs: outlines are drawn unhinted, as QPdfWriter's files have them.
constexpr quint32 kTables[] = {tag("OS/2"), tag("cmap"), tag("glyf"), tag("head"),
                               tag("hhea"), tag("hmtx"), tag("loca"), tag("maxp")};

// Big-endian reads return 0 when the field runs past the data, so absent tables read as all zeros.
quint16 u16(const QByteArray &d, qsizetype at) {
    return at + 2 <= d.size() ? qFromBigEndian<quint16>(d.constData() + at) : 0;
}
qint16 s16(const QByteArray &d, qsizetype at) {
    // The same two bytes read as signed, for fields such as ascender, descender and the bounding
    // box.
    return static_cast<qint16>(u16(d, at));
}
quint32 u32(const QByteArray &d, qsizetype at) {
    return at + 4 <= d.size() ? qFromBigEndian<quint32>(d.constData() + at) : 0;
}
// Appends high byte first, the byte order of every TrueType field.
void put16(QByteArray &d, quint16 v) {
    d.append(char(v >> 8)).append(char(v & 0xff));
}
void put32(QByteArray &d, quint32 v) {
    put16(d, quint16(v >> 16));
    put16(d, quint16(v & 0xffff));
}

// TrueType table checksum: the sum of big-endian 32-bit words, wrapping at 2^32, with a short last
// word padded by zero bytes; five bytes of data give two words, the second holding one byte
// followed by three zeros.
quint32 checksum(const QByteArray &d) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < d.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < d.size() ? quint8(d[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// Where each glyph's outline lies in glyf.
std::vector<quint32> glyphOffsets(const PdfFonts::Font &font) {
    // head's indexToLocFormat at byte 50 selects the loca layout: nonzero means 32-bit byte
    // offsets, zero means 16-bit offsets stored halved, hence the doubling.
    const QByteArray &loca = font.tables.value(tag("loca"));
    const bool longFormat = s16(font.tables.value(tag("head")), 50) != 0;
    // There are numGlyphs + 1 entries because glyph g spans offsets[g] to offsets[g+1]; an empty
    // glyph has equal neighbours.
    std::vector<quint32> offsets(font.numGlyphs + 1, 0);
    for (int g = 0; g <= font.numGlyphs; ++g)
        offsets[g] = longFormat ? u32(loca, g * 4) : quint32(u16(loca, g * 2)) * 2;
    return offsets;
}

// Code points of the font's cmap, glyph → the smallest printable character drawing it.
QHash<quint32, char32_t> reverseCmap(const QByteArray &cmap) {
    QHash<quint32, char32_t> glyphs;
    // Glyph 0 is .notdef and never stands for a character. When several characters map to one
    // glyph, rank keeps the smallest, pushing control characters below 0x20 past every code point
    // so any printable one wins; 0x0A and 0x41 on one glyph keep 0x41.
    const auto add = [&](char32_t c, quint32 g) {
        if (g == 0)
            return;
        auto it = glyphs.find(g);
        const auto rank = [](char32_t x) { return x < 0x20 ? x + 0x110000 : x; };
        if (it == glyphs.end())
            glyphs.insert(g, c);
        else if (rank(c) < rank(*it))
            *it = c;
    };
    // The cmap header holds the record count at byte 2, then 8-byte encoding records (platform,
    // encoding, subtable offset) from byte 4; each subtable begins with its format number.
    const int tables = u16(cmap, 2);
    qsizetype format4 = -1;
    qsizetype format12 = -1;
    for (int i = 0; i < tables; ++i) {
        const int platform = u16(cmap, 4 + i * 8);
        const int encoding = u16(cmap, 6 + i * 8);
        const qsizetype at = u32(cmap, 8 + i * 8);
        const int format = u16(cmap, at);
        // A format 12 subtable on the Windows or Unicode platform wins outright; otherwise a
        // format 4 subtable from a Windows Unicode BMP record or any Unicode-platform record is
        // used. A later matching record overrides an earlier one.
        if ((platform == 3 || platform == 0) && format == 12)
            format12 = at;
        else if ((platform == 3 && encoding == 1) || (platform == 0 && format == 4))
            format4 = format == 4 ? at : format4;
    }
    if (format12 >= 0) {
        const quint32 groups = u32(cmap, format12 + 12);
        // Each group maps a run of consecutive characters to consecutive glyphs; the group count
        // and each run's length are capped so a damaged table cannot make the loops unbounded.
        for (quint32 i = 0; i < groups && i < 100000; ++i) {
            const qsizetype at = format12 + 16 + i * 12;
            const quint32 start = u32(cmap, at), end = u32(cmap, at + 4), glyph = u32(cmap, at + 8);
            for (quint32 c = start; c <= end && c - start < 0x10000; ++c)
                add(c, glyph + (c - start));
        }
        return glyphs;
    }
    if (format4 < 0)
        return glyphs;
    // Format 4 stores segCountX2 at byte 6, then parallel arrays of end codes, one reserved word,
    // start codes, deltas and range offsets, which is what these offsets step over.
    const int segments = u16(cmap, format4 + 6) / 2;
    const qsizetype ends = format4 + 14;
    const qsizetype starts = ends + segments * 2 + 2;
    const qsizetype deltas = starts + segments * 2;
    const qsizetype ranges = deltas + segments * 2;
    for (int s = 0; s < segments; ++s) {
        const quint32 end = u16(cmap, ends + s * 2), start = u16(cmap, starts + s * 2);
        const quint16 delta = u16(cmap, deltas + s * 2);
        const quint16 range = u16(cmap, ranges + s * 2);
        // 0xFFFF closes the final segment and is never treated as a character.
        for (quint32 c = start; c <= end && c != 0xffff; ++c) {
            quint32 g = 0;
            // With no range offset the glyph is the character plus delta modulo 65536. Otherwise
            // the range offset is a byte distance from this segment's own range-offset slot into
            // the glyph array, and a nonzero glyph found there still gets the delta added.
            if (range == 0) {
                g = quint16(c + delta);
            } else {
                g = u16(cmap, ranges + s * 2 + range + (c - start) * 2);
                if (g != 0)
                    g = quint16(g + delta);
            }
            add(c, g);
        }
    }
    return glyphs;
}

} // namespace

// Only faces with glyf and loca outlines are embeddable as TrueType; faces whose outlines are CFF
// have neither table.
bool PdfFonts::embeddable(const QRawFont &raw) {
    return raw.isValid() && !raw.fontTable("glyf").isEmpty() && !raw.fontTable("loca").isEmpty();
}

int PdfFonts::indexOf(const QRawFont &raw) {
    // Family, style name, weight and style form the key, so one face used at several sizes shares
    // one entry and one index.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(raw.familyName(), raw.styleName())
                            .arg(raw.weight())
                            .arg(int(raw.style()));
    const auto found = m_byKey.constFind(key);
    if (found != m_byKey.cend())
        return *found;
    auto f = std::make_unique<Font>();
    f->key = key;
    // The PDF font name drops spaces and a Regular or Book style, and any character outside
    // printable ASCII or among the PDF delimiters becomes an underscore; family "Foo Sans" with
    // style "Bold Italic" gives FooSans-BoldItalic.
    QString name = raw.familyName();
    if (!raw.styleName().isEmpty() && raw.styleName() != QLatin1String("Regular") &&
        raw.styleName() != QLatin1String("Book"))
        name += u'-' + raw.styleName();
    name.remove(u' ');
    for (const QChar c : name)
        f->name.append(c.unicode() > 0x20 && c.unicode() < 0x7f &&
                               !QStringLiteral("()<>[]{}/%#").contains(c)
                           ? char(c.unicode())
                           : '_');
    f->embeddable = embeddable(raw);
    // Tables the font lacks are left out of the map instead of being stored empty.
    for (const quint32 t : kTables) {
        const char name4[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
        const QByteArray table = raw.fontTable(name4);
        if (!table.isEmpty())
            f->tables.insert(t, table);
    }
    // operator[] inserts an empty table where one is missing, so the reads below see zeros instead
    // of failing.
    const QByteArray &head = f->tables[tag("head")];
    const QByteArray &hhea = f->tables[tag("hhea")];
    const QByteArray &hmtx = f->tables[tag("hmtx")];
    // unitsPerEm is floored at 16 so k stays finite on a missing or bad head. Metrics are scaled
    // to thousandths of the em: with 2048 units per em, k is about 0.488 and an advance of 1229
    // becomes 600.
    f->unitsPerEm = std::max<int>(16, u16(head, 18));
    f->numGlyphs = u16(f->tables[tag("maxp")], 4);
    const double k = 1000.0 / f->unitsPerEm;
    f->ascent = s16(hhea, 4) * k;
    f->descent = s16(hhea, 6) * k;
    for (int i = 0; i < 4; ++i)
        f->bbox[i] = s16(head, 36 + i * 2) * k;
    // Glyphs past numberOfHMetrics reuse the advance of the last full hmtx entry; metrics is at
    // least 1, so the index never goes negative.
    const int metrics = std::max<int>(1, u16(hhea, 34));
    f->widths.resize(f->numGlyphs);
    for (int g = 0; g < f->numGlyphs; ++g)
        f->widths[g] = static_cast<int>(std::lround(u16(hmtx, std::min(g, metrics - 1) * 4) * k));
    f->used.assign(f->numGlyphs, false);
    if (f->numGlyphs > 0)
        f->used[0] = true; // .notdef, which every font file keeps
    m_fonts.push_back(std::move(f));
    return *m_byKey.insert(key, static_cast<int>(m_fonts.size() - 1));
}

// Glyph ids stay unchanged. Unused glyphs remain in loca as zero-length entries, so ids already
// written in content streams still address the right outlines.
QByteArray PdfFonts::subset(const Font &font) {
    const QByteArray &glyf = font.tables.value(tag("glyf"));
    const std::vector<quint32> offsets = glyphOffsets(font);
    // Composite glyphs draw others: those are kept too.
    std::vector<bool> keep = font.used;
    std::vector<quint32> pending;
    for (int g = 0; g < font.numGlyphs; ++g)
        if (keep[g])
            pending.push_back(g);
    // Depth-first walk over composites. A glyph whose first int16, the contour count, is negative
    // lists its components after the 10-byte glyph header. Each component reached for the first
    // time is marked and queued, so chains of composites are followed and no glyph is queued
    // twice.
    while (!pending.empty()) {
        const quint32 g = pending.back();
        pending.pop_back();
        const quint32 start = offsets[g], end = offsets[g + 1];
        // Empty glyphs, glyphs running past glyf and simple glyphs have no components to follow.
        if (end <= start + 10 || end > quint32(glyf.size()) || s16(glyf, start) >= 0)
            continue;
        qsizetype at = start + 10;
        while (at + 4 <= qsizetype(end)) {
            const quint16 flags = u16(glyf, at);
            const quint16 part = u16(glyf, at + 2);
            if (part < font.numGlyphs && !keep[part]) {
                keep[part] = true;
                pending.push_back(part);
            }
            // A component record is flags, glyph index, then two arguments as words (flag 0x1) or
            // bytes, then an optional scale: one value (0x8), separate x and y (0x40) or a 2x2
            // matrix (0x80). Flag 0x20 means another component follows.
            at += 4 + ((flags & 0x1) ? 4 : 2);
            if (flags & 0x8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (!(flags & 0x20))
                break;
        }
    }
    QByteArray newGlyf;
    QByteArray newLoca;
    // glyf is rebuilt glyph by glyph, each kept outline padded to 4 bytes, with loca written in
    // the long format. A glyph not kept gets the same offset as the next one, that is, no outline.
    for (int g = 0; g < font.numGlyphs; ++g) {
        put32(newLoca, quint32(newGlyf.size()));
        const quint32 start = offsets[g], end = offsets[g + 1];
        if (keep[g] && end > start && end <= quint32(glyf.size())) {
            newGlyf.append(glyf.constData() + start, end - start);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    put32(newLoca, quint32(newGlyf.size()));

    // std::map keeps the tables sorted by tag, the ascending order the table directory requires.
    std::map<quint32, QByteArray> tables;
    for (auto it = font.tables.cbegin(); it != font.tables.cend(); ++it)
        tables[it.key()] = it.value();
    tables.erase(tag("cmap"));
    tables[tag("glyf")] = newGlyf;
    tables[tag("loca")] = newLoca;
    QByteArray &head = tables[tag("head")];
    // Only a full 54-byte head is edited. It switches indexToLocFormat to long, matching the new
    // loca, and zeroes checkSumAdjustment, which must be zero while the file checksum is taken.
    if (head.size() >= 54) {
        head[50] = 0; // long offsets in loca
        head[51] = 1;
        for (int i = 8; i < 12; ++i)
            head[i] = 0; // checkSumAdjustment, set below
    }

    // Directory search fields: power is the largest power of two not above the table count. Eight
    // tables give searchRange 128, entrySelector 3 and rangeShift 0; seven give 64, 2 and 48.
    const int count = static_cast<int>(tables.size());
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    put32(file, 0x00010000);
    put16(file, quint16(count));
    put16(file, quint16(power * 16));
    put16(file, quint16(log2));
    put16(file, quint16(count * 16 - power * 16));
    // Table data begins after the 12-byte header and 16 bytes per directory entry. Each offset is
    // rounded up to 4 bytes, matching the padding appended below.
    quint32 offset = 12 + 16 * count;
    qsizetype headAt = -1;
    for (const auto &[t, data] : tables) {
        put32(file, t);
        put32(file, checksum(data));
        put32(file, offset);
        put32(file, quint32(data.size()));
        if (t == tag("head"))
            headAt = offset;
        offset += (data.size() + 3) & ~3;
    }
    for (const auto &[t, data] : tables) {
        file.append(data);
        while (file.size() % 4)
            file.append('\0');
    }
    if (headAt >= 0) {
        // TrueType sets head's checkSumAdjustment, at byte 8 of head, so that the checksum of the
        // whole file comes to 0xB1B0AFBA.
        const quint32 adjustment = 0xB1B0AFBA - checksum(file);
        qToBigEndian<quint32>(adjustment, file.data() + headAt + 8);
    }
    return file;
}

// Consecutive used glyphs share one entry "first [w1 w2 ...]": glyphs 3, 4 and 9 used give "[3 [w3
// w4] 9 [w9] ]".
QByteArray PdfFonts::widthsArray(const Font &font) {
    QByteArray w = "[";
    int g = 0;
    while (g < font.numGlyphs) {
        if (!font.used[g]) {
            ++g;
            continue;
        }
        w += QByteArray::number(g) + " [";
        for (; g < font.numGlyphs && font.used[g]; ++g)
            w += QByteArray::number(font.widths[g]) + ' ';
        w.chop(1);
        w += "] ";
    }
    w += ']';
    return w;
}

// Glyph 0 is skipped. A glyph's recorded characters come first, and the font's own cmap, parsed at
// most once and only when needed, is the fallback. A glyph with neither gets no entry. The text is
// written as UTF-16 units in hex, so one glyph can map to several units.
QByteArray PdfFonts::toUnicode(const Font &font) {
    QHash<quint32, char32_t> fromCmap;
    bool cmapRead = false;
    QList<QByteArray> entries;
    const auto hex16 = [](QByteArray &out, quint16 v) {
        static const char digits[] = "0123456789ABCDEF";
        out.append(digits[v >> 12]).append(digits[(v >> 8) & 15]);
        out.append(digits[(v >> 4) & 15]).append(digits[v & 15]);
    };
    for (int g = 1; g < font.numGlyphs; ++g) {
        if (!font.used[g])
            continue;
        QString text = font.text.value(g);
        if (text.isEmpty()) {
            if (!cmapRead) {
                fromCmap = reverseCmap(font.tables.value(tag("cmap")));
                cmapRead = true;
            }
            const char32_t c = fromCmap.value(g);
            if (c == 0)
                continue;
            text = QString::fromUcs4(&c, 1);
        }
        QByteArray entry = "<";
        hex16(entry, quint16(g));
        entry += "> <";
        for (const QChar c : text)
            hex16(entry, c.unicode());
        entry += ">\n";
        entries.append(entry);
    }
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Entries are written in blocks of at most 100, the most one beginbfchar section may hold.
    for (qsizetype i = 0; i < entries.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, entries.size() - i);
        cmap += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype k = 0; k < n; ++k)
            cmap += entries[i + k];
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}
