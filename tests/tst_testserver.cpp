/*
 * Exercises a loopback HTTP(S) test server, plus its CONNECT proxy and FTP listener, through Qt's
 * network stack, comparing what clients receive with what the server recorded. Each test starts
 * its own server, registers routes (fixed bodies, redirects or Route values with delivery
 * options), sends requests through QNetworkAccessManager or raw sockets, then checks the reply and
 * the request log. finish() turns a reply into a plain Reply value with a bounded wait, pattern()
 * builds repeatable payloads, and exchange() sends raw bytes that Qt would not produce itself.
 * initTestCase checks for the test CA and calls trustTestCa before any HTTPS case runs.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>

#include "support/testca.h"
#include "support/testserver.h"

#include <vector>

namespace {

// Snapshot of one finished reply. If finish() gives up waiting, only error and errorText are
// filled: status stays 0, body and url stay empty, and raw stays null.
struct Reply
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    int status = 0;
    QByteArray body;
    QUrl url;
    // Filled from the sslErrors signal while finish() waits, so errors from several emissions add
    // up here.
    QList<QSslError> sslErrors;
    QNetworkReply *raw = nullptr; // kept for header lookups; owned by the manager
};

// Waits for the reply to finish (bounded) and collects what the tests look at.
Reply finish(QNetworkReply *reply)
{
    Reply r;
    // The spy is attached before isFinished() is checked, so a finished signal emitted between the
    // check and wait() is still counted.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Errors reported during the wait below are appended to r.sslErrors through the reference
    // capture.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&r](const QList<QSslError> &errors) { r.sslErrors += errors; });
    // A reply that has already finished skips the wait; otherwise the 20 s bound keeps a silent
    // server from stalling the whole run.
    if (!reply->isFinished() && !finished.wait(20000)) {
        r.errorText = QStringLiteral("no answer within 20 s");
        r.error = QNetworkReply::UnknownNetworkError;
        reply->abort();
        return r;
    }
    r.error = reply->error();
    r.errorText = reply->errorString();
    // An invalid attribute converts to 0, so status stays 0 when no HTTP response arrived, for
    // example after a failed handshake.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) // an aborted reply is closed
        r.body = reply->readAll();
    r.url = reply->url();
    r.raw = reply;
    return r;
}

// The generator is seeded with size itself, so two calls with the same size return identical
// bytes; headHasLengthButNoBody relies on this when it compares against a fresh pattern(12345).
QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator rng(size);
    for (char &c : data)
        c = char(rng.bounded(256));
    return data;
}

// Used as the QVERIFY2 failure message so a failed check shows the status, the numeric error, its
// text and the body length.
QString describe(const Reply &r)
{
    return QStringLiteral("status %1, error %2 (%3), %4 body bytes")
        .arg(r.status)
        .arg(int(r.error))
        .arg(r.errorText)
        .arg(r.body.size());
}

// Sends raw bytes to a plain loopback port and returns what came back within the bound.
QByteArray exchange(quint16 port, const QByteArray &request, const QByteArray &until)
{
    // Blocking socket calls keep this synchronous. An empty result means the connection did not
    // open within 5 s.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(5000))
        return QByteArray();
    client.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // Stops once the until marker appears anywhere in the bytes gathered so far, or after 10 s. If
    // the peer closes first, the loop ends early and returns whatever arrived.
    while (!answer.contains(until) && clock.elapsed() < 10000) {
        // Polling in 100 ms slices lets the state check notice a closed connection between reads.
        if (client.waitForReadyRead(100))
            answer += client.readAll();
        else if (client.state() != QAbstractSocket::ConnectedState)
            break;
    }
    return answer;
}

} // namespace

// QtTest runs each private slot as a test. A slot named x_data supplies rows for slot x, which
// reads them with QFETCH.
class TestTestServer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void httpsWithTrustedCa();
    void unknownCaFailsVerification();
    void plainHttp();
    void unknownPathIs404();
    void byteRanges_data();
    void byteRanges();
    void headHasLengthButNoBody();
    void redirectIsFollowed_data();
    void redirectIsFollowed();
    void neverAnsweringRouteTimesOutAndStopIsPrompt();
    void postBodyIsRecorded();
    void largeBodyArrivesIntact();
    void bodyOptions_data();
    void bodyOptions();
    void closeFirstAfterLetsAResumeFinish();
    void concurrentRequestsAndConnectionClose();
    void survivesClientClosingEarly();
    void holdFromAndBytesCovered();
    void absoluteTargetAsToAProxy();
    void connectProxyTunnelsToLoopbackOnly();
    void ftpListenerGreetsAndRefuses();
};

// Stops the whole run early if the CA file is missing, so the HTTPS cases can expect no SSL
// errors.
void TestTestServer::initTestCase()
{
    const QString ca = testCaDir() + QStringLiteral("/ca.pem");
    QVERIFY2(QFile::exists(ca), qPrintable(ca + QStringLiteral(" is missing")));
    trustTestCa();
}

void TestTestServer::httpsWithTrustedCa()
{
    TestServer server;
    QVERIFY(server.start());
    // The default mode is HTTPS on 127.0.0.1.
    QVERIFY(server.url(QStringLiteral("/x")).startsWith(QLatin1String("https://127.0.0.1:")));
    server.setRoute(QStringLiteral("/hello"), QByteArrayLiteral("hello over tls"));

    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/hello?x=1")))));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArrayLiteral("hello over tls"));
    QVERIFY(r.sslErrors.isEmpty());
    const QSslCertificate peer = r.raw->sslConfiguration().peerCertificate();
    QCOMPARE(peer.subjectInfo(QSslCertificate::CommonName),
             QStringList {QStringLiteral("localhost")});

    // The recorded path keeps "?x=1", yet filtering by "/hello" still finds it, so requests()
    // matches on the path without its query.
    const QVector<TestServer::Request> seen = server.requests(QStringLiteral("/hello"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).method, QByteArrayLiteral("GET"));
    QCOMPARE(seen.at(0).path, QStringLiteral("/hello?x=1"));
    // The lookup uses lower case here and mixed case in postBodyIsRecorded, so header names are
    // compared without regard to case.
    QCOMPARE(seen.at(0).header("host"),
             QByteArray("127.0.0.1:" + QByteArray::number(server.port())));
}

void TestTestServer::unknownCaFailsVerification()
{
    // HttpsUnknownCa presents a certificate that the trusted test CA does not cover, so the
    // handshake must fail before any HTTP request is read.
    TestServer server(TestServer::Mode::HttpsUnknownCa);
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/secret"), QByteArrayLiteral("must not arrive"));

    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/secret")))));
    QVERIFY2(r.error == QNetworkReply::SslHandshakeFailedError, qPrintable(describe(r)));
    QVERIFY(r.body.isEmpty());
    bool unknownIssuer = false;
    // Either of the two issuer errors counts as the client naming the unknown issuer.
    for (const QSslError &e : r.sslErrors) {
        unknownIssuer = unknownIssuer || e.error() == QSslError::UnableToGetLocalIssuerCertificate
            || e.error() == QSslError::UnableToVerifyFirstCertificate;
    }
    QVERIFY2(unknownIssuer, "the client should name the unknown issuer");
    // A zero count shows that the route body never reached the client.
    QCOMPARE(server.requestCount(), 0);
}

void TestTestServer::plainHttp()
{
    TestServer server(TestServer::Mode::Http);
    QVERIFY(server.start());
    QVERIFY(server.url(QStringLiteral("/p")).startsWith(QLatin1String("http://127.0.0.1:")));
    // The third argument sets the response status, which is checked as 201 below.
    server.setRoute(QStringLiteral("/p"), QByteArrayLiteral("plain"), 201);

    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/p")))));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QCOMPARE(r.status, 201);
    QCOMPARE(r.body, QByteArrayLiteral("plain"));
}

void TestTestServer::unknownPathIs404()
{
    TestServer server;
    QVERIFY(server.start());
    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/nowhere")))));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.error, QNetworkReply::ContentNotFoundError);
    // An unregistered path still answers 404 and is still recorded, so counting by path also works
    // for misses.
    QCOMPARE(server.requestCount(QStringLiteral("/nowhere")), 1);
}

void TestTestServer::byteRanges_data()
{
    // Each row gives the Range header, the expected status, the slice of the 1000-byte body
    // expected on 206, and the expected Content-Range. For example, the suffix row bytes=-10 asks
    // for the last 10 bytes: first 990, length 10, range 990-999.
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("contentRange");

    QTest::newRow("closed") << QByteArray("bytes=100-199") << 206 << 100 << 100
                            << QByteArray("bytes 100-199/1000");
    QTest::newRow("open end") << QByteArray("bytes=900-") << 206 << 900 << 100
                              << QByteArray("bytes 900-999/1000");
    QTest::newRow("suffix") << QByteArray("bytes=-10") << 206 << 990 << 10
                            << QByteArray("bytes 990-999/1000");
    // The end value 5000 is clamped to the last byte, 999, which leaves 995-999, or 5 bytes.
    QTest::newRow("end past size")
        << QByteArray("bytes=995-5000") << 206 << 995 << 5 << QByteArray("bytes 995-999/1000");
    QTest::newRow("start past end")
        << QByteArray("bytes=1000-") << 416 << 0 << 0 << QByteArray("bytes */1000");
    QTest::newRow("garbage") << QByteArray("bytes=abc") << 416 << 0 << 0
                             << QByteArray("bytes */1000");
    QTest::newRow("reversed") << QByteArray("bytes=20-10") << 416 << 0 << 0
                              << QByteArray("bytes */1000");
    QTest::newRow("several ranges")
        << QByteArray("bytes=0-1,5-6") << 416 << 0 << 0 << QByteArray("bytes */1000");
}

