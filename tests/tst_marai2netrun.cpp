/*
 * Tests MArai2NetRun, a worker that steps an aria2 session on a 15 ms run timer and polls its
 * downloads on a 300 ms update timer. Each test builds its own session with newSession or
 * spentSession and holds it in a SessionPtr, which shuts the session down and frees it when the
 * scope ends. Most tests call start() and then stop both timers at once, so every slotRun or
 * slotUpdateState call comes from the test and each tick can be counted. MArai2NetRunProbe reads
 * the worker's timers, running flag and idle count. initTestCase must succeed in
 * aria2::libraryInit before any session is made, and cleanupTestCase deinitialises the library
 * after the last test.
 */
#include "marai2netrun.h"

#include "enginewaker.h"
#include "marai2netrunprobe.h"
#include "startup.h"
#include "testserver.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <aria2/aria2.h>

#include <memory>
#include <string>

namespace {

// A session of the test's own, with keepRunning as the driver has it or without.
aria2::Session *newSession(bool keepRunning, quint16 rpcPort = 0)
{
    aria2::SessionConfig config;
    config.keepRunning = keepRunning;
    // Keeps aria2 from installing its own signal handlers in the test process.
    config.useSignalHandler = false;
    // no-conf keeps any user configuration file out of the session; quiet keeps the engine from
    // writing to the console.
    aria2::KeyVals options = {{"no-conf", "true"}, {"quiet", "true"}};
    // The RPC listener is opened only when a port is given; EngineWaker talks to it to show
    // whether the engine is being stepped.
    if (rpcPort != 0) {
        options.emplace_back("enable-rpc", "true");
        options.emplace_back("rpc-listen-port", std::to_string(rpcPort));
    }
    return aria2::sessionNew(options, config);
}

// A session without keepRunning and without downloads, stepped until it says that it ended:
// from then on every step returns 0 at once.
aria2::Session *spentSession()
{
    aria2::Session *session = newSession(false);
    // run returns 1 while work remains, so the loop stops at the first 0 (ended) or negative
    // result. The 10-step bound keeps a session that never ends from hanging the test. A null
    // session skips the loop and is returned as null, which callers check with QVERIFY.
    for (int step = 0; session && step < 10; ++step) {
        if (aria2::run(session, aria2::RUN_ONCE) != 1)
            break;
    }
    return session;
}

void endSession(aria2::Session *session)
{
    // Null is ignored, so a SessionPtr holding a failed session is harmless.
    if (!session)
        return;
    // The forced shutdown comes before sessionFinal, which frees the session.
    aria2::shutdown(session, true);
    aria2::sessionFinal(session);
}

// Lets unique_ptr end the session whenever the test leaves its scope, including early returns from
// a failed QVERIFY.
struct SessionDeleter
{
    void operator()(aria2::Session *session) const { endSession(session); }
};
using SessionPtr = std::unique_ptr<aria2::Session, SessionDeleter>;

} // namespace

class TestMArai2NetRun final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void percentOf_data();
    void percentOf();
    void speedMiB_data();
    void speedMiB();

    void constructedStopped();
    void startAndStopAreIdempotent();
    void notRunningMakesNoStep();
    void sessionEndStopsAndReports();
    void pollReports_data();
    void pollReports();
    void idleStopAtSixtiethEmptyTick();
    void threadStartsAndRestartsWorker();
};

void TestMArai2NetRun::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    prepareProcess();
    // libraryInit returns 0 on success. Every sessionNew in the tests depends on it.
    QCOMPARE(aria2::libraryInit(), 0);
}

void TestMArai2NetRun::cleanupTestCase()
{
    aria2::libraryDeinit();
}

void TestMArai2NetRun::percentOf_data()
{
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");

    // Integer truncation: 999 of 1000 gives 99, not 100.
    QTest::newRow("nothing yet") << qint64(0) << qint64(1000) << 0;
    QTest::newRow("999 of 1000 truncates") << qint64(999) << qint64(1000) << 99;
    QTest::newRow("1000 of 1000") << qint64(1000) << qint64(1000) << 100;
    QTest::newRow("1 of 3") << qint64(1) << qint64(3) << 33;
    // 3 GiB of 6 GiB is beyond 32-bit range and must still give 50.
    QTest::newRow("beyond 4 GiB") << qint64(3) * 1024 * 1024 * 1024
                                  << qint64(6) * 1024 * 1024 * 1024 << 50;
    // A total of zero or below is reported as -1, not a percent.
    QTest::newRow("total 0 is not known") << qint64(0) << qint64(0) << -1;
    QTest::newRow("negative total is not known") << qint64(10) << qint64(-1) << -1;
}

