// Binding of the settings file: the window placement and stored properties, the toolbar layout.
#include "barlayout.h"
#include "formstorage.h"
#include "inifile.h"
#include "mainwindow.h"
#include "prompter.h"
#include "barmanager.h"

#include <QAction>

namespace {

const QString kLayoutPrefix = QStringLiteral("fmMainVestora.dxBarManager.");

} // namespace

struct TfmMainVestora::SettingsState {
    FormStorage *storage = nullptr;
    BarManager *bars = nullptr;
    // The layout is saved once a run, and only after it was loaded: a window that was never
    // shown leaves the stored layout as it was.
    bool layoutLoaded = false;
    bool layoutSaved = false;

    // Destroyed first of the window's members, while the controls still exist: a window
    // destroyed without a close query (the application told to quit) saves here.
    ~SettingsState() {
        if (storage)
            storage->save(true);
    }
};

void TfmMainVestora::initSettings() {
    m_settings = std::make_unique<IniFile>(settingsPath());
    m_settingsState = std::make_shared<SettingsState>();
    m_settingsState->bars = findChild<BarManager *>("dxBarManager", Qt::FindDirectChildrenOnly);

    auto *storage = new FormStorage(this, this);
    storage->setObjectName("FormStorage");
    storage->setIniFileName(settingsPath());
    storage->setSection("TfmMainVestora");
    storage->setStoredProps({
        {"dxMultiSelect_Down",
         [this] { return QString(dxMultiSelect->isChecked() ? "True" : "False"); },
         [this](const QString &text) {
             if (text.compare("True", Qt::CaseInsensitive) == 0)
                 dxMultiSelect->setChecked(true);
             else if (text.compare("False", Qt::CaseInsensitive) == 0)
                 dxMultiSelect->setChecked(false);
         }},
        {"OpenDialogPrint_FileName", [this] { return m_openDialogPrintFileName; },
         [this](const QString &text) { m_openDialogPrintFileName = text; }},
        {"OpenDialog_FileName", [this] { return m_openDialogFileName; },
         [this](const QString &text) { m_openDialogFileName = text; }},
        {"SaveDialog_FileName", [this] { return m_saveDialogFileName; },
         [this](const QString &text) { m_saveDialogFileName = text; }},
        {"cxPageControl1_Width", [this] { return QString::number(cardPaneWidth()); },
         [this](const QString &text) { setCardPaneWidth(text.toInt()); }},
    });
    connect(storage, &FormStorage::restored, this, &TfmMainVestora::FormStorageRestorePlacement);
    connect(storage, &FormStorage::saveFailed, this,
            [this](const QString &message) { m_prompter->errorBox(this, message); });
    m_settingsState->storage = storage;

    connectCommand(aFirmName, &TfmMainVestora::aFirmNameExecute);
    connectCommand(aAbout, &TfmMainVestora::aAboutExecute);
}

void TfmMainVestora::dropSettingsState() {
    if (m_settingsState)
        m_settingsState->storage = nullptr;
    m_settingsState.reset();
}

void TfmMainVestora::restoreSettings() {
    // Centred as designed before the restore: a stored placement then moves the window, and a
    // restored maximized state is not undone by a later move.
    FormStorage::centreOnScreen(this);
    m_settingsState->storage->restore();
}

void TfmMainVestora::saveSettings() {
    m_settingsState->storage->save(false);
    // The toolbar layout goes right after the placement, before the base is disconnected.
    saveToolbarLayout();
}

void TfmMainVestora::loadToolbarLayout() {
    BarManager *bars = m_settingsState->bars;
    bars->apply(loadLayout(settingsPath(), kLayoutPrefix, bars->layout(),
                           [bars](const QString &name) { return bars->itemExists(name); }));
    m_settingsState->layoutLoaded = true;
}

void TfmMainVestora::saveToolbarLayout() {
    if (!m_settingsState->layoutLoaded || m_settingsState->layoutSaved)
        return;
    m_settingsState->layoutSaved = true;
    QString error;
    if (!saveLayout(settingsPath(), kLayoutPrefix, m_settingsState->bars->layout(), &error))
        m_prompter->errorBox(this, error);
}
