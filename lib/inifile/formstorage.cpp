#include "formstorage.h"

#include "inifile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Windows placement values: show commands 1, 5 and 9 and any unknown one mean normal.
constexpr int restoreToMaximized = 2; // the Flags bit
constexpr int showNormal = 1;
constexpr int showMinimized = 2;
constexpr int showMaximized = 3;

const QString unknownMinMaxPos = QStringLiteral("-1,-1,-1,-1");

QString screenSizeSuffix(const QScreen *screen) {
    const QSize size = screen ? screen->geometry().size() : QSize();
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

int pixelsPerInch(const QScreen *screen) {
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

int placementFlags(const QWidget *window) {
    return window->isMinimized() && window->isMaximized() ? restoreToMaximized : 0;
}

// "left,top,right,bottom"; a number that is missing or not a number keeps its default.
QList<int> parseNumbers(const QString &text, const QList<int> &defaults) {
    const QStringList parts = text.split(u',');
    QList<int> numbers = defaults;
    for (qsizetype i = 0; i < numbers.size() && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        if (ok)
            numbers[i] = n;
    }
    return numbers;
}

// As the Windows placement call does: a window that would land on no screen at all comes back
// to the top left of its own screen.
QRect keptOnScreen(QRect rect, const QScreen *screen) {
    const auto screens = QGuiApplication::screens();
    const bool visible = std::any_of(screens.cbegin(), screens.cend(), [&](const QScreen *s) {
        return s->availableGeometry().intersects(rect);
    });
    if (!visible && screen)
        rect.moveTopLeft(screen->availableGeometry().topLeft());
    return rect;
}

} // namespace

FormStorage::FormStorage(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window) {}

QString FormStorage::readString(const QString &key, const QString &defaultValue) const {
    return IniFile(m_iniFileName).readString(m_section, key, defaultValue);
}

void FormStorage::writeString(const QString &key, const QString &value) {
    IniFile(m_iniFileName).writeString(m_section, key, value);
}

void FormStorage::attach() {
    if (m_window)
        m_window->installEventFilter(this);
}

bool FormStorage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window) {
        if (event->type() == QEvent::Show && !m_restored)
            restore();
        else if (event->type() == QEvent::Close)
            save(false);
    }
    return QObject::eventFilter(watched, event);
}

void FormStorage::restore() {
    if (!m_window)
        return;
    const bool wanted = IniFile(m_iniFileName).readInteger(m_section, "FormVersion", 0) >= 0;
    m_placementApplied = wanted && restorePlacement();
    if (m_centred && !m_placementApplied)
        centreOnScreen(m_window);
    if (wanted) {
        restoreProperties();
        Q_EMIT restored();
    }
    m_restored = true;
}

bool FormStorage::restorePlacement() {
    const IniFile ini(m_iniFileName);
    const QScreen *screen = m_window->screen();
    const QString suffix = screenSizeSuffix(screen);
    // Keys saved at this screen size first, then those of the last save at any size.
    const auto readPosition = [&](const QString &key) {
        const std::optional<QString> sized = ini.readValue(m_section, key + suffix);
        return sized ? sized : ini.readValue(m_section, key);
    };

    const int flags = ini.readInteger(m_section, "Flags", placementFlags(m_window));
    const bool minMaxFound = readPosition("MinMaxPos").has_value();
    const std::optional<QString> normPos = readPosition("NormPos");

    bool applied = false;
    const int ppi = pixelsPerInch(screen);
    if ((minMaxFound || normPos) && ini.readInteger(m_section, "PixelsPerInch", ppi) == ppi) {
        const QRect current = m_window->geometry();
        QList<int> n = parseNumbers(normPos.value_or(QString()),
                                    {current.x(), current.y(), current.x() + current.width(),
                                     current.y() + current.height()});
        if (m_window->minimumSize() == m_window->maximumSize()) {
            n[2] = n[0] + current.width();
            n[3] = n[1] + current.height();
        }
        if (n[0] < n[2]) {
            m_window->setGeometry(
                keptOnScreen(QRect(n[0], n[1], n[2] - n[0], n[3] - n[1]), screen));
            applied = true;
        }
    }

    switch (ini.readInteger(m_section, "ShowCmd", 0)) {
    case showMinimized:
    case 6: // minimized without activation
    case 7:
        // A minimized main window is shown first and minimized after, as the taskbar expects;
        // the Flags bit keeps "maximized" for when it comes back.
        m_window->setWindowState(flags & restoreToMaximized ? Qt::WindowMaximized
                                                            : Qt::WindowNoState);
        QMetaObject::invokeMethod(m_window, &QWidget::showMinimized, Qt::QueuedConnection);
        break;
    case showMaximized:
        m_window->setWindowState(Qt::WindowMaximized);
        break;
    default:
        m_window->setWindowState(Qt::WindowNoState);
        break;
    }
    return applied;
}

void FormStorage::restoreProperties() {
    const IniFile ini(m_iniFileName);
    for (const StoredProperty &prop : std::as_const(m_storedProps)) {
        try {
            prop.set(ini.readString(m_section, prop.key, prop.get()).trimmed());
        } catch (...) {
            // A stored value the control does not take is left out, like a missing one.
        }
    }
}

void FormStorage::save(bool destroying) {
    if (!m_window || !m_restored || m_saved)
        return;
    // Set first: a save that failed is reported once, not again when the window is destroyed.
    m_saved = true;
    try {
        writePlacement(destroying);
        IniFile ini(m_iniFileName);
        for (const StoredProperty &prop : std::as_const(m_storedProps))
            ini.writeString(m_section, prop.key, prop.get().trimmed());
    } catch (const IniWriteError &error) {
        Q_EMIT saveFailed(error.message());
    } catch (const std::exception &error) {
        Q_EMIT saveFailed(QString::fromUtf8(error.what()));
    }
}

void FormStorage::writePlacement(bool destroying) {
    IniFile ini(m_iniFileName);
    const QScreen *screen = m_window->screen();
    const QString suffix = screenSizeSuffix(screen);
    const int showCmd = m_window->isMinimized()   ? showMinimized
                        : m_window->isMaximized() ? showMaximized
                                                  : showNormal;
    const QRect normal = m_window->normalGeometry();
    const QString normPos = QStringLiteral("%1,%2,%3,%4")
                                .arg(normal.x())
                                .arg(normal.y())
                                .arg(normal.x() + normal.width())
                                .arg(normal.y() + normal.height());

    ini.writeInteger(m_section, "FormVersion", 0);
    ini.writeInteger(m_section, "Flags", placementFlags(m_window));
    ini.writeInteger(m_section, "ShowCmd", showCmd);
    ini.writeInteger(m_section, "PixelsPerInch", pixelsPerInch(screen));
    // Qt knows no minimized or maximized icon position: written as Windows writes them unset.
    ini.writeString(m_section, "MinMaxPos" + suffix, unknownMinMaxPos);
    ini.writeString(m_section, "MinMaxPos", unknownMinMaxPos);
    ini.writeString(m_section, "NormPos" + suffix, normPos);
    ini.writeString(m_section, "NormPos", normPos);
    ini.writeString(m_section, "Visible", destroying ? "1" : "0");
}

void FormStorage::centreOnScreen(QWidget *window) {
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->geometry().center());
    window->move(frame.topLeft());
}
