#include "utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    Q_DISABLE_COPY_MOVE(ScopedLogHandler)
public:
    ScopedLogHandler()
        : previous(qInstallMessageHandler(logMessageHandler))
    {
    }
    ~ScopedLogHandler() { qInstallMessageHandler(previous); }

private:
    QtMessageHandler previous;
};

const QRegularExpression &logLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\[(\\d{8} \\d{1,2}:\\d{2}:\\d{2}\\.\\d{3})\\]0x([0-9a-f]+) (-?\\d+) (.*)$"));
    return pattern;
}

QByteArray readLog()
{
    QFile file(logFilePath());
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
    if (!QTest::qWaitFor([thread] { return thread->isFinished(); }, 10000))
        return false;
    delete thread;
    return true;
}

} // namespace

class TestUtilities final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Must stay first: it relies on the counter of a fresh process.
    void numericIdStartsWithCounter();
    void percentEncode_data();
    void percentEncode();
    void uniqueFilePath_data();
    void uniqueFilePath();
    void machineIdHasDefinedForm();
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
    const QString dataHome = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME"));
    QVERIFY2(!dataHome.isEmpty() && logFilePath().startsWith(dataHome + QLatin1Char('/')),
             qPrintable(QStringLiteral("log file outside the sandbox: ") + logFilePath()));
    removeLogObstacle();
}

void TestUtilities::removeLogObstacle()
{
    const QFileInfo info(logFilePath());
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
        QVERIFY2(id.size() >= 6 && id.size() <= 12, qPrintable(QStringLiteral("length: ") + id));
    }
    QVERIFY2(first.startsWith(QLatin1Char('1')), qPrintable(first));
    QVERIFY2(second.startsWith(QLatin1Char('2')), qPrintable(second));
}

void TestUtilities::percentEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("space") << QStringLiteral(" ") << QStringLiteral("%20");
    QTest::newRow("tilde") << QStringLiteral("~") << QStringLiteral("~");
    QTest::newRow("unreserved kept") << QStringLiteral("aZ09-._~") << QStringLiteral("aZ09-._~");
    QTest::newRow("reserved encoded")
        << QStringLiteral("a/b?c=d&e") << QStringLiteral("a%2Fb%3Fc%3Dd%26e");
    QTest::newRow("percent sign") << QStringLiteral("100%") << QStringLiteral("100%25");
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
    QTest::newRow("negative start") << QString() << pattern << -1 << QList<int> {-1} << false << 0
                                    << QStringLiteral("setup(0).exe");
    QTest::newRow("no placeholder, free")
        << QString() << QStringLiteral("setup.exe") << 4 << QList<int>() << false << 4
        << QStringLiteral("setup.exe");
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
    const QString result = ::uniqueFilePath(folder, pattern, number);
    if (expectedNumber < 0) {
        QVERIFY2(result.isEmpty(), qPrintable(result));
        return;
    }
    QCOMPARE(result, QDir::toNativeSeparators(folder + separator + expectedName));
    QCOMPARE(number, expectedNumber);
    QVERIFY2(!QFile::exists(result), qPrintable(result));
}

void TestUtilities::machineIdHasDefinedForm()
{
    const QString id = machineId();
    const QRegularExpression hardware(QStringLiteral("^([0-9A-F]{2}(:[0-9A-F]{2})*)?$"));
    const QRegularExpression guid(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY2(hardware.match(id).hasMatch() || guid.match(id).hasMatch(), qPrintable(id));
    QVERIFY(!id.contains(QLatin1Char('-')));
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
        QVERIFY(QDir().mkpath(path));
    } else {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    }

    // Opening the full device makes Qt warn from inside the handler; Qt prints such
    // nested messages itself, and the handler must still come back.
    {
        ScopedLogHandler handler;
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
    removeLogObstacle();
}

void TestUtilities::logLineFormat()
{
    removeLogObstacle();
    const QString threadId
        = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);

    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    {
        ScopedLogHandler handler;
        QMessageLogger(__FILE__, 4711, nullptr).warning("installed handler says hello");
    }
    const QMessageLogContext context("somefile.cpp", 123, "void f()", "default");
    logMessageHandler(QtCriticalMsg, context, QString::fromUtf8("direct call \xc3\xa9 done"));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QByteArray log = readLog();
    QVERIFY2(log.endsWith("\r\n"), log.constData());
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
    QCOMPARE(lines.size() - 1, linesBefore + threadCount * linesPerThread);
    for (int i = linesBefore; i < lines.size() - 1; ++i) {
        QByteArray raw = lines.at(i);
        QVERIFY2(raw.endsWith('\r'), raw.constData());
        raw.chop(1);
        const QRegularExpressionMatch match = logLinePattern().match(QString::fromUtf8(raw));
        QVERIFY2(match.hasMatch(), raw.constData());
        QVERIFY2(match.captured(4).startsWith(QLatin1String("worker line ")), raw.constData());
    }
}

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