void TestMArai2NetRun::percentOf()
{
    QFETCH(qint64, completed);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(MArai2NetRun::percentOf(completed, total), percent);
}

void TestMArai2NetRun::speedMiB_data()
{
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<float>("speed");

    // speedMiB divides bytes per second by 1048576. QCOMPARE on float uses a fuzzy comparison, so
    // 1 byte's 1/1048576 is compared within float precision.
    QTest::newRow("1 MiB/s") << qint64(1048576) << 1.0f;
    QTest::newRow("standing still") << qint64(0) << 0.0f;
    QTest::newRow("half") << qint64(524288) << 0.5f;
    QTest::newRow("10 MiB/s") << qint64(10485760) << 10.0f;
    QTest::newRow("one byte") << qint64(1) << 1.0f / 1048576.0f;
}

void TestMArai2NetRun::speedMiB()
{
    QFETCH(qint64, bytesPerSecond);
    QFETCH(float, speed);
    QCOMPARE(MArai2NetRun::speedMiB(bytesPerSecond), speed);
}

void TestMArai2NetRun::constructedStopped()
{
    MArai2NetRun worker(nullptr);
    QTimer *run = MArai2NetRunProbe::runTimer(worker);
    QTimer *update = MArai2NetRunProbe::updateTimer(worker);
    QVERIFY(run && update);
    // Both timers are children of the worker, so they move to the worker's thread with it.
    QCOMPARE(run->parent(), &worker);
    QCOMPARE(update->parent(), &worker);
    QCOMPARE(run->interval(), 15);
    QCOMPARE(update->interval(), 300);
    QCOMPARE(run->timerType(), Qt::PreciseTimer);
    QCOMPARE(update->timerType(), Qt::PreciseTimer);
    QVERIFY(!run->isSingleShot() && !update->isSingleShot());
    QVERIFY(!run->isActive() && !update->isActive());
    QVERIFY(!MArai2NetRunProbe::running(worker));

    // Without a session the ticks do nothing, whatever the state.
    worker.slotRun();
    worker.slotUpdateState();
    QVERIFY(!MArai2NetRunProbe::running(worker));
}

void TestMArai2NetRun::startAndStopAreIdempotent()
{
    // With keepRunning the empty session does not end, so a step counts as an idle tick instead of
    // reporting an end.
    const SessionPtr session(newSession(true));
    QVERIFY(session);
    MArai2NetRun worker(session.get());
    QTimer *run = MArai2NetRunProbe::runTimer(worker);
    QTimer *update = MArai2NetRunProbe::updateTimer(worker);

    worker.stop();
    QVERIFY(!MArai2NetRunProbe::running(worker));

    worker.start();
    QVERIFY(MArai2NetRunProbe::running(worker));
    QVERIFY(run->isActive() && update->isActive());
    // Ticks come from the test from here on.
    run->stop();
    update->stop();

    worker.slotRun(); // idle, one step of up to a second
    QCOMPARE(MArai2NetRunProbe::idleTicks(worker), 1);
    // start() while running keeps the idle count and does not restart the stopped timers.
    worker.start();
    QCOMPARE(MArai2NetRunProbe::idleTicks(worker), 1);
    QVERIFY2(!run->isActive(), "a second start() must not restart the timers");

    worker.stop();
    QVERIFY(!MArai2NetRunProbe::running(worker));
    // A second stop() on a stopped worker changes nothing.
    worker.stop();
    QVERIFY(!MArai2NetRunProbe::running(worker));
}

void TestMArai2NetRun::notRunningMakesNoStep()
{
    // Every step of this session says that it ended, so a step would show as an error.
    const SessionPtr session(spentSession());
    QVERIFY(session);
    // The worker is never started, so slotRun must skip the step: no error and no idle tick.
    MArai2NetRun worker(session.get());
    QSignalSpy errors(&worker, &MArai2NetRun::signalError);

    worker.slotRun();
    QCOMPARE(errors.count(), 0);
    QCOMPARE(MArai2NetRunProbe::idleTicks(worker), 0);
}

