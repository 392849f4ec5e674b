/*
 * Tests the helpers in utilities.h, one private slot per behaviour, run by QtTest in the order
 * they are declared. The id tests depend on uniqueNumericId's counter, so the first two slots must
 * run first and in that order. The command tests set up a StandInCommand, call showInExplorer or
 * openApplication, and compare the arguments it recorded. The machine-id tests run the
 * child_machineid program in fresh network namespaces. The log tests share the file at
 * logFilePath(): initTestCase checks that it lies in the sandbox and clears it, ScopedLogHandler
 * routes messages to logMessageHandler for one block, and readLog and logLinePattern read back and
 * split what was written.
 */
#include "utilities.h"

#include "standincommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Installs logMessageHandler for one scope, then gives the test framework its own back.
class ScopedLogHandler final
{
    // A copy would restore the previous handler a second time when it is destroyed, so copying and
    // moving are both disabled.
    Q_DISABLE_COPY_MOVE(ScopedLogHandler)
public:
    // qInstallMessageHandler returns the handler it replaces, which is kept so the destructor can
    // put it back.
    ScopedLogHandler()
        : previous(qInstallMessageHandler(logMessageHandler))
    {
    }
    ~ScopedLogHandler() { qInstallMessageHandler(previous); }

private:
    // May be null when Qt's default handler was in place; installing null restores that default.
    QtMessageHandler previous;
};

const QRegularExpression &logLinePattern()
{
    // Captures, in order: the time as yyyyMMdd then h:mm:ss.zzz (with a one- or two-digit hour),
    // the thread id in lowercase hex after "0x", a line number that may be negative, and the rest
    // of the line as the message. Being a static local, it is compiled only once.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\[(\\d{8} \\d{1,2}:\\d{2}:\\d{2}\\.\\d{3})\\]0x([0-9a-f]+) (-?\\d+) (.*)$"));
    return pattern;
}

QByteArray readLog()
{
    QFile file(logFilePath());
    // A log that cannot be opened reads as empty, so a missing file counts as zero lines.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Runs the call on a thread of its own, so a handler that deadlocks fails the test
// instead of hanging it. The thread is left behind in that case.
bool returnsOnOtherThread(void (*call)())
{
    QThread *thread = QThread::create(call);
    thread->start();
    // Polls for up to 10000 ms and processes events meanwhile. On timeout the thread is still
    // running, so it is not deleted.
    if (!QTest::qWaitFor([thread] { return thread->isFinished(); }, 10000))
        return false;
    delete thread;
    return true;
}

// Whether an id is the counter, the seconds of a clock reading within [before, after], a sum
// of the four draws and the milliseconds of that or an earlier reading, all without zeros
// in front.
bool numericIdFits(const QString &id, int counter, const QDateTime &before, const QDateTime &after)
{
    const QString head = QString::number(counter);
    // Tries every millisecond from before to after as the reading that gave the milliseconds. For
    // each, it tries the same or any later millisecond as the reading that gave the seconds.
    for (QDateTime first = before; first <= after; first = first.addMSecs(1)) {
        const QString tail = QString::number(first.time().msec());
        for (QDateTime second = first; second <= after; second = second.addMSecs(1)) {
            const QString prefix = head + QString::number(second.time().second());
            if (!id.startsWith(prefix) || !id.endsWith(tail))
                continue;
            // The middle is whatever lies between prefix and tail. For counter 5, second 7 and
            // msec 42, the id "57123442" has prefix "57", tail "42" and sum "1234", which is
            // accepted.
            const QString sum = id.mid(prefix.size(), id.size() - prefix.size() - tail.size());
            bool ok = false;
            const int value = sum.toInt(&ok);
            // The sum must be plain decimal with no leading zero, and within the bounds 110 to
            // 206807 inclusive.
            if (ok && !sum.startsWith(QLatin1Char('0')) && value >= 110 && value <= 206807)
                return true;
        }
    }
    return false;
}

// Runs the machine-id child in a network namespace of its own, set up by the shell commands
// given; returns its exit code, or -1 when it did not run, with what it printed and what
// went wrong.
int machineIdInNamespace(const QString &setup, QString *output, QString *errors)
{
    QProcess child;
    // The shell runs the setup and, only if it succeeds, execs the child given as $0. The shell is
    // replaced, so the exit code is the child's own. The user namespace with root mapped lets ip
    // change links without real privileges.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--net"), QStringLiteral("--user"),
                 QStringLiteral("--map-root-user"), QStringLiteral("sh"), QStringLiteral("-c"),
                 setup + QStringLiteral(" && exec \"$0\""),
                 QStringLiteral(TEST_BIN_DIR "/child_machineid")});
    // Output is read only after the wait, whether or not the child ended within the 30 s.
    const bool ended = child.waitForFinished(30000);
    *output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    *errors = QString::fromUtf8(child.readAllStandardError()).trimmed() + child.errorString();
    // A timeout or a crash gives -1, which callers tell apart from any real exit code.
    if (!ended || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

// Two links after the loopback interface; their indexes put v1 before v0.
const QString twoLinks = QStringLiteral(
    "ip link add v0 address 02:00:00:00:00:0a type veth peer name v1 address 02:00:00:00:00:0b"
    " && ip link set v0 up && ip link set v1 up");

} // namespace

