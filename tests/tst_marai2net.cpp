#include "marai2net.h"

#include "enginewaker.h"
#include "envguard.h"
#include "marai2netrun.h"
#include "marai2netrunprobe.h"
#include "startup.h"
#include "testca.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <aria2/aria2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

struct MArai2NetProbe
{
    static aria2::Session *session(MArai2Net *n) { return n->session; }
    static aria2::A2Gid gid(MArai2Net *n) { return n->gid; }
    static QString downloadDir(MArai2Net *n) { return n->downloadDir; }
    static QThread &thread(MArai2Net *n) { return n->thread; }
    static MArai2NetRun *worker(MArai2Net *n) { return n->worker; }
    static bool running(MArai2Net *n) { return n->running; }
    static aria2::KeyVals &extraDownloadOptions(MArai2Net *n) { return n->extraDownloadOptions; }
    static QList<aria2::A2Gid> pausedGids(MArai2Net *n) { return n->pausedGids; }

    // A driver whose engine session gets extra options (and so can be made to fail).
    static MArai2Net *create(const aria2::KeyVals &extraSessionOptions)
    {
        return new MArai2Net(nullptr, extraSessionOptions, {});
    }

    static std::vector<aria2::A2Gid> activeIds(MArai2Net *n)
    {
        return n->session ? aria2::getActiveDownload(n->session) : std::vector<aria2::A2Gid>();
    }

    static bool isActive(MArai2Net *n, aria2::A2Gid id)
    {
        const std::vector<aria2::A2Gid> active = activeIds(n);
        return std::find(active.cbegin(), active.cend(), id) != active.cend();
    }

    // The engine applies a removal or a pause on its next steps; the test steps it itself,
    // which is sound only while the worker thread is not running.
    static bool inactiveAfterSteps(MArai2Net *n, aria2::A2Gid id)
    {
        for (int step = 0; step < 50 && isActive(n, id); ++step)
            MArai2NetRun::runStep(n->session);
        return !isActive(n, id);
    }
};

namespace {

// Receives the driver's reports as the main window does: automatic connections to an object
// of the GUI thread.
class Recorder final : public QObject
{
    Q_OBJECT

public:
    struct Report
    {
        QString kind; // "finished", "error", "progress", "speed"
        QString text; // error text or download id
        int percent = 0;
        float speed = 0;
        bool onGuiThread = false;
        QString filePath; // the driver's filePath, for the completion report
    };

    explicit Recorder(MArai2Net *net)
        : net(net)
    {
        connect(net, &MArai2Net::signalFinished, this, &Recorder::onFinished);
        connect(net, &MArai2Net::signalError, this, &Recorder::onError);
        connect(net, &MArai2Net::signalProgress, this, &Recorder::onProgress);
        connect(net, &MArai2Net::signalSpeedChanged, this, &Recorder::onSpeed);
    }

    QVector<Report> reports;

    int count(const QString &kind) const
    {
        return int(std::count_if(reports.cbegin(), reports.cend(),
                                 [&](const Report &r) { return r.kind == kind; }));
    }
    QStringList errors() const
    {
        QStringList list;
        for (const Report &r : reports) {
            if (r.kind == QLatin1String("error"))
                list.append(r.text);
        }
        return list;
    }
    QStringList kinds() const
    {
        QStringList list;
        for (const Report &r : reports)
            list.append(r.kind);
        return list;
    }

private:
    void add(Report report)
    {
        report.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        reports.append(report);
    }
    // The path is read only after the completion: the engine step writes it just before.
    void onFinished() { add({QStringLiteral("finished"), {}, 0, 0, false, net->filePath}); }
    void onError(const QString &error) { add({QStringLiteral("error"), error, 0, 0, false, {}}); }
    void onProgress(const QString &gid, int percent)
    {
        add({QStringLiteral("progress"), gid, percent, 0, false, {}});
    }
    void onSpeed(const QString &gid, float speed)
    {
        add({QStringLiteral("speed"), gid, 0, speed, false, {}});
    }

    MArai2Net *net;
};

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint32 *>(bytes.data());
    QRandomGenerator::global()->fillRange(words, size_t(size) / sizeof(quint32));
    return bytes;
}

QString describe(const Recorder &recorder)
{
    return recorder.kinds().join(QLatin1Char(' ')) + QStringLiteral(" / errors: ")
        + recorder.errors().join(QStringLiteral(", "));
}

} // namespace

class TestMArai2Net final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void instanceIsShared();
    void targetFilePath_data();
    void targetFilePath();
    void downloadsWithRanges();
    void notFoundReportsEngineError();
    void unknownCaFails();
    void failureInFirstStep();
    void unrecognisedUrl();
    void onlyHttpsReachesTheEngine_data();
    void onlyHttpsReachesTheEngine();
    void spellingsTheEngineRefused_data();
    void spellingsTheEngineRefused();
    void refusedUri();
    void addWithoutStart();
    void stopWhileRunning();
    void madeAgainAfterRelease();
    void eventsWithoutHandle_data();
    void eventsWithoutHandle();
    void earlierFilesNotResumed_data();
    void earlierFilesNotResumed();
    void folderThatIsALink();
    void oldFileThatStaysFailsTheAttempt();
    void userConfigurationIgnored();
    void togglePause_data();
    void togglePause();
    void noSession();

