/*
 * Builds the modal preview dialog. PreviewWindow holds the toolbar, scroll area and status bar.
 * PageView, the scroll area's widget, lays the pages out at one scale and caches pages it has
 * drawn. ViewportWatcher applies the fitting zooms again when the viewport is resized. m_current
 * is the page the counter shows; both goToPage and the scroll bar handler set it, and m_scrolling
 * marks the window's own scrolling so the handler leaves m_current alone. Printing, errors and the
 * start-label question go through replaceable function objects that default to the helpers below.
 */
#include "previewwindow.h"

#include "pagesource.h"
#include "printing.h"
#include "startlabeldialog.h"

#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const int pageGap = 12; // pixels around and between pages

bool defaultPrintDialog(QPrinter *printer, QWidget *parent, int pageCount) {
    QPrintDialog dialog(printer, parent);
    dialog.setMinMax(1, pageCount);
    return dialog.exec() == QDialog::Accepted;
}

void defaultErrorBox(const QString &text, QWidget *parent) {
    QMessageBox::critical(parent, QStringLiteral("Ошибка"), text);
}

// start is read and written: the dialog opens at the current value, and the value is replaced only
// when the user accepts.
bool defaultStartDialog(int *start, int perSheet, QWidget *parent) {
    StartLabelDialog dialog(*start, perSheet, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *start = dialog.start();
    return true;
}

} // namespace

// All pages one under another at one scale; each page is drawn into a pixmap when it first
// comes into view, and pixmaps far from the view are dropped.
class PageView : public QWidget {
public:
    PageView(const PageSource *pages, PreviewWindow *window)
        : QWidget(window)
        , m_pages(pages)
        , m_window(window) {
        // Strong focus lets the arrow and page keys reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Dark);
    }

    // The same scale is applied again to rebuild the page rects and drop the pixmaps of the old
    // pages. The match highlight is cleared, since it pointed into the old pages.
    void setPages(const PageSource *pages) {
        m_pages = pages;
        m_matchPage = -1;
        setScale(m_scale);
    }
    qreal scale() const { return m_scale; }
    // At 2 px/mm, A4 pages (210×297 mm) become 420×594 px rects at y = 12, 618, 1224 and so on,
    // and the widget is 444 px wide. expandedTo keeps a page of zero size from getting an empty
    // rect.
    void setScale(qreal pixelsPerMm) {
        m_scale = pixelsPerMm;
        m_cache.clear();
        m_rects.clear();
        int y = pageGap;
        int width = 0;
        for (int i = 0; i < m_pages->pageCount(); ++i) {
            const QSize size = (m_pages->pageSizeMm(i) * m_scale).toSize().expandedTo(QSize(1, 1));
            m_rects.append(QRect(QPoint(pageGap, y), size));
            y += size.height() + pageGap;
            width = std::max(width, size.width());
        }
        // Narrower pages stand in the middle of the column.
        for (QRect &r : m_rects)
            r.moveLeft(pageGap + (width - r.width()) / 2);
        resize(width + 2 * pageGap, y);
        update();
    }

    QRect pageRect(int page) const { return m_rects.value(page); }
    // Gives the last page whose top is at or above y; a y above the first page gives 0. This
    // relies on the rects running top to bottom, as setScale lays them out.
    int pageAt(int y) const {
        int page = 0;
        while (page + 1 < m_rects.size() && m_rects[page + 1].top() <= y)
            ++page;
        return page;
    }

