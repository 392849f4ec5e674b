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

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <grp.h>
#include <pwd.h>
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

// What stands at path and under it, read without following a link, one line per entry: kind,
// inode, mode, owner, links, size, a link's target, a file's bytes. Empty when nothing is there.
QStringList snapshot(const QString &path)
{
    QStringList entries;
    const auto describe = [&entries, &path](const QString &entry) {
        struct stat st;
        const QByteArray name = QFile::encodeName(entry);
        if (::lstat(name.constData(), &st) != 0)
            return;
        QString line = QStringLiteral("%1: mode %2 inode %3 owner %4 links %5 size %6")
                           .arg(QDir(path).relativeFilePath(entry))
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_ino)
                           .arg(st.st_uid)
                           .arg(st.st_nlink)
                           .arg(st.st_size);
        QFile file(entry);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t size = ::readlink(name.constData(), target, sizeof target);
            line += QStringLiteral(" to ")
                + QFile::decodeName(QByteArray(target, qMax(0, int(size))));
        } else if (S_ISREG(st.st_mode) && file.open(QIODevice::ReadOnly)) {
            line += QStringLiteral(" bytes ")
                + QString::fromLatin1(file.readAll().toPercentEncoding());
        } else if (S_ISREG(st.st_mode)) {
            line += QStringLiteral(" unreadable");
        }
        entries.append(line);
    };
    describe(path);
    QDirIterator it(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        describe(it.next());
    entries.sort();
    return entries;
}

// Runs a command to its end; its exit code, or -1 when it did not start or end normally. Its
// output goes to output.
int runToEnd(const QStringList &command, QString &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    const bool ended = process.waitForFinished(30000);
    output = QString::fromLocal8Bit(process.readAll()) + process.errorString();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A user id that no account or group has: an ordinary user of the test's own.
uid_t unusedUserId()
{
    uid_t id = 61000;
    while (::getpwuid(id) || ::getgrgid(id))
        ++id;
    return id;
}

// The command prefix that runs a program as the user and group of that id, with no others.
QStringList asUser(uid_t id)
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(id),
            QStringLiteral("--regid=%1").arg(id), QStringLiteral("--clear-groups"),
            QStringLiteral("--")};
}

// Gives path and all under it to the user and group of that id; links are changed themselves.
bool handOver(const QString &path, uid_t id)
{
    bool ok = ::lchown(QFile::encodeName(path).constData(), id, id) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), id, id) == 0 && ok;
    return ok;
}

// The command prefix that runs a program in a mount namespace of its own, where source is also
// seen at mountPoint.
QStringList withBindMount(const QString &source, const QString &mountPoint)
{
    return {QStringLiteral("unshare"),
            QStringLiteral("--mount"),
            QStringLiteral("--propagation"),
            QStringLiteral("private"),
            QStringLiteral("--"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""),
            QStringLiteral("sh"),
            source,
            mountPoint};
}

// Serves the stand-in setup at path, paced as route says, and a configuration on
// "/config.json" that lists it; the setup's bytes, empty when they could not be read.
QByteArray serveSetup(TestServer &vendor, const QString &path, TestServer::Route route)
{
    QFile setup(QStringLiteral(STANDIN_SETUP_PATH));
    if (!setup.open(QIODevice::ReadOnly))
        return QByteArray();
    route.body = setup.readAll();
    vendor.setRoute(path, route);
    vendor.setRoute(QStringLiteral("/config.json"), Flow::configWith({vendor.url(path)}));
    return route.body;
}

// Starts the installer's window in a process of its own (child_window), as the program starts,
// pointed at the vendor's configuration and at path for the default download; it clicks Install
// at once.
void startInstalling(QProcess &window, QProcessEnvironment env, const TestServer &vendor,
                     const QString &path)
{
    env.insert(QStringLiteral("CHILD_WINDOW_CONFIG_URL"),
               vendor.url(QStringLiteral("/config.json")));
    env.insert(QStringLiteral("CHILD_WINDOW_DEFAULT_URL"), vendor.url(path));
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(TEST_BIN_DIR "/child_window"), QStringList());
}