private:
    // A new driver, as for a second window; the engine reads its settings again. With extra
    // session options it is a driver of the test's own in place of the shared one.
    void remakeDriver(const aria2::KeyVals &extraSessionOptions = {});

    TestServer server;
    MArai2Net *net = nullptr;
    std::unique_ptr<MArai2Net> ownDriver;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<QTemporaryDir> dir;
    QByteArray payload;
    // The user's own folders, as the engine sees them: folders of the test's own, so no case
    // writes into a real home.
    QTemporaryDir user;
    const EnvGuard homeGuard {"HOME"};
    const EnvGuard configGuard {"XDG_CONFIG_HOME"};
};

void TestMArai2Net::initTestCase()
{
    // Before the first engine session: the engine settles on its configuration file then.
    QVERIFY(user.isValid());
    qputenv("HOME", QFile::encodeName(user.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(QStringLiteral("config"))));
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    prepareProcess();
    const QString problem = testCaProblem(true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(server.start());

    payload = randomBytes(4 * 1024 * 1024);
    TestServer::Route file;
    file.body = payload;
    // Slow enough for a few polls, with the engine's byte ranges in parallel.
    file.bytesPerSecond = 1024 * 1024;
    server.setRoute(QStringLiteral("/files/setup.bin"), file);

    TestServer::Route slow;
    slow.body = randomBytes(8 * 1024 * 1024);
    slow.bytesPerSecond = 64 * 1024;
    server.setRoute(QStringLiteral("/files/slow.bin"), slow);

    server.setRoute(QStringLiteral("/files/small.bin"), payload.left(64 * 1024));

    // The one driver of this process (made again once, on purpose).
    net = MArai2Net::instance(nullptr);
    QVERIFY(net);
    QVERIFY2(MArai2NetProbe::session(net), "the engine session could not be created");
}

void TestMArai2Net::init()
{
    dir = std::make_unique<QTemporaryDir>(); // the engine resumes files left in its folder
    QVERIFY(dir->isValid());
    recorder = std::make_unique<Recorder>(net);
}

void TestMArai2Net::cleanup()
{
    if (ownDriver)
        remakeDriver(); // later cases expect the shared driver
    if (net)
        net->stopDownload();
    recorder.reset();
    dir.reset();
}

void TestMArai2Net::cleanupTestCase()
{
    MArai2Net::releaseInstance();
    server.stop();
}

void TestMArai2Net::instanceIsShared()
{
    QObject otherParent;
    QCOMPARE(MArai2Net::instance(&otherParent), net);
    QCOMPARE(MArai2Net::instance(nullptr), net);
    QCOMPARE(net->parent(), nullptr);
}

void TestMArai2Net::targetFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    const QString url = QStringLiteral("https://example.invalid/dl/Setup%20File.exe?x=1#y");
    QTest::newRow("name from the url, decoded")
        << QStringLiteral("/tmp/d") << url << QString() << QStringLiteral("/tmp/d/Setup File.exe");
    QTest::newRow("given name wins")
        << QStringLiteral("/tmp/d") << url << QStringLiteral("FramquillSetup.exe")
        << QStringLiteral("/tmp/d/FramquillSetup.exe");
    QTest::newRow("url ending in a slash")
        << QStringLiteral("/tmp/d") << QStringLiteral("https://example.invalid/dl/") << QString()
        << QStringLiteral("/tmp/d/FramquillSetup.exe");
    // Decoded, a name may climb out of the folder; Windows takes "\\" as a separator too.
    QTest::newRow("encoded backslashes and dots in the url")
        << QStringLiteral("/tmp/d") << QStringLiteral("https://example.invalid/dl/..%5C..%5Cx.exe")
        << QString() << QStringLiteral("/tmp/d/x.exe");
    QTest::newRow("encoded slashes in the url")
        << QStringLiteral("/tmp/d") << QStringLiteral("https://example.invalid/dl/..%2F..%2Fx.exe")
        << QString() << QStringLiteral("/tmp/d/x.exe");
    QTest::newRow("encoded dot-dot as the url's name")
        << QStringLiteral("/tmp/d") << QStringLiteral("https://example.invalid/dl/%2E%2E")
        << QString() << QStringLiteral("/tmp/d/FramquillSetup.exe");
    QTest::newRow("given name with a backslash")
        << QStringLiteral("/tmp/d") << url << QStringLiteral("a\\b.exe")
        << QStringLiteral("/tmp/d/b.exe");
    QTest::newRow("given name ending in a separator")
        << QStringLiteral("/tmp/d") << url << QStringLiteral("..\\")
        << QStringLiteral("/tmp/d/FramquillSetup.exe");
    QTest::newRow("given name of one dot") << QStringLiteral("/tmp/d") << url << QStringLiteral(".")
                                           << QStringLiteral("/tmp/d/FramquillSetup.exe");
    QTest::newRow("native separators kept, slash added")
        << QStringLiteral("C:\\Users\\a\\FramquillSetup")
        << QStringLiteral("https://example.invalid/s.exe") << QString()
        << QStringLiteral("C:\\Users\\a\\FramquillSetup/s.exe");
    QTest::newRow("no folder") << QString() << QStringLiteral("https://example.invalid/s.exe")
                               << QString() << QStringLiteral("/s.exe");
}

void TestMArai2Net::targetFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, url);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    net->setDownloadDir(folder);
    const QString path = net->targetFilePath(url, fileName);
    QCOMPARE(path, expected);
    // Directly inside the folder, whatever the platform takes for a separator.
    const QString name = path.mid(folder.size() + 1);
    QVERIFY2(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                 && name != QLatin1String("..") && name != QLatin1String("."),
             qPrintable(name));
}