    QPixmap pixmap(int page) {
        auto it = m_cache.find(page);
        if (it != m_cache.end())
            return *it;
        const QSize size = m_rects.value(page).size();
        const qreal ratio = devicePixelRatioF();
        // The pixmap is made at the screen's pixel ratio, so a 420×594 rect on a 2× screen is
        // 840×1188 device pixels. It is still drawn at 420×594, and paintPage gets the logical
        // size.
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_pages->paintPage(page, &painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        m_cache.insert(page, pixmap);
        return pixmap;
    }

    void setMatch(int page, const QRectF &rectMm) {
        m_matchPage = page;
        m_matchMm = rectMm;
        update();
    }
    int matchPage() const { return m_matchPage; }
    QRectF matchRectMm() const { return m_matchMm; }
    QRect matchRect() const {
        const QRectF r(m_matchMm.topLeft() * m_scale, m_matchMm.size() * m_scale);
        // Millimetres are scaled to pixels and shifted to the page's place; toAlignedRect rounds
        // outward.
        return r.toAlignedRect().translated(pageRect(m_matchPage).topLeft());
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        const QRect visible = visibleRegion().boundingRect();
        // The band in view, plus one view height above and one below. Pixmaps outside it are
        // dropped; those inside it are kept, so short scrolls need no new drawing.
        const QRect keep = visible.adjusted(0, -visible.height(), 0, visible.height());
        for (int i = 0; i < m_rects.size(); ++i) {
            const QRect r = m_rects[i];
            if (r.intersects(event->rect())) {
                painter.drawPixmap(r.topLeft(), pixmap(i));
                painter.setPen(palette().color(QPalette::Shadow));
                painter.drawRect(r.adjusted(-1, -1, 0, 0));
            } else if (!r.intersects(keep)) {
                m_cache.remove(i);
            }
        }
        // The highlight is drawn after the pages, so it lies on top, grown by 2 px on every side.
        if (m_matchPage >= 0) {
            painter.setPen(QPen(QColor(230, 120, 0), 2));
            painter.setBrush(QColor(255, 220, 0, 110));
            painter.drawRect(matchRect().adjusted(-2, -2, 2, 2));
        }
    }

    void keyPressEvent(QKeyEvent *event) override {
        // goToPage clamps the page, so Down on the last page and Up on the first stay where they
        // are.
        const int page = m_window->currentPage();
        switch (event->key()) {
        case Qt::Key_PageDown:
        case Qt::Key_Down:
        case Qt::Key_Right:
            m_window->goToPage(page + 1);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_Up:
        case Qt::Key_Left:
            m_window->goToPage(page - 1);
            break;
        case Qt::Key_Home:
            m_window->goToPage(0);
            break;
        case Qt::Key_End:
            m_window->goToPage(m_pages->pageCount() - 1);
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    const PageSource *m_pages;
    PreviewWindow *m_window;
    qreal m_scale = 1;
    QList<QRect> m_rects;
    QHash<int, QPixmap> m_cache;
    int m_matchPage = -1;
    QRectF m_matchMm;
};

class PreviewWindow::ViewportWatcher : public QObject {
public:
    explicit ViewportWatcher(PreviewWindow *window)
        : QObject(window)
        , m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Only WholePage and PageWidth depend on the viewport's size; they come first in Zoom,
        // hence <= PageWidth. Returning false lets the viewport handle the resize as well.
        if (event->type() == QEvent::Resize && m_window->zoom() <= PageWidth)
            m_window->applyZoom();
        return false;
    }

private:
    PreviewWindow *m_window;
};

PreviewWindow::PreviewWindow(const PageSource &pages, QWidget *parent)
    : QDialog(parent)
    , m_pages(&pages)
    , m_printDialog([this](QPrinter *printer, QWidget *parent) {
        // m_pages is read when the dialog opens, so after a rebuild the dialog offers the new page
        // count.
        return defaultPrintDialog(printer, parent, m_pages->pageCount());
    })
    , m_errorBox(defaultErrorBox)
    , m_startDialog(defaultStartDialog) {
    setModal(true);
    setWindowTitle(QStringLiteral("Предварительный просмотр - ") + pages.title());

    auto *toolBar = new QToolBar(this);
    m_zoomBox = new QComboBox(toolBar);
    m_zoomBox->addItems({QStringLiteral("Целая страница"), QStringLiteral("По ширине"),
                         QStringLiteral("50 %"), QStringLiteral("75 %"), QStringLiteral("100 %"),
                         QStringLiteral("150 %"), QStringLiteral("200 %")});
    // Item indexes equal Zoom values. This is set before currentIndexChanged is connected, so it
    // does not call applyZoom early.
    m_zoomBox->setCurrentIndex(PageWidth);
    // The box takes focus only on a click, not by Tab.
    m_zoomBox->setFocusPolicy(Qt::ClickFocus);
    toolBar->addWidget(m_zoomBox);
    QAction *printAction =
        toolBar->addAction(QStringLiteral("Печать"), this, &PreviewWindow::print);
    printAction->setShortcut(QKeySequence::Print);
    toolBar->addSeparator();
    m_findEdit = new QLineEdit(toolBar);
    m_findEdit->setPlaceholderText(QStringLiteral("Текст для поиска"));
    m_findEdit->setClearButtonEnabled(true);
    m_findEdit->setMaximumWidth(220);
    toolBar->addWidget(m_findEdit);
    toolBar->addAction(QStringLiteral("Найти"), this, &PreviewWindow::findFirst);
    QAction *nextAction =
        toolBar->addAction(QStringLiteral("Далее"), this, &PreviewWindow::findNext);
    nextAction->setShortcut(QKeySequence::FindNext);
    toolBar->addSeparator();
    toolBar->addAction(QStringLiteral("Закрыть"), this, &QDialog::reject);

    m_scroll = new QScrollArea(this);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(&pages, this);
    m_scroll->setWidget(m_view);
    m_scroll->viewport()->installEventFilter(new ViewportWatcher(this));

    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    m_pageCounter = new QLabel(m_status);
    m_status->addPermanentWidget(m_pageCounter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);

    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, &PreviewWindow::applyZoom);
    connect(m_findEdit, &QLineEdit::returnPressed, this, &PreviewWindow::findNext);
    // Changing the search text makes the next "Далее" start afresh from the current page.
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] { m_matchRun = -1; });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_scrolling)
            return;
        // The current page is the one a third of the way down the view: with a 600 px viewport and
        // the scroll bar at 1000, it is the page at y = 1200.
        m_current = m_view->pageAt(value + m_scroll->viewport()->height() / 3);
        updatePageCounter();
    });

    const QRect screen = this->screen()->availableGeometry();
    resize(screen.width() * 4 / 5, screen.height() * 4 / 5);
    // Run after the resize, so the fitting zooms measure a real viewport; later resizes come
    // through ViewportWatcher.
    applyZoom();
    m_view->setFocus();
}

