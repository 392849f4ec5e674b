// A download host that misbehaves, in front of the real window and engine: every fault ends in
// the program's own outcome (the engine's resume or retry, the next URL) and the setup that
// runs is always the whole, real file.

#include "envguard.h"
#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mprogressbar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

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
    void plainHopRefused_data();
    void plainHopRefused();
    void redownloadAfterFailedSetupFetchesItWhole();
    void httpsProxyFromEnvironment();
    void slowHostKeepsWindowAnswering();

private:
    FlowFixture fixture;
    TestServer plain {TestServer::Mode::Http};
    TestServer foreign {TestServer::Mode::HttpsUnknownCa};
    TestService ftp {TestService::Kind::Ftp};
    TestService proxy {TestService::Kind::ConnectProxy};
};

void TestFaultsDownload::initTestCase()
{
    QVERIFY(fixture.setUp());
    QVERIFY(plain.start());
    QVERIFY(foreign.start());
    QVERIFY(ftp.start());
    QVERIFY(proxy.start());
    TestServer::Route setup;
    setup.body = fixture.setupBytes;
    plain.setRoute(QStringLiteral("/plain") + kName, setup);
    foreign.setRoute(QStringLiteral("/foreign") + kName, setup);
}

void TestFaultsDownload::init()
{
    QVERIFY(fixture.resetCase());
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
    QTest::addColumn<QString>("error"); // label of the one "Error" event, empty for none
    QTest::addColumn<bool>("defaultUsed"); // the attempt failed and the default URL followed

    QTest::newRow("connection closed mid-body") << QStringLiteral("cut") << QString() << false;
    QTest::newRow("HTML page with status 200") << QStringLiteral("html") << QString() << true;
    // The engine would keep its whole 16 KiB blocks of it and fetch only the rest from the
    // next URL.
    QTest::newRow("HTML page of 200 KB with status 200")
        << QStringLiteral("big html") << QString() << true;
    QTest::newRow("certificate from an unknown CA")
        << QStringLiteral("foreign") << QStringLiteral("Download error: 1") << true;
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
    } else if (fault.endsWith(QLatin1String("html"))) {
        TestServer::Route html;
        html.headers.append(TestServer::Header("Content-Type", "text/html"));
        const int padding = fault == QLatin1String("html") ? 4000 : 200 * 1024;
        html.body = "<!DOCTYPE html><html><body><h1>Download</h1>" + QByteArray(padding, ' ')
            + "</body></html>";
        vendor.setRoute(QStringLiteral("/html") + kName, html);
        url = vendor.url(QStringLiteral("/html") + kName);
    } else if (fault == QLatin1String("foreign")) {
        url = foreign.url(QStringLiteral("/foreign") + kName);
    } else {
        vendor.setRoute(QStringLiteral("/busy") + kName, QByteArray("busy\n"), 503);
        url = vendor.url(QStringLiteral("/busy") + kName);
    }
    vendor.setRoute(Flow::configPath.arg(1), Flow::configWith({url}));

    QVERIFY(fixture.installs(120000));

    // The one setup that ran is the real one, whole.
    QCOMPARE(Flow::setupRuns().size(), 1);
    const QString setupFile = MainWindowProbe::setupFile(fixture.window.get());
    QVERIFY2(fileBytes(setupFile) == fixture.setupBytes, qPrintable(setupFile));
    QCOMPARE(vendor.requestCount(QStringLiteral("/default") + kName) > 0, defaultUsed);
    QTRY_COMPARE(errorLabels(fixture.events()),
                 error.isEmpty() ? QStringList() : QStringList {error});

    if (fault == QLatin1String("cut")) {
        // The engine came back for the rest with byte ranges.
        const QVector<TestServer::Request> requests
            = vendor.requests(QStringLiteral("/cut") + kName);
        QVERIFY(requests.size() >= 2);
        QVERIFY(std::any_of(requests.cbegin() + 1, requests.cend(),
                            [](const TestServer::Request &r) { return r.hasHeader("Range"); }));
    } else if (fault == QLatin1String("foreign")) {
        QCOMPARE(foreign.requestCount(), 0); // no request without a trusted handshake
    } else if (fault == QLatin1String("busy")) {
        QCOMPARE(vendor.requestCount(QStringLiteral("/busy") + kName), 5);
    }
}