void TestMArai2Net::downloadsWithRanges()
{
    server.clearRequests();
    const QString url = server.url(QStringLiteral("/files/setup.bin"));
    const QString expected = dir->path() + QStringLiteral("/expected.bin");

    net->addDownload(url, dir->path(), QStringLiteral("expected.bin"), true);
    QCOMPARE(MArai2NetProbe::downloadDir(net), dir->path());
    QVERIFY2(MArai2NetProbe::running(net), qPrintable(describe(*recorder)));
    // The start event of the first step reached the slots before addDownload returned.
    QVERIFY2(!recorder->reports.isEmpty(), "no start report from the first engine step");
    const Recorder::Report first = recorder->reports.constFirst();
    QCOMPARE(first.kind, QStringLiteral("progress"));
    QCOMPARE(first.percent, 1);
    QCOMPARE(first.text, QString::fromStdString(aria2::gidToHex(MArai2NetProbe::gid(net))));
    QCOMPARE(first.text.size(), 16);
    QCOMPARE(net->filePath, expected);

    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("finished")) == 1, 30000);
    QVERIFY2(recorder->errors().isEmpty(), qPrintable(describe(*recorder)));

    const QVector<Recorder::Report> &reports = recorder->reports;
    const int finishedAt = recorder->kinds().indexOf(QStringLiteral("finished"));
    QVERIFY(finishedAt >= 2);
    QCOMPARE(reports.at(finishedAt - 1).kind, QStringLiteral("speed"));
    QCOMPARE(reports.at(finishedAt - 1).speed, -1.0f);

    int polledPercents = 0;
    int polledSpeeds = 0;
    for (int i = 0; i < reports.size(); ++i) {
        const Recorder::Report &r = reports.at(i);
        QVERIFY2(
            r.onGuiThread,
            qPrintable(QStringLiteral("report %1 (%2) off the GUI thread").arg(i).arg(r.kind)));
        if (r.kind == QLatin1String("progress") && i > 0) {
            ++polledPercents;
            QVERIFY2(r.percent >= 0 && r.percent <= 100,
                     qPrintable(QStringLiteral("percent %1").arg(r.percent)));
            QCOMPARE(r.text, first.text);
        }
        if (r.kind == QLatin1String("speed") && i != finishedAt - 1) {
            ++polledSpeeds;
            // MiB per second: the served rate is a few MiB/s at most.
            QVERIFY2(r.speed >= 0.0f && r.speed < 64.0f,
                     qPrintable(QStringLiteral("speed %1").arg(r.speed)));
        }
    }
    QVERIFY2(polledPercents > 0 && polledSpeeds > 0, qPrintable(describe(*recorder)));
    QVERIFY2(std::any_of(reports.cbegin(), reports.cend(),
                         [](const Recorder::Report &r) {
                             return r.kind == QLatin1String("speed") && r.speed > 0.0f;
                         }),
             "no poll saw the download move");

    // The engine wrote the file under the name it was given, not the URL's, and reported it
    // before finishing.
    QCOMPARE(reports.at(finishedAt).filePath, expected);
    QCOMPARE(net->filePath, expected);
    QFile file(expected);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == payload, "the downloaded bytes differ from the served ones");
    QCOMPARE(QDir(dir->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("expected.bin")});

    bool ranged = false;
    const QVector<TestServer::Request> requests
        = server.requests(QStringLiteral("/files/setup.bin"));
    for (const TestServer::Request &request : requests)
        ranged = ranged || request.hasHeader("Range");
    QVERIFY2(ranged,
             qPrintable(QStringLiteral("%1 requests, none with a range").arg(requests.size())));
}

void TestMArai2Net::notFoundReportsEngineError()
{
    net->addDownload(server.url(QStringLiteral("/files/missing.bin")), dir->path(), QString(),
                     true);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("error")) >= 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->reports.constLast().kind == QLatin1String("speed"), 5000);

    // The engine's code 3: resource not found.
    QCOMPARE(recorder->errors(), QStringList {QStringLiteral("Download error: 3")});
    const int errorAt = recorder->kinds().indexOf(QStringLiteral("error"));
    QCOMPARE(recorder->reports.at(errorAt + 1).kind, QStringLiteral("speed"));
    QCOMPARE(recorder->reports.at(errorAt + 1).speed, -1.0f);
    QCOMPARE(recorder->count(QStringLiteral("finished")), 0);
    QCOMPARE(net->filePath, dir->path() + QStringLiteral("/missing.bin"));
}

void TestMArai2Net::unknownCaFails()
{
    TestServer foreign(TestServer::Mode::HttpsUnknownCa);
    QVERIFY(foreign.start());
    foreign.setRoute(QStringLiteral("/files/setup.bin"), payload.left(1024));

    net->addDownload(foreign.url(QStringLiteral("/files/setup.bin")), dir->path(), QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("error")) >= 1, 30000);
    const QStringList errors = recorder->errors();
    QVERIFY2(errors.constFirst().startsWith(QStringLiteral("Download error: ")),
             qPrintable(describe(*recorder)));
    QCOMPARE(recorder->count(QStringLiteral("finished")), 0);
    QCOMPARE(foreign.requestCount(), 0); // no request went over the untrusted connection
    QVERIFY(!QFile::exists(dir->path() + QStringLiteral("/setup.bin")));
}

