#pragma once

#include "barcode.h"
#include "pagesource.h"
#include "reportdocument.h"

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRawFont>

#include <variant>
#include <vector>

struct TextStyle {
    QString family;
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    bool strikeOut = false;
    bool operator==(const TextStyle &) const = default;
};

// Built pages: lists of draw items in millimetres from each page's top left corner.
// paintPage is the one painting path for the preview, the printer and PDF.
class PreparedReport : public PageSource {
public:
    struct TextLine {
        QString text;
        QPointF baseline; // start of the baseline, mm from the text frame's own top left
        // The font's glyphs and their offsets (mm) along the baseline, as measured when the
        // page was built; empty when the text needs characters from other fonts.
        QList<quint32> glyphs;
        QList<float> offsets;
        double width = 0; // mm
    };
    struct TextItem {
        QRectF rect; // on the page
        int style = 0;
        bool rotated = false; // reads upwards; the frame's own width is then rect's height
        QString text;         // the whole text, for find
        QList<TextLine> lines;
        bool clip = false; // lines reach past the frame: painted clipped to rect
    };
    struct BoxItem {
        QRectF rect;
        QColor fill;
        Frame frame;
    };
    struct LineItem {
        QLineF line;
        double width = 0.2;
        QColor color;
    };
    struct ShapeItem {
        QRectF rect;
        ShapeContent shape;
    };
    struct PictureItem {
        QRectF rect; // already fitted to the image's aspect ratio
        QImage image;
    };
    struct BarcodeItem {
        QRectF rect;
        BarcodeType type = BarcodeType::Ean13;
        QString data;
        BarcodeOptions options;
        // Encoded while the page was built, for pages painted on another thread; else null.
        std::shared_ptr<const EncodedBarcode> encoded;
    };
    using Item = std::variant<TextItem, BoxItem, LineItem, ShapeItem, PictureItem, BarcodeItem>;
    struct Page {
        QSizeF sizeMm;
        std::vector<Item> items;
    };

    explicit PreparedReport(const QString &title, QList<TextStyle> styles = {},
                            std::vector<Page> pages = {})
        : m_title(title)
        , m_pages(std::move(pages))
        , m_styles(std::move(styles)) {}

    QString title() const override { return m_title; }
    int pageCount() const override { return static_cast<int>(m_pages.size()); }
    QSizeF pageSizeMm(int page) const override { return m_pages.at(page).sizeMm; }
    void paintPage(int page, QPainter *painter, const QRectF &target) const override;
    QList<TextRun> pageTexts(int page) const override;

    const Page &page(int index) const { return m_pages.at(index); }
    const TextStyle &style(int index) const { return m_styles.at(index); }
    const QList<TextStyle> &styles() const { return m_styles; }

private:
    QString m_title;
    std::vector<Page> m_pages;
    QList<TextStyle> m_styles;
};

// The font a style is measured and drawn with, at its own point size.
QFont fontForStyle(const TextStyle &style);
// The style's glyphs (no decorations: those are drawn as rectangles) at dotsPerMm device dots
// per millimetre: what measured lines are drawn with on every device.
QRawFont rawFontForStyle(const TextStyle &style, double dotsPerMm);

// Where a line drawn in raw gets its underline and strike-out: offsets of the rectangles' tops
// from the baseline, and their thickness.
struct LineDecorations {
    double underline = 0;
    double strikeOut = 0;
    double thickness = 1;
};
LineDecorations lineDecorations(const QRawFont &raw);
