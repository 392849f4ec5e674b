#include "appquit.h"
#include "envguard.h"
#include "fifo.h"
#include "helpers.h"
#include "mcommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// The sleeping child's own end, long past any limit set here: it bounds a wait that serves no
// timer, where a watchdog cannot.
const QString childLifeMs = QStringLiteral("20000");

QString childPath(const char *name)
{
    return QStringLiteral(TEST_BIN_DIR "/") + QLatin1String(name);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

#ifdef Q_OS_UNIX
// The process ids a child wrote (child_sleep one, child_tree its own and its child's).
QList<qint64> readPids(const QString &path)
{
    QList<qint64> pids;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray &field : file.readAll().simplified().split(' ')) {
        const qint64 pid = field.toLongLong();
        if (pid > 0)
            pids.append(pid);
    }
    return pids;
}

qint64 readPid(const QString &path)
{
    const QList<qint64> pids = readPids(path);
    return pids.isEmpty() ? 0 : pids.first();
}

// Still running. A process killed after its parent ended is reaped by whoever inherited it,
// maybe later: until then it is a zombie, which counts as ended.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state follows the name in parentheses, which may hold ")" itself.
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    const char state = nameEnd >= 0 && nameEnd + 2 < line.size() ? line.at(nameEnd + 2) : '?';
    return state != 'Z' && state != 'X';
}

// Kills every process named in the pid file that still runs, when the case ends however it
// ends.
class PidFileCleanup final
{
    Q_DISABLE_COPY_MOVE(PidFileCleanup)
public:
    explicit PidFileCleanup(const QString &pidFile)
        : pidFile(pidFile)
    {
    }
    ~PidFileCleanup()
    {
        for (const qint64 pid : readPids(pidFile)) {
            if (processAlive(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

private:
    QString pidFile;
};

// Notes, while it lives, the deferred deletion of any process object of the application's
// thread: a released one has no owner left to ask.
class ProcessDeletionWatch final : public QObject
{
    Q_DISABLE_COPY_MOVE(ProcessDeletionWatch)
public:
    ProcessDeletionWatch() { QCoreApplication::instance()->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QProcess *>(watched))
            seen = true;
        return false;
    }
};

// Runs then once, as soon as the child started with pidFile has written its process id.
void whenRunning(QTimer &watcher, const QString &pidFile, const std::function<void()> &then)
{
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&watcher, pidFile, then] {
        if (readPid(pidFile) <= 0)
            return;
        watcher.stop();
        then();
    });
    watcher.start();
}

// Bounds a run of the sleeping child: still running after ms, the child (with its own child)
// is killed through its pid file, so a run that the runner does not end fails the case in seconds
// instead of hanging it. It needs the wait to serve timers; the child's own end, given to it,
// bounds any other.
class ChildWatchdog final
{
    Q_DISABLE_COPY_MOVE(ChildWatchdog)
public:
    ChildWatchdog(const QString &pidFile, int ms)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this, pidFile] {
            for (const qint64 pid : readPids(pidFile)) {
                if (processAlive(pid) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
                    fired = true;
            }
        });
        timer.start(ms);
    }
    bool hadToKill() const { return fired; }
    QString why() const
    {
        return QStringLiteral("the run did not end within %1 ms: the test killed the child")
            .arg(timer.interval());
    }

private:
    QTimer timer;
    bool fired = false;
};

// Sends this process's own standard output and error to a file while it lives.
class OutputToFile final
{
    Q_DISABLE_COPY_MOVE(OutputToFile)
public:
    explicit OutputToFile(const QString &path)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = ::dup(STDOUT_FILENO);
        savedErr = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(path).constData(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = savedOut >= 0 && savedErr >= 0 && file >= 0 && ::dup2(file, STDOUT_FILENO) >= 0
            && ::dup2(file, STDERR_FILENO) >= 0;
        if (file >= 0)
            ::close(file);
    }
    ~OutputToFile()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedOut);
        ::close(savedErr);
    }
    bool ok = false;