void TestMArai2Net::failureInFirstStep()
{
    // Nothing listens on port 0: the connection is refused within the first step.
    net->addDownload(QStringLiteral("https://127.0.0.1:0/x.bin"), dir->path(), QString(), true);
    // Everything came on the GUI thread before addDownload returned.
    QCOMPARE(recorder->kinds(),
             (QStringList {QStringLiteral("progress"), QStringLiteral("error"),
                           QStringLiteral("speed"), QStringLiteral("error")}));
    QCOMPARE(recorder->errors().at(0), QStringLiteral("Download error: 1"));
    QCOMPARE(recorder->errors().at(1), QStringLiteral("Invalid download URL"));
    QCOMPARE(recorder->reports.at(2).speed, -1.0f);
    for (const Recorder::Report &r : qAsConst(recorder->reports))
        QVERIFY(r.onGuiThread);
    QVERIFY2(!MArai2NetProbe::running(net), "the thread must not start");
}

void TestMArai2Net::unrecognisedUrl()
{
    // Taken by the engine without an id: not an active download.
    net->addDownload(QStringLiteral("https:///x.bin"), dir->path(), QString(), true);
    QCOMPARE(recorder->errors(), QStringList {QStringLiteral("Invalid download URL")});
    QCOMPARE(recorder->reports.size(), 1);
    QCOMPARE(MArai2NetProbe::gid(net), aria2::A2Gid(0));
    QVERIFY(!MArai2NetProbe::running(net));
}

void TestMArai2Net::onlyHttpsReachesTheEngine_data()
{
    QTest::addColumn<QString>("url"); // "%port" stands for the test server's port

    QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:%port/files/small.bin");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%port/files/small.bin");
    QTest::newRow("magnet link") << QStringLiteral(
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=setup.exe"
        "&tr=http://127.0.0.1:%port/announce");
    QTest::newRow("torrent file") << QStringLiteral("%dir/setup.torrent");
}

void TestMArai2Net::onlyHttpsReachesTheEngine()
{
    QFETCH(QString, url);
    url.replace(QStringLiteral("%port"), QString::number(server.port()))
        .replace(QStringLiteral("%dir"), dir->path());
    // A torrent the engine could open, in case a path got through.
    QFile torrent(dir->filePath(QStringLiteral("setup.torrent")));
    QVERIFY(torrent.open(QIODevice::WriteOnly));
    const QByteArray announce = server.url(QStringLiteral("/announce")).toUtf8();
    torrent.write("d8:announce" + QByteArray::number(announce.size()) + ':' + announce
                  + "4:infod6:lengthi1024e4:name9:setup.exe12:piece lengthi16384e6:pieces20:"
                  + QByteArray(20, 'x') + "ee");
    torrent.close();
    server.clearRequests();

    net->addDownload(url, dir->path(), QString(), true);
    QCOMPARE(recorder->errors(), QStringList {QStringLiteral("Invalid download URL")});
    QCOMPARE(recorder->reports.size(), 1);
    QVERIFY(!MArai2NetProbe::running(net));
    QVERIFY2(MArai2NetProbe::activeIds(net).empty(), "the engine was given the URL");
    QCOMPARE(server.requestCount(), 0);
}

void TestMArai2Net::spellingsTheEngineRefused_data()
{
    QTest::addColumn<QString>("url"); // "%port" stands for the test server's port
    // From the test server; otherwise the URL names the default port, whose answer plays no
    // part: the engine has taken the URL once it reports the download's start.
    QTest::addColumn<bool>("served");

    QTest::newRow("scheme in capitals")
        << QStringLiteral("HTTPS://127.0.0.1:%port/files/small.bin") << true;
    QTest::newRow("scheme in mixed case")
        << QStringLiteral("hTtPs://127.0.0.1:%port/files/small.bin") << true;
    QTest::newRow("empty port") << QStringLiteral("https://127.0.0.1:/files/small.bin") << false;
    QTest::newRow("empty port of an address in brackets, before a query")
        << QStringLiteral("https://[::1]:?name=small.bin") << false;
}

