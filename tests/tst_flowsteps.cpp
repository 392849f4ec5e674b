// The installation flow's single steps, driven one at a time on a real window:
// the bar arithmetic, the speed line, the first-error rule, the retry drop, the
// size rule, the creeping finish, a failed first setup run and the flow's delays.

#include "analyticsendpoint.h"
#include "analyticssettle.h"
#include "delaycheck.h"
#include "envguard.h"
#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "marai2net.h"
#include "mcommon.h"
#include "mprogressbar.h"
#include "startup.h"
#include "testca.h"
#include "testserver.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

class TestFlowSteps;

// One delayed step of the flow, timed on the real window.
struct DelayedStep
{
    // Sets the step going.
    void (*start)(TestFlowSteps *);
    // Whether the moment the delay counts from has come (null: the start is that moment); it
    // may bring that moment about, as closing the failure box does.
    bool (*cause)(TestFlowSteps *);
    // When the step fired, in ms on the measurement's clock, or -1 while it has not; now is the
    // clock's reading, for steps that show in the window's state.
    qint64 (*fired)(TestFlowSteps *, qint64 now);
    // How much sooner than due it may be seen without a fault; -1: a tenth, for a coarse timer.
    int earlyMs = -1;
};
Q_DECLARE_METATYPE(DelayedStep)

class TestFlowSteps final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void progressMovesBar_data();
    void progressMovesBar();
    void speedLine_data();
    void speedLine();
    void firstErrorOnly_data();
    void firstErrorOnly();
    void retryDropsBar_data();
    void retryDropsBar();
    void sizeRule_data();
    void sizeRule();
    void urlWithoutFileName();
    void creepingFinish();
    void firstSetupFailure();
    void delays_data();
    void delays();

private:
    QStringList eventNames() const;
    QString lastLabel() const;
    // Submit time of the first event of that name in ms since the measurement's start, or -1.
    qint64 eventSinceStart(const QString &name) const;
    // Reports a speed when the line was last updated exactly ageMs before the report's own
    // clock reading (0: never); false when the clock moved on during every try.
    bool reportSpeedAged(qint64 ageMs, float speed);
    // The driver reports the stand-in setup (over 5 MiB) as downloaded.
    void acceptSetup();
    bool creeping() const;
    bool setupProcessRunning() const;
    // Clicks Ok on the failure box when one is open; true when it did.
    bool closeBox();
    // Sets the step going on the window and measures, in took, the ms from its cause to its
    // firing, and in range what they may be, given how long the thread was held meanwhile.
    void timeStep(const DelayedStep &step, int delayMs, qint64 &took, DelayCheck::Range &range);

    TestServer collector;
    std::unique_ptr<MainWindow> w;
    // The stand-in setup's settings that a case may change, given back after it.
    std::vector<std::unique_ptr<EnvGuard>> setupEnvironment;
    // Downloads from a route that never answers: no report comes back during a case.
    QStringList kQuietUrls;
    QString mirrorUrl;
    qint64 speedReportMs = 0;
    qint64 startEpochMs = 0;
};

void TestFlowSteps::initTestCase()
{
    prepareProcess();
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    trustTestCa();
    QVERIFY(collector.start());
    TestServer::Route silent;
    silent.neverAnswer = true;
    for (const QString &path :
         {QStringLiteral("/quiet/first-x64.exe"), QStringLiteral("/quiet/second-x64.exe"),
          QStringLiteral("/quiet/folder/")}) {
        collector.setRoute(path, silent);
        kQuietUrls.append(collector.url(path));
    }
    kQuietUrls.removeLast();
    // A mirror whose configuration lists a quiet download.
    // It answers late, so the configuration step's status line lasts long enough to be seen
    // by a poll on a loaded machine.
    TestServer::Route mirror;
    mirror.body = Flow::configWith({kQuietUrls.first()});
    mirror.delayMs = 300;
    collector.setRoute(QStringLiteral("/mirror/download_config.json"), mirror);
    mirrorUrl = collector.url(QStringLiteral("/mirror/download_config.json"));
    setAnalyticsEndpointForTesting(
        {collector.url(QString()), QStringLiteral("G-TESTSTEPS1"), QStringLiteral("secret")});
}