void TestMArai2NetRun::sessionEndStopsAndReports()
{
    const SessionPtr session(spentSession());
    QVERIFY(session);
    MArai2NetRun worker(session.get());
    QSignalSpy errors(&worker, &MArai2NetRun::signalError);
    QTimer *run = MArai2NetRunProbe::runTimer(worker);
    QTimer *update = MArai2NetRunProbe::updateTimer(worker);
    bool stoppedBeforeReport = false;
    // The worker and the test share a thread, so this slot runs during the emit and sees the
    // worker's state at that moment.
    connect(&worker, &MArai2NetRun::signalError, this, [&] {
        stoppedBeforeReport
            = !MArai2NetRunProbe::running(worker) && !run->isActive() && !update->isActive();
    });

    worker.start();
    run->stop();
    update->stop();
    worker.slotRun();

    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Download session ended: 0"));
    QVERIFY2(stoppedBeforeReport, "the timers must be stopped before the error is emitted");

    // Stopped for good: only start() lets it step again.
    worker.slotRun();
    QCOMPARE(errors.count(), 1);
    worker.start();
    run->stop();
    update->stop();
    worker.slotRun();
    QCOMPARE(errors.count(), 2);
}

void TestMArai2NetRun::pollReports_data()
{
    QTest::addColumn<bool>("lengthKnown");
    QTest::addColumn<QStringList>("reports");

    // With a known total, a poll emits progress before speed; without one, it emits speed alone.
    QTest::newRow("total known: progress, then speed")
        << true << QStringList {QStringLiteral("progress"), QStringLiteral("speed")};
    QTest::newRow("total not known: speed only") << false << QStringList {QStringLiteral("speed")};
}

void TestMArai2NetRun::pollReports()
{
    QFETCH(bool, lengthKnown);
    QFETCH(QStringList, reports);

    // A plain server will do: the session is the test's own.
    TestServer server(TestServer::Mode::Http);
    QVERIFY(server.start());
    TestServer::Route slow;
    slow.body = QByteArray(512 * 1024, 'x');
    // 512 KiB at 64 KiB/s takes about 8 s, so the download is still partway when the worker polls
    // it.
    slow.bytesPerSecond = 64 * 1024;
    // The test below expects aria2 to report a total length only when this is set.
    slow.contentLength = lengthKnown;
    server.setRoute(QStringLiteral("/slow.bin"), slow);

    const SessionPtr session(newSession(true));
    QVERIFY(session);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    aria2::A2Gid id = 0;
    // Position -1 appends the download to the queue. A return of 0 means success and fills id.
    QCOMPARE(aria2::addUri(session.get(), &id,
                           {server.url(QStringLiteral("/slow.bin")).toStdString()},
                           {{"dir", dir.path().toStdString()}}, -1),
             0);

    // Stepped by the test until the first bytes are in.
    qint64 completed = 0;
    qint64 total = -1;
    QDeadlineTimer deadline(20000);
    // getDownloadHandle can return null before the download is known. Each handle it returns is
    // freed with deleteDownloadHandle. The 20 s deadline bounds the wait.
    while (completed == 0 && !deadline.hasExpired()) {
        aria2::run(session.get(), aria2::RUN_ONCE);
        if (aria2::DownloadHandle *handle = aria2::getDownloadHandle(session.get(), id)) {
            completed = handle->getCompletedLength();
            total = handle->getTotalLength();
            aria2::deleteDownloadHandle(handle);
        }
    }
    QVERIFY2(completed > 0, "no byte came within 20 s");
    QCOMPARE(total > 0, lengthKnown);

    // The worker is never started: slotUpdateState polls the session whether the worker is running
    // or not.
    MArai2NetRun worker(session.get());
    QStringList seen;
    QString idText;
    int percent = -1;
    connect(&worker, &MArai2NetRun::signalProgress, this, [&](const QString &gid, int p) {
        seen.append(QStringLiteral("progress"));
        idText = gid;
        percent = p;
    });
    connect(&worker, &MArai2NetRun::signalSpeedChanged, this, [&](const QString &gid, float) {
        seen.append(QStringLiteral("speed"));
        idText = gid;
    });
    worker.slotUpdateState();
    QCOMPARE(seen, reports);
    // The gid passed with both signals is the hex form of the aria2 id.
    QCOMPARE(idText, QString::fromStdString(aria2::gidToHex(id)));
    if (lengthKnown)
        QVERIFY2(percent >= 0 && percent < 100, qPrintable(QString::number(percent)));
}