void TestMArai2Net::spellingsTheEngineRefused()
{
    QFETCH(QString, url);
    QFETCH(bool, served);
    url.replace(QStringLiteral("%port"), QString::number(server.port()));
    server.clearRequests();

    net->addDownload(url, dir->path(), QStringLiteral("taken.bin"), served);
    QVERIFY2(MArai2NetProbe::gid(net) != 0 && !recorder->reports.isEmpty()
                 && recorder->reports.constFirst().kind == QLatin1String("progress"),
             qPrintable(describe(*recorder)));
    if (!served) {
        // Removed before any later case steps the engine.
        net->download();
        net->stopDownload();
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        recorder->count(QStringLiteral("finished")) + recorder->count(QStringLiteral("error")) > 0,
        30000);
    QVERIFY2(recorder->errors().isEmpty() && recorder->count(QStringLiteral("finished")) == 1,
             qPrintable(describe(*recorder)));
    QFile file(dir->filePath(QStringLiteral("taken.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == payload.left(64 * 1024), "the downloaded bytes differ");
    QVERIFY(server.requestCount(QStringLiteral("/files/small.bin")) > 0);
}

void TestMArai2Net::refusedUri()
{
    // No address makes libaria2 1.36 refuse an add; a download option value it cannot parse
    // does, through the same path.
    MArai2NetProbe::extraDownloadOptions(net) = {{"max-tries", "many"}};
    const QString url = server.url(QStringLiteral("/files/setup.bin"));
    net->addDownload(url, dir->path(), QStringLiteral("a.bin"), true);
    MArai2NetProbe::extraDownloadOptions(net).clear();

    QCOMPARE(recorder->errors(), QStringList {QStringLiteral("Failed to add URI")});
    QCOMPARE(recorder->reports.size(), 1);
    QCOMPARE(MArai2NetProbe::downloadDir(net), dir->path());
    QCOMPARE(net->filePath, dir->path() + QStringLiteral("/a.bin"));
    QVERIFY(!MArai2NetProbe::running(net));
}

void TestMArai2Net::addWithoutStart()
{
    net->addDownload(server.url(QStringLiteral("/files/slow.bin")), dir->path(), QString(), false);
    QVERIFY(recorder->errors().isEmpty());
    QVERIFY(!MArai2NetProbe::running(net));
    QVERIFY(!MArai2NetProbe::thread(net).isRunning());
    const aria2::A2Gid id = MArai2NetProbe::gid(net);
    QVERIFY(MArai2NetProbe::isActive(net, id));

    // Not running: stopDownload leaves the download alone.
    net->stopDownload();
    MArai2NetRun::runStep(MArai2NetProbe::session(net));
    QVERIFY2(MArai2NetProbe::isActive(net, id),
             "stopDownload without a running thread removed the download");

    // Started later, then stopped: now it goes.
    net->download();
    QVERIFY(MArai2NetProbe::running(net));
    net->stopDownload();
    QVERIFY2(MArai2NetProbe::inactiveAfterSteps(net, id), "the download was not removed");
    QCOMPARE(recorder->count(QStringLiteral("finished")), 0);
    QVERIFY(recorder->errors().isEmpty());
}

void TestMArai2Net::stopWhileRunning()
{
    net->addDownload(server.url(QStringLiteral("/files/slow.bin")), dir->path(), QString(), true);
    const aria2::A2Gid id = MArai2NetProbe::gid(net);
    QThread &thread = MArai2NetProbe::thread(net);
    QVERIFY(MArai2NetProbe::running(net));
    QVERIFY(thread.isRunning());

    // A second start changes nothing.
    net->download();
    QVERIFY(thread.isRunning());

    // Wait for polls from the worker: the download is under way.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("speed")) >= 2, 10000);

    net->stopDownload();
    QVERIFY(!MArai2NetProbe::running(net));
    QVERIFY(thread.isFinished());
    // The worker was stopped by the thread's own end, not cut off.
    QVERIFY(!MArai2NetRunProbe::running(*MArai2NetProbe::worker(net)));
    QVERIFY2(MArai2NetProbe::inactiveAfterSteps(net, id), "the active download was not removed");
    QVERIFY(recorder->errors().isEmpty());
    QCOMPARE(recorder->count(QStringLiteral("finished")), 0);

    // A second stop does nothing.
    net->stopDownload();
    QVERIFY(thread.isFinished());
    QVERIFY(!MArai2NetProbe::running(net));
}

void TestMArai2Net::remakeDriver(const aria2::KeyVals &extraSessionOptions)
{
    recorder.reset();
    // The engine allows one session per process: the old driver goes first.
    ownDriver.reset();
    MArai2Net::releaseInstance();
    if (extraSessionOptions.empty()) {
        net = MArai2Net::instance(nullptr);
    } else {
        ownDriver.reset(MArai2NetProbe::create(extraSessionOptions));
        net = ownDriver.get();
    }
    recorder = std::make_unique<Recorder>(net);
}

void TestMArai2Net::madeAgainAfterRelease()
{
    // As when a second window is built after the first one has gone.
    remakeDriver();
    QVERIFY(net);
    QVERIFY2(MArai2NetProbe::session(net), "no engine session for a driver made again");

    net->addDownload(server.url(QStringLiteral("/files/small.bin")), dir->path(), QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("finished")) == 1, 20000);
    QVERIFY2(recorder->errors().isEmpty(), qPrintable(describe(*recorder)));
    QFile file(net->filePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), payload.left(64 * 1024));
}

void TestMArai2Net::eventsWithoutHandle_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QStringList>("kinds");

    QTest::newRow("start") << int(aria2::EVENT_ON_DOWNLOAD_START)
                           << QStringList {QStringLiteral("progress")};
    QTest::newRow("complete, unknown id")
        << int(aria2::EVENT_ON_DOWNLOAD_COMPLETE)
        << QStringList {QStringLiteral("speed"), QStringLiteral("finished")};
    QTest::newRow("error, unknown id")
        << int(aria2::EVENT_ON_DOWNLOAD_ERROR) << QStringList {QStringLiteral("speed")};
    QTest::newRow("pause") << int(aria2::EVENT_ON_DOWNLOAD_PAUSE) << QStringList();
    QTest::newRow("stop") << int(aria2::EVENT_ON_DOWNLOAD_STOP) << QStringList();
    QTest::newRow("bt complete") << int(aria2::EVENT_ON_BT_DOWNLOAD_COMPLETE) << QStringList();
}

void TestMArai2Net::eventsWithoutHandle()
{
    QFETCH(int, event);
    QFETCH(QStringList, kinds);
    net->setDownloadDir(dir->path());
    net->filePath = dir->path() + QStringLiteral("/kept.bin");
    const aria2::A2Gid unknown = 0x0123456789abcdefULL;
    aria2::Session *session = MArai2NetProbe::session(net);
    const auto downloadEvent = static_cast<aria2::DownloadEvent>(event);

    QCOMPARE(onDownloadEvent(session, downloadEvent, unknown, nullptr), 0);
    QVERIFY2(recorder->reports.isEmpty(), "an event without the driver must emit nothing");

    QCOMPARE(onDownloadEvent(session, downloadEvent, unknown, net), 0);
    QCOMPARE(recorder->kinds(), kinds);
    for (const Recorder::Report &r : qAsConst(recorder->reports)) {
        if (r.kind == QLatin1String("finished"))
            continue;
        QCOMPARE(r.text, QStringLiteral("0123456789abcdef"));
        if (r.kind == QLatin1String("speed"))
            QCOMPARE(r.speed, -1.0f);
        if (r.kind == QLatin1String("progress"))
            QCOMPARE(r.percent, 1);
    }
    QCOMPARE(net->filePath, dir->path() + QStringLiteral("/kept.bin"));
}

