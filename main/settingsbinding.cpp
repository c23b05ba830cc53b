/*
 * Ties the main window to its settings file: a FormStorage child of the window restores and saves
 * the stored properties and placement in the TfmMainVestora section, direct reads and writes go
 * through the same file object, and the toolbar layout is loaded and saved under its own key
 * prefix. Save failures reach the error box the caller supplied.
 */
#include "settingsbinding.h"

#include "barlayout.h"
#include "barmanager.h"

#include <QMainWindow>

namespace {

// Prefix of the toolbar layout's keys in the settings file.
const QString kLayoutPrefix = QStringLiteral("fmMainVestora.dxBarManager.");

} // namespace

const QString SettingsBinding::kSection = QStringLiteral("TfmMainVestora");

SettingsBinding::SettingsBinding(QMainWindow *window, const QString &path, BarManager *bars,
                                 const QList<StoredProperty> &props,
                                 std::function<void(const QString &)> errorBox)
    : m_window(window)
    , m_path(path)
    , m_file(path)
    , m_bars(bars)
    , m_storage(new FormStorage(window, window))
    , m_errorBox(std::move(errorBox)) {
    m_storage->setObjectName("FormStorage");
    m_storage->setIniFileName(path);
    m_storage->setSection(kSection);
    m_storage->setStoredProps(props);
    // A failed save reaches the caller through m_errorBox, which decides how it is shown.
    QObject::connect(m_storage, &FormStorage::saveFailed, window,
                     [this](const QString &message) { m_errorBox(message); });
}

QString SettingsBinding::readString(const QString &key, const QString &defaultValue) const {
    return m_file.readString(kSection, key, defaultValue);
}

void SettingsBinding::writeString(const QString &key, const QString &value) {
    m_file.writeString(kSection, key, value);
}

void SettingsBinding::restore() {
    // Centred as designed before the restore: a stored placement then moves the window, and a
    // restored maximized state is not undone by a later move.
    FormStorage::centreOnScreen(m_window);
    m_storage->restore();
}

void SettingsBinding::loadToolbarLayout() {
    // itemExists lets loadLayout check each stored name against the bars that exist now.
    m_bars->apply(loadLayout(m_path, kLayoutPrefix, m_bars->layout(),
                             [this](const QString &name) { return m_bars->itemExists(name); }));
    m_layoutLoaded = true;
}

void SettingsBinding::save() {
    m_storage->save(false);
    // The toolbar layout goes right after the placement, before the base is disconnected.
    saveToolbarLayout();
}

void SettingsBinding::saveWithoutCloseQuery() {
    // True where save passes false; the toolbar layout is not saved here.
    m_storage->save(true);
}

void SettingsBinding::saveToolbarLayout() {
    // At most one save per binding, and only after a load, so the designed layout never replaces a
    // stored one that was not loaded.
    if (!m_layoutLoaded || m_layoutSaved)
        return;
    m_layoutSaved = true;
    QString error;
    if (!saveLayout(m_path, kLayoutPrefix, m_bars->layout(), &error))
        m_errorBox(error);
}