void TestMArai2NetRun::idleStopAtSixtiethEmptyTick()
{
    const quint16 port = freeLoopbackPort();
    QVERIFY(port != 0);
    // No download is added, so with keepRunning every step is an empty tick.
    const SessionPtr session(newSession(true, port));
    QVERIFY(session);
    EngineWaker waker(port);
    waker.start();

    MArai2NetRun worker(session.get());
    QSignalSpy errors(&worker, &MArai2NetRun::signalError);
    QSignalSpy progress(&worker, &MArai2NetRun::signalProgress);
    QSignalSpy speed(&worker, &MArai2NetRun::signalSpeedChanged);
    QTimer *run = MArai2NetRunProbe::runTimer(worker);
    QTimer *update = MArai2NetRunProbe::updateTimer(worker);
    worker.start();
    run->stop();
    update->stop();

    // Ticks 1 to idleTickLimit - 1 each add one to the idle count and leave the worker running.
    for (int tick = 1; tick < MArai2NetRun::idleTickLimit; ++tick) {
        worker.slotRun();
        QVERIFY2(MArai2NetRunProbe::running(worker),
                 qPrintable(QStringLiteral("stopped early at empty tick %1").arg(tick)));
        QCOMPARE(MArai2NetRunProbe::idleTicks(worker), tick);
    }
    // The engine was stepped on those ticks: its RPC listener answered.
    QVERIFY2(waker.answered() > 0, "the engine made no step on the empty ticks");

    worker.start(); // a no-op while running: the count stays
    QCOMPARE(MArai2NetRunProbe::idleTicks(worker), MArai2NetRun::idleTickLimit - 1);

    // The tick that reaches idleTickLimit stops the worker, stops both timers and resets the count
    // to 0. No error is emitted.
    worker.slotRun();
    QVERIFY2(!MArai2NetRunProbe::running(worker), "the 60th empty tick must stop the worker");
    QCOMPARE(MArai2NetRunProbe::idleTicks(worker), 0);
    QVERIFY(!run->isActive() && !update->isActive());
    QCOMPARE(errors.count(), 0);

    // Polls of an empty engine report nothing.
    worker.slotUpdateState();
    QCOMPARE(progress.count(), 0);
    QCOMPARE(speed.count(), 0);
}

void TestMArai2NetRun::threadStartsAndRestartsWorker()
{
    const quint16 port = freeLoopbackPort();
    QVERIFY(port != 0);
    const SessionPtr session(newSession(true, port));
    QVERIFY(session);
    EngineWaker waker(port);
    waker.start();

    // Wired as the driver wires it.
    auto *worker = new MArai2NetRun(session.get());
    QThread thread;
    // The worker has no parent, so it can be moved. Its timers move with it.
    worker->moveToThread(&thread);
    // finished stops the worker and started starts it, so each run of the thread starts the worker
    // once.
    connect(&thread, &QThread::finished, worker, &MArai2NetRun::stop);
    connect(&thread, &QThread::started, worker, &MArai2NetRun::start);
    // As the driver does: the thread's last act hands the session back visibly.
    QAtomicInt handBacks;
    // DirectConnection runs the lambda on the thread that emits finished, that is, the worker's
    // thread, as its last act. The release add pairs with the acquire load in endThread, so the
    // thread's writes are visible to the test after wait().
    connect(
        &thread, &QThread::finished, worker, [&handBacks] { handBacks.fetchAndAddRelease(1); },
        Qt::DirectConnection);
    const auto endThread = [&] {
        thread.quit();
        // quit ends the thread's event loop. finished then stops the worker before wait() returns,
        // unless the 5 s wait times out.
        const bool ended = thread.wait(5000);
        handBacks.loadAcquire();
        return ended;
    };

    thread.start();
    // The waker's answers show that the started worker is stepping the engine.
    QTRY_VERIFY_WITH_TIMEOUT(waker.answered() > 0, 10000);
    // No download: the worker stops itself after its empty ticks, the thread stays up.
    QTRY_VERIFY_WITH_TIMEOUT(!MArai2NetRunProbe::runningOnItsThread(*worker), 30000);
    // The worker's idle stop leaves its thread running. Only the thread's end or a new start
    // changes that.
    QVERIFY(thread.isRunning());

    // Only a new start of the thread brings it back.
    QVERIFY(endThread());
    QVERIFY(!MArai2NetRunProbe::running(*worker));
    // The new start emits started again, which starts the worker.
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(MArai2NetRunProbe::runningOnItsThread(*worker), 5000);

    // The thread's end stops it through finished.
    QVERIFY(endThread());
    QVERIFY(!MArai2NetRunProbe::running(*worker));
    QVERIFY(!MArai2NetRunProbe::runTimer(*worker)->isActive());

    // Its thread has ended, so it can go from here.
    delete worker;
}

QTEST_GUILESS_MAIN(TestMArai2NetRun)
#include "tst_marai2netrun.moc"