void TestFaultsDownload::plainHopRefused_data()
{
    QTest::addColumn<QString>("scheme"); // where the https URL redirects to
    QTest::addColumn<quint16>("fixedPort"); // of the plain server; 0 for its own
    // "%plain" stands for the plain server's URL, "%proxy" for a working HTTPS proxy's.
    QTest::addColumn<QStringList>("environment");

    QTest::newRow("to plain http") << QStringLiteral("http") << quint16(0) << QStringList();
    QTest::newRow("to plain http, no_proxy names its host")
        << QStringLiteral("http") << quint16(0)
        << QStringList {QStringLiteral("no_proxy=127.0.0.1,localhost")};
    QTest::newRow("to plain http, http_proxy names the plain server, all_proxy a proxy")
        << QStringLiteral("http") << quint16(0)
        << QStringList {QStringLiteral("http_proxy=%plain"), QStringLiteral("all_proxy=%proxy")};
    // Where a web server or a forward proxy of the machine would listen.
    QTest::newRow("to plain http on 127.0.0.1:80")
        << QStringLiteral("http") << quint16(80) << QStringList();
    QTest::newRow("to ftp") << QStringLiteral("ftp") << quint16(0) << QStringList();
    QTest::newRow("to ftp, ftp_proxy, all_proxy and no_proxy from the environment")
        << QStringLiteral("ftp") << quint16(0)
        << QStringList {QStringLiteral("ftp_proxy=%plain"), QStringLiteral("all_proxy=%proxy"),
                        QStringLiteral("no_proxy=127.0.0.1,localhost")};
    QTest::newRow("to sftp") << QStringLiteral("sftp") << quint16(0) << QStringList();
}

void TestFaultsDownload::plainHopRefused()
{
    QFETCH(QString, scheme);
    QFETCH(quint16, fixedPort);
    QFETCH(QStringList, environment);
    TestServer &vendor = fixture.vendor;

    TestServer fixed(TestServer::Mode::Http);
    TestServer *target = &plain;
    if (fixedPort != 0) {
        if (!fixed.start(fixedPort))
            QSKIP(qPrintable(QStringLiteral("127.0.0.1:%1 cannot be bound here: taken, or not "
                                            "permitted")
                                 .arg(fixedPort)));
        TestServer::Route setup;
        setup.body = fixture.setupBytes;
        fixed.setRoute(QStringLiteral("/plain") + kName, setup);
        target = &fixed;
    }
    // The engine reads the environment when its session is made, with the window.
    std::vector<std::unique_ptr<EnvGuard>> guards;
    for (const QString &entry : qAsConst(environment)) {
        const QByteArray name = entry.section(QLatin1Char('='), 0, 0).toLatin1();
        guards.push_back(std::make_unique<EnvGuard>(name.constData()));
        qputenv(guards.back()->name(),
                entry.section(QLatin1Char('='), 1)
                    .replace(QStringLiteral("%plain"), plain.url(QString()))
                    .replace(QStringLiteral("%proxy"), proxy.url(QStringLiteral("http")))
                    .toUtf8());
    }

    QString location;
    if (scheme == QLatin1String("http"))
        location = fixedPort == 80 ? QStringLiteral("http://127.0.0.1/plain") + kName
                                   : plain.url(QStringLiteral("/plain") + kName);
    else
        location = ftp.url(scheme, QStringLiteral("/plain") + kName);
    vendor.setRedirect(QStringLiteral("/moved") + kName, location);
    vendor.setRoute(Flow::configPath.arg(1),
                    Flow::configWith({vendor.url(QStringLiteral("/moved") + kName)}));
    const int ftpBefore = ftp.connectionCount();
    const int proxyBefore = proxy.lines().size();

    QVERIFY(fixture.installs(120000));
    // The hop was refused and the next URL served the setup, over TLS.
    QCOMPARE(Flow::setupRuns().size(), 1);
    QVERIFY(fileBytes(MainWindowProbe::setupFile(fixture.window.get())) == fixture.setupBytes);
    QVERIFY(vendor.requestCount(QStringLiteral("/moved") + kName) > 0);
    QVERIFY(vendor.requestCount(QStringLiteral("/default") + kName) > 0);
    // The engine's refused connection.
    QTRY_COMPARE(errorLabels(fixture.events()), QStringList {QStringLiteral("Download error: 1")});
    QCOMPARE(plain.requestCount(), 0);
    QCOMPARE(target->requestCount(), 0);
    QCOMPARE(ftp.connectionCount(), ftpBefore);
    // The proxy of the environment carried HTTPS at most.
    for (const QString &line : proxy.lines().mid(proxyBefore))
        QVERIFY2(line.startsWith(QLatin1String("CONNECT ")), qPrintable(line));
}