// Starts the built installer behind a command prefix (none, a user switch, a namespace).
void startInstaller(QProcess &installer, const QStringList &prefix)
{
    const QStringList command = prefix + QStringList {QStringLiteral(TARNWICK_PATH)};
    installer.start(command.first(), command.mid(1));
}

// The files and folders a process holds open, as the kernel names them.
QStringList descriptorTargets(qint64 pid)
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size
            = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (size > 0 && target[0] == '/')
            targets.append(QFile::decodeName(QByteArray(target, int(size))));
    }
    return targets;
}

// The id of a running process whose program is the given file; 0 when none runs.
qint64 processRunning(const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (wanted.isEmpty())
        return 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == wanted)
            return id;
    }
    return 0;
}

bool isInstallerClass(const QByteArray &wmClass)
{
    return wmClass.startsWith(QByteArray("tarnwick\0", 9));
}

// The installer's window, or XCB_NONE while none is viewable; X names it after the
// executable and the application name. Every viewable window's WM_CLASS goes to seen.
xcb_window_t installerWindow(const XDisplay &x, QByteArray &wmClass, QStringList &seen)
{
    seen.clear();
    xcb_window_t found = XCB_NONE;
    for (const auto &w : x.viewableWindows()) {
        seen.append(QString::fromLatin1(w.second).replace(QLatin1Char('\0'), QLatin1Char(' ')));
        if (isInstallerClass(w.second)) {
            found = w.first;
            wmClass = w.second;
        }
    }
    return found;
}

// True once each of the installers has ended or shown its window; windows is then the number of
// installer windows viewable.
bool allSettled(const XDisplay &x, const QList<QProcess *> &installers, int &windows)
{
    windows = 0;
    for (const auto &w : x.viewableWindows())
        windows += isInstallerClass(w.second);
    const auto ended = std::count_if(installers.cbegin(), installers.cend(), [](QProcess *p) {
        return p->state() == QProcess::NotRunning;
    });
    return ended + windows >= installers.size();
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
    void simultaneousStartsShowOneWindow();
    void setupHoldsNoLock();

private:
    // What a lock test leaves at installer.lock, where an earlier version kept its lock file (or
    // at the application-data folder's name).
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
        FileNoAccess,
        OtherOwnersFile,
        ReadOnlyFolderInside,
        DeepFolder,
        BindMountInside,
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

    // The application-data folder is made for the lock that keeps a second installer out: the
    // lock is held on the folder itself.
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

    // The constructor has run: what it writes and removes is settled. The lock is held on the
    // folder itself, so no file is made for it.
    QCOMPARE(tree(data), after);
    QCOMPARE(wmClass, QByteArray("tarnwick\0Pellandry\0", 19));
    // Nothing anywhere else in the home folder either.
    QStringList wholeHome = {QStringLiteral("data/"), QStringLiteral("runtime/")};
    for (const QString &entry : after)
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
    QCOMPARE(tree(data), after);
}

