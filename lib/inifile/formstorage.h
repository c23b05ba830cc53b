#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// One control property kept in the settings: its key (component "_" property, for example
// "dxMultiSelect_Down") and how to get and set it as text. The setter does its own conversion;
// whatever it throws is ignored.
struct StoredProperty {
    QString key;
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

// Keeps a top-level window's placement and a list of control properties in one section of a
// settings file, the way the window had them when it last closed.
//
// Hooking it to the window:
//   - attach() makes the storage restore at the window's first show event (before the window's
//     own showEvent runs) and save at each close event (before the window's own closeEvent);
//   - the window calls save(true) from its destructor, so a window destroyed without a close
//     (the application told to quit) still saves;
//   - alternatively the window calls restore() and save(false) itself.
// Only the first save after a restore writes anything; a storage that never restored (the window
// was never shown) never writes.
class FormStorage : public QObject {
    Q_OBJECT

public:
    explicit FormStorage(QWidget *window, QObject *parent = nullptr);

    QString iniFileName() const { return m_iniFileName; }
    void setIniFileName(const QString &path) { m_iniFileName = path; }
    // The section of the settings file, the window's class name.
    QString section() const { return m_section; }
    void setSection(const QString &section) { m_section = section; }
    QList<StoredProperty> storedProps() const { return m_storedProps; }
    void setStoredProps(const QList<StoredProperty> &props) { m_storedProps = props; }
    // The window's design centres it on its screen unless a stored placement is applied.
    bool isCentred() const { return m_centred; }
    void setCentred(bool centred) { m_centred = centred; }

    // Program keys in the storage's section. writeString throws IniWriteError.
    QString readString(const QString &key, const QString &defaultValue) const;
    void writeString(const QString &key, const QString &value);

    void attach();
    void restore();
    // Errors are reported through saveFailed and not thrown: the window goes on closing.
    void save(bool destroying);
    bool isRestored() const { return m_restored; }
    bool isSaved() const { return m_saved; }
    // True when the last restore moved or sized the window from the settings.
    bool placementApplied() const { return m_placementApplied; }

    static void centreOnScreen(QWidget *window);

Q_SIGNALS:
    // After the placement and the properties were restored; not raised when the stored state's
    // version says to restore nothing.
    void restored();
    void saveFailed(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool restorePlacement();
    void restoreProperties();
    void writePlacement(bool destroying);

    QPointer<QWidget> m_window;
    QString m_iniFileName;
    QString m_section;
    QList<StoredProperty> m_storedProps;
    bool m_centred = false;
    bool m_restored = false;
    bool m_saved = false;
    bool m_placementApplied = false;
};
