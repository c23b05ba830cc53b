/*
 * Tests how FormStorage restores and saves a window's geometry, show state and named text
 * properties through an INI file. Each test writes or removes the settings file, builds a Window,
 * shows it so the restore runs, and then checks the widget, the property fields, the restored
 * signal count or the keys written on close. Window places FormStorage between a plain QWidget and
 * three fields. Every test gets a fresh file path from init, so no test depends on another.
 */
#include "formstorage.h"
#include "inifile.h"

#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace {

// Every test reads and writes this one section, so writeSettings, stored and the storage agree on
// where the keys live.
const QString section = QStringLiteral("TfmMainVestora");
const QSize designedSize(400, 300);

// A main window as the program builds one: designed size, centred, three stored properties.
struct Window {
    // Configures the storage before attach, so the file name, section, centring and property list
    // are already set when it hooks the widget.
    explicit Window(const QString &iniPath)
        : storage(&widget) {
        widget.resize(designedSize);
        storage.setIniFileName(iniPath);
        storage.setSection(section);
        storage.setCentred(true);
        // Each entry has a key, a getter that gives the text to save and a setter that takes the
        // stored text. The property fields start at true, an empty name and 358.
        storage.setStoredProps({
            {"dxMultiSelect_Down", [this] { return multiSelect ? "True" : "False"; },
             [this](const QString &text) {
                 // Only true or false, in any letter case, change the flag; any other text leaves
                 // it as it was.
                 if (text.compare("true", Qt::CaseInsensitive) == 0)
                     multiSelect = true;
                 else if (text.compare("false", Qt::CaseInsensitive) == 0)
                     multiSelect = false;
             }},
            {"OpenDialog_FileName", [this] { return fileName; },
             [this](const QString &text) { fileName = text; }},
            {"cxPageControl1_Width", [this] { return QString::number(paneWidth); },
             [this](const QString &text) { paneWidth = text.toInt(); }},
        });
        storage.attach();
        // restoredEvents counts the restored signals; the tests expect one per shown window, or
        // none when FormVersion is negative.
        QObject::connect(&storage, &FormStorage::restored, [this] { ++restoredEvents; });
    }

    // Lets the events queued by showing run before the caller checks the geometry, state or
    // fields.
    void show() {
        widget.show();
        QCoreApplication::processEvents();
    }

    QWidget widget;
    FormStorage storage;
    bool multiSelect = true;
    QString fileName;
    int paneWidth = 358;
    int restoredEvents = 0;
};

// Centres on the whole primary screen geometry, not the available area; tests use this as the
// place for a window with no usable position.
QRect centred(const QSize &size) {
    QRect rect(QPoint(), size);
    rect.moveCenter(QGuiApplication::primaryScreen()->geometry().center());
    return rect;
}