void TestProgramEntry::secondStartLeavesTheFirstAlone()
{
    if (scaleOfRun() != 1.0f)
        QSKIP("the screen's scale plays no part: runs on the screen of scale 1 only");
    // The first installer downloads from a loopback vendor, slowly enough to be caught at it.
    TestServer vendor;
    QVERIFY(vendor.start());
    const QString file = QStringLiteral("/slow/framquill-x64.exe");
    TestServer::Route slow;
    slow.ranges = false; // one connection, so the pace holds
    slow.bytesPerSecond = 512 * 1024;
    const QByteArray setupBytes = serveSetup(vendor, file, slow);
    QVERIFY(!setupBytes.isEmpty());

    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    const QString appData = home.filePath(QStringLiteral("data/Pellandry"));
    const QString partial = appData + QStringLiteral("/FramquillSetup/framquill-x64.exe");
    const QProcessEnvironment env = userEnvironment(home);

    QProcess first;
    ProcessGuard firstGuard {first};
    startInstalling(first, env, vendor, file);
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
    // Started as an ordinary user: root may open and remove what such a user may not.
    QTest::addColumn<bool>("ordinaryUser");

    QTest::newRow("by a killed run") << int(KilledRun) << false;
    QTest::newRow("empty, as a power loss may leave it") << int(EmptyFile) << false;
    QTest::newRow("FIFO") << int(Fifo) << false;
    QTest::newRow("link to a FIFO") << int(LinkToFifo) << false;
    QTest::newRow("folder holding links") << int(Folder) << false;
    QTest::newRow("link to nothing") << int(DanglingLink) << false;
    QTest::newRow("link to a file outside") << int(LinkToOutsideFile) << false;
    QTest::newRow("hard link to a file outside") << int(HardLinkToOutsideFile) << false;
    // A roaming profile carries the folder from machine to machine.
    QTest::newRow("lock file of another host") << int(OtherHostsLock) << false;
    QTest::newRow("lock file of a process gone") << int(DeadProcessLock) << false;
    QTest::newRow("application-data folder a link") << int(AppDataLink) << false;
    QTest::newRow("the user's own file, mode 0000") << int(FileNoAccess) << true;
    QTest::newRow("another owner's file, mode 0600") << int(OtherOwnersFile) << true;
    QTest::newRow("folder holding a read-only folder") << int(ReadOnlyFolderInside) << true;
    QTest::newRow("folder 40 levels deep") << int(DeepFolder) << false;
    // As a user's own FUSE mount (sshfs and the like) would be.
    QTest::newRow("folder holding a bind mount") << int(BindMountInside) << false;
}