void TestTestServer::byteRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, first);
    QFETCH(int, length);
    QFETCH(QByteArray, contentRange);

    TestServer server;
    QVERIFY(server.start());
    const QByteArray data = pattern(1000);
    server.setRoute(QStringLiteral("/file"), data);

    QNetworkAccessManager nam;
    QNetworkRequest request(server.url(QStringLiteral("/file")));
    request.setRawHeader("Range", range);
    const Reply r = finish(nam.get(request));
    QVERIFY2(r.status == status, qPrintable(describe(r)));
    QCOMPARE(r.raw->rawHeader("Content-Range"), contentRange);
    // Body and Accept-Ranges are checked only on 206. Rows expecting 416 check just the status and
    // Content-Range.
    if (status == 206) {
        QCOMPARE(r.body, data.mid(first, length));
        QCOMPARE(r.raw->rawHeader("Accept-Ranges"), QByteArrayLiteral("bytes"));
    }
}

void TestTestServer::headHasLengthButNoBody()
{
    TestServer server;
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/file"), pattern(12345));

    QNetworkAccessManager nam;
    const Reply head = finish(nam.head(QNetworkRequest(server.url(QStringLiteral("/file")))));
    QVERIFY2(head.error == QNetworkReply::NoError, qPrintable(describe(head)));
    // HEAD must still report the full length of 12345 even though no body follows.
    QCOMPARE(head.raw->rawHeader("Content-Length"), QByteArrayLiteral("12345"));
    QCOMPARE(head.raw->rawHeader("Accept-Ranges"), QByteArrayLiteral("bytes"));
    QVERIFY(head.body.isEmpty());

    // Same kept-alive connection: a body after HEAD would spoil this answer.
    const Reply get = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/file")))));
    QVERIFY2(get.error == QNetworkReply::NoError, qPrintable(describe(get)));
    QCOMPARE(get.body, pattern(12345));
    // Called without a path, requests() returns the whole log, and its first entry is the HEAD
    // sent first.
    QCOMPARE(server.requests().at(0).method, QByteArrayLiteral("HEAD"));
}