class TestUtilities final : public QObject
{
    Q_OBJECT
private slots:
    // Does not restore the application name or the log file afterwards.
    void initTestCase();
    // Must stay first: it relies on the counter of a fresh process.
    void numericIdStartsWithCounter();
    // Goes on from the counter the test above leaves.
    void numericIdLayout();
    void percentEncode_data();
    void percentEncode();
    void uniqueFilePath_data();
    void uniqueFilePath();
    void machineIdHasDefinedForm();
    void machineIdTakesFirstInterface_data();
    void machineIdTakesFirstInterface();
    void showInExplorerArguments_data();
    void showInExplorerArguments();
    void openApplicationWaitsForOpen_data();
    void openApplicationWaitsForOpen();
    // Must run before the format test, which leaves the log file open.
    void logHandlerSurvivesUnwritableFile_data();
    void logHandlerSurvivesUnwritableFile();
    void logLineFormat();
    void logLinesStayWholeAcrossThreads();

private:
    void removeLogObstacle();
};

void TestUtilities::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // cleanPath of an unset variable is empty, so the check fails rather than accept any path.
    const QString dataHome = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME"));
    QVERIFY2(!dataHome.isEmpty() && logFilePath().startsWith(dataHome + QLatin1Char('/')),
             qPrintable(QStringLiteral("log file outside the sandbox: ") + logFilePath()));
    // Starts the run with no log file, so the line counts in the log tests begin from nothing.
    removeLogObstacle();
}

void TestUtilities::removeLogObstacle()
{
    const QFileInfo info(logFilePath());
    // isSymLink is tested first because isFile and isDir follow links. A link to /dev/full is
    // neither, and it must still be removed; QFile::remove deletes the link, not its target.
    if (info.isSymLink() || info.isFile())
        QFile::remove(info.filePath());
    else if (info.isDir())
        QDir(info.filePath()).removeRecursively();
}

void TestUtilities::numericIdStartsWithCounter()
{
    const QString first = uniqueNumericId();
    const QString second = uniqueNumericId();
    const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    // Counter (1 digit here), seconds (1-2), random sum (3-6), milliseconds (1-3).
    for (const QString &id : {first, second}) {
        QVERIFY2(digits.match(id).hasMatch(), qPrintable(QStringLiteral("not decimal: ") + id));
        // 6 = 1+1+3+1 for the shortest parts and 12 = 1+2+6+3 for the longest, while the counter
        // is still one digit.
        QVERIFY2(id.size() >= 6 && id.size() <= 12, qPrintable(QStringLiteral("length: ") + id));
    }
    // The first call in a fresh process has counter 1 and the second has 2.
    QVERIFY2(first.startsWith(QLatin1Char('1')), qPrintable(first));
    QVERIFY2(second.startsWith(QLatin1Char('2')), qPrintable(second));
}