void TestProgramEntry::lockLeftBehindTakenOver()
{
    QFETCH(int, left);
    QFETCH(bool, ordinaryUser);
    if (scaleOfRun() != 1.0f)
        QSKIP("the screen's scale plays no part: runs on the screen of scale 1 only");
    if (ordinaryUser && ::geteuid() != 0)
        QSKIP("starts the installer as an ordinary user, which only a test run as root can do");
    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    const QString appData = home.filePath(QStringLiteral("data/Pellandry"));
    const QString lock = appData + QStringLiteral("/installer.lock");
    const QByteArray lockName = QFile::encodeName(lock);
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
    XDisplay x;
    QVERIFY2(x.isValid(), qPrintable(qEnvironmentVariable("DISPLAY")));
    QByteArray wmClass;
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT(installerWindow(x, wmClass, seen) == XCB_NONE,
                              qPrintable(seen.join(QStringLiteral("; "))), 10000);

    // How both starts are made: as the test's user, or as an ordinary one who owns the home.
    QProcessEnvironment env = userEnvironment(home);
    QStringList prefix;
    const uid_t user = ordinaryUser ? unusedUserId() : ::geteuid();
    if (left != AppDataLink)
        QVERIFY(QDir().mkpath(appData));
    if (ordinaryUser) {
        prefix = asUser(user);
        // The X server's cookie, from a copy the user may read.
        const QString cookie = qEnvironmentVariable("XAUTHORITY");
        if (!cookie.isEmpty()) {
            QVERIFY(QFile::copy(cookie, home.filePath(QStringLiteral(".Xauthority"))));
            env.insert(QStringLiteral("XAUTHORITY"), home.filePath(QStringLiteral(".Xauthority")));
        }
        QVERIFY(handOver(home.path(), user));
        QString why;
        if (runToEnd(prefix
                         + QStringList {QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("test -x \"$1\" && test -w \"$2\""),
                                        QStringLiteral("sh"), QStringLiteral(TARNWICK_PATH),
                                        home.path()},
                     why)
            != 0)
            QSKIP(qPrintable(QStringLiteral("no ordinary user here can run the installer in a "
                                            "home of its own: ")
                             + why));
    }
    QProcess first;
    ProcessGuard firstGuard {first};
    QProcess second;
    ProcessGuard secondGuard {second};
    for (QProcess *installer : {&first, &second}) {
        installer->setProcessEnvironment(env);
        installer->setProcessChannelMode(QProcess::MergedChannels);
    }
    // An old lock file's lines: process id, program, host, machine and boot ids.
    const auto writeLock = [&lock](qint64 pid, const QByteArray &host, const QByteArray &ids) {
        QFile file(lock);
        return file.open(QIODevice::WriteOnly)
            && file.write(QByteArray::number(pid) + "\ntarnwick\n" + host + '\n' + ids) > 0;
    };
    switch (left) {
    case KilledRun:
        first.start(QStringLiteral(TARNWICK_PATH), QStringList());
        QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
        QVERIFY2(waitForInstallerWindow(x, first, kStartMs, wmClass, seen) != XCB_NONE,
                 qPrintable(QString::fromLocal8Bit(first.readAll())));
        first.kill(); // SIGKILL: the lock goes with the process
        QVERIFY(first.waitForFinished(10000));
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
        QVERIFY(::link(QFile::encodeName(outsideFile).constData(), lockName.constData()) == 0);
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
    case FileNoAccess:
        QVERIFY(QFile(lock).open(QIODevice::WriteOnly));
        QVERIFY(handOver(lock, user) && ::chmod(lockName.constData(), 0) == 0);
        break;
    case OtherOwnersFile:
        // The test's own user's, not the one the installer runs as.
        QVERIFY(createEntries(appData, {QStringLiteral("installer.lock")}));
        QVERIFY(::chmod(lockName.constData(), 0600) == 0);
        break;
    case ReadOnlyFolderInside:
        QVERIFY(createEntries(lock, {QStringLiteral("read-only/note.txt")}));
        QVERIFY(handOver(lock, user));
        QVERIFY(::chmod(QFile::encodeName(lock + QStringLiteral("/read-only")).constData(), 0555)
                == 0);
        break;
    case DeepFolder:
        QVERIFY(createEntries(lock, {QStringLiteral("d/").repeated(40) + QStringLiteral("note")}));
        break;
    case BindMountInside: {
        QVERIFY(createEntries(lock, {QStringLiteral("note.txt"), QStringLiteral("mounted/")}));
        // Each start in a namespace of its own, where the folder outside is mounted there.
        const QStringList mount = withBindMount(outside, lock + QStringLiteral("/mounted"));
        QString why;
        if (runToEnd(mount + QStringList {QStringLiteral("true")}, why) != 0)
            QSKIP(qPrintable(QStringLiteral("no mount namespace can be made here: ") + why));
        prefix = mount + prefix;
        break;
    }
    }
    const QStringList lockBefore = snapshot(lock);
    const QStringList outsideBefore = snapshot(outside);

    // The next start is not kept out by it, and follows no link.
    startInstaller(first, prefix);
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    const xcb_window_t shown = waitForInstallerWindow(x, first, kStartMs, wmClass, seen);
    QVERIFY2(shown != XCB_NONE,
             qPrintable(QStringLiteral("no window; %1; output: %2")
                            .arg(first.state() == QProcess::NotRunning
                                     ? QStringLiteral("exit code %1").arg(first.exitCode())
                                     : QStringLiteral("still running"),
                                 QString::fromLocal8Bit(first.readAll()))));
    QVERIFY2(QFileInfo(appData).isDir() && !QFileInfo(appData).isSymLink(),
             "the application-data folder is not a real folder");
    // It touches nothing there, nor anything outside.
    QCOMPARE(snapshot(outside), outsideBefore);
    QCOMPARE(snapshot(lock), lockBefore);

    // Yet it holds the lock: a second start ends at once, with no window.
    startInstaller(second, prefix);
    QVERIFY2(second.waitForStarted(10000), qPrintable(second.errorString()));
    int windows = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(allSettled(x, {&first, &second}, windows),
                              "the second start neither ended nor showed a window", kStartMs);
    QVERIFY2(
        second.state() == QProcess::NotRunning && windows == 1,
        qPrintable(
            QStringLiteral("the second start runs beside the first (%1 windows)").arg(windows)));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    x.requestClose(shown);
    QVERIFY2(first.waitForFinished(kStartMs), "still running after the close request");
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(snapshot(outside), outsideBefore);
    QCOMPARE(snapshot(lock), lockBefore);
}