void TestTestServer::redirectIsFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("301") << 301;
    QTest::newRow("302") << 302;
}

void TestTestServer::redirectIsFollowed()
{
    QFETCH(int, status);
    TestServer server;
    QVERIFY(server.start());
    // The target is an absolute URL from server.url(), so the redirect keeps the same scheme, host
    // and port.
    server.setRedirect(QStringLiteral("/old"), server.url(QStringLiteral("/new")), status);
    server.setRoute(QStringLiteral("/new"), QByteArrayLiteral("moved here"));

    QNetworkAccessManager nam;
    QNetworkRequest request(server.url(QStringLiteral("/old")));
    // The redirect policy is set explicitly so Qt follows the Location header; the check on r.url
    // confirms the reply ended at /new.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const Reply r = finish(nam.get(request));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QCOMPARE(r.url, QUrl(server.url(QStringLiteral("/new"))));
    QCOMPARE(r.body, QByteArrayLiteral("moved here"));
    // Not exactly one each: Qt 5.15 now and then sends the redirecting request twice.
    QVERIFY(server.requestCount(QStringLiteral("/old")) >= 1);
    QVERIFY(server.requestCount(QStringLiteral("/new")) >= 1);
}

void TestTestServer::neverAnsweringRouteTimesOutAndStopIsPrompt()
{
    TestServer server;
    QVERIFY(server.start());
    TestServer::Route hang;
    // With neverAnswer set, the request is recorded (waitForRequests below sees it) but no
    // response comes back, so only a client-side timeout ends it.
    hang.neverAnswer = true;
    server.setRoute(QStringLiteral("/hang"), hang);

    QNetworkAccessManager nam;
    QNetworkRequest timed(server.url(QStringLiteral("/hang")));
    // Long enough for the request to get through in a slow (sanitizer) build.
    timed.setTransferTimeout(3000);
    // The 3 s transfer timeout ends this reply, well inside finish()'s 20 s bound; either cancel
    // or timeout is accepted as the reported error.
    const Reply r = finish(nam.get(timed));
    QVERIFY2(r.error == QNetworkReply::OperationCanceledError
                 || r.error == QNetworkReply::TimeoutError,
             qPrintable(describe(r)));
    // Confirms the request reached the server rather than timing out before it was read.
    QVERIFY(server.waitForRequests(1, QStringLiteral("/hang")));

    // A second one is left hanging while the server stops: the client must see it drop.
    QNetworkReply *pending = nam.get(QNetworkRequest(server.url(QStringLiteral("/hang"))));
    QSignalSpy pendingDone(pending, &QNetworkReply::finished);
    // Waiting for the second recorded request makes sure the server is holding that connection
    // before stop() is called.
    QVERIFY(server.waitForRequests(2, QStringLiteral("/hang")));
    QElapsedTimer clock;
    clock.start();
    server.stop();
    QVERIFY2(clock.elapsed() < 5000, "stop() must not wait for hanging connections");
    // After stop(), port() reads 0.
    QCOMPARE(server.port(), quint16(0));
    // Either the spy sees the drop within 10 s or the reply had already finished before the wait
    // began.
    QVERIFY(pendingDone.wait(10000) || pending->isFinished());
    QVERIFY(pending->error() != QNetworkReply::NoError);
}