void TestUtilities::numericIdLayout()
{
    // Starts at 3 because the slot above used 1 and 2. Running up to 22 also covers two-digit
    // counters.
    for (int counter = 3; counter < 23; ++counter) {
        // before and after bracket the call, so numericIdFits only has to try clock readings taken
        // during it.
        const QDateTime before = QDateTime::currentDateTime();
        const QString id = uniqueNumericId();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY2(numericIdFits(id, counter, before, after),
                 qPrintable(QStringLiteral("%1 is not counter %2, seconds, sum, milliseconds "
                                           "of a time from %3 to %4")
                                .arg(id)
                                .arg(counter)
                                .arg(before.toString(QStringLiteral("ss.zzz")),
                                     after.toString(QStringLiteral("ss.zzz")))));
    }
}

void TestUtilities::percentEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A null string encodes to an empty one.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("space") << QStringLiteral(" ") << QStringLiteral("%20");
    QTest::newRow("tilde") << QStringLiteral("~") << QStringLiteral("~");
    QTest::newRow("unreserved kept") << QStringLiteral("aZ09-._~") << QStringLiteral("aZ09-._~");
    QTest::newRow("reserved encoded")
        << QStringLiteral("a/b?c=d&e") << QStringLiteral("a%2Fb%3Fc%3Dd%26e");
    QTest::newRow("percent sign") << QStringLiteral("100%") << QStringLiteral("100%25");
    // Characters outside ASCII are encoded as their UTF-8 bytes in uppercase hex: é becomes two
    // bytes, 日 three.
    QTest::newRow("non-ASCII letter") << QString(QChar(0x00e9)) << QStringLiteral("%C3%A9");
    QTest::newRow("CJK letter") << QString(QChar(0x65e5)) << QStringLiteral("%E6%97%A5");
}

void TestUtilities::percentEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::percentEncode(text), expected);
}

void TestUtilities::uniqueFilePath_data()
{
    QTest::addColumn<QString>("folderEnd"); // appended to the temporary folder
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("taken");
    QTest::addColumn<bool>("takenAsFolder");
    QTest::addColumn<int>("expectedNumber"); // -1: no path
    QTest::addColumn<QString>("expectedName");

    const QString pattern = QStringLiteral("setup(%1).exe");
    // expectedNumber is also what the in/out number must hold afterwards.
    QTest::newRow("free first candidate") << QString() << pattern << 3 << QList<int>() << false << 3
                                          << QStringLiteral("setup(3).exe");
    QTest::newRow("taken candidates are skipped")
        << QString() << pattern << 1 << QList<int> {1, 2, 3} << false << 4
        << QStringLiteral("setup(4).exe");
    QTest::newRow("gap after the start") << QString() << pattern << 1 << QList<int> {1, 3} << false
                                         << 2 << QStringLiteral("setup(2).exe");
    QTest::newRow("a folder counts as taken") << QString() << pattern << 0 << QList<int> {0} << true
                                              << 1 << QStringLiteral("setup(1).exe");
    QTest::newRow("folder ending in a slash")
        << QStringLiteral("/") << pattern << 5 << QList<int> {5} << false << 6
        << QStringLiteral("setup(6).exe");
    QTest::newRow("folder ending in a backslash")
        << QStringLiteral("\\") << pattern << 7 << QList<int> {7, 8} << false << 9
        << QStringLiteral("setup(9).exe");
    // Counting starts at the given number even when it is negative: -1 is taken, so 0 is chosen.
    QTest::newRow("negative start") << QString() << pattern << -1 << QList<int> {-1} << false << 0
                                    << QStringLiteral("setup(0).exe");
    QTest::newRow("no placeholder, free")
        << QString() << QStringLiteral("setup.exe") << 4 << QList<int>() << false << 4
        << QStringLiteral("setup.exe");
    // Without "%1" every number gives the same name, so a taken name yields an empty result
    // instead of a search.
    QTest::newRow("no placeholder, taken") << QString() << QStringLiteral("setup.exe") << 4
                                           << QList<int> {4} << false << -1 << QString();
}