void TestProgramEntry::simultaneousStartsShowOneWindow()
{
    if (scaleOfRun() != 1.0f)
        QSKIP("the screen's scale plays no part: runs on the screen of scale 1 only");
    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    // A large folder at the old lock file's name: starts that cleared it would meet each other
    // half way.
    const QString lock = home.filePath(QStringLiteral("data/Pellandry/installer.lock"));
    QStringList files;
    for (int i = 0; i < 6000; ++i)
        files.append(QStringLiteral("many/%1.txt").arg(i));
    QVERIFY(createEntries(lock, files));
    const QStringList lockBefore = snapshot(lock);
    XDisplay x;
    QVERIFY2(x.isValid(), qPrintable(qEnvironmentVariable("DISPLAY")));
    QByteArray wmClass;
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT(installerWindow(x, wmClass, seen) == XCB_NONE,
                              qPrintable(seen.join(QStringLiteral("; "))), 10000);

    struct Start
    {
        QProcess process;
        ProcessGuard guard {process};
    };
    Start starts[15];
    QList<QProcess *> installers;
    for (Start &start : starts) {
        start.process.setProcessEnvironment(userEnvironment(home));
        start.process.setProcessChannelMode(QProcess::MergedChannels);
        installers.append(&start.process);
    }
    for (QProcess *installer : installers)
        startInstaller(*installer, {});
    for (QProcess *installer : installers)
        QVERIFY2(installer->waitForStarted(10000), qPrintable(installer->errorString()));

    // All but one end at once, without a window. The starts share the machine: twice the bound.
    int windows = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(allSettled(x, installers, windows),
                              "not every start ended or showed a window", 2 * kStartMs);
    QCOMPARE(windows, 1);
    QProcess *running = nullptr;
    for (QProcess *installer : installers) {
        if (installer->state() == QProcess::Running) {
            QVERIFY2(!running, "two installers run");
            running = installer;
        } else {
            QCOMPARE(installer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(installer->exitCode(), 0);
        }
    }
    QVERIFY(running);
    QCOMPARE(snapshot(lock), lockBefore);

    x.requestClose(installerWindow(x, wmClass, seen));
    QVERIFY2(running->waitForFinished(kStartMs), "still running after the close request");
    QCOMPARE(running->exitCode(), 0);
}

void TestProgramEntry::setupHoldsNoLock()
{
    if (scaleOfRun() != 1.0f)
        QSKIP("the screen's scale plays no part: runs on the screen of scale 1 only");
    TestServer vendor;
    QVERIFY(vendor.start());
    const QString file = QStringLiteral("/good/framquill-x64.exe");
    QVERIFY(!serveSetup(vendor, file, TestServer::Route()).isEmpty());

    QTemporaryDir home(QDir::home().filePath(QStringLiteral("installer-home-XXXXXX")));
    QVERIFY2(makeHome(home), qPrintable(home.errorString()));
    const QString appData = home.filePath(QStringLiteral("data/Pellandry"));
    QProcessEnvironment env = userEnvironment(home);
    // The setup runs until the test ends it.
    env.insert(QStringLiteral("STANDIN_SETUP_DELAY_MS"), QString::number(kRoadMs));

    QProcess installer;
    ProcessGuard installerGuard {installer};
    startInstalling(installer, env, vendor, file);
    QVERIFY2(installer.waitForStarted(10000), qPrintable(installer.errorString()));
    qint64 setupPid = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (setupPid = processRunning(appData + QStringLiteral("/FramquillSetup/framquill-x64.exe"))),
        "the setup did not run", kRoadMs);
    struct Killer
    {
        qint64 pid;
        ~Killer() { ::kill(pid_t(pid), SIGKILL); }
    } setupKiller {setupPid};

    // The installer holds its lock on the folder; the setup it started holds none of it.
    const QString folder = QFileInfo(appData).canonicalFilePath();
    const QStringList locked = descriptorTargets(installer.processId());
    QVERIFY2(locked.contains(folder),
             qPrintable(QStringLiteral("the installer holds no descriptor of %1: %2")
                            .arg(folder, locked.join(QStringLiteral(", ")))));
    const QStringList held = descriptorTargets(setupPid);
    QVERIFY2(!held.contains(folder),
             qPrintable(QStringLiteral("the setup holds the installer's lock: ")
                        + held.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestProgramEntry)
#include "tst_programentry.moc"
