#pragma once

#include "formstorage.h"
#include "inifile.h"

#include <QList>
#include <QString>
#include <functional>

class BarManager;
class QMainWindow;

// The main window's settings: its section of the settings file, the window placement with the
// stored control properties, and the toolbar layout. Nothing is saved behind the window's
// back: the window calls save() at its close query, and saveWithoutCloseQuery() when it goes
// without one.
class SettingsBinding {
public:
    static const QString kSection;

    // errorBox shows a failed save; the window goes on closing.
    SettingsBinding(QMainWindow *window, const QString &path, BarManager *bars,
                    const QList<StoredProperty> &props,
                    std::function<void(const QString &)> errorBox);

    const QString &path() const { return m_path; }
    // Program keys of the window's section; writeString throws IniWriteError.
    QString readString(const QString &key, const QString &defaultValue) const;
    void writeString(const QString &key, const QString &value);

    FormStorage *storage() const { return m_storage; }
    // At the first show: the placement and the stored properties.
    void restore();
    // After restore(): the stored toolbar layout replaces the designed one.
    void loadToolbarLayout();
    // The close query: the placement, then the toolbar layout, once a run.
    void save();
    // A window going without a close query (the application told to quit) keeps its placement;
    // the toolbar layout stays as stored.
    void saveWithoutCloseQuery();

private:
    void saveToolbarLayout();

    QMainWindow *m_window;
    QString m_path;
    IniFile m_file;
    BarManager *m_bars;
    FormStorage *m_storage; // a child of the window
    std::function<void(const QString &)> m_errorBox;
    // The layout is saved once a run, and only after it was loaded: a window that was never
    // shown leaves the stored layout as it was.
    bool m_layoutLoaded = false;
    bool m_layoutSaved = false;
};