private:
    int savedOut = -1;
    int savedErr = -1;
};
#endif

} // namespace

class tst_SetupRunner final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void exitCode_data();
    void exitCode();
    void nativePathAndArguments();
    void separatorsConverted();
    void outputKeptFromInstaller();
    void missingProgram();
    void startBound();
    void processErrorEndsWait();
    void killedAtLimit_data();
    void killedAtLimit();
    void setsExecuteBit();

    void fixedCandidates_data();
    void fixedCandidates();
    void pathFileContent_data();
    void pathFileContent();
    void pathFileTrimmed_data();
    void pathFileTrimmed();
    void pathFileOrder_data();
    void pathFileOrder();
    void nothingFound_data();
    void nothingFound();

    // Ends the application's event loops: kept last.
    void quitLeavesSetupRunning_data();
    void quitLeavesSetupRunning();

private:
    QString pathFile(const char *name) const;
    QString firstCandidate() const;
    QString secondCandidate() const;
    bool makeFile(const QString &path, const QByteArray &content = QByteArray("exe"));

    QStringList created;
    QString savedCurrentDir;
    QTemporaryDir workDir;
};

void tst_SetupRunner::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    QVERIFY(workDir.isValid());
    QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    savedCurrentDir = QDir::currentPath();
}

void tst_SetupRunner::cleanup()
{
    for (const QString &path : qAsConst(created))
        QFile::remove(path);
    created.clear();
    QDir::setCurrent(savedCurrentDir);
}

QString tst_SetupRunner::pathFile(const char *name) const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator()
        + QLatin1String(name);
}

QString tst_SetupRunner::firstCandidate() const
{
    MCommon common(nullptr);
    return defaultProgramFilesDir() + QStringLiteral("\\") + common.exeRelativePath;
}

QString tst_SetupRunner::secondCandidate() const
{
    MCommon common(nullptr);
    return QStringLiteral("D:\\Program Files\\") + common.exeRelativePath;
}

bool tst_SetupRunner::makeFile(const QString &path, const QByteArray &content)
{
    if (!writeFile(path, content))
        return false;
    created.append(QFileInfo(path).absoluteFilePath());
    return true;
}

void tst_SetupRunner::exitCode_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("exits with 0") << 0;
    QTest::newRow("exits with 3") << 3;
}

void tst_SetupRunner::exitCode()
{
    QFETCH(int, code);
    MCommon common(nullptr);
    const int result = common.runAndWait(childPath("child_exit"), {QString::number(code)});
    QVERIFY2(result == code,
             qPrintable(QStringLiteral("expected %1, got %2").arg(code).arg(result)));
    QVERIFY2(common.findChildren<QProcess *>().isEmpty(), "the run's process outlived the call");
}

void tst_SetupRunner::nativePathAndArguments()
{
    const QString record = workDir.filePath(QStringLiteral("argv.json"));
    QFile::remove(record);
    const EnvGuard recordGuard("CHILD_EXIT_RECORD");
    qputenv("CHILD_EXIT_RECORD", QFile::encodeName(record));

    const QString program = childPath("child_exit");
    QVERIFY2(program.contains(QLatin1Char('/')), "the path must hold forward slashes");
    const QStringList arguments
        = {QStringLiteral("5"), QStringLiteral("two words"), QString(),
           QStringLiteral("quote\"inside"), QStringLiteral("back\\slash/forward")};

    MCommon common(nullptr);
    QCOMPARE(common.runAndWait(program, arguments), 5);

    QFile file(record);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the child wrote no record of its argv");
    const QJsonArray argv = QJsonDocument::fromJson(file.readAll()).array();
    QCOMPARE(argv.size(), arguments.size() + 1);
    QCOMPARE(argv.at(0).toString(), QDir::toNativeSeparators(program));
    for (int i = 0; i < arguments.size(); ++i)
        QCOMPARE(argv.at(i + 1).toString(), arguments.at(i));
}

