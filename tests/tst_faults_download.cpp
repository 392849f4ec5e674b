// A download host that misbehaves, in front of the real window and engine: every fault ends in
// the program's own outcome (the engine's resume or retry, the next URL) and the setup that
// runs is always the whole, real file.

#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mprogressbar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

const QString kName = QStringLiteral("/framquill-x64.exe");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList errorLabels(const QList<FlowEvent> &events)
{
    QStringList labels;
    for (const FlowEvent &event : events) {
        if (event.first == QLatin1String("Error"))
            labels.append(event.second);
    }
    return labels;
}

} // namespace

class TestFaultsDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badHost_data();
    void badHost();
    void slowHostKeepsWindowAnswering();

private:
    FlowFixture fixture;
    TestServer plain{TestServer::Mode::Http};
    TestServer foreign{TestServer::Mode::HttpsUnknownCa};
};

void TestFaultsDownload::initTestCase()
{
    QVERIFY(fixture.setUp());
    QVERIFY(plain.start());
    QVERIFY(foreign.start());
    TestServer::Route setup;
    setup.body = fixture.setupBytes;
    plain.setRoute(QStringLiteral("/plain") + kName, setup);
    foreign.setRoute(QStringLiteral("/foreign") + kName, setup);
}

void TestFaultsDownload::init()
{
    fixture.resetCase();
    plain.clearRequests();
    foreign.clearRequests();
}

void TestFaultsDownload::cleanup()
{
    fixture.closeWindow();
}

void TestFaultsDownload::badHost_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");     // label of the one "Error" event, empty for none
    QTest::addColumn<bool>("defaultUsed");  // the attempt failed and the default URL followed

    QTest::newRow("connection closed mid-body") << QStringLiteral("cut") << QString() << false;
    QTest::newRow("HTML page with status 200") << QStringLiteral("html") << QString() << true;
    QTest::newRow("certificate from an unknown CA")
        << QStringLiteral("foreign") << QStringLiteral("Download error: 1") << true;
    QTest::newRow("redirect from https to http")
        << QStringLiteral("downgrade") << QStringLiteral("Download error: 1") << true;
    QTest::newRow("status 503 (retry-wait 10 s x 5 tries)")
        << QStringLiteral("busy") << QStringLiteral("Download error: 29") << true;
}

void TestFaultsDownload::badHost()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QFETCH(bool, defaultUsed);
    TestServer &vendor = fixture.vendor;

    QString url;
    if (fault == QLatin1String("cut")) {
        TestServer::Route cut;
        cut.body = fixture.setupBytes;
        cut.closeFirstAfter = 1536 * 1024;
        vendor.setRoute(QStringLiteral("/cut") + kName, cut);
        url = vendor.url(QStringLiteral("/cut") + kName);
    } else if (fault == QLatin1String("html")) {
        TestServer::Route html;
        html.headers.append(TestServer::Header("Content-Type", "text/html"));
        html.body = "<!DOCTYPE html><html><body><h1>Download</h1>" + QByteArray(4000, ' ')
            + "</body></html>";
        vendor.setRoute(QStringLiteral("/html") + kName, html);
        url = vendor.url(QStringLiteral("/html") + kName);
    } else if (fault == QLatin1String("foreign")) {
        url = foreign.url(QStringLiteral("/foreign") + kName);
    } else if (fault == QLatin1String("downgrade")) {
        vendor.setRedirect(QStringLiteral("/moved") + kName,
                           plain.url(QStringLiteral("/plain") + kName));
        url = vendor.url(QStringLiteral("/moved") + kName);
    } else {
        vendor.setRoute(QStringLiteral("/busy") + kName, QByteArray("busy\n"), 503);
        url = vendor.url(QStringLiteral("/busy") + kName);
    }
    vendor.setRoute(Flow::configPath.arg(1), Flow::configWith({url}));

    MainWindow *w = fixture.openWindow();
    QVERIFY(w);
    QElapsedTimer clock;
    clock.start();
    fixture.clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.completed(), 120000);
    qInfo("completed %lld ms after the click", clock.elapsed());

    // The one setup that ran is the real one, whole.
    QCOMPARE(Flow::setupRuns().size(), 1);
    const QString setupFile = MainWindowProbe::setupFile(w);
    QVERIFY2(fileBytes(setupFile) == fixture.setupBytes, qPrintable(setupFile));
    QCOMPARE(vendor.requestCount(QStringLiteral("/default") + kName) > 0, defaultUsed);
    QTRY_COMPARE(errorLabels(fixture.events()),
                 error.isEmpty() ? QStringList() : QStringList{error});

    if (fault == QLatin1String("cut")) {
        // The engine came back for the rest with byte ranges.
        const QVector<TestServer::Request> requests
            = vendor.requests(QStringLiteral("/cut") + kName);
        QVERIFY(requests.size() >= 2);
        QVERIFY(std::any_of(requests.cbegin() + 1, requests.cend(),
                            [](const TestServer::Request &r) { return r.hasHeader("Range"); }));
    } else if (fault == QLatin1String("foreign")) {
        QCOMPARE(foreign.requestCount(), 0); // no request without a trusted handshake
    } else if (fault == QLatin1String("downgrade")) {
        QCOMPARE(plain.requestCount(), 0);
    } else if (fault == QLatin1String("busy")) {
        QCOMPARE(vendor.requestCount(QStringLiteral("/busy") + kName), 5);
    }
}

