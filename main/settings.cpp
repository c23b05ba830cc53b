// The window's side of the settings binding: which control properties are kept, and when the
// binding restores and saves.
#include "barmanager.h"
#include "baselifecycle.h"
#include "commands.h"
#include "mainwindow.h"
#include "prompter.h"
#include "settingsbinding.h"

#include <QAction>

void TfmMainVestora::initSettings() {
    auto *bars = findChild<BarManager *>("dxBarManager", Qt::FindDirectChildrenOnly);
    // Each stored property pairs a key with a getter that turns the current value into text and a
    // setter that applies restored text.
    const QList<StoredProperty> props = {
        {"dxMultiSelect_Down",
         [this] { return QString(m_actions->dxMultiSelect->isChecked() ? "True" : "False"); },
         [this](const QString &text) {
             // Text other than True or False, in any letter case, leaves the check state as it is.
             if (text.compare("True", Qt::CaseInsensitive) == 0)
                 m_actions->dxMultiSelect->setChecked(true);
             else if (text.compare("False", Qt::CaseInsensitive) == 0)
                 m_actions->dxMultiSelect->setChecked(false);
         }},
        {"OpenDialogPrint_FileName", [this] { return m_openDialogPrintFileName; },
         [this](const QString &text) { m_openDialogPrintFileName = text; }},
        {"OpenDialog_FileName", [this] { return m_base->openDialogFileName; },
         [this](const QString &text) { m_base->openDialogFileName = text; }},
        {"SaveDialog_FileName", [this] { return m_base->saveDialogFileName; },
         [this](const QString &text) { m_base->saveDialogFileName = text; }},
        {"cxPageControl1_Width", [this] { return QString::number(cardPaneWidth()); },
         [this](const QString &text) { setCardPaneWidth(text.toInt()); }},
    };
    // Storage errors, such as a failed save, end in the default error box.
    m_settings = std::make_unique<SettingsBinding>(
        this, settingsPath(), bars, props,
        [this](const QString &message) { m_prompter->errorBox(this, message); });
    // FormStorageRestorePlacement runs each time the storage emits restored.
    connect(m_settings->storage(), &FormStorage::restored, this,
            &TfmMainVestora::FormStorageRestorePlacement);
}

// Goes through the binding, so it must not be called before initSettings has created m_settings.
QString TfmMainVestora::ReadString(const QString &key, const QString &defaultValue) const {
    return m_settings->readString(key, defaultValue);
}

void TfmMainVestora::WriteString(const QString &key, const QString &value) {
    m_settings->writeString(key, value);
}

QString TfmMainVestora::settingsPath() const {
    return m_files.settingsFile();
}

// The base opened last; without a FileName key the program's default base is used.
QString TfmMainVestora::ReadLastBasePath() const {
    return ReadString("FileName", m_files.defaultBase());
}

// The same FileName key that ReadLastBasePath reads.
void TfmMainVestora::SaveLastBasePath(const QString &path) {
    WriteString("FileName", path);
}