void tst_SetupRunner::separatorsConverted()
{
#ifdef Q_OS_WIN
    QSKIP("a file name cannot hold a backslash here");
#else
    // Started in the Windows form, the program path has a "\" for every "/". Here a file whose
    // name holds those backslashes, in a folder on the search path, stands for the program
    // there; the path with "/" names nothing.
    const QString bin = workDir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString windowsForm = QStringLiteral("Downloads\\Pellandry\\child_exit");
    QVERIFY(QFile::copy(childPath("child_exit"), bin + QLatin1Char('/') + windowsForm));
    created.append(bin + QLatin1Char('/') + windowsForm);
    const EnvGuard pathGuard("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    const QString record = workDir.filePath(QStringLiteral("argv-windows.json"));
    QFile::remove(record);
    const EnvGuard recordGuard("CHILD_EXIT_RECORD");
    qputenv("CHILD_EXIT_RECORD", QFile::encodeName(record));

    MCommon common(nullptr);
    common.programSeparator = QLatin1Char('\\');
    const int result = common.runAndWait(QStringLiteral("Downloads/Pellandry/child_exit"),
                                         {QStringLiteral("6")});
    QVERIFY2(result == 6,
             qPrintable(QStringLiteral("the Windows form did not run: %1").arg(result)));
    QFile file(record);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the child wrote no record of its argv");
    const QString started = QJsonDocument::fromJson(file.readAll()).array().first().toString();
    QVERIFY2(started.endsWith(windowsForm), qPrintable(started));
#endif
}

void tst_SetupRunner::outputKeptFromInstaller()
{
#ifndef Q_OS_UNIX
    QSKIP("redirects this process's own output by its file descriptors");
#else
    // A megabyte on each channel, more than a pipe holds: collected by the process object, it
    // neither stalls the program nor reaches the installer's own output.
    const QString captured = workDir.filePath(QStringLiteral("installer-output.txt"));
    const EnvGuard outputGuard("CHILD_EXIT_OUTPUT");
    qputenv("CHILD_EXIT_OUTPUT", "1048576");
    int result = -2;
    bool redirected = false;
    {
        // Nothing is reported from here: it would go to the file.
        OutputToFile output(captured);
        redirected = output.ok;
        MCommon common(nullptr);
        // A stall ends as -1 well inside the test's own time limit.
        common.runTimeoutMs = 20000;
        if (redirected)
            result = common.runAndWait(childPath("child_exit"), {QStringLiteral("4")});
    }
    QVERIFY(redirected);
    QCOMPARE(result, 4);
    QFile file(captured);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray seen = file.readAll();
    QVERIFY2(!seen.contains("child_exit"),
             qPrintable(QStringLiteral("the program's output reached the installer's: %1")
                            .arg(QString::fromUtf8(seen.left(120)))));
#endif
}

void tst_SetupRunner::missingProgram()
{
    MCommon common(nullptr);
    common.runTimeoutMs = 1;
    bool eventServed = false;
    QTimer::singleShot(0, this, [&eventServed] { eventServed = true; });

    const int result = common.runAndWait(workDir.filePath(QStringLiteral("no-such-setup.exe")), {});
    QCOMPARE(result, -1);
    // A posted zero timer would have run in the wait loop; the loop (and so the limit,
    // armed only with it) was never reached.
    QVERIFY2(!eventServed, "the wait loop ran for a program that never started");
    QVERIFY(common.findChildren<QProcess *>().isEmpty());
    QTRY_VERIFY(eventServed);
}

void tst_SetupRunner::startBound()
{
    // A program whose start is held (as a virus scanner holds a fresh download) past 5000 ms
    // gives -1 after that plain wait, and is stopped before it runs.
    const QString setup = workDir.filePath(QStringLiteral("held-setup"));
    QFile::remove(setup);
    QVERIFY(QFile::copy(childPath("child_exit"), setup));
    const QString record = workDir.filePath(QStringLiteral("argv-held.json"));
    QFile::remove(record);
    const EnvGuard recordGuard("CHILD_EXIT_RECORD");
    qputenv("CHILD_EXIT_RECORD", QFile::encodeName(record));

    QProcess scanner;
    scanner.start(childPath("child_scanner"), {setup, QStringLiteral("8000")});
    QVERIFY(scanner.waitForStarted());
    if (!scanner.waitForReadyRead(10000)) {
        scanner.waitForFinished(10000);
        if (scanner.exitCode() == 77)
            QSKIP("holding a program's start needs fanotify and the right to use it");
        QFAIL(scanner.readAllStandardError().constData());
    }
    QCOMPARE(scanner.readLine().trimmed(), QByteArray("ready"));

    MCommon common(nullptr);
    QElapsedTimer clock;
    clock.start();
    const int result = common.runAndWait(setup, {QStringLiteral("0")});
    const qint64 took = clock.elapsed();
    scanner.closeWriteChannel();
    QVERIFY(scanner.waitForFinished(10000));

    QCOMPARE(result, -1);
    QVERIFY2(took >= 4990 && took <= 6500,
             qPrintable(QStringLiteral("gave up after %1 ms, expected 5000").arg(took)));
    QVERIFY2(!QFile::exists(record), "the held program ran after the runner gave up on it");
}

void tst_SetupRunner::processErrorEndsWait()
{
#ifndef Q_OS_UNIX
    QSKIP("checks the child's liveness by its process id");
#else
    const QString pidFile = workDir.filePath(QStringLiteral("error.pid"));
    QFile::remove(pidFile);
    MCommon common(nullptr);

    // Once the program has closed its input, a write to it fails: a process error while the
    // program still runs, for 20 s if nothing stops it.
    QTimer watcher;
    whenRunning(watcher, pidFile, [&common] {
        if (auto *process = common.findChild<QProcess *>())
            process->write("input nobody reads\n");
    });
    const int result
        = common.runAndWait(childPath("child_sleep"), {pidFile, QStringLiteral("20000")});
    watcher.stop();

    // The error ended the wait: the program was killed and the result is -1, not the 0 it
    // would have ended with by itself.
    QCOMPARE(result, -1);
    QVERIFY2(!processAlive(readPid(pidFile)), "the program still runs after the error");
#endif
}

void tst_SetupRunner::killedAtLimit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("processes");
    QTest::newRow("one process") << childPath("child_sleep") << 1;
#ifdef Q_OS_UNIX
    QTest::newRow("setup waiting on its child") << childPath("child_tree") << 2;
#endif
}