void TestFlowSteps::init()
{
    for (const char *name : {"STANDIN_SETUP_EXIT_CODES", "STANDIN_SETUP_DELAY_MS"})
        setupEnvironment.push_back(std::make_unique<EnvGuard>(name));
    collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
    QVERIFY(analyticsSettled());
    collector.clearRequests();
    QFile::remove(Flow::appData() + QStringLiteral("/standin-setup-runs.txt"));
    w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // "StartClick" is out of the way before a case counts events.
    QVERIFY(collector.waitForRequests(1, QStringLiteral("/mp/collect")));
    collector.clearRequests();
    MCommon *common = MainWindowProbe::common(w.get());
    common->downloadUrls = kQuietUrls;
    common->configUrls = QStringList {mirrorUrl, mirrorUrl, mirrorUrl};
    common->defaultUrlProduct = kQuietUrls.last();
}

void TestFlowSteps::cleanup()
{
    w.reset();
    setupEnvironment.clear();
}

QStringList TestFlowSteps::eventNames() const
{
    QStringList names;
    for (const Flow::CollectedEvent &event : Flow::collectedEvents(collector))
        names.append(event.name);
    return names;
}

QString TestFlowSteps::lastLabel() const
{
    const QList<Flow::CollectedEvent> events = Flow::collectedEvents(collector);
    return events.isEmpty() ? QString() : events.last().label;
}

qint64 TestFlowSteps::eventSinceStart(const QString &name) const
{
    for (const Flow::CollectedEvent &event : Flow::collectedEvents(collector)) {
        if (event.name == name)
            return event.submittedMs - startEpochMs;
    }
    return -1;
}

bool TestFlowSteps::reportSpeedAged(qint64 ageMs, float speed)
{
    QLabel *line = MainWindowProbe::speedLabel(w.get());
    qint64 &last = MainWindowProbe::lastSpeedUpdateMs(w.get());
    const QString before = line->text();
    for (int attempt = 0; attempt < 100; ++attempt) {
        line->setText(before);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        last = ageMs > 0 ? now - ageMs : 0;
        QMetaObject::invokeMethod(w.get(), "slotSpeedChanged", Q_ARG(QString, QString()),
                                  Q_ARG(float, speed));
        // Same millisecond after as before: the report read exactly that time.
        if (QDateTime::currentMSecsSinceEpoch() == now) {
            speedReportMs = now;
            return true;
        }
    }
    return false;
}

void TestFlowSteps::acceptSetup()
{
    MainWindowProbe::net(w.get())->filePath = QStringLiteral(STANDIN_SETUP_PATH);
    QMetaObject::invokeMethod(w.get(), "slotDownloadFinished");
}

bool TestFlowSteps::creeping() const
{
    if (MainWindowProbe::installTimer(w.get()))
        return true;
    // Also a creeping timer that lost its pointer but still runs.
    const auto timers = w->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(timers.cbegin(), timers.cend(),
                       [](const QTimer *t) { return t->isActive() && t->interval() == 5000; });
}

bool TestFlowSteps::setupProcessRunning() const
{
    const auto processes = MainWindowProbe::common(w.get())->findChildren<QProcess *>();
    return std::any_of(processes.cbegin(), processes.cend(),
                       [](const QProcess *p) { return p->state() == QProcess::Running; });
}

bool TestFlowSteps::closeBox()
{
    QMessageBox *box = Flow::openBox();
    if (!box)
        return false;
    box->button(QMessageBox::Ok)->click();
    return true;
}

