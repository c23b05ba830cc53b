#pragma once

#include "commands.h"
#include "pricehistory.h"
#include "programfiles.h"
#include "table.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class BaseData;
class BaseLifecycle;
class Prompter;
class SettingsBinding;
class FormStorage;
class JournalGrid;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class Report;
class TagPrinting;

// The main window: journal, reference lists, card pane and the command table. Its parts are
// objects it owns: the command table and its runner (commands.h), the base lifecycle
// (baselifecycle.h), the tag printing (tagprinting.h) and the settings binding
// (settingsbinding.h); the handlers named here hand the work to them.
class TfmMainVestora : public QMainWindow {
    Q_OBJECT

public:
    // programFolder: where Vestora.dat and Template/ are, and the settings file and the default
    // base unless the folder is read-only (see ProgramFiles).
    // commandLineBase: the base path given on the command line (already unquoted), or empty.
    TfmMainVestora(const QString &programFolder, const QString &commandLineBase, Prompter *prompter,
                   QWidget *parent = nullptr);
    ~TfmMainVestora() override;

    // The command table: every command of the window by its name (actions().aPrintSmall).
    const MainActions &actions() const { return *m_actions; }

    // Base lifecycle (baselifecycle.cpp: the BaseLifecycle part does the work).
    void OpenBase(const QString &path);
    void RefreshGroupList();
    // Asks "Сохранить изменения карточки «…»?" when the journal's card has unsaved changes and
    // saves (Да) or drops (Нет) them; false when the user chose Отмена. A failed save throws.
    bool confirmUnsavedCard();
    // The base in use, the organisation and the group list.
    BaseLifecycle *base() const { return m_base.get(); }

    // Settings of this window's section.
    QString ReadString(const QString &key, const QString &defaultValue) const;
    void WriteString(const QString &key, const QString &value);
    void SaveLastBasePath(const QString &path);

    // For the print runs: the values of the tag's named fields (printing.cpp), and what the base
    // keeps of prices (pricecommands.cpp).
    void frReportGetValue(const QString &name, QVariant &value);
    // Marks the cards' tags printed at these prices; a failure is shown, printing goes on.
    void markTagsPrinted(const QList<PrintedTag> &tags);
    // Every card's latest price change; empty when the base keeps no history.
    QHash<qint64, PriceChange> lastPriceChanges() const;
    // The report object the print runs load their templates into.
    Report *report() const;

    // State other parts and tests read.
    const QString &programFolder() const { return m_files.programFolder(); }
    const ProgramFiles &programFiles() const { return m_files; }
    const QStringList &groupList() const;
    bool terminationRequested() const;
    BaseData *data() const { return m_data; }
    JournalGrid *journalGrid() const { return dxDBGrid1; }
    Prompter *prompter() const { return m_prompter; }
    QString settingsPath() const;
    int cardPaneWidth() const;
    void setCardPaneWidth(int width);
    QMenu *popupMenu() const { return LMDPopupMenuFile; }
    QTabWidget *pageControl() const { return cxPageControl2; }
    QToolBar *toolBar() const { return m_toolBar; }
    QString templateFolder() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The command table binds the handlers below.
    friend class MainActions;

    // Base lifecycle.
    void dxBaseOpenClick();
    void dxBaseNewClick();
    void aBaseSaveAsExecute();
    QString MainCaption() const;
    bool CopyBaseFile(const QString &source, const QString &destination);
    // Closes and opens the journal again; a base that another program keeps busy throws before
    // anything is closed, so the journal keeps what it showed.
    void reopenJournal();
    QString ReadLastBasePath() const;

    // Journal (journal.cpp).
    void tblCardNewRecord(Table &table);
    void tblCardBeforePost(Table &table);
    void tblCardAfterPost(Table &table);
    void dxBarDBNavInsert1Click();
    void dxBarDBNavDelete1Click();
    void dxBarDBNavRefresh1Click();
    void dxMultiSelectClick();
    void FormStorageRestorePlacement();
    void aSelectAllExecute();

    // Reference lists (references.cpp).
    bool tblContragentBeforeDelete(Table &table);
    bool tblCountryBeforeDelete(Table &table);
    bool tblMarkBeforeDelete(Table &table);

    // Printing (printing.cpp, designer.cpp).
    void PrintTags(const QString &templatePath);
    void aPrintLagreExecute();
    void aPrintMidleExecute();
    void aPrintSmallExecute();
    void aPrintMahualExecute();
    void aPrintMasterExecute();
    void aDesignerReportExecute();

    // Price changes (pricecommands.cpp).
    void aSelectChangedPricesExecute();
    void aChangePricesExecute();
    void aPriceHistoryExecute();

    // Marking codes (markcodes.cpp).
    void aImportMarkCodesExecute();
    void aPrintMarkCodesExecute();
    // "Коды маркировки: N, напечатано M" of the current card, for the card pane.
    QLabel *markCodeCountLabel();
    void updateMarkCodeCount();

    // Dialogs (dialogcommands.cpp).
    void aFirmNameExecute();
    void aAboutExecute();
    void dxCloseClick();

    void FormShow();
    void FormClose();
    void createLayout();
    void bindData();
    void updateNavigator();
    // Runs a command: errors that reach here are shown in the application's error box.
    void runCommand(const std::function<void()> &command);
    // The data layer and the widgets bound to it go in a safe order.
    void tearDown(bool whole);
    // Parts of the window kept in their own files; each init runs once during construction.
    void initPrinting(); // printing.cpp
    // False, after telling the user why, when the base keeps no price history.
    bool priceHistoryReady();
    void initSettings(); // settings.cpp: binds the settings file and the window placement
    void createReferenceTabs();
    void createBars(); // bars.cpp
    bool confirmReferenceDelete(Table &table);

    ProgramFiles m_files;
    Prompter *m_prompter;
    BaseData *m_data = nullptr;

    // The window's parts.
    std::unique_ptr<CommandRunner> m_commands;
    MainActions *m_actions = nullptr; // a child of the window, as its actions
    std::unique_ptr<BaseLifecycle> m_base;
    std::unique_ptr<TagPrinting> m_printing;
    std::unique_ptr<SettingsBinding> m_settings;

    bool m_shownOnce = false;
    bool m_closed = false;

    // Dialog file names remembered between runs (the base dialogs' are the base part's).
    QString m_openDialogPrintFileName;

    // Widgets.
    QToolBar *m_toolBar = nullptr;
    QTabWidget *cxPageControl1 = nullptr;
    QTabWidget *cxPageControl2 = nullptr;
    QSplitter *Splitter1 = nullptr;
    JournalGrid *dxDBGrid1 = nullptr;
    QMenu *LMDPopupMenuFile = nullptr;
    QLabel *m_markCodeCount = nullptr;
};
