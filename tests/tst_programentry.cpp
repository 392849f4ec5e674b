// The built installer started as a user starts it: on the X server the test runs on
// (tests/support/xvfb-test.sh), with a home folder of its own, closed the way the system
// closes a window.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "fifo.h"
#include "flowfixture.h"
#include "sanitizedbuild.h"
#include "scalerun.h"
#include "testserver.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a start may take to show its window, or to end: a bound against a hang. A
// sanitizer build, whose allocations unwind the stack slowly, starts the installer in several
// seconds, and many times that on a busy machine.
constexpr int kStartMs = sanitizedBuild ? 120000 : 30000;
// And a whole road, from the start to the end of a slow download and the setup.
constexpr int kRoadMs = sanitizedBuild ? 400000 : 120000;

// Ends the installer should the test stop before it has, politely first.
struct ProcessGuard
{
    QProcess &process;
    ~ProcessGuard()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A client connection to the test's X server, the one DISPLAY and XAUTHORITY name.
class XDisplay final
{
public:
    XDisplay()
        : connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection) == 0)
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~XDisplay() { xcb_disconnect(connection); }
    Q_DISABLE_COPY_MOVE(XDisplay)

    bool isValid() const { return root != XCB_NONE; }

    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr),
            &std::free);
        if (!reply)
            return QByteArray();
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // The viewable top-level windows, each as its id and WM_CLASS ("instance\0class\0").
    QVector<QPair<xcb_window_t, QByteArray>> viewableWindows() const
    {
        QVector<QPair<xcb_window_t, QByteArray>> windows;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
            &std::free);
        if (!tree)
            return windows;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, children[i]), nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                windows.append({children[i], property(children[i], XCB_ATOM_WM_CLASS)});
        }
        return windows;
    }

    QSize size(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
            &std::free);
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }

    // What a window manager sends when the user closes a window (Alt+F4, the taskbar).
    void requestClose(xcb_window_t window) const
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(connection);
    }

private:
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
};

// Every entry under a folder, relative to it; folders end with "/".
QStringList tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(QDir(folder).relativeFilePath(path)
                       + (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
    }
    entries.sort();
    return entries;
}

bool createEntries(const QString &folder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
            || file.write(entry.toUtf8()) != entry.toUtf8().size())
            return false;
    }
    return true;
}

// The installer's window, or XCB_NONE while none is viewable; X names it after the
// executable and the application name. Every viewable window's WM_CLASS goes to seen.
xcb_window_t installerWindow(const XDisplay &x, QByteArray &wmClass, QStringList &seen)
{
    seen.clear();
    xcb_window_t found = XCB_NONE;
    for (const auto &w : x.viewableWindows()) {
        seen.append(QString::fromLatin1(w.second).replace(QLatin1Char('\0'), QLatin1Char(' ')));
        if (w.second.startsWith(QByteArray("tarnwick\0", 9))) {
            found = w.first;
            wmClass = w.second;
        }
    }
    return found;
}

// The environment of a user whose home is the given folder, on the test's X server: DISPLAY,
// XAUTHORITY and the D-Bus address that leads nowhere come from the script and pass on.
QProcessEnvironment userEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys()) {
        if (name.startsWith(QLatin1String("QT_")) || name.startsWith(QLatin1String("XDG_")))
            env.remove(name);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return env;
}

// A home folder of its own under the sandbox home CTest gives the test, never the real one,
// with the data and runtime folders a desktop session has.
bool makeHome(QTemporaryDir &home)
{
    return home.isValid() && QDir().mkpath(home.filePath(QStringLiteral("data")))
        && QDir().mkpath(home.filePath(QStringLiteral("runtime")))
        && QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | QFileDevice::ExeOwner);
}