// Builds the screen size tag, such as "(1920x1080)", that the storage appends to NormPos for a
// per-resolution key.
QString sizeSuffix() {
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

// Rounded logical density as text, to match the stored PixelsPerInch.
QString ppi() {
    return QString::number(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
}

} // namespace

class TestFormStorage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    // Replaces the whole file with one section and CRLF line ends; the tests pass only ASCII
    // lines.
    void writeSettings(const QStringList &lines) {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[" + section + "]\r\n" + lines.join("\r\n") + "\r\n").toLatin1());
    }

    // The "-" default tells a missing key apart from one stored as empty.
    QString stored(const QString &key) { return IniFile(m_path).readString(section, key, "-"); }

private Q_SLOTS:
    // Runs before each test row and deletes any file the previous row left.
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("DefParametrs.ini");
        QFile::remove(m_path);
    }

    // With no file the window keeps its designed size, is centred, still reports one restore, and
    // nothing is written until a save.
    void noFileShowsTheDesignedWindow() {
        Window w(m_path);
        w.show();
        QCOMPARE(w.widget.geometry(), centred(designedSize));
        QVERIFY(w.storage.isRestored());
        QCOMPARE(w.restoredEvents, 1);
        QCOMPARE(w.multiSelect, true);
        QCOMPARE(w.paneWidth, 358);
        QVERIFY(!QFile::exists(m_path));
    }

    // ShowCmd is stored as 1 for a normal window and 3 for a maximized one.
    void saveThenRestore_data() {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::addColumn<QString>("showCmd");
        QTest::newRow("normal") << Qt::WindowNoState << "1";
        QTest::newRow("maximized") << Qt::WindowMaximized << "3";
    }

    void saveThenRestore() {
        QFETCH(Qt::WindowState, state);
        QFETCH(QString, showCmd);
        // Stored as NormPos 10,20,510,420: the right and bottom numbers are left plus width and
        // top plus height, 10+500 and 20+400.
        const QRect normal(10, 20, 500, 400);
        {
            Window w(m_path);
            w.show();
            w.widget.setGeometry(normal);
            w.widget.setWindowState(state);
            w.multiSelect = false;
            // The surrounding blanks are gone when the name is read back, both in the file and in
            // the restored field.
            w.fileName = "  /home/shop/база.cloth  ";
            w.paneWidth = 200;
            // Closing triggers the save; the inner scope then destroys this first window before
            // the second one reads the file.
            QVERIFY(w.widget.close());
        }
        QCOMPARE(stored("FormVersion"), "0");
        QCOMPARE(stored("Flags"), "0");
        QCOMPARE(stored("ShowCmd"), showCmd);
        QCOMPARE(stored("PixelsPerInch"), ppi());
        QCOMPARE(stored("NormPos"), "10,20,510,420");
        QCOMPARE(stored("NormPos" + sizeSuffix()), "10,20,510,420");
        QCOMPARE(stored("MinMaxPos"), "-1,-1,-1,-1");
        QCOMPARE(stored("Visible"), "0");
        QCOMPARE(stored("dxMultiSelect_Down"), "False");
        QCOMPARE(stored("OpenDialog_FileName"), "/home/shop/база.cloth");

        Window w(m_path);
        w.show();
        // Even when maximized, the normal geometry comes back from NormPos.
        QCOMPARE(w.widget.normalGeometry(), normal);
        QCOMPARE(w.widget.windowState(), state);
        QCOMPARE(w.multiSelect, false);
        QCOMPARE(w.fileName, "/home/shop/база.cloth");
        QCOMPARE(w.paneWidth, 200);
        QCOMPARE(w.restoredEvents, 1);
    }

    // Flags 2 marks a window minimized from the maximized state, so it comes back both minimized
    // and maximized.
    void minimizedComesBackMinimized_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<Qt::WindowStates>("state");
        QTest::newRow("from normal") << "0" << Qt::WindowStates(Qt::WindowMinimized);
        QTest::newRow("from maximized")
            << "2" << Qt::WindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    }

    void minimizedComesBackMinimized() {
        QFETCH(QString, flags);
        QFETCH(Qt::WindowStates, state);
        writeSettings({"ShowCmd=2", "Flags=" + flags});
        Window w(m_path);
        w.show();
        // The state can settle only after more events, so the comparison is retried until it
        // matches or times out.
        QTRY_COMPARE(w.widget.windowState(), state);
        QVERIFY(w.widget.isVisible());
    }

    // Which stored keys place the window, and where.
    void placement_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QRect>("geometry");
        const QString dpi = "PixelsPerInch=" + ppi();
        const QString sized = "NormPos" + sizeSuffix();
        const QRect designedPlace(QPoint(10, 10), designedSize);

        // Each row gives the file's lines and the expected geometry; the window starts at 10,10
        // with the designed size before it is shown.
        QTest::newRow("sized key wins")
            << QStringList{dpi, "NormPos=11,12,311,212", sized + "=10,20,510,420"}
            << QRect(10, 20, 500, 400);
        QTest::newRow("plain key when no sized one")
            << QStringList{dpi, "NormPos=11,12,311,212", "NormPos(1x1)=10,20,510,420"}
            << QRect(11, 12, 300, 200);
        QTest::newRow("other screen size only")
            << QStringList{dpi, "NormPos(1x1)=10,20,510,420"} << centred(designedSize);
        QTest::newRow("density changed")
            << QStringList{"PixelsPerInch=1", sized + "=10,20,510,420"} << centred(designedSize);
        QTest::newRow("density missing counts as unchanged")
            << QStringList{sized + "=10,20,510,420"} << QRect(10, 20, 500, 400);
        // With only two numbers, the right and bottom edges stay those of the current geometry,
        // 410 and 310, giving 410-30=380 by 310-40=270.
        QTest::newRow("missing numbers keep the current ones")
            << QStringList{dpi, "NormPos=30,40,x"} << QRect(30, 40, 380, 270);
        // With no NormPos the geometry stays where the test put it rather than being centred.
        QTest::newRow("only MinMaxPos found")
            << QStringList{dpi, "MinMaxPos=-1,-1,-1,-1"} << designedPlace;
        // A left edge of 500 is not below a right edge of 100, so the position is rejected and the
        // window is centred.
        QTest::newRow("left not less than right")
            << QStringList{dpi, "NormPos=500,20,100,420"} << centred(designedSize);
    }

    void placement() {
        QFETCH(QStringList, settings);
        QFETCH(QRect, geometry);
        writeSettings(settings);
        Window w(m_path);
        w.widget.setGeometry(QRect(QPoint(10, 10), designedSize));
        w.show();
        QCOMPARE(w.widget.geometry(), geometry);
        QCOMPARE(w.restoredEvents, 1);
    }

    // 5000,5000,5400,5300 keeps the 400 by 300 size, but the window is moved onto the screen.
    void placementOffEveryScreenComesBack() {
        writeSettings({"NormPos=5000,5000,5400,5300"});
        Window w(m_path);
        w.show();
        QCOMPARE(w.widget.size(), designedSize);
        QVERIFY(w.widget.screen()->availableGeometry().intersects(w.widget.geometry()));
    }

    // A changed density drops the stored position but still applies ShowCmd 3.
    void densityChangeKeepsTheState() {
        writeSettings({"PixelsPerInch=1", "NormPos=10,20,510,420", "ShowCmd=3"});
        Window w(m_path);
        w.show();
        QVERIFY(w.widget.isMaximized());
        QCOMPARE(w.widget.normalGeometry(), centred(designedSize));
    }

    // A fixed-size widget takes the stored position but keeps its own size over the stored 500 by
    // 400.
    void fixedSizeWindowKeepsItsSize() {
        writeSettings({"NormPos=10,20,510,420"});
        Window w(m_path);
        w.widget.setFixedSize(designedSize);
        w.show();
        QCOMPARE(w.widget.geometry(), QRect(QPoint(10, 20), designedSize));
    }

    // A negative FormVersion skips the whole restore, including properties and the restored
    // signal, yet isRestored is true, so closing saves again and resets FormVersion to 0.
    void negativeVersionRestoresNothing() {
        writeSettings({"FormVersion=-1", "NormPos=10,20,510,420", "dxMultiSelect_Down=False"});
        Window w(m_path);
        w.show();
        QVERIFY(w.storage.isRestored());
        QCOMPARE(w.restoredEvents, 0);
        QCOMPARE(w.widget.geometry(), centred(designedSize));
        QCOMPARE(w.multiSelect, true);

        QVERIFY(w.widget.close());
        QCOMPARE(stored("FormVersion"), "0");
        QCOMPARE(stored("dxMultiSelect_Down"), "True");
    }

    // The storage hands the setter the stored text without blanks; the control decides.
    void propertyTexts() {
        // Trimmed "fAlSe" reaches the case-insensitive setter; "wide".toInt() yields 0; one pair
        // of double quotes is removed by the file reader.
        writeSettings({"dxMultiSelect_Down=  fAlSe  ", "cxPageControl1_Width=wide",
                       "OpenDialog_FileName=\"'quoted'\""});
        Window w(m_path);
        QStringList seen;
        auto props = w.storage.storedProps();
        // A setter that throws comes first and is skipped without stopping the properties after
        // it.
        props.prepend({"Broken", [] { return QString("x"); },
                       [](const QString &) { throw std::runtime_error("bad value"); }});
        // No Absent key is in the file, so the setter gets the getter's own text, trimmed to
        // "current".
        props.append({"Absent", [] { return QString("  current  "); },
                      [&](const QString &text) { seen << text; }});
        w.storage.setStoredProps(props);
        w.show();
        QCOMPARE(w.multiSelect, false);
        QCOMPARE(w.paneWidth, 0);
        QCOMPARE(w.fileName, "'quoted'");
        QCOMPARE(seen, QStringList{"current"});
        QCOMPARE(w.restoredEvents, 1);
    }

    // A save before any restore writes nothing and leaves no file.
    void savesOnceAfterARestore() {
        {
            Window never(m_path);
            never.storage.save(true);
            QVERIFY(!never.storage.isSaved());
        }
        QVERIFY(!QFile::exists(m_path));

        Window w(m_path);
        w.show();
        QVERIFY(w.widget.close());
        QVERIFY(w.storage.isSaved());
        // After the save on close, a further save writes nothing, so the stored width stays 358
        // and Visible stays 0.
        w.paneWidth = 1;
        w.storage.save(true);
        QCOMPARE(stored("Visible"), "0");
        QCOMPARE(stored("cxPageControl1_Width"), "358");
    }

    // A save while the window is still shown records Visible as 1.
    void saveWhileDestroyingWritesVisible() {
        Window w(m_path);
        w.show();
        w.storage.save(true);
        QCOMPARE(stored("Visible"), "1");
    }

    // The folder does not exist, so the write fails; the failure is signalled but the window still
    // closes.
    void failedSaveIsReportedAndTheWindowCloses() {
        const QString path = m_dir.filePath("missing folder/DefParametrs.ini");
        Window w(path);
        QSignalSpy failures(&w.storage, &FormStorage::saveFailed);
        w.show();
        QVERIFY(w.widget.close());
        QVERIFY(!w.widget.isVisible());
        // The message joins a Russian and an English sentence with the Unicode line separator.
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.at(0).at(0).toString(),
                 "Не удалось записать файл настроек " + path + ".\u2028Unable to write to " + path);
        // Not tried again, so the error is shown once.
        w.storage.save(true);
        QCOMPARE(failures.size(), 1);
    }
};

// Needs a full QApplication because the tests create and show widgets.
QTEST_MAIN(TestFormStorage)
#include "tst_formstorage.moc"