void TestUtilities::uniqueFilePath()
{
    QFETCH(QString, folderEnd);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    QFETCH(QList<int>, taken);
    QFETCH(bool, takenAsFolder);
    QFETCH(int, expectedNumber);
    QFETCH(QString, expectedName);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A trailing backslash is no separator here, so the files land beside "sub".
    const QString base = dir.path() + QStringLiteral("/sub");
    QVERIFY(QDir().mkpath(base));
    const QString folder = base + folderEnd;
    // Taken candidates are made through the same text the function builds, so a
    // trailing backslash also works where it is not a separator.
    const QString separator = folderEnd.isEmpty() ? QStringLiteral("/") : QString();
    for (int n : taken) {
        const QString name = pattern.contains(QLatin1String("%1")) ? pattern.arg(n) : pattern;
        const QString path = QDir::toNativeSeparators(folder + separator + name);
        const bool made
            = takenAsFolder ? QDir().mkpath(path) : QFile(path).open(QIODevice::WriteOnly);
        QVERIFY2(made, qPrintable(QStringLiteral("cannot prepare ") + path));
    }

    int number = start;
    // number is passed by reference and comes back as the number that was used.
    const QString result = ::uniqueFilePath(folder, pattern, number);
    if (expectedNumber < 0) {
        QVERIFY2(result.isEmpty(), qPrintable(result));
        return;
    }
    QCOMPARE(result, QDir::toNativeSeparators(folder + separator + expectedName));
    QCOMPARE(number, expectedNumber);
    // The function only picks a free path; it does not create the file.
    QVERIFY2(!QFile::exists(result), qPrintable(result));
}

void TestUtilities::machineIdHasDefinedForm()
{
    const QString id = machineId();
    // Either colon-separated pairs of uppercase hex, which also matches an empty id, or 32
    // lowercase hex digits.
    const QRegularExpression hardware(QStringLiteral("^([0-9A-F]{2}(:[0-9A-F]{2})*)?$"));
    const QRegularExpression guid(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY2(hardware.match(id).hasMatch() || guid.match(id).hasMatch(), qPrintable(id));
    QVERIFY(!id.contains(QLatin1Char('-')));
}

void TestUtilities::machineIdTakesFirstInterface_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // The loopback interface always comes first in a namespace; its kind, its state and an
    // all-zero address do not make the id skip it.
    QTest::newRow("loopback down, zero address") << twoLinks << QStringLiteral("00:00:00:00:00:00");
    QTest::newRow("loopback up, with an address")
        << QStringLiteral("ip link set lo address 02:00:00:00:00:01 && ip link set lo up && ")
            + twoLinks
        << QStringLiteral("02:00:00:00:00:01");
}

void TestUtilities::machineIdTakesFirstInterface()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    QString output;
    QString errors;
    // Runs the plain two-link setup first as a probe. A host that cannot make such a namespace
    // skips the test instead of failing it.
    if (machineIdInNamespace(twoLinks, &output, &errors) != 0)
        QSKIP(qPrintable(QStringLiteral("no network namespace with links here: ") + errors));
    // For the first row this runs the same setup as the probe a second time.
    const int code = machineIdInNamespace(setup, &output, &errors);
    QVERIFY2(code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(code).arg(errors)));
    QCOMPARE(output, expected);
}