void TestFaultsDownload::redownloadAfterFailedSetupFetchesItWhole()
{
    // Two good hosts whose files differ only at the end, as two builds of a setup may; the
    // window tries them in a random order.
    const EnvGuard exitCodes("STANDIN_SETUP_EXIT_CODES");
    qputenv("STANDIN_SETUP_EXIT_CODES", "1,0");
    TestServer &vendor = fixture.vendor;
    const QHash<QString, QByteArray> files {
        {QStringLiteral("/a") + kName, fixture.setupBytes + QByteArray(64 * 1024, 'A')},
        {QStringLiteral("/b") + kName, fixture.setupBytes + QByteArray(64 * 1024, 'B')}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        vendor.setRoute(it.key(), it.value());
    vendor.setRoute(Flow::configPath.arg(1),
                    Flow::configWith({vendor.url(QStringLiteral("/a") + kName),
                                      vendor.url(QStringLiteral("/b") + kName)}));

    QVERIFY(fixture.installs(120000));
    QCOMPARE(Flow::setupRuns().size(), 2);
    QString first;
    for (const TestServer::Request &r : vendor.requests()) {
        if (first.isEmpty() && files.contains(r.pathWithoutQuery()))
            first = r.pathWithoutQuery();
    }
    QVERIFY(files.contains(first));
    const QString next = first == QStringLiteral("/a") + kName ? QStringLiteral("/b") + kName
                                                               : QStringLiteral("/a") + kName;
    // The run after the failed one got the next host's file, fetched from it whole.
    const QString setupFile = MainWindowProbe::setupFile(fixture.window.get());
    QVERIFY2(fileBytes(setupFile) == files.value(next),
             qPrintable(setupFile + QLatin1Char(' ') + next));
    QCOMPARE(vendor.bytesCovered(next, files.value(next).size()), qint64(files.value(next).size()));
    QCOMPARE(vendor.requestCount(QStringLiteral("/default") + kName), 0);
}

void TestFaultsDownload::httpsProxyFromEnvironment()
{
    EnvGuard guard("https_proxy");
    qputenv("https_proxy", proxy.url(QStringLiteral("http")).toUtf8());

    QVERIFY(fixture.installs(60000));
    QCOMPARE(Flow::setupRuns().size(), 1);
    QVERIFY(fileBytes(MainWindowProbe::setupFile(fixture.window.get())) == fixture.setupBytes);
    // The engine went through the proxy, certificate checks and all.
    const QString tunnel
        = QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(fixture.vendor.port());
    QVERIFY2(proxy.lines().contains(tunnel), qPrintable(proxy.lines().join(QStringLiteral("; "))));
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
    connect(MainWindowProbe::progressBar(w), &QProgressBar::valueChanged, this, [&](int value) {
        steps.append({value, ticks});
    });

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
