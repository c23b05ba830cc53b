#pragma once

#include "pdffont.h"
#include "preparedreport.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRawFont>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

// One page of a PDF as the file writer appends it: the contents already serialised and
// compressed, the images first met on this page encoded, the page size in points.
struct PdfPage {
    struct Stream {
        QByteArray dictionary; // without /Length
        QByteArray data;
    };
    struct Image {
        int index = 0; // /Im<index> in the shared resources
        Stream image;
        std::optional<Stream> mask; // alpha, referenced by the image as /SMask
    };
    QSize mediaBox;      // points
    QByteArray contents; // Flate-compressed
    std::vector<Image> images;
};

QByteArray deflate(const char *data, std::size_t length);
inline QByteArray deflate(const QByteArray &data) {
    return deflate(data.constData(), std::size_t(data.size()));
}

// Turns built pages into PDF page contents, drawing what paintItems draws on a 1200 dpi PDF:
// millimetres to dots, text on whole dots, one text operator per line. The fonts met are kept
// here; whoever reads them after the pages must hold lock() (the pages are encoded on another
// thread).
class PdfPageEncoder {
public:
    static constexpr double kDpi = 1200;

    PdfPageEncoder();
    ~PdfPageEncoder();
    PdfPage encode(const PreparedReport::Page &page, const QList<TextStyle> &styles);

    // Drops the calling thread's font engines; each thread that encoded pages calls it.
    void releaseFonts();
    std::mutex &lock() { return m_mutex; }
    PdfFonts &fonts() { return m_fonts; }

private:
    struct StyleFonts {
        QRawFont raw; // at the pixel size of the style on the page, in dots
        QFont qfont;  // for lines that need fallback fonts
    };
    const StyleFonts &styleFonts(const QList<TextStyle> &styles, int style);
    int fontIndex(const QRawFont &raw);
    int imageIndex(const QImage &image, PdfPage &page);

    PdfFonts m_fonts;
    std::mutex m_mutex;
    // Font engines belong to the thread that made them: pages may be encoded on the builder's
    // thread and on the writer's, each with fonts of its own.
    struct ThreadFonts {
        std::vector<std::optional<StyleFonts>> styleFonts;
        QList<TextStyle> styles; // those styleFonts were made for
        std::vector<std::pair<QRawFont, int>> known;
    };
    // Kept per thread and encoder, and dropped with the thread if not before.
    static std::map<quint64, ThreadFonts> &threadFonts();
    const quint64 m_id;
    ThreadFonts *m_current = nullptr; // the encoding thread's, while a page is encoded
    QHash<qint64, int> m_images;      // cacheKey → index
    int m_imageCount = 0;
    QImage m_device; // a 1200 dpi device the fallback lines are laid out for
    friend class PdfContent;
};