void tst_SetupRunner::killedAtLimit()
{
    QFETCH(QString, program);
    QFETCH(int, processes);
    const QString pidFile = workDir.filePath(QStringLiteral("limit.pid"));
    QFile::remove(pidFile);
    MCommon common(nullptr);
    common.runTimeoutMs = 2000;

    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start();

#ifdef Q_OS_UNIX
    const PidFileCleanup cleanup(pidFile);
    ChildWatchdog watchdog(pidFile, common.runTimeoutMs + 8000);
#endif
    const int result = common.runAndWait(program, {pidFile, childLifeMs});
    ticker.stop();
#ifdef Q_OS_UNIX
    QVERIFY2(!watchdog.hadToKill(), qPrintable(watchdog.why()));
#endif
    // The flow goes on with the next download.
    QCOMPARE(result, -1);
    QVERIFY2(ticks > 0, "the GUI thread's timers did not run during the wait");
    QVERIFY(common.findChildren<QProcess *>().isEmpty());
#ifdef Q_OS_UNIX
    const QList<qint64> pids = readPids(pidFile);
    QVERIFY2(pids.size() == processes, "the child did not write its process ids");
    QVERIFY2(!processAlive(pids.first()), "the setup still runs after the limit");
    // The runner waits for the setup only; a kill of its child takes effect a little later.
    if (processes > 1) {
        QTRY_VERIFY2_WITH_TIMEOUT(!processAlive(pids.last()),
                                  "the setup's child still runs after the limit", 5000);
    }
#else
    Q_UNUSED(processes)
#endif
}

