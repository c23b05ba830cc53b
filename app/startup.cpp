/*
 * Makes the program known to a Linux desktop as the opener of *.cloth bases, and draws the splash
 * shown while the main window loads. RegisterBaseFileType first asks
 * BaseFileTypeRegisteredBySystem whether a system data folder already registers this very program.
 * If none does, it writes a MIME definition, an icon, a desktop entry and a mimeapps.list default
 * under the user's own XDG folders, each through writeFile so that a file already holding the same
 * bytes is not rewritten. The desktop entry is written before mimeapps.list, and a failure to
 * write it ends the registration, so the default never names an entry that was not written.
 * SplashWindow is a frameless, input-transparent frame that centres itself on the primary screen
 * when first shown.
 */
#include "startup.h"

#include "appicon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

// Both checks must pass: a lone quote fails the size check and stays as it is, `"a b"` becomes `a
// b`, and a quote at only one end is kept.
QString StripEnclosingChars(const QString &text) {
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

namespace {

// The same type name goes into the MIME definition, the desktop entry's MimeType line and the
// mimeapps.list key, so the three always agree.
const char *const kMimeType = "application/x-vestora-cloth";
// Used in three places: the file name written under the user's applications folder, the value
// mimeapps.list points to, and the entry read in system folders to detect a package registration.
const char *const kDesktopFile = "vestora.desktop";
// The package's own MIME file (the self-registration writes vestora-cloth.xml).
const char *const kPackageMimeFile = "mime/packages/vestora.xml";

// Unchanged is kept apart from Changed so a caller can skip follow-up work, such as rebuilding the
// MIME cache, when nothing was written.
enum class Written { Failed, Unchanged, Changed };

// A file that already holds the content is left alone: nothing is written at an ordinary start.
Written writeFile(const QString &path, const QByteArray &content) {
    // Parent folders are made first; when they cannot be made, the call fails before anything is
    // read or written.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Written::Failed;
    QFile existing(path);
    // A file that cannot be opened for reading, for example one not yet there, falls through to
    // the write.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return Written::Unchanged;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old content in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Written::Failed;
    f.write(content);
    return f.commit() ? Written::Changed : Written::Failed;
}

// Desktop entry Exec quoting: inside double quotes, `"`, `` ` ``, `$` and `\` are escaped.
QString quoteExec(const QString &path) {
    // Example: /opt/a$b comes out as "/opt/a\$b" inside double quotes; a path with blanks stays
    // one argument because the whole path is quoted.
    QString out;
    for (QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return '"' + out + '"';
}

// Sets one key of [Default Applications] in mimeapps.list, keeping everything else.
QByteArray withDefaultApplication(const QByteArray &old, const QByteArray &key,
                                  const QByteArray &value) {
    // A trailing newline makes split yield an empty last item; dropping it keeps the join below
    // from adding one more blank line each time the file is rewritten.
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray section = "[Default Applications]";
    const QByteArray entry = key + '=' + value;
    // Stays -1 until the section header is seen; the key is only looked for after that, and the
    // scan stops at the next section header.
    qsizetype sectionAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        if (t == section) {
            sectionAt = i;
            continue;
        }
        if (sectionAt >= 0 && t.startsWith('['))
            break;
        // An existing line for this key is replaced in place, so repeated runs leave a single
        // entry rather than duplicates.
        if (sectionAt >= 0 && t.startsWith(key + '=')) {
            lines[i] = entry;
            return lines.join('\n') + '\n';
        }
    }
    // Empty input ends up with no lines, so the result is just the header and the entry, each
    // followed by a newline. A section without the key gets the entry right under its header; a
    // file without the section gets both appended at the end.
    if (sectionAt >= 0)
        lines.insert(sectionAt + 1, entry);
    else
        lines << section << entry;
    return lines.join('\n') + '\n';
}

// The program a desktop entry's Exec line starts: its first word, quotes taken off.
QString execProgram(const QString &exec) {
    const QString line = exec.trimmed();
    // A quoted first word is read up to its closing quote, a backslash taking the next character
    // as it is: "/opt/my app/vestora" %f gives /opt/my app/vestora. A quote that is never closed
    // gives an empty string.
    if (line.startsWith(QLatin1Char('"'))) {
        QString out;
        for (qsizetype i = 1; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('\\') && i + 1 < line.size())
                out += line[++i];
            else if (line[i] == QLatin1Char('"'))
                return out;
            else
                out += line[i];
        }
        return {};
    }
    // Unquoted, the command is the text before the first blank, so "vestora %f" gives vestora.
    return line.section(QLatin1Char(' '), 0, 0);
}

} // namespace