void TestFlowSteps::progressMovesBar_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("after");
    QTest::newRow("100 % is 82") << 0 << 100 << 82;
    QTest::newRow("50 % is 41") << 0 << 50 << 41;
    QTest::newRow("21 % is 17") << 0 << 21 << 17;
    QTest::newRow("the start report of 1 leaves the bar") << 0 << 1 << 0;
    QTest::newRow("never lowered") << 60 << 50 << 60;
    QTest::newRow("equal value kept") << 17 << 21 << 17;
    QTest::newRow("follows from a drop") << 17 << 22 << 18;
}

void TestFlowSteps::progressMovesBar()
{
    QFETCH(int, before);
    QFETCH(int, percent);
    QFETCH(int, after);
    MProgressBar *bar = MainWindowProbe::progressBar(w.get());
    bar->setValue(before);
    QMetaObject::invokeMethod(w.get(), "slotProgress", Q_ARG(QString, QString()),
                              Q_ARG(int, percent));
    QCOMPARE(bar->value(), after);
    QCOMPARE(MainWindowProbe::statusLabel(w.get())->text(), QStringLiteral("Downloading..."));
}

void TestFlowSteps::speedLine_data()
{
    // Before each report the line shows "1.00MB/s".
    QTest::addColumn<qint64>("ageMs"); // since the last shown update; 0: none yet
    QTest::addColumn<float>("speed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("restartsClock");
    const QString before = QStringLiteral("1.00MB/s");
    QTest::newRow("the first report is always shown")
        << qint64(0) << 3.4682f << QStringLiteral("3.47MB/s") << true;
    QTest::newRow("199 ms after the last: dropped") << qint64(199) << 9.0f << before << false;
    QTest::newRow("200 ms after the last: shown")
        << qint64(200) << 9.0f << QStringLiteral("9.00MB/s") << true;
    QTest::newRow("the end of a download within 200 ms: dropped")
        << qint64(150) << -1.0f << before << false;
    QTest::newRow("a tiny speed") << qint64(250) << 0.0001f << QStringLiteral("0.00MB/s") << true;
    QTest::newRow("two decimals") << qint64(250) << 12.5f << QStringLiteral("12.50MB/s") << true;
    // A cleared line starts the 200 ms over, as a shown speed does.
    QTest::newRow("the end of a download clears the line")
        << qint64(250) << -1.0f << QString() << true;
    QTest::newRow("a speed of 0 clears the line") << qint64(250) << 0.0f << QString() << true;
}

void TestFlowSteps::speedLine()
{
    QFETCH(qint64, ageMs);
    QFETCH(float, speed);
    QFETCH(QString, shown);
    QFETCH(bool, restartsClock);
    QLabel *line = MainWindowProbe::speedLabel(w.get());
    line->setText(QStringLiteral("1.00MB/s"));
    QVERIFY2(reportSpeedAged(ageMs, speed), "the clock never stood still for one report");
    QCOMPARE(line->text(), shown);
    const qint64 lastUpdate = MainWindowProbe::lastSpeedUpdateMs(w.get());
    const qint64 expected = restartsClock ? speedReportMs : (ageMs > 0 ? speedReportMs - ageMs : 0);
    QVERIFY2(lastUpdate == expected,
             qPrintable(QStringLiteral("the line's clock stands %1 ms from the report, expected %2")
                            .arg(lastUpdate - speedReportMs)
                            .arg(expected - speedReportMs)));
}

void TestFlowSteps::firstErrorOnly_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("with a text") << QStringLiteral("Download error: 3")
                                 << QStringList {QStringLiteral("Error")};
    QTest::newRow("empty text: retry, no event") << QString() << QStringList();
}

void TestFlowSteps::firstErrorOnly()
{
    QFETCH(QString, error);
    QFETCH(QStringList, events);
    MCommon *common = MainWindowProbe::common(w.get());
    QMetaObject::invokeMethod(w.get(), "slotError", Q_ARG(QString, error));
    QMetaObject::invokeMethod(w.get(), "slotError", Q_ARG(QString, QStringLiteral("second")));
    // One retry, 500 ms later, takes one URL.
    QTRY_COMPARE(common->urlCount(), kQuietUrls.size() - 1);
    // Past the time a second retry or event would need, nothing more happened.
    QTest::qWait(700);
    QCOMPARE(common->urlCount(), kQuietUrls.size() - 1);
    QCOMPARE(eventNames(), events);
    if (!events.isEmpty())
        QCOMPARE(lastLabel(), error);
}

