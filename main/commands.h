#pragma once

#include <QObject>
#include <functional>

class EditActions;
class Prompter;
class QAction;
class QWidget;
class TfmMainVestora;

// How the window runs its commands: an error that reaches the command's end is shown in the
// application's error box and the program carries on.
class CommandRunner {
public:
    CommandRunner(QWidget *window, Prompter *prompter);

    void run(const std::function<void()> &command) const;
    // The action's trigger runs the command.
    void connect(QAction *action, std::function<void()> command) const;

private:
    QWidget *m_window;
    Prompter *m_prompter;
};

// The window's command table (ActionList1): every command made from one table in commands.cpp
// with its caption, hint, shortcut, icon and the window's handler it runs (through the
// runner). The actions are added to the window, so their shortcuts work wherever the focus is
// in it, and are found by name among its children. Commands of other parts (import, server,
// calibration) make their own actions and are placed beside these in bars.cpp.
class MainActions : public QObject {
    Q_OBJECT

public:
    MainActions(TfmMainVestora *window, const CommandRunner &runner);

    // Every action of the table, in its order.
    const QList<QAction *> &all() const { return m_all; }

    QAction *dxEditCut1 = nullptr;
    QAction *dxEditCopy1 = nullptr;
    QAction *dxEditPaste1 = nullptr;
    QAction *dxEditUndo1 = nullptr;
    QAction *dxEditRedo1 = nullptr;
    QAction *dxEditClear1 = nullptr;
    QAction *dxEditSelectAll1 = nullptr;
    QAction *aPrintMaster = nullptr;
    QAction *aFirmName = nullptr;
    QAction *aBaseNew = nullptr;
    QAction *aBaseSaveAs = nullptr;
    QAction *aBaseOpen = nullptr;
    QAction *aExit = nullptr;
    QAction *DataSetDelete1 = nullptr;
    QAction *aPrintSmall = nullptr;
    QAction *aPrintMidle = nullptr;
    QAction *aPrintLagre = nullptr;
    QAction *aPrintMahual = nullptr;
    QAction *aDesignerReport = nullptr;
    QAction *aAbout = nullptr;
    QAction *aSelectChangedPrices = nullptr;
    QAction *aChangePrices = nullptr;
    QAction *aPriceHistory = nullptr;
    QAction *aImportMarkCodes = nullptr;
    QAction *aPrintMarkCodes = nullptr;
    QAction *aSelectAll = nullptr;
    QAction *dxMultiSelect = nullptr;
    QAction *dxBarDBNavInsert1 = nullptr;
    QAction *dxBarDBNavEdit1 = nullptr;
    QAction *dxBarDBNavPost1 = nullptr;
    QAction *dxBarDBNavCancel1 = nullptr;
    QAction *dxBarDBNavRefresh1 = nullptr;
    QAction *dxBarDBNavFirst1 = nullptr;
    QAction *dxBarDBNavPrev1 = nullptr;
    QAction *dxBarDBNavNext1 = nullptr;
    QAction *dxBarDBNavLast1 = nullptr;

private:
    QList<QAction *> m_all;
    EditActions *m_editActions = nullptr; // the seven edit commands act on the focused editor
};
