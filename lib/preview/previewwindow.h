#pragma once

#include <QDialog>
#ifndef Q_MOC_RUN
#include "printcalibration.h"
#endif
#include <QPixmap>
#include <QRectF>

#include <functional>

class PageSource;
class PageView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QStatusBar;

// The modal preview of built pages: zoom, print, find and close, nothing else.
// Opens at page width ("По ширине").
class PreviewWindow : public QDialog {
    Q_OBJECT

public:
    enum Zoom { WholePage, PageWidth, Percent50, Percent75, Percent100, Percent150, Percent200 };

    // Asks the user about the printer; true goes on to print. The default is the system dialog.
    using PrintDialog = std::function<bool(QPrinter *printer, QWidget *parent)>;
    // Shows an error to the user. The default is a message box.
    using ErrorBox = std::function<void(const QString &text, QWidget *parent)>;
    // Asks the label a partly used sheet starts at, 1..perSheet; false cancels the print.
    using StartDialog = std::function<bool(int *start, int perSheet, QWidget *parent)>;
    // The pages built anew to start at that label; null when they could not be built. They
    // must live as long as the window.
    using Rebuild = std::function<const PageSource *(int start)>;
    // The calibration of a printer by its name.
    using CalibrationLookup = std::function<PrintCalibration(const QString &printerName)>;

    explicit PreviewWindow(const PageSource &pages, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    void setPrintDialog(PrintDialog dialog) { m_printDialog = std::move(dialog); }
    void setErrorBox(ErrorBox box) { m_errorBox = std::move(box); }
    void setStartDialog(StartDialog dialog) { m_startDialog = std::move(dialog); }
    // Pages of a sheet of perSheet labels, started at label start: printing asks for the
    // start label first and rebuilds the pages when it changes.
    void setStartLabel(int start, int perSheet, Rebuild rebuild);
    int startLabel() const { return m_start; }
    void setCalibrationLookup(CalibrationLookup lookup) { m_calibration = std::move(lookup); }
    const PageSource &pages() const { return *m_pages; }

    Zoom zoom() const;
    void setZoom(Zoom zoom);
    int currentPage() const;
    void goToPage(int page);
    // The page as drawn at the current zoom (rendered on first use, then cached).
    QPixmap pagePixmap(int page);
    // The last match of find: its page (-1 for none) and where it stands, in millimetres.
    int matchPage() const;
    QRectF matchRectMm() const;

Q_SIGNALS:
    // The print command sent every page to the printer.
    void pagesPrinted();

public Q_SLOTS:
    void print();
    void findFirst();
    void findNext();

private:
    class ViewportWatcher;

    void applyZoom();
    void find(int fromPage, int fromRun);
    void updatePageCounter();

    void setPages(const PageSource *pages);

    const PageSource *m_pages;
    PrintDialog m_printDialog;
    ErrorBox m_errorBox;
    StartDialog m_startDialog;
    Rebuild m_rebuild;
    CalibrationLookup m_calibration;
    int m_start = 1;
    int m_perSheet = 1;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QStatusBar *m_status = nullptr;
    QLabel *m_pageCounter = nullptr;
    int m_current = 0;
    bool m_scrolling = false; // our own scrolling, which keeps m_current as set
    int m_matchRun = -1;
};

// Shows the pages in the preview window and returns when it is closed; with no pages it shows
// nothing and returns QDialog::Rejected at once.
int showPreview(const PageSource &pages, QWidget *parent = nullptr);