void TestFaultsDownload::slowHostKeepsWindowAnswering()
{
    TestServer &vendor = fixture.vendor;
    TestServer::Route slow;
    slow.body = fixture.setupBytes;
    slow.bytesPerSecond = 100 * 1024;
    vendor.setRoute(QStringLiteral("/slow") + kName, slow);
    vendor.setRoute(Flow::configPath.arg(1),
                    Flow::configWith({vendor.url(QStringLiteral("/slow") + kName)}));

    MainWindow *w = fixture.openWindow();
    QVERIFY(w);
    // A 10 ms timer on the GUI thread: it must keep ticking between the bar's steps.
    int ticks = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [&] {
        ++ticks;
        longestGapMs = qMax(longestGapMs, sinceTick.restart());
    });
    beat.start(10);
    QList<QPair<int, int>> steps; // bar value, ticks seen when it was set
    connect(MainWindowProbe::progressBar(w), &QProgressBar::valueChanged, this,
            [&](int value) { steps.append({value, ticks}); });

    fixture.clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(steps.size() >= 6, 60000);
    const QList<QPair<int, int>> seen = steps;
    beat.stop();
    qInfo("%d ticks; longest gap between ticks %lld ms; bar steps %d", ticks, longestGapMs,
          int(seen.size()));
    for (int i = 1; i < seen.size(); ++i) {
        QVERIFY2(seen.at(i).first > seen.at(i - 1).first, "the bar moved back");
        QVERIFY2(seen.at(i).second > seen.at(i - 1).second,
                 qPrintable(QStringLiteral("no tick of the GUI thread between bar %1 and %2")
                                .arg(seen.at(i - 1).first)
                                .arg(seen.at(i).first)));
    }
    QCOMPARE(MainWindowProbe::statusLabel(w)->text(), QStringLiteral("Downloading..."));
    QVERIFY(!MainWindowProbe::speedLabel(w)->text().isEmpty());
    QVERIFY(!fixture.completed());

    // The user can leave in the middle: the window goes and takes the download with it.
    QElapsedTimer closing;
    closing.start();
    fixture.closeWindow();
    qInfo("window gone %lld ms after the close mid-download", closing.elapsed());
    QVERIFY(Flow::setupRuns().isEmpty());
}

QTEST_MAIN(TestFaultsDownload)
#include "tst_faults_download.moc"