void TestMArai2Net::earlierFilesNotResumed_data()
{
    QTest::addColumn<QString>("left"); // what an earlier attempt left in the folder
    QTest::addColumn<bool>("newRun"); // a new driver, as the next run of the installer has

    QTest::newRow("a page under the expected name") << QStringLiteral("page") << false;
    QTest::newRow("a page and a control file under the expected name")
        << QStringLiteral("page+control") << false;
    QTest::newRow("links under the expected names to files elsewhere")
        << QStringLiteral("links") << false;
    // The engine opens a missing file through a link and creates what it points to.
    QTest::newRow("links under the expected names to nothing yet")
        << QStringLiteral("links to nothing") << false;
    // The engine saves its control file under a temporary name and renames it into place.
    QTest::newRow("a link under the control file's temporary name to a file elsewhere")
        << QStringLiteral("temporary link") << false;
    QTest::newRow("a hard link under the control file's temporary name to a file elsewhere")
        << QStringLiteral("temporary hard link") << false;
    QTest::newRow("a download of the same name stopped half way")
        << QStringLiteral("stopped") << false;
    // The engine would name such a file after the header or the redirect's target, a name
    // the next run does not know.
    QTest::newRow("a download named by its header stopped half way, then a new run")
        << QStringLiteral("stopped, named") << true;
    QTest::newRow("a download sent on by a redirect stopped half way, then a new run")
        << QStringLiteral("stopped, redirected") << true;
}

void TestMArai2Net::earlierFilesNotResumed()
{
    QFETCH(QString, left);
    QFETCH(bool, newRun);
    // More than one of the engine's 16 KiB blocks: "continue" would keep them and fetch the rest.
    const QByteArray page = "<html>" + QByteArray(200 * 1024, ' ') + "</html>";
    const QString path = QStringLiteral("/files/fresh.bin"); // where the bytes come from
    QString url = server.url(path); // what the attempts ask for
    TestServer::Route fresh;
    fresh.body = payload;
    server.clearRequests();
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString theirs = elsewhere.filePath(QStringLiteral("theirs.bin"));

    if (left.startsWith(QLatin1String("stopped"))) {
        // A host that sends the first piece and a half of another build of the same length and
        // then holds.
        TestServer::Route held;
        held.body = QByteArray(payload.size(), '<');
        held.holdFrom = 1536 * 1024;
        if (left.endsWith(QLatin1String("named"))) {
            const TestServer::Header named("Content-Disposition",
                                           "attachment; filename=\"FramquillSetup.bin\"");
            held.headers.append(named);
            fresh.headers.append(named);
        } else if (left.endsWith(QLatin1String("redirected"))) {
            server.setRedirect(QStringLiteral("/files/jump.bin"), url);
            url = server.url(QStringLiteral("/files/jump.bin"));
        }
        server.setRoute(path, held);
        net->addDownload(url, dir->path(), QString(), true);
        QTRY_COMPARE_WITH_TIMEOUT(server.bytesCovered(path, payload.size()), held.holdFrom, 20000);
        // Stopped once the engine has taken all of them (37 %), it keeps them for a resume.
        QTRY_VERIFY2_WITH_TIMEOUT(std::any_of(recorder->reports.cbegin(), recorder->reports.cend(),
                                              [](const Recorder::Report &r) {
                                                  return r.kind == QLatin1String("progress")
                                                      && r.percent >= 37;
                                              }),
                                  qPrintable(describe(*recorder)), 20000);
        net->stopDownload();
        const QStringList controls
            = QDir(dir->path()).entryList({QStringLiteral("*.aria2")}, QDir::Files);
        QVERIFY2(controls.size() == 1, qPrintable(controls.join(QLatin1Char(' '))));
        if (newRun)
            remakeDriver();
    } else {
        const QString target = dir->filePath(QStringLiteral("fresh.bin"));
        const QString control = target + QStringLiteral(".aria2");
        if (left.contains(QLatin1String("link"))) {
            // The attempt's names lead to a file of someone else's, or to where one would be.
            if (left != QLatin1String("links to nothing")) {
                QFile file(theirs);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(page);
            }
            if (left == QLatin1String("temporary link")) {
                QVERIFY(QFile::link(theirs, control + QStringLiteral("__temp")));
            } else if (left == QLatin1String("temporary hard link")) {
#ifdef Q_OS_LINUX
                QVERIFY(::link(QFile::encodeName(theirs).constData(),
                               QFile::encodeName(control + QStringLiteral("__temp")).constData())
                        == 0);
#else
                QSKIP("makes a hard link");
#endif
            } else {
                QVERIFY(QFile::link(theirs, target));
                QVERIFY(QFile::link(theirs, control));
            }
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(page);
            if (left == QLatin1String("page+control")) {
                QFile control(target + QStringLiteral(".aria2"));
                QVERIFY(control.open(QIODevice::WriteOnly));
                control.write(page.left(4096));
            }
        }
    }
    server.setRoute(path, fresh);
    server.clearRequests();
    recorder->reports.clear();

    net->addDownload(url, dir->path(), QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("finished")) == 1, 30000);
    QVERIFY2(recorder->errors().isEmpty(), qPrintable(describe(*recorder)));
    if (left == QLatin1String("links to nothing")) {
        QVERIFY2(!QFileInfo::exists(theirs), "created through a link");
    } else if (left.contains(QLatin1String("link"))) {
        QFile other(theirs);
        QVERIFY(other.open(QIODevice::ReadOnly));
        const QByteArray now = other.readAll();
        QVERIFY2(now == page,
                 qPrintable(QStringLiteral("written through a link: %1 bytes now, %2 before")
                                .arg(now.size())
                                .arg(page.size())));
    }
    // Under the name of the URL the attempt asked for, whatever the answer said.
    const QString target = dir->path() + QLatin1Char('/') + QUrl(url).fileName();
    QCOMPARE(net->filePath, target);
    QVERIFY(!QFileInfo(target).isSymLink());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == payload, "the file mixes the earlier bytes with the new ones");
    // Fetched whole from its own URL.
    QCOMPARE(server.bytesCovered(path, payload.size()), qint64(payload.size()));
    QCOMPARE(QDir(dir->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {QUrl(url).fileName()});
}