// Waits up to timeoutMs for the installer's window while the process runs; XCB_NONE when none
// came.
xcb_window_t waitForInstallerWindow(const XDisplay &x, QProcess &installer, int timeoutMs,
                                    QByteArray &wmClass, QStringList &seen)
{
    xcb_window_t shown = XCB_NONE;
    QElapsedTimer clock;
    clock.start();
    while (shown == XCB_NONE && installer.state() == QProcess::Running
           && clock.elapsed() < timeoutMs) {
        shown = installerWindow(x, wmClass, seen);
        if (shown == XCB_NONE)
            installer.waitForFinished(100);
    }
    return shown;
}

} // namespace

class TestProgramEntry final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startShowAndClose_data();
    void startShowAndClose();
    void secondStartLeavesTheFirstAlone();
    void lockLeftBehindTakenOver_data();
    void lockLeftBehindTakenOver();

private:
    // What a lock test leaves at the lock's name (or at the application-data folder's).
    enum Leftover {
        KilledRun,
        EmptyFile,
        Fifo,
        LinkToFifo,
        Folder,
        DanglingLink,
        LinkToOutsideFile,
        HardLinkToOutsideFile,
        OtherHostsLock,
        DeadProcessLock,
        AppDataLink,
    };

    QSize window;
};

void TestProgramEntry::initTestCase()
{
    if (scaleOfRun() == 0.0f)
        QSKIP("runs on a screen that tests/support/xvfb-test.sh sets up");
    QVERIFY2(QFileInfo(QStringLiteral(TARNWICK_PATH)).isExecutable(), TARNWICK_PATH);

    // The installer's window on the screens the test runs on: 96 DPI on 1280x1024, 144 DPI
    // on 1920x1080, 120 DPI on 1280x800 (under 900 px high, so no more than 0.96).
    struct Screen
    {
        float scale;
        QSize window;
    };
    static const Screen screens[] = {
        {1.0f, {698, 425}},
        {1.5f, {1043, 637}},
        {0.96f, {670, 408}},
    };
    const Screen *screen = literalRowFor(screens, scaleOfRun());
    if (!screen)
        return; // failed, with the reason
    window = screen->window;
}

void TestProgramEntry::startShowAndClose_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    // Paths under the data home (XDG_DATA_HOME); the application-data folder is "Pellandry".
    const QStringList earlierRun = {
        QStringLiteral("Pellandry/app_path.txt"),
        QStringLiteral("Pellandry/app_path_install.txt"),
        QStringLiteral("Pellandry/FramquillSetup/framquill-x64.exe"),
        QStringLiteral("Pellandry/FramquillSetup/framquill-x64.exe.aria2"),
        QStringLiteral("Pellandry/FramquillSetup/OLD-SETUP.EXE"),
        QStringLiteral("Pellandry/FramquillSetup/notes.txt"),
    };
    const QStringList earlierRunAfter = {
        QStringLiteral("Pellandry/"),
        QStringLiteral("Pellandry/FramquillSetup/"),
        QStringLiteral("Pellandry/FramquillSetup/notes.txt"),
        QStringLiteral("Pellandry/app_path.txt"),
        QStringLiteral("Pellandry/app_path_install.txt"),
    };

    // The application-data folder is made for the lock that keeps a second installer out.
    QTest::newRow("first run") << QStringList()
                               << QStringList {"Pellandry/", "Pellandry/FramquillSetup/"};
    QTest::newRow("application-data folder there")
        << QStringList {"Pellandry/"} << QStringList {"Pellandry/", "Pellandry/FramquillSetup/"};
    QTest::newRow("setup left by an earlier run") << earlierRun << earlierRunAfter;
}

