// The analytics collector stalls (a firewall that drops its packets does that) while download
// attempts keep failing, in front of the real window and engine: the road goes as it does with
// a collector that answers, every event goes out once when it falls due, and the waits for the
// collector never pile up on the GUI thread's stack.

#include "delaycheck.h"
#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "marai2net.h"
#include "mcommon.h"

#include <QDateTime>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

const QString kCollectPath = QStringLiteral("/mp/collect");
const QString kName = QStringLiteral("/framquill-x64.exe");
// Enough failed attempts that waits nested one per attempt stand out from the few loops the
// road itself opens.
constexpr int kFailingUrls = 8;

// A loopback port held bound but not listening: every connection to it is refused at once,
// and no other program can take the port meanwhile.
class RefusingPort final
{
    Q_DISABLE_COPY_MOVE(RefusingPort)
public:
    RefusingPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
            number = ntohs(address.sin_port);
        }
    }
    ~RefusingPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
    quint16 port() const { return number; }
    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(number) + path;
    }

private:
    int fd = -1;
    quint16 number = 0;
};

// The clock TestServer::Request::receivedMs is read from.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

class TestFaultsAnalytics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stalledCollectorWhileAttemptsFail_data();
    void stalledCollectorWhileAttemptsFail();

private:
    FlowFixture fixture;
    RefusingPort refusing;
};

void TestFaultsAnalytics::initTestCase()
{
    QVERIFY(fixture.setUp());
    QVERIFY(refusing.port() != 0);
}

void TestFaultsAnalytics::init()
{
    QVERIFY(fixture.resetCase());
}

void TestFaultsAnalytics::cleanup()
{
    fixture.closeWindow();
    fixture.vendor.setRoute(kCollectPath, QByteArray(), 204);
}

void TestFaultsAnalytics::stalledCollectorWhileAttemptsFail_data()
{
    QTest::addColumn<bool>("defaultServes"); // the built-in default URL gives the setup

    QTest::newRow("default URL serves: completion page") << true;
    QTest::newRow("default URL refused too: failure box") << false;
}

void TestFaultsAnalytics::stalledCollectorWhileAttemptsFail()
{
    QFETCH(bool, defaultServes);
    TestServer &vendor = fixture.vendor;

    QStringList urls;
    for (int i = 0; i < kFailingUrls; ++i)
        urls.append(refusing.url(QStringLiteral("/refused%1").arg(i) + kName));
    vendor.setRoute(Flow::configPath.arg(1), Flow::configWith(urls));

    // The GUI thread's deepest event-loop nesting, read by a timer that fires in whichever
    // loop runs.
    int deepest = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this,
            [&] { deepest = qMax(deepest, QThread::currentThread()->loopLevel()); });
    sampler.start(10);

    MainWindow *w = fixture.openWindow();
    QVERIFY(w);
    const QString fallback = refusing.url(QStringLiteral("/default") + kName);
    if (!defaultServes)
        MainWindowProbe::common(w)->defaultUrlProduct = fallback;
    // The collector stalls from the first failed attempt on: it takes every event and never
    // answers. Not before, so that no wait holds the configuration fetch past its own time-out,
    // which would lose the configuration.
    QList<qint64> errorsAtMs;
    const QObject thisCase; // ends the connection with the case
    connect(MainWindowProbe::net(w), &MArai2Net::signalError, &thisCase, [&] {
        if (errorsAtMs.isEmpty()) {
            TestServer::Route silent;
            silent.neverAnswer = true;
            vendor.setRoute(kCollectPath, silent);
        }
        errorsAtMs.append(QDateTime::currentMSecsSinceEpoch());
    });
    fixture.closeNextBox();
    fixture.clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(defaultServes ? fixture.completed() : !w->isVisible(), 120000);
    sampler.stop();
    qInfo("deepest event-loop nesting %d", deepest);

    // The road ends as with a collector that answers.
    if (defaultServes) {
        QCOMPARE(Flow::setupRuns().size(), 1);
    } else {
        QCOMPARE(fixture.boxTitle, QStringLiteral("Install failed"));
        QCOMPARE(fixture.browser.opened, QList<QUrl> {QUrl(fallback)});
        QVERIFY(Flow::setupRuns().isEmpty());
    }

    // The slack is for a loaded machine, and more for a sanitizer build's handshakes; an event
    // held back for a wait to end comes up to 15 s late.
    const qint64 slackMs = DelayCheck::keepsTime ? 3000 : 7000;

    // Every event once, in the flow's order. The last one may still be on its way beside a
    // wait when the window goes.
    const QString product = Flow::product;
    QList<FlowEventGroup> expected {
        {{QStringLiteral("StartClick"), product}},
        {{QStringLiteral("InstallBtnClick"), product},
         {QStringLiteral("StartDownload"), QSysInfo::productVersion()}}};
    const int failed = kFailingUrls + (defaultServes ? 0 : 1);
    for (int i = 0; i < failed; ++i)
        expected.append({{QStringLiteral("Error"), QStringLiteral("Download error: 1")}});
    expected.append(
        {{defaultServes ? QStringLiteral("Downloaded") : QStringLiteral("DownloadFailed"),
          product}});
    QTRY_VERIFY2_WITH_TIMEOUT(Flow::orderMismatch(fixture.events(), expected).isEmpty(),
                              qPrintable(Flow::orderMismatch(fixture.events(), expected)),
                              int(slackMs));

    // Each went out when it fell due: an "Error" 200 ms after a driver error, every one of
    // them on its way at once.
    QVERIFY(!errorsAtMs.isEmpty());
    const QVector<TestServer::Request> arrived = vendor.requests(kCollectPath);
    const QList<Flow::CollectedEvent> stamped = Flow::collectedEvents(vendor);
    QCOMPARE(stamped.size(), arrived.size());
    const qint64 steadyToEpoch = QDateTime::currentMSecsSinceEpoch() - steadyMs();
    for (int i = 0; i < stamped.size(); ++i) {
        const Flow::CollectedEvent &event = stamped.at(i);
        const qint64 lateMs = arrived.at(i).receivedMs + steadyToEpoch - event.submittedMs;
        QVERIFY2(lateMs < slackMs,
                 qPrintable(
                     QStringLiteral("%1 came %2 ms after its stamp").arg(event.name).arg(lateMs)));
        if (event.name != QLatin1String("Error"))
            continue;
        const bool due = std::any_of(errorsAtMs.cbegin(), errorsAtMs.cend(), [&](qint64 at) {
            return event.submittedMs - at >= 150 && event.submittedMs - at < slackMs;
        });
        QVERIFY2(due,
                 qPrintable(QStringLiteral("an Error stamped %1 ms after the first driver error")
                                .arg(event.submittedMs - errorsAtMs.constFirst())));
    }

    // One analytics wait at most, under or over the configuration fetch, the setup run or the
    // failure box: the nesting does not grow with the attempts.
    QVERIFY2(deepest <= 3,
             qPrintable(QStringLiteral("%1 event loops open at once after %2 failed attempts")
                            .arg(deepest)
                            .arg(failed)));
}

QTEST_MAIN(TestFaultsAnalytics)
#include "tst_faults_analytics.moc"
