/*
 * Writes a report to PDF either by painting each page through QPdfWriter or through its own
 * serialiser that appends pages already encoded by PdfPageEncoder. PdfFile writes the header,
 * keeps object numbers 1 to 4 for the catalog, page tree, shared resources and document
 * information, and appends each page's images, contents stream and page object as they arrive.
 * finish then adds the fonts and those four objects, then the cross-reference table and trailer.
 * writePdf takes the own path only when the engine asks for it, the environment does not force the
 * painter, the source is a PreparedReport or PageFlow, and every style's font is embeddable.
 * Output goes through a QSaveFile that is committed only on success.
 */
#include "pdfwriter.h"

#include "pageflow.h"
#include "pdfpage.h"

#include <QDateTime>
#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cstdio>

namespace {

// Dots per inch on the painter path; page rectangles come from mm * 1200 / 25.4, so 210 mm gives
// about 9921 dots.
constexpr int kResolution = 1200;

QPageSize pageSizeOf(const PageStream &pages, int page) {
    // ExactMatch keeps the millimetre size as given instead of snapping it to a nearby standard
    // size.
    return QPageSize(pages.pageSizeMm(page), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

QString failure(const QString &path, const QString &reason) {
    return QStringLiteral("Не удалось записать файл «%1»: %2.")
        .arg(QDir::toNativeSeparators(path), reason);
}

bool paintPdf(PageStream &pages, QSaveFile &file, QString *error) {
    QPdfWriter writer(&file);
    writer.setResolution(kResolution);
    writer.setTitle(pages.title());
    writer.setCreator(QStringLiteral("Веснота"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page's size has to be set before painter.begin; later pages change it just before
    // newPage.
    writer.setPageSize(pageSizeOf(pages, 0));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = failure(file.fileName(), QStringLiteral("не удалось начать документ PDF"));
        return false;
    }
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (i > 0) {
            writer.setPageSize(pageSizeOf(pages, i));
            writer.newPage();
        }
        const QSizeF mm = pages.pageSizeMm(i);
        const QRectF target(0, 0, mm.width() * kResolution / 25.4,
                            mm.height() * kResolution / 25.4);
        if (!pages.paintNextPage(&painter, target)) {
            // The painter is ended before returning, so the writer is closed even when a page
            // fails.
            painter.end();
            // A run over its budget says so itself; a stopped one leaves no file.
            if (error)
                *error = pages.error();
            return false;
        }
    }
    painter.end();
    return true;
}

QByteArray pdfText(const QString &text) {
    // UTF-16BE hex string with a byte order mark; OR-ing 0x10000 and dropping the first digit
    // gives four zero-padded digits, e.g. 'A' (0x41) becomes "10041" and then "0041". Each QChar
    // is one UTF-16 unit, so a surrogate pair yields two groups.
    QByteArray out = "<feff";
    for (const QChar c : text)
        out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1);
    return out + '>';
}

QByteArray real(double v) {
    // Six fixed decimals with trailing zeros and a bare point removed: 12.5 gives "12.500000" and
    // then "12.5"; 3.0 gives "3".
    QByteArray s = QByteArray::number(v, 'f', 6);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

// The file: objects appended as they come, the cross-reference table at the end.
// 1 catalog, 2 page tree, 3 resources shared by every page, 4 document information.
class PdfFile {
public:
    explicit PdfFile(QIODevice &device)
        : m_device(device) {
        // Entries 1 to 4 stay at -1 until finish writes the fixed objects; entry 0 is the
        // free-list head in the xref.
        m_offsets.resize(5, -1);
        write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    }
    bool ok() const { return m_ok; }

    int reserve() {
        // Numbers are handed out in sequence after 4; an offset is recorded only when begin writes
        // the object.
        m_offsets.push_back(-1);
        return static_cast<int>(m_offsets.size() - 1);
    }
    void object(int number, const QByteArray &body) {
        begin(number);
        write(body);
        write("\nendobj\n");
    }
    void stream(int number, const QByteArray &dictionary, const QByteArray &data) {
        begin(number);
        // /Length is added here from the data size, which is why PdfPage dictionaries leave it
        // out.
        write("<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n");
        write(data);
        write("\nendstream\nendobj\n");
    }
    static QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

    void page(const PdfPage &page) {
        // A mask is written before its image so the image dictionary can point to it with /SMask.
        // Every image goes into the shared resources as /Im<index>, so a later page can draw an
        // image that an earlier page encoded.
        for (const PdfPage::Image &image : page.images) {
            QByteArray dictionary = image.image.dictionary;
            if (image.mask) {
                const int mask = reserve();
                stream(mask, image.mask->dictionary, image.mask->data);
                dictionary += " /SMask " + ref(mask);
            }
            const int number = reserve();
            stream(number, dictionary, image.image.data);
            m_images.append("/Im" + QByteArray::number(image.index) + ' ' + ref(number) + ' ');
        }
        const int contents = reserve();
        stream(contents, "/Filter /FlateDecode", page.contents);
        const int number = reserve();
        object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                           QByteArray::number(page.mediaBox.width()) + ' ' +
                           QByteArray::number(page.mediaBox.height()) +
                           "] /Resources 3 0 R /Contents " + ref(contents) + " >>");
        m_kids.append(ref(number) + ' ');
        ++m_pages;
    }

    // Call once after all pages. Objects 1 to 4 have fixed numbers but are written last; this
    // works because the xref records each object's offset whatever the order.
    void finish(const PdfFonts &fonts, const QString &title) {
        QByteArray fontList;
        for (int i = 0; i < fonts.count(); ++i) {
            const PdfFonts::Font &font = fonts.font(i);
            // Fonts that cannot be embedded get no objects and no /F entry.
            if (!font.embeddable)
                continue;
            QByteArray name = "/";
            // Six-letter subset tag from the font index: letter k is (i / 26^k + 7k) mod 26, so
            // index 0 gives "AHOVCJ".
            for (int k = 0, n = i; k < 6; ++k, n /= 26)
                name += char('A' + (n + k * 7) % 26);
            name += '+' + font.name;
            // Each font yields five objects: the compressed font file, its descriptor, the CID
            // font, the ToUnicode CMap and the Type0 font. /F<i> keeps the font's index in
            // PdfFonts, the name the page contents use.
            const QByteArray file = PdfFonts::subset(font);
            const int fontFile = reserve();
            stream(fontFile,
                   "/Length1 " + QByteArray::number(file.size()) + " /Filter /FlateDecode",
                   deflate(file));
            const int descriptor = reserve();
            object(descriptor,
                   "<< /Type /FontDescriptor /FontName " + name + " /Flags 4 /FontBBox [" +
                       real(font.bbox[0]) + ' ' + real(font.bbox[1]) + ' ' + real(font.bbox[2]) +
                       ' ' + real(font.bbox[3]) + "] /ItalicAngle 0 /Ascent " + real(font.ascent) +
                       " /Descent " + real(font.descent) + " /CapHeight " + real(font.ascent) +
                       " /StemV 80 /FontFile2 " + ref(fontFile) + " >>");
            const int cidFont = reserve();
            object(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                "/Supplement 0 >> /FontDescriptor " +
                                ref(descriptor) + " /CIDToGIDMap /Identity /W " +
                                PdfFonts::widthsArray(font) + " >>");
            const int toUnicode = reserve();
            const QByteArray cmap = PdfFonts::toUnicode(font);
            stream(toUnicode, "/Filter /FlateDecode", deflate(cmap));
            const int type0 = reserve();
            object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                              " /Encoding /Identity-H /DescendantFonts [" + ref(cidFont) +
                              "] /ToUnicode " + ref(toUnicode) + " >>");
            fontList += "/F" + QByteArray::number(i) + ' ' + ref(type0) + ' ';
        }
        object(3, "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fontList +
                      ">> /XObject << " + m_images + ">> >>");
        object(2, "<< /Type /Pages /Kids [" + m_kids + "] /Count " + QByteArray::number(m_pages) +
                      " >>");
        object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        object(4, "<< /Title " + pdfText(title) + " /Creator " +
                      pdfText(QStringLiteral("Веснота")) + " /CreationDate (D:" +
                      QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss").toLatin1() +
                      "Z) >>");
        // The table starts at the current byte position, which startxref then points to.
        const qint64 xref = m_position;
        QByteArray table =
            "xref\n0 " + QByteArray::number(m_offsets.size()) + "\n0000000000 65535 f \n";
        char line[32];
        for (std::size_t i = 1; i < m_offsets.size(); ++i) {
            // Each entry is 20 bytes of fixed width. Offsets still at -1, for objects never
            // written, are printed as 0.
            std::snprintf(line, sizeof line, "%010lld 00000 n \n",
                          static_cast<long long>(std::max<qint64>(m_offsets[i], 0)));
            table += line;
        }
        write(table);
        write("trailer\n<< /Size " + QByteArray::number(m_offsets.size()) +
              " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    }

private:
    void begin(int number) {
        m_offsets[number] = m_position;
        write(QByteArray::number(number) + " 0 obj\n");
    }
    void write(const QByteArray &data) {
        // After the first short write m_ok stays false and later writes are skipped, but
        // m_position still advances.
        if (!m_ok)
            return;
        if (m_device.write(data) != data.size())
            m_ok = false;
        m_position += data.size();
    }

    QIODevice &m_device;
    qint64 m_position = 0;
    bool m_ok = true;
    std::vector<qint64> m_offsets;
    QByteArray m_kids;
    QByteArray m_images;
    int m_pages = 0;
};

// One style whose font, without underline or strike-out, cannot be embedded sends the whole
// document to the painter path.
bool embeddable(const QList<TextStyle> &styles) {
    for (const TextStyle &style : styles) {
        TextStyle plain = style;
        plain.underline = plain.strikeOut = false;
        if (!PdfFonts::embeddable(QRawFont::fromFont(fontForStyle(plain))))
            return false;
    }
    return true;
}

// Pages through our own writer; false with error set on failure.
bool writeOwnPdf(const std::function<std::optional<PdfPage>()> &next, PdfPageEncoder &encoder,
                 int pageCount, const QString &title, QSaveFile &file, QString *error,
                 const std::function<QString()> &stopped) {
    PdfFile pdf(file);
    // The loop also stops once a write has failed; finish still runs, and the error is then taken
    // from the file.
    for (int i = 0; i < pageCount && pdf.ok(); ++i) {
        const std::optional<PdfPage> page = next();
        // No page means the run was stopped, and the message comes from the stopped callback.
        if (!page) {
            if (error)
                *error = stopped();
            return false;
        }
        pdf.page(*page);
    }
    {
        // The fonts are read under the encoder's lock because pages may have been encoded on
        // another thread.
        const std::lock_guard lock(encoder.lock());
        pdf.finish(encoder.fonts(), title);
    }
    if (!pdf.ok()) {
        if (error)
            *error = failure(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

// VESTORA_PDF_ENGINE=painter: every PDF through QPdfWriter, should our own writer ever be
// in doubt.
PdfEngine engineFor(PdfEngine asked) {
    // Only the exact value "painter" overrides the requested engine.
    return qgetenv("VESTORA_PDF_ENGINE") == "painter" ? PdfEngine::Painter : asked;
}

} // namespace

bool writePdf(const PageSource &pages, const QString &path, QString *error, PdfEngine engine) {
    // The own path needs a PreparedReport with at least one page; any other source is wrapped in a
    // stream and painted.
    const auto *prepared = dynamic_cast<const PreparedReport *>(&pages);
    if (engineFor(engine) == PdfEngine::Own && prepared && prepared->pageCount() > 0 &&
        embeddable(prepared->styles())) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error)
                *error = failure(path, file.errorString());
            return false;
        }
        PdfPageEncoder encoder;
        int next = 0;
        // Pages are encoded in order on the calling thread, one per call. The lambda never returns
        // an empty page, so the stopped callback here just returns an empty string.
        const auto page = [&]() -> std::optional<PdfPage> {
            const int index = next++;
            return encoder.encode(prepared->page(index), prepared->styles());
        };
        if (!writeOwnPdf(page, encoder, prepared->pageCount(), prepared->title(), file, error,
                         [] { return QString(); }))
            return false;
        // Drops the font engines this thread made while encoding, once all pages are written.
        encoder.releaseFonts();
        if (!file.commit()) {
            if (error)
                *error = failure(path, file.errorString());
            return false;
        }
        return true;
    }
    PageSourceStream stream(pages);
    // No keep callback is passed, so this painter run is never cancelled after writing.
    return writePdf(stream, path, error, {}, PdfEngine::Painter);
}

bool writePdf(PageStream &pages, const QString &path, QString *error,
              const std::function<bool()> &keep, PdfEngine engine) {
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = failure(path, reason);
        return false;
    };
    if (pages.pageCount() == 0)
        return fail(QStringLiteral("в отчёте нет ни одной страницы"));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // PageFlow may hand over pages already encoded through the encoder set on it; pages without
    // one are encoded here.
    auto *flow = dynamic_cast<PageFlow *>(&pages);
    if (engineFor(engine) == PdfEngine::Own && flow && embeddable(flow->documentStyles())) {
        PdfPageEncoder encoder;
        flow->setPdfEncoder(&encoder);
        const auto page = [&]() -> std::optional<PdfPage> {
            PageFlow::BuiltPage built = flow->takeNextBuilt();
            if (!built.page)
                return std::nullopt;
            if (built.pdf)
                return std::move(built.pdf);
            return encoder.encode(built.page->page(0), built.page->styles());
        };
        const bool written = writeOwnPdf(page, encoder, pages.pageCount(), pages.title(), file,
                                         error, [&] { return pages.error(); });
        // The encoder is detached before it goes out of scope.
        flow->setPdfEncoder(nullptr);
        encoder.releaseFonts();
        if (!written)
            return false;
    } else if (!paintPdf(pages, file, error)) {
        return false;
    }
    // keep is checked only after everything is written; false discards the file and returns false
    // without setting error.
    if (keep && !keep()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