void TestProgramEntry::startShowAndClose()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    const QString data = home.filePath(QStringLiteral("data"));
    QVERIFY(createEntries(data, before));

    XDisplay x;
    QVERIFY2(x.isValid(), qPrintable(qEnvironmentVariable("DISPLAY")));
    // The window of an earlier row has gone with its process.
    QByteArray wmClass;
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT(installerWindow(x, wmClass, seen) == XCB_NONE,
                              qPrintable(seen.join(QStringLiteral("; "))), 10000);

    QProcess installer;
    ProcessGuard installerGuard {installer};
    installer.setProcessEnvironment(userEnvironment(home));
    installer.setWorkingDirectory(home.path());
    installer.setProcessChannelMode(QProcess::MergedChannels);
    installer.start(QStringLiteral(TARNWICK_PATH), QStringList());
    QVERIFY2(installer.waitForStarted(10000), qPrintable(installer.errorString()));

    // Its one window.
    const xcb_window_t shown = waitForInstallerWindow(x, installer, kStartMs, wmClass, seen);
    QVERIFY2(shown != XCB_NONE,
             qPrintable(QStringLiteral("no installer window; viewable: [%1]; output: %2")
                            .arg(seen.join(QStringLiteral("; ")),
                                 QString::fromLocal8Bit(installer.readAll()))));
    QCOMPARE(x.size(shown), window);

    // The constructor has run: what it writes and removes is settled. The lock file is made,
    // and kept after the end.
    QStringList running = after;
    running.append(QStringLiteral("Pellandry/installer.lock"));
    running.sort();
    QCOMPARE(tree(data), running);
    QCOMPARE(wmClass, QByteArray("tarnwick\0Pellandry\0", 19));
    // Nothing anywhere else in the home folder either.
    QStringList wholeHome = {QStringLiteral("data/"), QStringLiteral("runtime/")};
    for (const QString &entry : running)
        wholeHome.append(QStringLiteral("data/") + entry);
    wholeHome.sort();
    QCOMPARE(tree(home.path()), wholeHome);
    for (const QString &entry : before) {
        QFile file(data + QLatin1Char('/') + entry);
        if (after.contains(entry) && !entry.endsWith(QLatin1Char('/')))
            QVERIFY2(file.open(QIODevice::ReadOnly) && file.readAll() == entry.toUtf8(),
                     qPrintable(entry + QStringLiteral(" changed")));
    }

    x.requestClose(shown);
    QVERIFY2(installer.waitForFinished(kStartMs), "still running after the close request");
    const QString output = QString::fromLocal8Bit(installer.readAll());
    QVERIFY2(installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1, status %2; output: %3")
                            .arg(installer.exitCode())
                            .arg(installer.exitStatus())
                            .arg(output)));
    QCOMPARE(tree(data), running);
}

void TestProgramEntry::secondStartLeavesTheFirstAlone()
{
    if (scaleOfRun() != 1.0f)
        QSKIP("the screen's scale plays no part: runs on the screen of scale 1 only");
    // The first installer downloads from a loopback vendor, slowly enough to be caught at it.
    TestServer vendor;
    QVERIFY(vendor.start());
    QFile setup(QStringLiteral(STANDIN_SETUP_PATH));
    QVERIFY(setup.open(QIODevice::ReadOnly));
    const QByteArray setupBytes = setup.readAll();
    const QString file = QStringLiteral("/slow/framquill-x64.exe");
    TestServer::Route slow;
    slow.body = setupBytes;
    slow.ranges = false; // one connection, so the pace holds
    slow.bytesPerSecond = 512 * 1024;
    vendor.setRoute(file, slow);
    vendor.setRoute(QStringLiteral("/config.json"), Flow::configWith({vendor.url(file)}));

    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    const QString appData = home.filePath(QStringLiteral("data/Pellandry"));
    const QString partial = appData + QStringLiteral("/FramquillSetup/framquill-x64.exe");
    QProcessEnvironment env = userEnvironment(home);
    env.insert(QStringLiteral("CHILD_WINDOW_CONFIG_URL"),
               vendor.url(QStringLiteral("/config.json")));
    env.insert(QStringLiteral("CHILD_WINDOW_DEFAULT_URL"), vendor.url(file));

    // The installer's window in a process of its own, started as the program starts, that
    // clicks Install at once.
    QProcess first;
    ProcessGuard firstGuard {first};
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(TEST_BIN_DIR "/child_window"), QStringList());
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    QVERIFY2(vendor.waitForRequests(1, file, 60000),
             "the first installer never asked for the setup");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, kStartMs);

    XDisplay x;
    QVERIFY2(x.isValid(), qPrintable(qEnvironmentVariable("DISPLAY")));
    QProcess second;
    ProcessGuard secondGuard {second};
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(TARNWICK_PATH), QStringList());
    QVERIFY2(second.waitForStarted(10000), qPrintable(second.errorString()));
    // It ends at once, without a window.
    QByteArray wmClass;
    QStringList seen;
    const xcb_window_t shown = waitForInstallerWindow(x, second, kStartMs, wmClass, seen);
    QVERIFY2(shown == XCB_NONE, "the second installer showed a window");
    QVERIFY2(second.state() == QProcess::NotRunning, "the second installer did not end");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    // The first one's download went on and completed whole; its setup ran once.
    QVERIFY2(first.waitForFinished(kRoadMs), "the first installer did not complete");
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QFile downloaded(partial);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QVERIFY2(downloaded.readAll() == setupBytes, "the setup that ran is not the one served");
    QCOMPARE(Flow::readLines(appData + QStringLiteral("/standin-setup-runs.txt")).size(), 1);
}