void TestMArai2Net::folderThatIsALink()
{
    // Someone else's folder, reached through a link where the download folder should be.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QStringList theirs {QStringLiteral("small.bin"), QStringLiteral("small.bin.aria2"),
                              QStringLiteral("tool.exe")};
    for (const QString &name : theirs) {
        QFile file(elsewhere.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    const QString folder = dir->filePath(QStringLiteral("downloads"));
    QVERIFY(QFile::link(elsewhere.path(), folder));

    net->addDownload(server.url(QStringLiteral("/files/small.bin")), folder, QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("finished")) == 1, 20000);
    QVERIFY2(recorder->errors().isEmpty(), qPrintable(describe(*recorder)));
    // The link went, as a link; the engine made a real folder in its place.
    QVERIFY(!QFileInfo(folder).isSymLink());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(net->filePath, folder + QStringLiteral("/small.bin"));
    QFile file(net->filePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), payload.left(64 * 1024));
    QStringList sorted = theirs;
    sorted.sort();
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), sorted);
    for (const QString &name : theirs) {
        QFile other(elsewhere.filePath(name));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QVERIFY2(other.readAll() == name.toUtf8(), qPrintable(name + QStringLiteral(" changed")));
    }
}

void TestMArai2Net::oldFileThatStaysFailsTheAttempt()
{
#ifdef Q_OS_LINUX
    // Root removes any file, whatever its mode; an immutable one stays.
    const QString leftover = dir->path() + QStringLiteral("/fresh.bin");
    {
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, '<'));
    }
    const auto setImmutable = [&leftover](bool on) {
        const int fd = ::open(QFile::encodeName(leftover).constData(), O_RDONLY);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    if (!setImmutable(true))
        QSKIP("this file system or user cannot make a file immutable (FS_IOC_SETFLAGS)");
    const auto release = qScopeGuard([&setImmutable] { setImmutable(false); });
    QVERIFY2(!QFile::remove(leftover), "an immutable file was removed");

    server.setRoute(QStringLiteral("/files/fresh.bin"), payload);
    server.clearRequests();
    net->addDownload(server.url(QStringLiteral("/files/fresh.bin")), dir->path(), QString(), true);
    QCOMPARE(recorder->errors(), QStringList {QStringLiteral("Failed to remove old file")});
    QCOMPARE(recorder->reports.size(), 1);
    QVERIFY(!MArai2NetProbe::running(net));
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(QFileInfo(leftover).size(), qint64(64 * 1024));
#else
    QSKIP("needs a file that cannot be removed");
#endif
}

void TestMArai2Net::userConfigurationIgnored()
{
    // A user's own engine settings: no certificate checks, everything through a proxy.
    TestService proxy(TestService::Kind::ConnectProxy);
    QVERIFY(proxy.start());
    TestServer foreign(TestServer::Mode::HttpsUnknownCa);
    QVERIFY(foreign.start());
    foreign.setRoute(QStringLiteral("/files/setup.bin"), payload.left(1024));
    const QByteArray settings
        = "check-certificate=false\nhttps-proxy=" + proxy.url(QStringLiteral("http")).toUtf8()
        + "\nall-proxy=" + proxy.url(QStringLiteral("http")).toUtf8() + "\n";

    // The engine reads the first of these that existed when it made its first session.
    const QStringList files {user.filePath(QStringLiteral("home/.aria2/aria2.conf")),
                             user.filePath(QStringLiteral("config/aria2/aria2.conf"))};
    const auto removeFiles = qScopeGuard([&files] {
        for (const QString &name : files)
            QFile::remove(name);
    });
    for (const QString &name : files) {
        QVERIFY(QDir().mkpath(QFileInfo(name).path()));
        QFile conf(name);
        QVERIFY2(conf.open(QIODevice::WriteOnly), qPrintable(name));
        QVERIFY2(conf.write(settings) == settings.size(), qPrintable(name));
    }
    // The engine's proxies from the environment, even empty ones, win over the file's.
    const EnvGuard httpsProxy("https_proxy");
    const EnvGuard allProxy("all_proxy");
    qunsetenv("https_proxy");
    qunsetenv("all_proxy");
    remakeDriver(); // the engine reads its settings when the session is made
    QVERIFY(MArai2NetProbe::session(net));

    net->addDownload(foreign.url(QStringLiteral("/files/setup.bin")), dir->path(), QString(), true);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("error")) >= 1, 30000);
    QCOMPARE(recorder->errors().constFirst(), QStringLiteral("Download error: 1"));
    QCOMPARE(recorder->count(QStringLiteral("finished")), 0);
    QCOMPARE(proxy.connectionCount(), 0);
    QCOMPARE(foreign.requestCount(), 0);
    QVERIFY(!QFile::exists(dir->path() + QStringLiteral("/setup.bin")));
}