void TestFlowSteps::retryDropsBar_data()
{
    QTest::addColumn<int>("before");
    // Each retry is a real attempt, which costs the engine's idle second; one row draws the
    // drop 30 times, so a range reaching below 10 shows in all but about one run in 10^5.
    QTest::addColumn<int>("draws");
    QTest::newRow("30 stays") << 30 << 1;
    QTest::newRow("31 drops") << 31 << 1;
    QTest::newRow("82 drops, drawn 30 times") << 82 << 30;
    QTest::newRow("5 stays") << 5 << 1;
}

void TestFlowSteps::retryDropsBar()
{
    QFETCH(int, before);
    QFETCH(int, draws);
    MProgressBar *bar = MainWindowProbe::progressBar(w.get());
    MCommon *common = MainWindowProbe::common(w.get());
    common->downloadUrls.clear();
    for (int i = 0; i < draws; ++i)
        common->downloadUrls.append(kQuietUrls.first());
    int lowest = 100;
    int highest = 0;
    for (int i = 0; i < draws; ++i) {
        bar->setValue(before);
        MainWindowProbe::retryAfterError(w.get());
        lowest = qMin(lowest, bar->value());
        highest = qMax(highest, bar->value());
    }
    // Each retry takes the next URL.
    QCOMPARE(common->urlCount(), 0);
    if (before <= 30) {
        QCOMPARE(bar->value(), before);
    } else {
        QVERIFY2(lowest >= 10 && highest <= 30,
                 qPrintable(QStringLiteral("%1 dropped to values from %2 to %3")
                                .arg(before)
                                .arg(lowest)
                                .arg(highest)));
    }
}

void TestFlowSteps::sizeRule_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("5242880 bytes accepted") << 5242880 << true;
    QTest::newRow("5242879 bytes rejected") << 5242879 << false;
    QTest::newRow("missing file rejected") << -1 << false;
}

void TestFlowSteps::sizeRule()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setup-x64.exe"));
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    MainWindowProbe::net(w.get())->filePath = path;
    MainWindowProbe::progressBar(w.get())->setValue(90);
    QMetaObject::invokeMethod(w.get(), "slotDownloadFinished");
    QCOMPARE(MainWindowProbe::setupFile(w.get()), path);
    QCOMPARE(MainWindowProbe::progressBar(w.get())->value(), 83);
    QCOMPARE(MainWindowProbe::statusLabel(w.get())->text(), QStringLiteral("Installing..."));
    MCommon *common = MainWindowProbe::common(w.get());
    if (accepted) {
        QTRY_COMPARE(eventNames(), QStringList {QStringLiteral("Downloaded")});
        QCOMPARE(common->urlCount(), kQuietUrls.size()); // no retry
    } else {
        // The next URL 500 ms later, without an "Error" event.
        QTRY_COMPARE(common->urlCount(), kQuietUrls.size() - 1);
        QVERIFY2(eventNames().isEmpty(), qPrintable(eventNames().join(QLatin1Char(','))));
    }
    // Leave before the install phase would start the (not runnable) file.
    w.reset();
}

void TestFlowSteps::urlWithoutFileName()
{
    MCommon *common = MainWindowProbe::common(w.get());
    common->downloadUrls = QStringList {collector.url(QStringLiteral("/quiet/folder/"))};
    MainWindowProbe::startDownload(w.get());
    QCOMPARE(MainWindowProbe::net(w.get())->filePath,
             MainWindowProbe::downloadDir(w.get()) + QStringLiteral("/FramquillSetup.exe"));
}

