/*
 * Tests httpGet against four local test servers started once in initTestCase and kept for the
 * whole run: a trusted HTTPS server, a second trusted HTTPS server used as a redirect target, an
 * HTTPS server whose certificate authority is not trusted, and a plain HTTP server. The slots
 * check that failures of every kind give an empty string: error status, untrusted certificate,
 * redirect to plain HTTP, time-out, oversized body, or the application quitting. They also check
 * the alternating User-Agent header, the bounded memory and transfer for huge bodies, the default
 * time limit and the TLS settings. The servers and their routes are shared by all slots, and the
 * User-Agent alternation is process-wide, so the order in which the slots run matters.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "httpget.h"
#include "support/appquit.h"
#include "support/processmemory.h"
#include "support/testca.h"
#include "support/testserver.h"

namespace {

// The two User-Agent values that httpGet sends in turn; the test checks their order, not what they
// mean.
const QByteArray desktopAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                "(KHTML, like Gecko) Chrome/75.0.3770.142 Safari/537.36";
const QByteArray crawlerAgent
    = "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";

// Used only to print byte counts as MiB in failure messages.
constexpr qint64 MiB = 1024 * 1024;

} // namespace

// The servers live as members so the routes set in initTestCase serve every slot. Slots such as
// bodyLimit replace routes on the same path from row to row.
class TestHttpGet final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userAgentAlternates(); // first: it relies on being the process's first fetch
    void fetch_data();
    void fetch();
    void bodyLimit_data();
    void bodyLimit();
    void hugeBodyRefusedInBoundedMemory_data();
    void hugeBodyRefusedInBoundedMemory();
    void silentServerTimesOutAndIsLeft();
    void defaultLimitIs40Seconds();
    void applicationQuitEndsFetchAsFailure();
    void tlsConfiguration();

private:
    TestServer https;
    TestServer otherHttps;
    // Its certificate comes from a CA that trustTestCa does not add, so fetches from it must fail.
    TestServer untrusted {TestServer::Mode::HttpsUnknownCa};
    // Plain HTTP: fetch fails any row after which this server has received a request.
    TestServer plain {TestServer::Mode::Http};
};

void TestHttpGet::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    // Must run before any fetch, so the test CA is trusted when the HTTPS servers' certificates
    // are checked.
    trustTestCa();
    QVERIFY(https.start());
    QVERIFY(otherHttps.start());
    QVERIFY(untrusted.start());
    QVERIFY(plain.start());

    https.setRoute(QStringLiteral("/text"), "hello, world");
    // The 404 and 500 routes carry bodies, so an empty result shows the body of an error status is
    // dropped rather than absent.
    https.setRoute(QStringLiteral("/missing"), "<html><body>Not here</body></html>", 404);
    https.setRoute(QStringLiteral("/broken"), "{\"app_data\":[]}", 500);
    https.setRoute(QStringLiteral("/bom"), "\xEF\xBB\xBF{\"version\":\"9.2\"}");
    https.setRoute(QStringLiteral("/utf8"),
                   "Gr\xC3\xBC\xC3\x9F"
                   "e \xE4\xB8\xAD");
    https.setRedirect(QStringLiteral("/to-https"), otherHttps.url(QStringLiteral("/final")));
    // 301 to plain HTTP; the redirect to otherHttps uses the server's default status.
    https.setRedirect(QStringLiteral("/to-http"), plain.url(QStringLiteral("/text")), 301);
    otherHttps.setRoute(QStringLiteral("/final"), "after the redirect");
    untrusted.setRoute(QStringLiteral("/text"), "hello, world");
    plain.setRoute(QStringLiteral("/text"), "hello, world");

    TestServer::Route silent;
    silent.neverAnswer = true;
    https.setRoute(QStringLiteral("/silent"), silent);
    TestServer::Route slow;
    slow.body = "late but there";
    // 1500 ms: longer than the 300 ms row allows, but well inside the default limit that 0 and -1
    // select.
    slow.delayMs = 1500;
    https.setRoute(QStringLiteral("/slow"), slow);
}

void TestHttpGet::userAgentAlternates()
{
    // Every call flips the agent, whatever its outcome: the 404 and the call that never
    // reaches a server flip it too.
    const struct
    {
        QString url;
        QString body;
        QByteArray agent; // the one the server sees; empty when it sees nothing
    } calls[] = {
        {https.url(QStringLiteral("/text")), QStringLiteral("hello, world"), desktopAgent},
        {https.url(QStringLiteral("/missing")), QString(), crawlerAgent},
        {https.url(QStringLiteral("/text")), QStringLiteral("hello, world"), desktopAgent},
        {QString(), QString(), QByteArray()},
        {https.url(QStringLiteral("/text")), QStringLiteral("hello, world"), desktopAgent},
        {https.url(QStringLiteral("/text")), QStringLiteral("hello, world"), crawlerAgent},
    };
    // Clears the log so only this slot's requests are compared; the empty-URL call adds none.
    https.clearRequests();
    QByteArrayList expected;
    for (const auto &call : calls) {
        QCOMPARE(httpGet(call.url, 5000), call.body);
        if (!call.agent.isEmpty())
            expected.append(call.agent);
    }
    QByteArrayList sent;
    for (const TestServer::Request &request : https.requests())
        sent.append(request.header("User-Agent"));
    QCOMPARE(sent, expected);
}

void TestHttpGet::fetch_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("expected");

    const auto at = [this](const char *path) {
        return https.url(QString::fromLatin1(path));
    };
    QTest::newRow("body") << at("/text") << 5000 << "hello, world";
    QTest::newRow("UTF-8 decoded") << at("/utf8") << 5000 << "Gr\u00fc\u00dfe \u4e2d";
    QTest::newRow("byte-order mark dropped") << at("/bom") << 5000 << "{\"version\":\"9.2\"}";
    QTest::newRow("404 page") << at("/missing") << 5000 << QString();
    QTest::newRow("500 with a body") << at("/broken") << 5000 << QString();
    QTest::newRow("untrusted certificate")
        << untrusted.url(QStringLiteral("/text")) << 5000 << QString();
    QTest::newRow("redirect to https followed") << at("/to-https") << 5000 << "after the redirect";
    QTest::newRow("redirect to http refused") << at("/to-http") << 5000 << QString();
    QTest::newRow("request never answered") << at("/silent") << 500 << QString();
    QTest::newRow("answer after the limit") << at("/slow") << 300 << QString();
    // 0 or less is the long default limit, not "no time".
    QTest::newRow("limit 0") << at("/slow") << 0 << "late but there";
    QTest::newRow("negative limit") << at("/slow") << -1 << "late but there";
    QTest::newRow("empty url") << QString() << 5000 << QString();
    QTest::newRow("no url") << QStringLiteral("::not a url::") << 5000 << QString();
}

void TestHttpGet::fetch()
{
    QFETCH(QString, url);
    QFETCH(int, timeoutMs);
    QFETCH(QString, expected);

    const QString body = httpGet(url, timeoutMs);
    QCOMPARE(body, expected);
    // Checked after every row, so any redirect that reached plain HTTP fails even when the body
    // was empty.
    QVERIFY2(plain.requestCount() == 0, "a redirect led to plain HTTP");
}

void TestHttpGet::bodyLimit_data()
{
    QTest::addColumn<TestServer::Route>("route");
    QTest::addColumn<qint64>("expected"); // characters returned; 0 for the empty text

    const qint64 limit = httpGetBodyLimit;
    // The last two arguments to repeatedBody announce the length and use chunked transfer. Passing
    // neither sends a body ended only by closing the connection.
    QTest::newRow("at the limit, announced")
        << TestServer::repeatedBody(limit, true, false) << limit;
    QTest::newRow("at the limit, chunked") << TestServer::repeatedBody(limit, false, true) << limit;
    QTest::newRow("one byte over, announced")
        << TestServer::repeatedBody(limit + 1, true, false) << qint64(0);
    QTest::newRow("one byte over, chunked")
        << TestServer::repeatedBody(limit + 1, false, true) << qint64(0);
    QTest::newRow("one byte over, no length")
        << TestServer::repeatedBody(limit + 1, false, false) << qint64(0);
}

void TestHttpGet::bodyLimit()
{
    QFETCH(TestServer::Route, route);
    QFETCH(qint64, expected);

    https.setRoute(QStringLiteral("/sized"), route);
    const QString body = httpGet(https.url(QStringLiteral("/sized")), 15000);
    // The body is all 'a', one byte per character, so the size in characters equals the byte
    // count. Exactly the limit passes; one byte more gives empty text in all three framings.
    QCOMPARE(qint64(body.size()), expected);
    QVERIFY(body.isEmpty()
            || (body.startsWith(QLatin1Char('a')) && body.endsWith(QLatin1Char('a'))));
}

void TestHttpGet::hugeBodyRefusedInBoundedMemory_data()
{
    QTest::addColumn<TestServer::Route>("route");
    QTest::addColumn<qint64>("sentBelow"); // the server hands over fewer body bytes than this

    const qint64 endless = TestServer::endlessBody;
    // An announced length is refused before the body is read: the server sent only what the
    // sockets' buffers took (a few MiB at most), not the limit that a read up to it would take.
    QTest::newRow("1.2 GB announced")
        << TestServer::repeatedBody(1200 * 1000 * 1000, true, false) << httpGetBodyLimit;
    QTest::newRow("endless, chunked") << TestServer::repeatedBody(endless, false, true) << endless;
    QTest::newRow("endless, no length")
        << TestServer::repeatedBody(endless, false, false) << endless;
}

void TestHttpGet::hugeBodyRefusedInBoundedMemory()
{
    QFETCH(TestServer::Route, route);
    QFETCH(qint64, sentBelow);

    https.setRoute(QStringLiteral("/huge"), route);
    https.clearRequests();
    // Waits for connections left from earlier rows to close, so they do not count in the memory or
    // connection checks below.
    QTRY_COMPARE(https.openConnections(), 0);
    // Constructed just before the fetch, so growth.bytes() measures the peak added by this one
    // fetch.
    const ProcessMemory::PeakGrowth growth;
    QVERIFY(growth.isValid());
    QElapsedTimer clock;
    clock.start();
    const QString body = httpGet(https.url(QStringLiteral("/huge")), 15000);
    const qint64 ms = clock.elapsed();
    const qint64 grown = growth.bytes();
    qInfo("refused after %lld ms, %lld KiB more at the peak", ms, grown / 1024);

    QCOMPARE(body, QString());
    // Exactly one request: the refused body is not fetched again.
    QCOMPARE(https.requestCount(QStringLiteral("/huge")), 1);
    // Refused on the way, not left to the time-out.
    QVERIFY2(ms < 15000, qPrintable(QStringLiteral("returned after %1 ms").arg(ms)));
    QVERIFY2(grown < ProcessMemory::smallGrowth,
             qPrintable(QStringLiteral("%1 MiB more at the peak").arg(grown / MiB)));
    // The transfer is cut, not left running.
    QTRY_COMPARE(https.openConnections(), 0);
    // value(0) returns a default Request if none is logged; the count checked above makes sure
    // there is one.
    const qint64 sent = https.requests(QStringLiteral("/huge")).value(0).bodySent;
    qInfo("the server sent %lld KiB of the body", sent / 1024);
    QVERIFY2(sent < sentBelow,
             qPrintable(QStringLiteral("the server sent %1 KiB of the body, under %2 KiB allowed")
                            .arg(sent / 1024)
                            .arg(sentBelow / 1024)));
}

void TestHttpGet::silentServerTimesOutAndIsLeft()
{
    // Accepts and never says a word, not even the TLS handshake.
    QTcpServer listener;
    // Port 0 lets the system pick a free port; the path in the URL is never read, since nothing is
    // answered.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> accepted;
    connect(&listener, &QTcpServer::newConnection, this,
            [&listener, &accepted] { accepted = listener.nextPendingConnection(); });

    const QString url
        = QStringLiteral("https://127.0.0.1:%1/download_config.json").arg(listener.serverPort());
    QCOMPARE(httpGet(url, 500), QString());
    QVERIFY2(accepted, "the request never connected");
    // The aborted request closes its connection.
    QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
}

void TestHttpGet::defaultLimitIs40Seconds()
{
    // One wait on a server that never answers tells a shorter default from a longer one.
    QElapsedTimer clock;
    clock.start();
    // A limit of 0 selects the default; this slot takes about 40 seconds.
    QCOMPARE(httpGet(https.url(QStringLiteral("/silent")), 0), QString());
    const qint64 ms = clock.elapsed();
    // A precise timer never ends early; the slack is for a loaded machine.
    QVERIFY2(ms >= 39950 && ms < 46000, qPrintable(QStringLiteral("gave up after %1 ms").arg(ms)));
}

void TestHttpGet::applicationQuitEndsFetchAsFailure()
{
    // Part of the body has arrived when the application quits: a fetch read as finished would
    // return that part.
    TestServer::Route trickle;
    trickle.body = QByteArray(64 * 1024, 'a');
    // 64 KiB at 16 KiB per second takes about 4 seconds, well inside the 20000 ms limit, so only
    // the quit can end the fetch early.
    trickle.bytesPerSecond = 16 * 1024;
    https.setRoute(QStringLiteral("/trickle"), trickle);
    https.clearRequests();

    // Starts non-empty, so an empty result shows httpGet returned empty, not that the lambda never
    // assigned body.
    QString body = QStringLiteral("not returned");
    const bool quitDuringFetch = quitApplicationDuring(
        [&] { body = httpGet(https.url(QStringLiteral("/trickle")), 20000); },
        [this] { return https.requestCount(QStringLiteral("/trickle")) > 0; }, 500);
    QVERIFY2(quitDuringFetch, "the fetch ended before the application quit");
    QVERIFY2(body.isEmpty(),
             qPrintable(QStringLiteral("%1 characters of a cut fetch returned").arg(body.size())));
}

void TestHttpGet::tlsConfiguration()
{
    // Called before reading httpSslConfiguration, so the checked configuration is the one the
    // fetches use.
    initSslConfiguration();
    const QSslConfiguration &configuration = httpSslConfiguration();
    QCOMPARE(configuration.protocol(), QSsl::TlsV1_1OrLater);
    QVERIFY(configuration.peerVerifyMode() != QSslSocket::VerifyNone);
    const QList<QSslCertificate> ca
        = QSslCertificate::fromPath(testCaDir() + QStringLiteral("/ca.pem"), QSsl::Pem);
    QVERIFY(!ca.isEmpty());
    // The test CA used by the servers must be among the configured CAs; otherwise the trusted
    // servers' certificates would not verify.
    QVERIFY(configuration.caCertificates().contains(ca.constFirst()));
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