void TestTestServer::postBodyIsRecorded()
{
    TestServer server;
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/api"), QByteArrayLiteral("{\"ok\":true}"));

    const QByteArray json = QByteArrayLiteral("{\"product\":\"editor\",\"version\":3}");
    QNetworkAccessManager nam;
    QNetworkRequest request(server.url(QStringLiteral("/api?lang=en")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const Reply r = finish(nam.post(request, json));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QCOMPARE(r.body, QByteArrayLiteral("{\"ok\":true}"));

    const QVector<TestServer::Request> seen = server.requests(QStringLiteral("/api"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).method, QByteArrayLiteral("POST"));
    QCOMPARE(seen.at(0).path, QStringLiteral("/api?lang=en"));
    QCOMPARE(seen.at(0).body, json);
    // The mixed-case name shows that header lookup ignores case.
    QCOMPARE(seen.at(0).header("CONTENT-type"), QByteArrayLiteral("application/json"));
    QVERIFY(!seen.at(0).hasHeader("X-Not-Sent"));

    // clearRequests() empties the log, so requestCount() with no path falls back to 0.
    server.clearRequests();
    QCOMPARE(server.requestCount(), 0);
}

void TestTestServer::largeBodyArrivesIntact()
{
    TestServer server;
    QVERIFY(server.start());
    // 4 MiB of seeded data checks that a large body arrives byte for byte through finish().
    const QByteArray data = pattern(4 * 1024 * 1024);
    server.setRoute(QStringLiteral("/big.bin"), data);

    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/big.bin")))));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QVERIFY2(r.body == data, qPrintable(describe(r)));
}

void TestTestServer::bodyOptions_data()
{
    // complete means the client must get the whole expected body without error. hasContentLength
    // says whether that header must be present.
    QTest::addColumn<TestServer::Route>("route");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("hasContentLength");

    const QByteArray data = pattern(200 * 1024);
    TestServer::Route plain;
    plain.body = data;

    // Each variant copies plain and changes a single option, so any failure can be traced to that
    // option.
    TestServer::Route noLength = plain;
    noLength.contentLength = false;
    TestServer::Route throttled = plain;
    throttled.bytesPerSecond = 400 * 1024;
    TestServer::Route delayed = plain;
    delayed.delayMs = 200;
    TestServer::Route half = plain;
    half.truncateHalf = true;
    TestServer::Route cut = plain;
    // With a 200 KiB body, cutting after 1000 bytes leaves the transfer incomplete.
    cut.closeFirstAfter = 1000;
    TestServer::Route chunked = plain;
    chunked.chunked = true;
    TestServer::Route repeated = plain;
    // 204800 * 7 / 2 = 716800 bytes, which is the 200 KiB body three and a half times.
    repeated.bodySize = data.size() * 7 / 2;
    TestServer::Route repeatedChunked = repeated;
    repeatedChunked.chunked = true;
    TestServer::Route hangUp = plain;
    hangUp.hangUp = true;

    QTest::newRow("plain") << plain << true << true;
    QTest::newRow("no content length") << noLength << true << false;
    QTest::newRow("throttled") << throttled << true << true;
    QTest::newRow("delayed") << delayed << true << true;
    QTest::newRow("truncated half way") << half << false << true;
    QTest::newRow("closed after 1000 bytes") << cut << false << true;
    // Chunked rows expect no Content-Length, because chunked transfer encoding takes its place in
    // HTTP.
    QTest::newRow("chunked") << chunked << true << false;
    QTest::newRow("repeated 3.5 times") << repeated << true << true;
    QTest::newRow("repeated 3.5 times, chunked") << repeatedChunked << true << false;
    // A hang-up before any answer gives neither a body nor a Content-Length header.
    QTest::newRow("hung up unanswered") << hangUp << false << false;
}

void TestTestServer::bodyOptions()
{
    QFETCH(TestServer::Route, route);
    QFETCH(bool, complete);
    QFETCH(bool, hasContentLength);

    TestServer server;
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/f"), route);

    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/f")))));
    QCOMPARE(r.raw->hasRawHeader("Content-Length"), hasContentLength);
    // Transfer-Encoding must read chunked exactly when the route asked for chunking, and not
    // otherwise.
    QCOMPARE(r.raw->rawHeader("Transfer-Encoding") == "chunked", route.chunked);
    QByteArray expected = route.body;
    // Builds the expected body by repeating route.body and cutting it to bodySize. For 716800
    // bytes, four copies make 819200, which is truncated to 716800. A negative bodySize leaves the
    // body unchanged.
    if (route.bodySize >= 0) {
        while (expected.size() < route.bodySize)
            expected += route.body;
        expected.truncate(int(route.bodySize));
    }
    if (complete) {
        QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
        QVERIFY2(r.body == expected, qPrintable(describe(r)));
    } else {
        QVERIFY2(r.error != QNetworkReply::NoError, qPrintable(describe(r)));
        // Incomplete rows check only that fewer bytes than route.body arrived, not an exact count.
        QVERIFY2(r.body.size() < route.body.size(), qPrintable(describe(r)));
    }
}

// Acts out an interrupted download and its resume: the first GET is cut after at most 100 KiB, and
// a Range request starting at the received length must supply the rest.
void TestTestServer::closeFirstAfterLetsAResumeFinish()
{
    TestServer server;
    QVERIFY(server.start());
    const QByteArray data = pattern(300 * 1024);
    TestServer::Route route;
    route.body = data;
    route.closeFirstAfter = 100 * 1024;
    server.setRoute(QStringLiteral("/resume"), route);

    QNetworkAccessManager nam;
    const Reply first = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/resume")))));
    QVERIFY2(first.error != QNetworkReply::NoError, qPrintable(describe(first)));
    // Whatever arrived before the cut must match the start of the data, or a resume would join the
    // wrong bytes.
    QVERIFY2(first.body == data.left(first.body.size()), "the part received must be a prefix");
    QVERIFY(first.body.size() <= route.closeFirstAfter);

    QNetworkRequest rest(server.url(QStringLiteral("/resume")));
    // An open-ended range starting at the received size, for example bytes=102400- if the full 100
    // KiB arrived.
    rest.setRawHeader("Range", "bytes=" + QByteArray::number(first.body.size()) + '-');
    const Reply second = finish(nam.get(rest));
    // The second request finishes normally, so the cut applied only to the first transfer.
    QVERIFY2(second.error == QNetworkReply::NoError, qPrintable(describe(second)));
    QCOMPARE(second.status, 206);
    QVERIFY2(first.body + second.body == data, qPrintable(describe(second)));
}

void TestTestServer::concurrentRequestsAndConnectionClose()
{
    TestServer server;
    QVERIFY(server.start());
    const QByteArray data = pattern(4 * 1024 * 1024);
    server.setRoute(QStringLiteral("/split"), data);

    // Sixteen 256 KiB ranges at once, the way a segmented downloader asks.
    QNetworkAccessManager nam;
    const int parts = 16;
    // 4194304 / 16 = 262144 bytes per part. Part i covers i*262144 to (i+1)*262144-1, so part 1 is
    // bytes=262144-524287.
    const int partSize = data.size() / parts;
    std::vector<QNetworkReply *> replies;
    for (int i = 0; i < parts; ++i) {
        QNetworkRequest request(server.url(QStringLiteral("/split")));
        request.setRawHeader("Range",
                             "bytes=" + QByteArray::number(i * partSize) + '-'
                                 + QByteArray::number((i + 1) * partSize - 1));
        replies.push_back(nam.get(request));
    }
    QByteArray joined;
    // Replies are finished in the order they were requested, so the bodies join in offset order
    // even if the transfers complete out of order.
    for (QNetworkReply *reply : replies) {
        const Reply r = finish(reply);
        QVERIFY2(r.status == 206, qPrintable(describe(r)));
        joined += r.body;
    }
    QVERIFY2(joined == data, "the ranges must join up to the whole body");
    // Exactly one recorded request per range.
    QCOMPARE(server.requestCount(QStringLiteral("/split")), parts);

    QNetworkRequest closing(server.url(QStringLiteral("/split")));
    // Asks the server to close, then checks that it echoes Connection: close. The value is
    // lower-cased below so its case does not matter.
    closing.setRawHeader("Connection", "close");
    const Reply r = finish(nam.head(closing));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QCOMPARE(r.raw->rawHeader("Connection").toLower(), QByteArrayLiteral("close"));
}

// Three raw TLS clients abort partway through an 8 MiB response. Afterwards the server must still
// deliver the full body to a normal client.
void TestTestServer::survivesClientClosingEarly()
{
    TestServer server;
    QVERIFY(server.start());
    const QByteArray data = pattern(8 * 1024 * 1024);
    server.setRoute(QStringLiteral("/big"), data);

    for (int round = 0; round < 3; ++round) {
        QSslSocket client;
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY2(client.waitForEncrypted(10000), qPrintable(client.errorString()));
        client.write("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // QTRY_VERIFY runs the event loop until some response bytes arrive, so the abort lands
        // while the body is being sent.
        QTRY_VERIFY(client.bytesAvailable() > 0);
        client.abort();
    }
    // All three aborted requests must have been recorded before the final download.
    QVERIFY(server.waitForRequests(3, QStringLiteral("/big")));

    QNetworkAccessManager nam;
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/big")))));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QVERIFY2(r.body == data, qPrintable(describe(r)));
}

void TestTestServer::holdFromAndBytesCovered()
{
    TestServer server(TestServer::Mode::Http);
    QVERIFY(server.start());
    TestServer::Route held;
    held.body = pattern(5000);
    // With holdFrom 1000, delivery stops at body offset 1000. The plain GET gets bytes 0-999 and
    // the range from 500 gets 500-999, which bodySent values of 1000 and 500 confirm below.
    held.holdFrom = 1000;
    server.setRoute(QStringLiteral("/held"), held);

    const QByteArray head = "GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The until marker is the last chunk expected, so exchange returns as soon as it arrives
    // instead of waiting for 10 s.
    const QByteArray whole = exchange(server.port(), head + "\r\n", held.body.left(1000));
    QVERIFY2(whole.endsWith(held.body.left(1000)), whole.left(200).constData());
    const QByteArray part
        = exchange(server.port(), head + "Range: bytes=500-\r\n\r\n", held.body.mid(500, 500));
    QVERIFY2(part.endsWith(held.body.mid(500, 500)), part.left(200).constData());
    QVERIFY(server.waitForRequests(2, QStringLiteral("/held")));

    const QVector<TestServer::Request> seen = server.requests(QStringLiteral("/held"));
    QCOMPARE(seen.at(0).bodyOffset, qint64(0));
    QCOMPARE(seen.at(0).bodySent, qint64(1000));
    QCOMPARE(seen.at(1).bodyOffset, qint64(500));
    QCOMPARE(seen.at(1).bodySent, qint64(500));
    // The two requests sent 0-999 and 500-999, which overlap into 1000 distinct bytes. With a size
    // of 700 the same coverage is limited to 700.
    QCOMPARE(server.bytesCovered(QStringLiteral("/held"), 5000), qint64(1000));
    QCOMPARE(server.bytesCovered(QStringLiteral("/held"), 700), qint64(700));
}

void TestTestServer::absoluteTargetAsToAProxy()
{
    TestServer server(TestServer::Mode::Http);
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/hello"), QByteArrayLiteral("through the proxy"));

    // Nothing but the request line names the other host.
    const QByteArray answer = exchange(
        server.port(),
        "GET http://example.invalid:8080/hello?x=1 HTTP/1.1\r\nHost: example.invalid\r\n\r\n",
        "through the proxy");
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    const QVector<TestServer::Request> seen = server.requests(QStringLiteral("/hello"));
    QCOMPARE(seen.size(), 1);
    // The recorded path keeps the absolute-form target as sent, while pathWithoutQuery() reduces
    // it to "/hello", the route that answered.
    QCOMPARE(seen.at(0).path, QStringLiteral("http://example.invalid:8080/hello?x=1"));
    QCOMPARE(seen.at(0).pathWithoutQuery(), QStringLiteral("/hello"));
}

void TestTestServer::connectProxyTunnelsToLoopbackOnly()
{
    TestServer server;
    QVERIFY(server.start());
    server.setRoute(QStringLiteral("/hello"), QByteArrayLiteral("tunnelled"));
    // Qt reaches the HTTPS URL through this proxy with CONNECT, and the bytes are relayed to the
    // test server.
    TestService proxy(TestService::Kind::ConnectProxy);
    QVERIFY(proxy.start());

    QNetworkAccessManager nam;
    nam.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    const Reply r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/hello")))));
    QVERIFY2(r.error == QNetworkReply::NoError, qPrintable(describe(r)));
    QCOMPARE(r.body, QByteArrayLiteral("tunnelled"));
    // lines() holds the text lines the proxy read; the first is the CONNECT request Qt sent for
    // the HTTPS URL.
    QCOMPARE(proxy.lines().value(0),
             QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(server.port()));

    // Refused before any connection is tried: no test traffic leaves the machine.
    const QByteArrayList refused {
        QByteArrayLiteral("CONNECT 192.0.2.1:443 HTTP/1.1"),
        QByteArrayLiteral("CONNECT example.invalid:443 HTTP/1.1"),
        QByteArray("GET " + server.url(QStringLiteral("/hello")).toLatin1() + " HTTP/1.1")};
    for (const QByteArray &line : refused) {
        // Each probe ends with a blank line, and the until marker "\r\n\r\n" stops reading once
        // the proxy's response headers end.
        const QByteArray answer = exchange(proxy.port(), line + "\r\n\r\n", "\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 403"), line.constData());
    }
    // Four connections means the tunnel plus the three refused probes. Only the tunnelled request
    // reached the server, including the plain GET for a loopback URL, which is refused rather than
    // forwarded.
    QCOMPARE(proxy.connectionCount(), 4);
    QCOMPARE(server.requestCount(), 1);
}

void TestTestServer::ftpListenerGreetsAndRefuses()
{
    TestService ftp(TestService::Kind::Ftp);
    QVERIFY(ftp.start());
    QVERIFY(ftp.url(QStringLiteral("ftp"), QStringLiteral("/x"))
                .startsWith(QLatin1String("ftp://127.0.0.1:")));
    // The reading stops once "530" appears, so the check needs both the 220 greeting and the
    // refusal on its own line.
    const QByteArray answer = exchange(ftp.port(), "USER anonymous\r\n", "530");
    QVERIFY2(answer.startsWith("220 ") && answer.contains("\r\n530 "), answer.constData());
    QCOMPARE(ftp.connectionCount(), 1);
    // The proxy and FTP logs both store each command without its CRLF.
    QCOMPARE(ftp.lines(), QStringList {QStringLiteral("USER anonymous")});
}

// Runs the tests without a GUI application object. The moc include below supplies the Q_OBJECT
// code for a class defined in this .cpp.
QTEST_GUILESS_MAIN(TestTestServer)

#include "tst_testserver.moc"