PreviewWindow::~PreviewWindow() = default;

PreviewWindow::Zoom PreviewWindow::zoom() const {
    return Zoom(m_zoomBox->currentIndex());
}

void PreviewWindow::setZoom(Zoom zoom) {
    m_zoomBox->setCurrentIndex(zoom);
}

void PreviewWindow::applyZoom() {
    // The largest width and the largest height over all pages are used, so every page fits. For a
    // 1000×800 viewport and A4, the room is 976×776, widthScale is 4.65 and heightScale is 2.61,
    // and WholePage takes 2.61.
    QSizeF largest;
    for (int i = 0; i < m_pages->pageCount(); ++i)
        largest = largest.expandedTo(m_pages->pageSizeMm(i));
    // No pages, or pages of zero size, leave the view as it is.
    if (largest.isEmpty())
        return;
    const QSize room = m_scroll->viewport()->size() - QSize(2 * pageGap, 2 * pageGap);
    // max(1, …) keeps the scale positive when the viewport is smaller than the gaps.
    const qreal widthScale = std::max(1, room.width()) / largest.width();
    const qreal heightScale = std::max(1, room.height()) / largest.height();
    static const int percents[] = {0, 0, 50, 75, 100, 150, 200};
    qreal scale = 0;
    switch (zoom()) {
    case WholePage:
        scale = std::min(widthScale, heightScale);
        break;
    case PageWidth:
        scale = widthScale;
        break;
    default:
        // 100 % is the paper's real size on the screen.
        scale = logicalDpiX() / 25.4 * percents[zoom()] / 100;
    }
    // The view starts with no rects, so the first call always lays the pages out, even at scale 1.
    // After that an unchanged scale, as with a fixed percent on resize, does nothing.
    if (qFuzzyCompare(scale, m_view->scale()) && m_view->pageRect(0).isValid())
        return;
    // Resizing the view moves the scroll bar; the page in view stays the current one.
    m_scrolling = true;
    m_view->setScale(scale);
    m_scrolling = false;
    // The view is scrolled back to the top of the page that was current before the scale changed.
    goToPage(m_current);
}

int PreviewWindow::currentPage() const {
    return m_current;
}

void PreviewWindow::goToPage(int page) {
    // With no pages the page is 0.
    m_current = std::clamp(page, 0, std::max(0, m_pages->pageCount() - 1));
    m_scrolling = true;
    // The first page's top is pageGap, so its value is 0; each page lands one gap below the top of
    // the view.
    m_scroll->verticalScrollBar()->setValue(m_view->pageRect(m_current).top() - pageGap);
    m_scrolling = false;
    updatePageCounter();
}

