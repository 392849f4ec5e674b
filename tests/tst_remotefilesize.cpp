/*
 * Tests remoteFileSize against a local TestServer whose routes, set once in initTestCase, cover a
 * sized body, a body with no length, a redirect, an empty body, a delayed answer and one never
 * answered. Each case checks the returned size, which is -1 wherever no size is known. Cases that
 * inspect the server's request log clear it first, so counts cover only their own requests.
 */
#include "remotefilesize.h"

#include "appquit.h"
#include "httpget.h"
#include "startup.h"
#include "testca.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

class TestRemoteFileSize final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void size_data();
    void size();
    void timeOut();
    void applicationQuitGivesNoSize();
    void unknownCaGivesNoSize();
    void unusableUrl();

private:
    // Shared by every case: routes set in initTestCase stay for all of them.
    TestServer server;
};

void TestRemoteFileSize::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    prepareProcess();
    trustTestCa();
    initSslConfiguration();
    QVERIFY(server.start());

    server.setRoute(QStringLiteral("/sized.bin"), QByteArray(12345, 'x'));
    TestServer::Route noLength;
    noLength.body = QByteArray(100, 'y');
    // Sent without a Content-Length header, so no size can be known and the table expects -1.
    noLength.contentLength = false;
    server.setRoute(QStringLiteral("/unsized.bin"), noLength);
    server.setRoute(QStringLiteral("/final.bin"), QByteArray(777, 'z'));
    server.setRedirect(QStringLiteral("/moved.bin"), server.url(QStringLiteral("/final.bin")));
    server.setRoute(QStringLiteral("/empty.bin"), QByteArray());
    TestServer::Route late;
    late.body = QByteArray(4321, 'l');
    // The 300 ms delay makes the zero and negative limit rows fail unless a non-positive limit
    // means a real wait.
    late.delayMs = 300;
    server.setRoute(QStringLiteral("/late.bin"), late);
    TestServer::Route hung;
    // Keeps the connection open with no reply, so only a time limit or a cancellation ends a probe
    // of it.
    hung.neverAnswer = true;
    server.setRoute(QStringLiteral("/hung.bin"), hung);
}

void TestRemoteFileSize::size_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("content length") << QStringLiteral("/sized.bin") << 5000 << qint64(12345);
    QTest::newRow("empty file") << QStringLiteral("/empty.bin") << 5000 << qint64(0);
    QTest::newRow("no content length") << QStringLiteral("/unsized.bin") << 5000 << qint64(-1);
    QTest::newRow("redirect followed") << QStringLiteral("/moved.bin") << 5000 << qint64(777);
    QTest::newRow("not found") << QStringLiteral("/missing.bin") << 5000 << qint64(-1);
    // 0 or less stands for the long default limit, not for no time at all.
    QTest::newRow("zero waits") << QStringLiteral("/late.bin") << 0 << qint64(4321);
    QTest::newRow("negative waits") << QStringLiteral("/late.bin") << -1 << qint64(4321);
}

void TestRemoteFileSize::size()
{
    QFETCH(QString, path);
    QFETCH(int, timeoutMs);
    QFETCH(qint64, expected);
    server.clearRequests();

    QCOMPARE(remoteFileSize(server.url(path), timeoutMs), expected);
    // Filtered by the asked path, so for the redirect row the first entry is the request to
    // /moved.bin, not to /final.bin.
    const QVector<TestServer::Request> requests = server.requests(path);
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.constFirst().method, QByteArray("HEAD"));
}

void TestRemoteFileSize::timeOut()
{
    server.clearRequests();
    // Long enough for the request to arrive in a slow (sanitizer) build.
    QCOMPARE(remoteFileSize(server.url(QStringLiteral("/hung.bin")), 2000), qint64(-1));
    // Exactly one request shows the probe gave up at its limit without asking again.
    QCOMPARE(server.requestCount(QStringLiteral("/hung.bin")), 1);
}

void TestRemoteFileSize::applicationQuitGivesNoSize()
{
    // Waits for connections from earlier cases to close, so the later zero count reflects only
    // this probe.
    QTRY_COMPARE(server.openConnections(), 0);
    server.clearRequests();

    qint64 size = 0;
    bool cancelled = false;
    const bool quitDuringProbe = quitApplicationDuring(
        [&] {
            size = remoteFileSize(server.url(QStringLiteral("/hung.bin")), 20000);
            // A probe that took the cut wait for an answer would leave its request to the
            // event loop; with this thread's events held back, only the probe's own
            // cancellation closes the connection.
            QElapsedTimer clock;
            clock.start();
            while (!(cancelled = server.openConnections() == 0) && clock.elapsed() < 5000)
                QThread::msleep(10);
        },
        [this] { return server.requestCount(QStringLiteral("/hung.bin")) > 0; }, 300);
    QVERIFY2(quitDuringProbe, "the probe ended before the application quit");
    QCOMPARE(size, qint64(-1));
    QVERIFY2(cancelled, "the probe left its request running");
}

void TestRemoteFileSize::unknownCaGivesNoSize()
{
    TestServer foreign(TestServer::Mode::HttpsUnknownCa);
    QVERIFY(foreign.start());
    foreign.setRoute(QStringLiteral("/sized.bin"), QByteArray(10, 'x'));
    QCOMPARE(remoteFileSize(foreign.url(QStringLiteral("/sized.bin")), 5000), qint64(-1));
    // No request arrives because the TLS handshake fails on the unknown CA before any HTTP is
    // sent.
    QCOMPARE(foreign.requestCount(), 0);
}

void TestRemoteFileSize::unusableUrl()
{
    // An empty or unparsable URL gives the same -1 as any other failure.
    QCOMPARE(remoteFileSize(QString(), 2000), qint64(-1));
    QCOMPARE(remoteFileSize(QStringLiteral("not a url"), 2000), qint64(-1));
}

QTEST_GUILESS_MAIN(TestRemoteFileSize)
#include "tst_remotefilesize.moc"
