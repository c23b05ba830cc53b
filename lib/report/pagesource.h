#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Built pages as the preview, the printer and the PDF writer see them.
class PageSource {
public:
    struct TextRun {
        QString text;
        QRectF rectMm; // where the text stands on its page, in millimetres from the top left
    };

    virtual ~PageSource() = default;
    virtual QString title() const = 0;
    virtual int pageCount() const = 0;
    virtual QSizeF pageSizeMm(int page) const = 0;
    // Paints the page so that it fills target (painter's logical coordinates).
    virtual void paintPage(int page, QPainter *painter, const QRectF &target) const = 0;
    virtual QList<TextRun> pageTexts(int page) const = 0;
};

// Pages handed out one at a time, in order, each painted once: a writer that takes them so
// holds one page however long the run. The sizes of all pages are known before the first.
class PageStream {
public:
    virtual ~PageStream() = default;
    virtual QString title() const = 0;
    virtual int pageCount() const = 0;
    virtual QSizeF pageSizeMm(int page) const = 0;
    // Paints the next page so that it fills target; false when there is none left or the run
    // stopped (error() then says why, when it failed).
    virtual bool paintNextPage(QPainter *painter, const QRectF &target) = 0;
    virtual QString error() const { return {}; }
};

// Kept pages handed out as a stream.
class PageSourceStream : public PageStream {
public:
    explicit PageSourceStream(const PageSource &pages)
        : m_pages(pages) {}
    QString title() const override { return m_pages.title(); }
    int pageCount() const override { return m_pages.pageCount(); }
    QSizeF pageSizeMm(int page) const override { return m_pages.pageSizeMm(page); }
    bool paintNextPage(QPainter *painter, const QRectF &target) override {
        if (m_next >= m_pages.pageCount())
            return false;
        m_pages.paintPage(m_next++, painter, target);
        return true;
    }

private:
    const PageSource &m_pages;
    int m_next = 0;
};