void TestFlowSteps::creepingFinish()
{
    MProgressBar *bar = MainWindowProbe::progressBar(w.get());
    bar->setValue(97);
    MainWindowProbe::onInstallTimer(w.get());
    QCOMPARE(bar->value(), 98);
    QVERIFY(!MainWindowProbe::installFinished(w.get()));
    MainWindowProbe::onInstallTimer(w.get()); // above 97: the installation counts as finished
    QVERIFY(MainWindowProbe::installFinished(w.get()));
    QCOMPARE(bar->value(), 100);
    QStackedLayout *pages = MainWindowProbe::pageStack(w.get());
    QCOMPARE(pages->currentWidget(), MainWindowProbe::completedPage(w.get()));
    // A later finish (the setup returning 0 after all) changes nothing.
    bar->setValue(50);
    MainWindowProbe::finishInstall(w.get());
    QCOMPARE(bar->value(), 50);
}

void TestFlowSteps::firstSetupFailure()
{
    qputenv("STANDIN_SETUP_EXIT_CODES", "1");
    // Every answer comes late, so the window can be looked at while "SetupFailed" is out.
    TestServer::Route late;
    late.status = 204;
    late.delayMs = 400;
    collector.setRoute(QStringLiteral("/mp/collect"), late);
    MCommon *common = MainWindowProbe::common(w.get());
    QLabel *status = MainWindowProbe::statusLabel(w.get());
    const int urls = common->urlCount();

    bool sent = false;
    int urlsWhenSent = -1;
    QString statusWhenSent;
    bool creepingWhenSent = true;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (sent || !eventNames().contains(QStringLiteral("SetupFailed")))
            return;
        sent = true;
        urlsWhenSent = common->urlCount();
        statusWhenSent = status->text();
        creepingWhenSent = creeping();
    });
    watch.start();
    acceptSetup();
    QTRY_VERIFY_WITH_TIMEOUT(sent, 20000);

    // The new download had begun, and the creeping had stopped, before the event went out.
    QVERIFY2(urlsWhenSent == urls - 1,
             qPrintable(QStringLiteral("%1 of %2 URLs left when SetupFailed was sent")
                            .arg(urlsWhenSent)
                            .arg(urls)));
    QVERIFY2(statusWhenSent != QStringLiteral("Installing..."), qPrintable(statusWhenSent));
    QVERIFY2(!creepingWhenSent, "the creeping timer still ran when SetupFailed was sent");
    QCOMPARE(lastLabel(), common->productName + QStringLiteral(":1"));
    QCOMPARE(Flow::setupRuns(), QStringList {QStringLiteral("/VERYSILENT /Lang=English")});
    QVERIFY(MainWindowProbe::setupRetried(w.get()));
    QVERIFY(!MainWindowProbe::installFinished(w.get()));
    QVERIFY2(!creeping(), "the creeping timer runs on after the failed setup");
    // The bar stays where it crept to: the setup ran before the first tick.
    QCOMPARE(MainWindowProbe::progressBar(w.get())->value(), 83);
}