QPixmap PreviewWindow::pagePixmap(int page) {
    // Pages out of range give a null pixmap rather than reaching the view.
    return page >= 0 && page < m_pages->pageCount() ? m_view->pixmap(page) : QPixmap();
}

int PreviewWindow::matchPage() const {
    return m_view->matchPage();
}

QRectF PreviewWindow::matchRectMm() const {
    return m_view->matchRectMm();
}

void PreviewWindow::updatePageCounter() {
    m_pageCounter->setText(
        QStringLiteral("Страница %1 из %2").arg(m_current + 1).arg(m_pages->pageCount()));
}

void PreviewWindow::setStartLabel(int start, int perSheet, Rebuild rebuild) {
    m_start = start;
    m_perSheet = perSheet;
    m_rebuild = std::move(rebuild);
}

void PreviewWindow::setPages(const PageSource *pages) {
    m_pages = pages;
    m_view->setPages(pages);
    m_matchRun = -1;
    goToPage(0);
}

void PreviewWindow::print() {
    // A sheet of labels may be partly used: the tags then start further on.
    if (m_rebuild && m_perSheet > 1) {
        int start = m_start;
        if (!m_startDialog(&start, m_perSheet, this))
            return;
        if (start != m_start) {
            const PageSource *rebuilt = m_rebuild(start);
            if (!rebuilt)
                return;
            m_start = start;
            // setPages also resets find and shows the first page.
            setPages(rebuilt);
        }
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    setPrinterPage(&printer, *m_pages, 0);
    if (!m_printDialog(&printer, this))
        return;
    // Read after the dialog: the printer chosen there is the one that prints.
    const PrintCalibration calibration =
        m_calibration && printer.outputFormat() == QPrinter::NativeFormat
            ? m_calibration(printer.printerName())
            : PrintCalibration();
    QString error;
    // printPages fills error when it fails; pagesPrinted is sent only on success.
    if (!printPages(*m_pages, &printer, &error, calibration))
        m_errorBox(error, this);
    else
        Q_EMIT pagesPrinted();
}

void PreviewWindow::findFirst() {
    m_matchRun = -1;
    find(m_current, 0);
}

void PreviewWindow::findNext() {
    // With no earlier match, the search starts at the current page's first run; otherwise it
    // starts just after the last match on that match's page.
    if (m_matchRun < 0)
        find(m_current, 0);
    else
        find(m_view->matchPage(), m_matchRun + 1);
}

// Looks through the page texts from (fromPage, fromRun) to the end, then from the first page
// back to where it started.
void PreviewWindow::find(int fromPage, int fromRun) {
    const QString text = m_findEdit->text();
    const int count = m_pages->pageCount();
    if (text.isEmpty() || count == 0)
        return;
    // k runs up to count, so the last pass comes back to fromPage and covers only the runs before
    // fromRun. With 3 pages and a start at page 1 run 2, the order is page 1 from run 2, then page
    // 2, page 0, and page 1 runs 0–1.
    for (int k = 0; k <= count; ++k) {
        const int page = (fromPage + k) % count;
        const QList<PageSource::TextRun> runs = m_pages->pageTexts(page);
        const int begin = k == 0 ? fromRun : 0;
        // fromRun can exceed the run count, hence the min.
        const int end = k == count ? std::min<int>(fromRun, runs.size()) : runs.size();
        for (int run = begin; run < end; ++run) {
            if (runs[run].text.contains(text, Qt::CaseInsensitive)) {
                m_matchRun = run;
                m_view->setMatch(page, runs[run].rectMm);
                // goToPage puts the page's top in view, then ensureVisible scrolls so the match
                // and a margin show. m_scrolling keeps the current page on the match's page.
                goToPage(page);
                const QRect r = m_view->matchRect();
                m_scrolling = true;
                m_scroll->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + pageGap,
                                        r.height() / 2 + pageGap);
                m_scrolling = false;
                m_status->clearMessage();
                return;
            }
        }
    }
    // With no match the highlight is cleared, and the next findNext starts from the current page.
    m_matchRun = -1;
    m_view->setMatch(-1, {});
    m_status->showMessage(QStringLiteral("Текст не найден"));
}

int showPreview(const PageSource &pages, QWidget *parent) {
    // A source with no pages never opens the window.
    if (pages.pageCount() == 0)
        return QDialog::Rejected;
    PreviewWindow window(pages, parent);
    return window.exec();
}