void TestMArai2Net::togglePause_data()
{
    QTest::addColumn<bool>("threadRunning");

    QTest::newRow("worker thread running, resumed after the worker stopped itself") << true;
    QTest::newRow("worker thread not started") << false;
}

void TestMArai2Net::togglePause()
{
    QFETCH(bool, threadRunning);
    const QByteArray body = payload.left(2 * 1024 * 1024);
    TestServer::Route slow;
    slow.body = body;
    slow.bytesPerSecond = 256 * 1024;
    server.setRoute(QStringLiteral("/files/pausable.bin"), slow);

    // Each empty tick of the worker is an engine step that waits up to a second for socket
    // events. A driver with the engine's RPC listener, kept busy by a waker, reaches its idle
    // stop in a second or two rather than a minute; the pause still outlasts it.
    std::unique_ptr<EngineWaker> waker;
    if (threadRunning) {
        const quint16 port = freeLoopbackPort();
        QVERIFY(port != 0);
        remakeDriver({{"enable-rpc", "true"}, {"rpc-listen-port", std::to_string(port)}});
        QVERIFY2(MArai2NetProbe::session(net), "no engine session with the RPC listener");
        waker = std::make_unique<EngineWaker>(port);
    }

    net->addDownload(server.url(QStringLiteral("/files/pausable.bin")), dir->path(), QString(),
                     threadRunning);
    const aria2::A2Gid id = MArai2NetProbe::gid(net);
    QCOMPARE(MArai2NetProbe::running(net), threadRunning);
    if (threadRunning) {
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(recorder->reports.cbegin(), recorder->reports.cend(),
                                             [](const Recorder::Report &r) {
                                                 return r.kind == QLatin1String("speed")
                                                     && r.speed > 0.0f;
                                             }),
                                 10000);
    }

    net->togglePause();
    QCOMPARE(MArai2NetProbe::pausedGids(net), QList<aria2::A2Gid> {id});
    if (threadRunning) {
        // Nothing is active while paused: the worker stops itself after its empty ticks, while
        // the driver still counts as running.
        waker->start();
        QElapsedTimer paused;
        paused.start();
        MArai2NetRun &worker = *MArai2NetProbe::worker(net);
        QTRY_VERIFY_WITH_TIMEOUT(!MArai2NetRunProbe::runningOnItsThread(worker), 120000);
        qInfo("the worker stopped itself %lld ms into the pause", paused.elapsed());
        QVERIFY2(waker->answered() > 0, "the engine answered none of the waker's requests");
        QVERIFY(MArai2NetProbe::running(net));
    } else {
        QVERIFY2(MArai2NetProbe::inactiveAfterSteps(net, id), "the download was not paused");
        QVERIFY(!MArai2NetProbe::running(net));
    }
    QCOMPARE(recorder->count(QStringLiteral("finished")), 0);

    // The resumed download is stepped again and completes.
    net->togglePause();
    QVERIFY(MArai2NetProbe::pausedGids(net).isEmpty());
    QVERIFY(MArai2NetProbe::running(net));
    QTRY_VERIFY2_WITH_TIMEOUT(
        recorder->count(QStringLiteral("finished")) == 1,
        qPrintable(QStringLiteral("the resumed download did not complete: ") + describe(*recorder)),
        60000);
    QVERIFY2(recorder->errors().isEmpty(), qPrintable(describe(*recorder)));
    QFile file(net->filePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == body);
}

void TestMArai2Net::noSession()
{
    // A session option value that the engine refuses. Last, in case the failed creation
    // leaves the engine's global state changed.
    QTest::ignoreMessage(QtCriticalMsg, "Failed to create aria2 session");
    std::unique_ptr<MArai2Net> broken(MArai2NetProbe::create({{"max-tries", "many"}}));
    QVERIFY(!MArai2NetProbe::session(broken.get()));
    QVERIFY(!MArai2NetProbe::worker(broken.get()));

    Recorder reports(broken.get());
    broken->setDownloadDir(dir->path());
    broken->filePath = QStringLiteral("before");
    QTest::ignoreMessage(QtCriticalMsg, "Session not initialized");
    broken->addDownload(server.url(QStringLiteral("/files/setup.bin")), QStringLiteral("/other"),
                        QStringLiteral("x.bin"), true);
    QCOMPARE(reports.errors(), QStringList {QStringLiteral("Session not initialized")});
    QCOMPARE(MArai2NetProbe::downloadDir(broken.get()), dir->path());
    QCOMPARE(broken->filePath, QStringLiteral("before"));

    broken->download();
    QVERIFY(!MArai2NetProbe::thread(broken.get()).isRunning());
    broken->stopDownload();
    broken->togglePause();
    QCOMPARE(reports.reports.size(), 1);
}

QTEST_GUILESS_MAIN(TestMArai2Net)
#include "tst_marai2net.moc"