void tst_SetupRunner::setsExecuteBit()
{
#ifdef Q_OS_WIN
    QSKIP("Windows runs a program without an execute permission");
#else
    const QString copy = workDir.filePath(QStringLiteral("downloaded-setup"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(childPath("child_exit"), copy));
    QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!QFileInfo(copy).isExecutable());

    MCommon common(nullptr);
    QCOMPARE(common.runAndWait(copy, {QStringLiteral("7")}), 7);
    QVERIFY2(QFile::permissions(copy) & QFileDevice::ExeOwner, "the owner's x bit is not set");
#endif
}

void tst_SetupRunner::fixedCandidates_data()
{
    QTest::addColumn<bool>("first");
    QTest::newRow("default program-files folder") << true;
    QTest::newRow("D:\\Program Files") << false;
}

// Windows would need files in its real program-files folders. Here, where backslashes are
// ordinary name characters, the first candidate is one file beside the (missing) applications
// folder and the second one a file in the working folder: made there, each is skipped.
void tst_SetupRunner::fixedCandidates()
{
#ifdef Q_OS_WIN
    QSKIP("needs files in the real program-files folders");
#else
    QFETCH(bool, first);
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (first && QDir(apps).exists())
        QSKIP("the applications folder exists, so the first candidate is not creatable");
    QVERIFY(QDir::setCurrent(workDir.path()));
    const QString candidate = first ? firstCandidate() : secondCandidate();
    const QString elsewhere = workDir.filePath(QStringLiteral("elsewhere.exe"));
    QVERIFY(makeFile(candidate));
    QVERIFY(makeFile(elsewhere));
    QVERIFY(makeFile(pathFile("app_path.txt"), elsewhere.toUtf8()));

    MCommon common(nullptr);
    QCOMPARE(common.findInstalledExe(), elsewhere);
#endif
}

void tst_SetupRunner::pathFileContent_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<bool>("found");
    // The working folder holds the product under this name.
    const QString name = QStringLiteral("xframquill");
    QTest::newRow("absolute path") << workDir.filePath(name) << false << true;
    // Checked in the working folder, a bare name would be started from the search path.
    QTest::newRow("bare name, the same file in the working folder") << name << false << false;
    QTest::newRow("relative path") << QStringLiteral("./") + name << false << false;
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO without a writer") << QString() << true << false;
#endif
}

void tst_SetupRunner::pathFileContent()
{
    QFETCH(QString, written);
    QFETCH(bool, fifo);
    QFETCH(bool, found);
    QVERIFY(QDir::setCurrent(workDir.path()));
    const QString exe = workDir.filePath(QStringLiteral("xframquill"));
    QVERIFY(makeFile(exe));
    const QString file = pathFile("app_path.txt");
    if (fifo) {
        QVERIFY(makeFifo(file));
        created.append(file);
    } else {
        QVERIFY(makeFile(file, written.toUtf8()));
    }

    MCommon common(nullptr);
    QString result = QStringLiteral("<not returned>");
    const auto lookup = [&] {
        result = common.findInstalledExe();
    };
    QVERIFY2(returnsWithin(1000, lookup, file), "the lookup waited on its path file");
    QCOMPARE(result, found ? exe : QString());
}

void tst_SetupRunner::pathFileTrimmed_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("trailing line break and spaces") << QByteArray() << QByteArray("\n   ");
    QTest::newRow("leading spaces, CRLF, tab") << QByteArray("  ") << QByteArray("\r\n\t\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") << QByteArray("\n");
}

void tst_SetupRunner::pathFileTrimmed()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString exe = workDir.filePath(QStringLiteral("Framquill Studio/xframquill.exe"));
    QVERIFY(QDir().mkpath(QFileInfo(exe).path()));
    QVERIFY(makeFile(exe));
    QVERIFY(makeFile(pathFile("app_path.txt"), before + exe.toUtf8() + after));

    MCommon common(nullptr);
    QCOMPARE(common.findInstalledExe(), exe);
}