void TestFlowSteps::delays_data()
{
    QTest::addColumn<DelayedStep>("step");
    QTest::addColumn<int>("delayMs");

    using T = TestFlowSteps;
    using Start = void (*)(T *);
    using Cause = bool (*)(T *);
    using Fired = qint64 (*)(T *, qint64);
    // What sets the steps going.
    const Start click = [](T *t) {
        QTest::mouseClick(MainWindowProbe::installButton(t->w.get()), Qt::LeftButton);
    };
    const Start accept = [](T *t) {
        t->acceptSetup();
    };
    const Start acceptLongSetup = [](T *t) {
        // The setup outlasts the first creeping tick.
        qputenv("STANDIN_SETUP_DELAY_MS", "6500");
        t->acceptSetup();
    };
    const Start reject = [](T *t) {
        MainWindowProbe::net(t->w.get())->filePath = QStringLiteral("/no/such/setup-x64.exe");
        QMetaObject::invokeMethod(t->w.get(), "slotDownloadFinished");
    };
    const Start error = [](T *t) {
        MainWindowProbe::progressBar(t->w.get())->setValue(82);
        QMetaObject::invokeMethod(t->w.get(), "slotError",
                                  Q_ARG(QString, QStringLiteral("Download error: 3")));
    };
    const Start acceptWithLimit = [](T *t) {
        // A setup of a minute, its limit lowered to just under 20 s: there a coarse timer
        // rounds its end down to the whole second at nearly every start, so it fires early.
        qputenv("STANDIN_SETUP_DELAY_MS", "60000");
        MainWindowProbe::common(t->w.get())->runTimeoutMs = 19900;
        t->acceptSetup();
    };
    const Start listRunsOut = [](T *t) {
        MainWindowProbe::common(t->w.get())->clearUrls();
        MainWindowProbe::startDownload(t->w.get());
    };
    // The moments the delays count from, when they are not the start.
    const Cause progressPage = [](T *t) {
        return MainWindowProbe::pageStack(t->w.get())->currentWidget()
            == MainWindowProbe::progressPage(t->w.get());
    };
    const Cause installPhase = [](T *t) {
        return MainWindowProbe::installTimer(t->w.get()) != nullptr;
    };
    const Cause setupRunning = [](T *t) {
        return t->setupProcessRunning();
    };
    const Cause boxClosed = [](T *t) {
        return t->closeBox();
    };
    // What the steps do.
    const Fired installBtnClick = [](T *t, qint64) {
        return t->eventSinceStart(QStringLiteral("InstallBtnClick"));
    };
    const Fired downloaded = [](T *t, qint64) {
        return t->eventSinceStart(QStringLiteral("Downloaded"));
    };
    const Fired errorSent = [](T *t, qint64) {
        return t->eventSinceStart(QStringLiteral("Error"));
    };
    const Fired downloadFailed = [](T *t, qint64) {
        return t->eventSinceStart(QStringLiteral("DownloadFailed"));
    };
    const Fired configLoading = [](T *t, qint64 now) {
        const QString status = MainWindowProbe::statusLabel(t->w.get())->text();
        return status == QStringLiteral("Load configuration...") ? now : -1;
    };
    const Fired installStarted = [](T *t, qint64 now) {
        return MainWindowProbe::installTimer(t->w.get()) ? now : -1;
    };
    const Fired setupStarted = [](T *t, qint64 now) {
        const bool running
            = !MainWindowProbe::common(t->w.get())->findChildren<QProcess *>().isEmpty();
        return running || !Flow::setupRuns().isEmpty() ? now : -1;
    };
    const Fired setupStopped = [](T *t, qint64 now) {
        return t->setupProcessRunning() ? -1 : now;
    };
    const Fired crept = [](T *t, qint64 now) {
        return MainWindowProbe::progressBar(t->w.get())->value() > 83 ? now : -1;
    };
    const Fired barDropped = [](T *t, qint64 now) {
        return MainWindowProbe::progressBar(t->w.get())->value() <= 30 ? now : -1;
    };
    const Fired windowClosed = [](T *t, qint64 now) {
        return t->w->isVisible() ? -1 : now;
    };

    QTest::newRow("InstallBtnClick, 200 ms after the click")
        << DelayedStep {click, nullptr, installBtnClick} << 200;
    QTest::newRow("configuration load, 100 ms after the switch to the progress page")
        << DelayedStep {click, progressPage, configLoading} << 100;
    QTest::newRow("Downloaded, 100 ms after an accepted file")
        << DelayedStep {accept, nullptr, downloaded} << 100;
    QTest::newRow("install phase, 1000 ms after an accepted file")
        << DelayedStep {accept, nullptr, installStarted} << 1000;
    QTest::newRow("setup run, 1000 ms after the install phase began")
        << DelayedStep {accept, installPhase, setupStarted} << 1000;
    QTest::newRow("creeping step, 5000 ms after the install phase began")
        << DelayedStep {acceptLongSetup, installPhase, crept} << 5000;
    // The limit's timer starts right after the setup does, so the first look that sees the
    // setup runs within a millisecond of it, unless the thread is held then.
    QTest::newRow("setup stopped at its limit")
        << DelayedStep {acceptWithLimit, setupRunning, setupStopped, 50} << 19900;
    QTest::newRow("Error, 200 ms after a driver error")
        << DelayedStep {error, nullptr, errorSent} << 200;
    QTest::newRow("next attempt, 500 ms after a driver error")
        << DelayedStep {error, nullptr, barDropped} << 500;
    QTest::newRow("next attempt, 500 ms after a rejected file")
        << DelayedStep {reject, nullptr, barDropped} << 500;
    QTest::newRow("DownloadFailed, 100 ms after the last URL")
        << DelayedStep {listRunsOut, nullptr, downloadFailed} << 100;
    QTest::newRow("window closes, 1000 ms after the failure box")
        << DelayedStep {listRunsOut, boxClosed, windowClosed} << 1000;
}