bool BaseFileTypeRegisteredBySystem(const QString &programPath) {
    // canonicalFilePath resolves links and is empty for a path that does not exist, so a missing
    // program is never reported as registered.
    const QString program = QFileInfo(programPath).canonicalFilePath();
    if (program.isEmpty())
        return false;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // The user's own data folder is skipped, so the files RegisterBaseFileType writes there
        // never count as a system registration; folders without the package's MIME file are
        // skipped too.
        if (dir == own || !QFileInfo::exists(dir + '/' + kPackageMimeFile))
            continue;
        QFile entry(dir + "/applications/" + kDesktopFile);
        if (!entry.open(QIODevice::ReadOnly))
            continue;
        // Only the first Exec= line counts: the loop breaks after it whether or not it matches,
        // and the next folder is tried.
        for (const QByteArray &line : entry.readAll().split('\n')) {
            if (!line.startsWith("Exec="))
                continue;
            const QString command = execProgram(QString::fromUtf8(line.mid(5)));
            // A bare command name is looked up on PATH. Both sides are then compared as canonical
            // paths, so a link to the program still matches.
            const QString found =
                QFileInfo(command).isAbsolute() ? command : QStandardPaths::findExecutable(command);
            if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == program)
                return true;
            break;
        }
    }
    return false;
}

void RegisterBaseFileType(const QString &programPath) {
    if (BaseFileTypeRegisteredBySystem(programPath))
        return;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without either location there is nowhere to write, and the whole registration is skipped.
    if (dataHome.isEmpty() || configHome.isEmpty())
        return;

    const QByteArray mime =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                   "  <mime-type type=\"") +
        kMimeType +
        "\">\n"
        "    <comment>" +
        QStringLiteral("База данных ценников (одежда)").toUtf8() +
        "</comment>\n"
        "    <glob pattern=\"*.cloth\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    const QString mimeDir = dataHome + "/mime";
    // The MIME database is rebuilt only when our type changed: a process started at every
    // start would compete with the window for the processor.
    const Written mimeWritten = writeFile(mimeDir + "/packages/vestora-cloth.xml", mime);
    // An unchanged definition with no mime.cache beside it means the database has not been built
    // from it, so the rebuild still runs.
    if (mimeWritten == Written::Changed ||
        (mimeWritten == Written::Unchanged && !QFileInfo::exists(mimeDir + "/mime.cache"))) {
        const QString updater = QStandardPaths::findExecutable("update-mime-database");
        // startDetached does not wait, so the rebuild runs alongside startup; when the tool is not
        // on PATH the step is skipped.
        if (!updater.isEmpty())
            QProcess::startDetached(updater, {mimeDir});
    }

    const QString iconPath = dataHome + "/icons/hicolor/256x256/apps/vestora.png";
    // An icon already on disk is kept, so it is drawn and saved only when missing; the same path
    // goes into the desktop entry's Icon line.
    if (QDir().mkpath(QFileInfo(iconPath).absolutePath()) && !QFile::exists(iconPath))
        vestoraIconPixmap(256).save(iconPath, "PNG");

    // Exec holds the quoted program path followed by %f, the desktop's placeholder for a single
    // file; main receives that file as its command-line argument.
    const QByteArray desktop = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=" +
                               QStringLiteral("Веснота").toUtf8() +
                               "\n"
                               "Comment=" +
                               QStringLiteral("База данных ценников (одежда)").toUtf8() +
                               "\n"
                               "Exec=" +
                               quoteExec(programPath).toUtf8() +
                               " %f\n"
                               "Icon=" +
                               iconPath.toUtf8() +
                               "\n"
                               "MimeType=" +
                               kMimeType +
                               ";\n"
                               "Terminal=false\n"
                               "Categories=Office;\n";
    if (writeFile(dataHome + "/applications/" + kDesktopFile, desktop) == Written::Failed)
        return;

    const QString listPath = configHome + "/mimeapps.list";
    // A missing or unreadable mimeapps.list is read as empty, so withDefaultApplication makes a
    // new file holding only the section and this entry.
    QFile list(listPath);
    QByteArray old;
    if (list.open(QIODevice::ReadOnly))
        old = list.readAll();
    list.close();
    writeFile(listPath, withDefaultApplication(old, kMimeType, kDesktopFile));
}

// These window flags, together with WA_ShowWithoutActivating, keep the splash from taking clicks
// or focus from other windows while it stays on top.
SplashWindow::SplashWindow()
    : QFrame(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *icon = new QLabel;
    icon->setPixmap(vestoraIconPixmap(32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *text = new QLabel(QStringLiteral("Загрузка данных. Подождите, пожалуйста..."));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The text wraps, so without a minimum width the layout could squeeze it into a narrow column
    // beside the icon.
    text->setMinimumWidth(220);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xf4, 0xf1, 0xe8));
    setPalette(pal);
    // The palette's Window colour is painted only with auto-fill on, so the frame shows the set
    // colour across its whole area.
    setAutoFillBackground(true);
}

void SplashWindow::setVisible(bool visible) {
    // Centring happens only on the change from hidden to shown, so repeated show calls do not move
    // the window. adjustSize first gives the window the size its layout needs, and the centre
    // offset uses that size.
    if (visible && !isVisible()) {
        // No window manager places a splash window: without this it sits at the corner.
        adjustSize();
        // With no primary screen the window keeps its current position.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QFrame::setVisible(visible);
}