void tst_SetupRunner::pathFileOrder_data()
{
    QTest::addColumn<bool>("firstExists");
    QTest::newRow("app_path.txt before app_path_install.txt") << true;
    QTest::newRow("app_path.txt naming a missing file is passed over") << false;
}

void tst_SetupRunner::pathFileOrder()
{
    QFETCH(bool, firstExists);
    const QString first = workDir.filePath(QStringLiteral("from-app_path.exe"));
    const QString second = workDir.filePath(QStringLiteral("from-app_path_install.exe"));
    QFile::remove(first);
    if (firstExists)
        QVERIFY(makeFile(first));
    QVERIFY(makeFile(second));
    QVERIFY(makeFile(pathFile("app_path.txt"), first.toUtf8() + "\n"));
    QVERIFY(makeFile(pathFile("app_path_install.txt"), second.toUtf8()));

    MCommon common(nullptr);
    QCOMPARE(common.findInstalledExe(), firstExists ? first : second);
}

void tst_SetupRunner::nothingFound_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("writeFiles");
    QTest::newRow("no path files") << QByteArray() << QByteArray() << false;
    QTest::newRow("empty path files") << QByteArray() << QByteArray() << true;
    QTest::newRow("white space only") << QByteArray(" \n ") << QByteArray("\r\n") << true;
    QTest::newRow("both name missing files")
        << QByteArray("/no/such/xframquill.exe") << QByteArray("C:\\gone\\x.exe") << true;
}

void tst_SetupRunner::nothingFound()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, writeFiles);
    if (writeFiles) {
        QVERIFY(makeFile(pathFile("app_path.txt"), first));
        QVERIFY(makeFile(pathFile("app_path_install.txt"), second));
    }
    MCommon common(nullptr);
    const QString found = common.findInstalledExe();
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("found \"%1\"").arg(found)));
}

void tst_SetupRunner::quitLeavesSetupRunning_data()
{
    killedAtLimit_data();
}

void tst_SetupRunner::quitLeavesSetupRunning()
{
#ifndef Q_OS_UNIX
    QSKIP("checks the child's liveness by its process id");
#else
    QFETCH(QString, program);
    QFETCH(int, processes);
    const QString pidFile = workDir.filePath(QStringLiteral("quit.pid"));
    QFile::remove(pidFile);
    const PidFileCleanup cleanup(pidFile);
    MCommon common(nullptr);

    // Quit the application once the setup is surely running.
    int result = -2;
    QString killed;
    const auto run = [&] {
        const ChildWatchdog watchdog(pidFile, 10000);
        result = common.runAndWait(program, {pidFile, childLifeMs});
        if (watchdog.hadToKill())
            killed = watchdog.why();
    };
    const auto running = [&pidFile] {
        return readPid(pidFile) > 0;
    };
    QVERIFY2(quitApplicationDuring(run, running, 0), "the run ended before the quit");
    QVERIFY2(killed.isEmpty(), qPrintable(killed));

    QCOMPARE(result, -1);
    const QList<qint64> pids = readPids(pidFile);
    QCOMPARE(pids.size(), processes);
    // A kill takes a moment to show, so they are watched for a while: a second is long
    // enough for one to take effect.
    QElapsedTimer watched;
    watched.start();
    do {
        for (const qint64 pid : pids)
            QVERIFY2(processAlive(pid), "the quit killed the setup or its child");
        QTest::qWait(50);
    } while (watched.elapsed() < 1000);
    QVERIFY(common.findChildren<QProcess *>().isEmpty());

    // The released process object goes once its setup has ended.
    ProcessDeletionWatch deletion;
    for (const qint64 pid : pids)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    QTRY_VERIFY2(deletion.seen, "the released setup's process object stayed after its end");
#endif
}

QTEST_GUILESS_MAIN(tst_SetupRunner)
#include "tst_setuprunner.moc"