void TestProgramEntry::lockLeftBehindTakenOver_data()
{
    QTest::addColumn<int>("left");

    QTest::newRow("by a killed run") << int(KilledRun);
    QTest::newRow("empty, as a power loss may leave it") << int(EmptyFile);
    QTest::newRow("FIFO") << int(Fifo);
    QTest::newRow("link to a FIFO") << int(LinkToFifo);
    QTest::newRow("folder holding links") << int(Folder);
    QTest::newRow("link to nothing") << int(DanglingLink);
    QTest::newRow("link to a file outside") << int(LinkToOutsideFile);
    QTest::newRow("hard link to a file outside") << int(HardLinkToOutsideFile);
    // A roaming profile carries the folder from machine to machine.
    QTest::newRow("lock file of another host") << int(OtherHostsLock);
    QTest::newRow("lock file of a process gone") << int(DeadProcessLock);
    QTest::newRow("application-data folder a link") << int(AppDataLink);
}

void TestProgramEntry::lockLeftBehindTakenOver()
{
    QFETCH(int, left);
    if (scaleOfRun() != 1.0f)
        QSKIP("the screen's scale plays no part: runs on the screen of scale 1 only");
    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    const QString appData = home.filePath(QStringLiteral("data/Pellandry"));
    const QString lock = appData + QStringLiteral("/installer.lock");
    // What lies outside the application-data folder, and must stay as it is.
    const QString outside = home.filePath(QStringLiteral("outside"));
    const QString outsideFile = outside + QStringLiteral("/document.txt");
    const QString outsideFolder = outside + QStringLiteral("/folder");
    const QByteArray document("not the installer's\n");
    QVERIFY(QDir().mkpath(outsideFolder));
    QVERIFY(createEntries(outside, {QStringLiteral("folder/kept.txt")}));
    {
        QFile file(outsideFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    }
    const QStringList outsideTree = tree(outside);
    XDisplay x;
    QVERIFY2(x.isValid(), qPrintable(qEnvironmentVariable("DISPLAY")));
    QByteArray wmClass;
    QStringList seen;

    QProcess installer;
    ProcessGuard installerGuard {installer};
    installer.setProcessEnvironment(userEnvironment(home));
    installer.setProcessChannelMode(QProcess::MergedChannels);
    if (left != AppDataLink)
        QVERIFY(QDir().mkpath(appData));
    // An old lock file's lines: process id, program, host, machine and boot ids.
    const auto writeLock = [&lock](qint64 pid, const QByteArray &host, const QByteArray &ids) {
        QFile file(lock);
        return file.open(QIODevice::WriteOnly)
            && file.write(QByteArray::number(pid) + "\ntarnwick\n" + host + '\n' + ids) > 0;
    };
    switch (left) {
    case KilledRun:
        installer.start(QStringLiteral(TARNWICK_PATH), QStringList());
        QVERIFY2(installer.waitForStarted(10000), qPrintable(installer.errorString()));
        QVERIFY2(waitForInstallerWindow(x, installer, kStartMs, wmClass, seen) != XCB_NONE,
                 qPrintable(QString::fromLocal8Bit(installer.readAll())));
        installer.kill(); // SIGKILL: the lock file stays behind
        QVERIFY(installer.waitForFinished(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(installerWindow(x, wmClass, seen) == XCB_NONE,
                                  qPrintable(seen.join(QStringLiteral("; "))), 10000);
        break;
    case EmptyFile:
        QVERIFY(QFile(lock).open(QIODevice::WriteOnly));
        break;
    case Fifo:
        QVERIFY(makeFifo(lock));
        break;
    case LinkToFifo:
        QVERIFY(makeFifo(outside + QStringLiteral("/fifo")));
        QVERIFY(QFile::link(outside + QStringLiteral("/fifo"), lock));
        break;
    case Folder:
        QVERIFY(createEntries(lock, {QStringLiteral("inner/note.txt")}));
        QVERIFY(QFile::link(outsideFile, lock + QStringLiteral("/to-file")));
        QVERIFY(QFile::link(outsideFolder, lock + QStringLiteral("/inner/to-folder")));
        break;
    case DanglingLink:
        QVERIFY(QFile::link(outside + QStringLiteral("/made-by-following"), lock));
        break;
    case LinkToOutsideFile:
        QVERIFY(QFile::link(outsideFile, lock));
        break;
    case HardLinkToOutsideFile:
        QVERIFY(
            ::link(QFile::encodeName(outsideFile).constData(), QFile::encodeName(lock).constData())
            == 0);
        break;
    case OtherHostsLock:
        // The process id of a process that runs, here: this test's own.
        QVERIFY(
            writeLock(QCoreApplication::applicationPid(), "roaming-laptop",
                      "5d4c3b2a19f8e7d6c5b4a39281706f5e\n0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"));
        break;
    case DeadProcessLock: {
        QProcess gone;
        gone.start(QStringLiteral(TEST_BIN_DIR "/child_exit"), {QStringLiteral("0")});
        QVERIFY(gone.waitForStarted(10000));
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        QVERIFY(writeLock(pid, QSysInfo::machineHostName().toUtf8(),
                          QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n'));
        break;
    }
    case AppDataLink:
        QVERIFY(QFile::link(outsideFolder, appData));
        break;
    }
    QVERIFY(left == AppDataLink || QFileInfo::exists(lock) || QFileInfo(lock).isSymLink());

    // The next start is not kept out by it, and follows no link.
    installer.start(QStringLiteral(TARNWICK_PATH), QStringList());
    QVERIFY2(installer.waitForStarted(10000), qPrintable(installer.errorString()));
    const xcb_window_t shown = waitForInstallerWindow(x, installer, kStartMs, wmClass, seen);
    QVERIFY2(shown != XCB_NONE,
             qPrintable(QStringLiteral("no window; %1; output: %2")
                            .arg(installer.state() == QProcess::NotRunning
                                     ? QStringLiteral("exit code %1").arg(installer.exitCode())
                                     : QStringLiteral("still running"),
                                 QString::fromLocal8Bit(installer.readAll()))));
    const QFileInfo made(lock);
    QVERIFY2(made.isFile() && !made.isSymLink() && !QFileInfo(appData).isSymLink(),
             "the lock is not a regular file in a real folder");
    QCOMPARE(tree(outside), outsideTree);
    QFile file(outsideFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == document, "the file outside changed");
    struct stat outsideStat;
    QVERIFY(::stat(QFile::encodeName(outsideFile).constData(), &outsideStat) == 0);
    QVERIFY2(outsideStat.st_nlink == 1, "the file outside is still the lock file's too");

    x.requestClose(shown);
    QVERIFY2(installer.waitForFinished(kStartMs), "still running after the close request");
    QCOMPARE(installer.exitCode(), 0);
    // Kept for the next start: a lock file removed at the end could be locked anew by one
    // start while another still holds the old one.
    QVERIFY(QFileInfo(lock).isFile());
}

QTEST_GUILESS_MAIN(TestProgramEntry)
#include "tst_programentry.moc"