void TestUtilities::showInExplorerArguments_data()
{
    QTest::addColumn<QString>("path"); // below the fixture folder
    QTest::addColumn<QStringList>("expected"); // %1: the fixture folder's canonical path

    const QString select = QStringLiteral("/select,");
    QTest::newRow("file") << QStringLiteral("Program Files/setup.exe")
                          << QStringList {select, QStringLiteral("%1/Program Files/setup.exe")};
    QTest::newRow("file through a linked folder")
        << QStringLiteral("link/setup.exe")
        << QStringList {select, QStringLiteral("%1/Program Files/setup.exe")};
    QTest::newRow("folder") << QStringLiteral("Program Files/Product")
                            << QStringList {QStringLiteral("%1/Program Files/Product")};
    QTest::newRow("folder with dots and a trailing slash")
        << QStringLiteral("Program Files/Product/../Product/")
        << QStringList {QStringLiteral("%1/Program Files/Product")};
    QTest::newRow("linked folder")
        << QStringLiteral("link") << QStringList {QStringLiteral("%1/Program Files")};
    QTest::newRow("missing file") << QStringLiteral("Program Files/gone.exe")
                                  << QStringList {select, QString()};
}

void TestUtilities::showInExplorerArguments()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("Program Files/Product")));
    QFile setup(root.filePath(QStringLiteral("Program Files/setup.exe")));
    QVERIFY(setup.open(QIODevice::WriteOnly));
    setup.close();
    QVERIFY(QFile::link(root.filePath(QStringLiteral("Program Files")),
                        root.filePath(QStringLiteral("link"))));
    const QString canonicalRoot = QFileInfo(dir.path()).canonicalFilePath();
    // The temporary folder may lie behind a symlink, so the expected paths use its canonical form,
    // in native separators like the function's output.
    for (QString &argument : expected)
        argument = QDir::toNativeSeparators(argument.replace(QStringLiteral("%1"), canonicalRoot));

    StandInCommand explorer(QStringLiteral("explorer.exe"));
    QVERIFY(explorer.isReady());
    showInExplorer(root.filePath(path));
    // Polls until the command has run, since showInExplorer is not checked for waiting on it;
    // openApplication's test below checks ran() at once.
    QTRY_VERIFY2(explorer.ran(), "explorer.exe was not started");
    QCOMPARE(explorer.arguments(), expected);
}

void TestUtilities::openApplicationWaitsForOpen_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("path with spaces") << QStringLiteral("/Applications/Pellandry Setup.app");
    // An empty path must still be passed as its own argument after "-a".
    QTest::newRow("empty path") << QString();
}

void TestUtilities::openApplicationWaitsForOpen()
{
    QFETCH(QString, path);
    StandInCommand open(QStringLiteral("open"));
    QVERIFY(open.isReady());
    openApplication(path);
    QVERIFY2(open.ran(), "openApplication returned before open had run");
    QCOMPARE(open.arguments(), (QStringList {QStringLiteral("-a"), path}));
}

void TestUtilities::logHandlerSurvivesUnwritableFile_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("log path is a folder") << QStringLiteral("folder");
    QTest::newRow("log file on a full device") << QStringLiteral("full");
}