void TestFlowSteps::timeStep(const DelayedStep &step, int delayMs, qint64 &took,
                             DelayCheck::Range &range)
{
    const DelayCheck::LagMeter meter;
    // Event stamps on the meter's clock.
    startEpochMs = QDateTime::currentMSecsSinceEpoch() - meter.now();
    qint64 causeAt = -1;
    qint64 firedAt = -1;
    auto look = [&] {
        const qint64 now = meter.now();
        if (causeAt < 0 && (!step.cause || step.cause(this)))
            causeAt = step.cause ? now : 0;
        if (causeAt >= 0 && firedAt < 0)
            firedAt = step.fired(this, now);
        // A failure box still open once the step is timed would hold the case.
        if (firedAt >= 0)
            closeBox();
    };
    // The look runs every millisecond, in every nested loop, and at once when the bar moves
    // (a retry moves it right before the engine call that blocks the thread) or the page
    // changes (the switch to the progress page goes on to load a picture, and the first paint
    // of the new page can hold the poll back for longer than the step's tolerance).
    QObject lookScope; // ends the connections with the measurement
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, &lookScope, look);
    connect(MainWindowProbe::progressBar(w.get()), &QProgressBar::valueChanged, &lookScope, look);
    connect(MainWindowProbe::pageStack(w.get()), &QStackedLayout::currentChanged, &lookScope, look);
    poll.start();
    step.start(this);
    QTRY_VERIFY_WITH_TIMEOUT(firedAt >= 0, delayMs + 15000);
    took = firedAt - causeAt;
    // A timer set late (the step's own work before it, as the picture the progress page loads)
    // or served late is allowed for; a cause seen late, or a coarse timer's 5 %, make the
    // measure short.
    range = DelayCheck::rangeFor(delayMs, step.earlyMs < 0 ? delayMs / 10 + 2 : step.earlyMs, meter,
                                 causeAt);
}

void TestFlowSteps::delays()
{
    QFETCH(DelayedStep, step);
    QFETCH(int, delayMs);

    // A wrong delay is out of range on every try; a try late beyond what the meter saw of the
    // thread's holds (another thread's work, say) is made again on a fresh window, at most
    // twice.
    QStringList tries;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            cleanup();
            init();
            if (QTest::currentTestFailed())
                return;
        }
        qint64 took = -1;
        DelayCheck::Range range;
        timeStep(step, delayMs, took, range);
        if (QTest::currentTestFailed())
            return;
        if (range.contains(took)) {
            qInfo("fired after %lld ms, allowed %s", took, qPrintable(range.allowed()));
            return;
        }
        tries.append(QStringLiteral("%1 (allowed %2)").arg(took).arg(range.allowed()));
    }
    QFAIL(qPrintable(QStringLiteral("fired after %1, due after %2 ms")
                         .arg(tries.join(QStringLiteral(", then ")))
                         .arg(delayMs)));
}

QTEST_MAIN(TestFlowSteps)
#include "tst_flowsteps.moc"