void TestUtilities::logHandlerSurvivesUnwritableFile()
{
    QFETCH(QString, obstacle);

    removeLogObstacle();
    const QString path = logFilePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (obstacle == QLatin1String("folder")) {
        // A folder at the log path cannot be opened as a file.
        QVERIFY(QDir().mkpath(path));
    } else {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        // Writes to /dev/full fail with no space left on the device, so the file opens but writing
        // it fails.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    }

    // Opening the full device makes Qt warn from inside the handler; Qt prints such
    // nested messages itself, and the handler must still come back.
    {
        ScopedLogHandler handler;
        // Running on a worker thread turns a hang in the handler into a failed check within 10 s.
        QVERIFY2(returnsOnOtherThread([] { qWarning("first message, unwritable log"); }),
                 "the handler did not return on a worker thread");
        QVERIFY2(returnsOnOtherThread([] { qWarning("second message, unwritable log"); }),
                 "the handler did not return the second time");
        // And on the GUI thread, where a recursion would simply never come back.
        qWarning("third message, unwritable log");
        qDebug("fourth message, unwritable log");
    }

    if (obstacle == QLatin1String("folder"))
        QVERIFY2(QDir(path).isEmpty(), "something was written into the folder");
    // Removes the folder or the link, so the next test starts with no log file.
    removeLogObstacle();
}

void TestUtilities::logLineFormat()
{
    removeLogObstacle();
    // Formatted as lowercase hex without "0x", to match the second capture.
    const QString threadId
        = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);

    // One millisecond of slack on each side of the window allows for the stamp's millisecond
    // precision.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    {
        ScopedLogHandler handler;
        // Goes through the installed handler, with 4711 as the line number to find in the line.
        QMessageLogger(__FILE__, 4711, nullptr).warning("installed handler says hello");
    }
    const QMessageLogContext context("somefile.cpp", 123, "void f()", "default");
    // Calls the handler directly, with no handler installed. The é checks that the message is
    // written as UTF-8.
    logMessageHandler(QtCriticalMsg, context, QString::fromUtf8("direct call \xc3\xa9 done"));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QByteArray log = readLog();
    QVERIFY2(log.endsWith("\r\n"), log.constData());
    // Splitting on '\n' leaves an empty piece after the final CRLF, which removeLast drops. The
    // log was removed at the start, so exactly two lines remain.
    QList<QByteArray> lines = log.split('\n');
    lines.removeLast(); // after the last line end
    QCOMPARE(lines.size(), 2);

    const struct
    {
        int line;
        QString message;
    } expected[] = {{4711, QStringLiteral("installed handler says hello")},
                    {123, QString::fromUtf8("direct call \xc3\xa9 done")}};
    for (int i = 0; i < 2; ++i) {
        QByteArray raw = lines.at(i);
        QVERIFY2(raw.endsWith('\r'), raw.constData());
        raw.chop(1);
        const QRegularExpressionMatch match = logLinePattern().match(QString::fromUtf8(raw));
        QVERIFY2(match.hasMatch(), raw.constData());
        const QDateTime stamp
            = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd h:mm:ss.zzz"));
        QVERIFY2(stamp.isValid() && stamp >= before && stamp <= after, raw.constData());
        QCOMPARE(match.captured(2), threadId);
        QCOMPARE(match.captured(3).toInt(), expected[i].line);
        QCOMPARE(match.captured(4), expected[i].message);
    }
}

void TestUtilities::logLinesStayWholeAcrossThreads()
{
    // Counts the lines already there, such as the two that logLineFormat leaves, so only new lines
    // are checked.
    const int linesBefore = readLog().count('\n');
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 200;
    {
        ScopedLogHandler handler;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back(QThread::create([] {
                for (int i = 0; i < linesPerThread; ++i)
                    qInfo("worker line %d with some padding to make it longer", i);
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY2(thread->wait(30000), "a worker did not finish");
    }

    const QList<QByteArray> lines = readLog().split('\n');
    // Again one piece more than lines, because of the empty piece after the last line end. Four
    // threads of 200 lines add 800.
    QCOMPARE(lines.size() - 1, linesBefore + threadCount * linesPerThread);
    for (int i = linesBefore; i < lines.size() - 1; ++i) {
        QByteArray raw = lines.at(i);
        QVERIFY2(raw.endsWith('\r'), raw.constData());
        raw.chop(1);
        const QRegularExpressionMatch match = logLinePattern().match(QString::fromUtf8(raw));
        QVERIFY2(match.hasMatch(), raw.constData());
        // A line broken by another thread's write would fail the pattern or change the line count
        // above.
        QVERIFY2(match.captured(4).startsWith(QLatin1String("worker line ")), raw.constData());
    }
}

// Uses QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
