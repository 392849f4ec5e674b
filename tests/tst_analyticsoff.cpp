/*
 * Checks, from a parent process, what the analytics tracker does inside child processes. With a
 * local origin, the tracker must open a TCP connection only when both the measurement id and the
 * API secret are set. With a collecting test server, the client id it sends must equal the given
 * one only when that begins with exactly "GA1.2."; otherwise it must be a generated one. runChild
 * carries each setting to a child through the environment and returns the child's failure text,
 * and the parent then inspects its own listener or server.
 */
#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "analyticsendpoint.h"
#include "mga4tracker.h"
#include "support/testca.h"
#include "support/testserver.h"

// The tracker is process-wide and copies its endpoint and client id once, so each setting runs
// in a child process of its own: this executable started again with only childSendsOneEvent,
// told by the environment where to send and which client id to give. For the endpoint the
// parent listens with a bare TCP server, so even a connection that never gets as far as a
// request is seen.

namespace {

// Names of the environment variables that carry one setting from parent to child;
// childSendsOneEvent runs its body only when childOrigin is set, which happens only in processes
// started by runChild.
const char childOrigin[] = "TRACKER_CHILD_ORIGIN";
const char childMeasurementId[] = "TRACKER_CHILD_MEASUREMENT_ID";
const char childApiSecret[] = "TRACKER_CHILD_API_SECRET";
const char childClientId[] = "TRACKER_CHILD_CLIENT_ID";

// Values given to the child whenever a case needs the measurement id and the API secret present.
const QString measurementIdValue = QStringLiteral("G-TST0123456");
const QString apiSecretValue = QStringLiteral("tEsT_secret-0123456789");

// Runs childSendsOneEvent to its end; an empty text when it exited cleanly, else its output.
QString runChild(const QString &origin, const QString &measurementId, const QString &apiSecret,
                 const QString &clientId)
{
    // Starting from the parent's whole environment keeps everything else the child needs to run;
    // an empty QString still sets the variable, to an empty value, which the child then reads back
    // as empty.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childOrigin), origin);
    env.insert(QLatin1String(childMeasurementId), measurementId);
    env.insert(QLatin1String(childApiSecret), apiSecret);
    env.insert(QLatin1String(childClientId), clientId);
    QProcess child;
    child.setProcessEnvironment(env);
    // Merged channels put the child's whole QTest log into the returned text, whichever stream it
    // went to.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // With one test function named on its command line, QTest runs only that function, besides
    // initTestCase and cleanup, in the child.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childSendsOneEvent")});
    // The error string is never empty here, so the caller's isEmpty check fails the case.
    if (!child.waitForStarted())
        return child.errorString();
    // Spins this event loop meanwhile, so the parent's listener keeps accepting.
    if (!QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 30000)) {
        // After 30 seconds the child is killed and reaped, so no child outlives the case.
        child.kill();
        child.waitForFinished();
        return QStringLiteral("the child did not end");
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A failed check inside the child gives a non-zero exit code, and a crash gives CrashExit;
    // either way the child's log is returned.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("child failed: ") + output;
    // An empty text is the only success signal the callers check for.
    return QString();
}

} // namespace

// Each slot is a QTest case; childSendsOneEvent is listed with the others so that a child can be
// started under its name, and it skips itself in the parent run.
class TestAnalyticsOff final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsOnlyWithIdAndSecret_data();
    void connectsOnlyWithIdAndSecret();
    void givenClientIdKeptOnlyWithItsPrefix_data();
    void givenClientIdKeptOnlyWithItsPrefix();
    void childSendsOneEvent();
};

void TestAnalyticsOff::initTestCase()
{
    // initTestCase runs in the children as well, so parent and child both carry this application
    // name.
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
}

void TestAnalyticsOff::connectsOnlyWithIdAndSecret_data()
{
    QTest::addColumn<QString>("measurementId");
    QTest::addColumn<QString>("apiSecret");
    QTest::addColumn<bool>("connects");

    const QString id = measurementIdValue;
    const QString secret = apiSecretValue;
    // The first row shows that the listener does see the tracker.
    QTest::newRow("id and secret") << id << secret << true;
    // Lacking either value, the tracker must not open even a TCP connection.
    QTest::newRow("no measurement id") << QString() << secret << false;
    QTest::newRow("no api secret") << id << QString() << false;
    QTest::newRow("neither") << QString() << QString() << false;
}

void TestAnalyticsOff::connectsOnlyWithIdAndSecret()
{
    QFETCH(QString, measurementId);
    QFETCH(QString, apiSecret);
    QFETCH(bool, connects);

    // Port 0 lets the system choose a free port; serverPort then gives it to the child's origin.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // takeAll counts every pending connection and drops it. It runs on each newConnection signal
    // while runChild spins the event loop, and once more after the child has ended.
    const auto takeAll = [&listener, &connections] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            ++connections;
            socket->abort(); // ends the child's request at once
            socket->deleteLater();
        }
    };
    connect(&listener, &QTcpServer::newConnection, this, takeAll);

    // Every socket is aborted as soon as it is accepted, so no request through it ever completes;
    // the test counts only the connection itself.
    const QString failure
        = runChild(QStringLiteral("https://127.0.0.1:") + QString::number(listener.serverPort()),
                   measurementId, apiSecret, QString());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // A connection the child made is in the accept queue by now.
    listener.waitForNewConnection(0);
    // Called directly as well, so a queued connection is counted whether or not the wait raised
    // newConnection.
    takeAll();
    // Only whether any connection came is compared, so the number of attempts the tracker makes
    // does not matter.
    QVERIFY2((connections > 0) == connects,
             qPrintable(QStringLiteral("%1 connection(s)").arg(connections)));
}

void TestAnalyticsOff::givenClientIdKeptOnlyWithItsPrefix_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("kept");

    // By these rows only a leading, case-sensitive "GA1.2." including its dot decides; what
    // follows the prefix is never checked.
    QTest::newRow("GA1.2. form") << QStringLiteral("GA1.2.123456789.987654321") << true;
    QTest::newRow("only the prefix counts") << QStringLiteral("GA1.2.x") << true;
    QTest::newRow("prefix in lower case") << QStringLiteral("ga1.2.123456789.987654321") << false;
    QTest::newRow("other version") << QStringLiteral("GA1.3.123456789.987654321") << false;
    QTest::newRow("prefix without its dot") << QStringLiteral("GA1.2") << false;
    QTest::newRow("prefix later in the text")
        << QStringLiteral("xGA1.2.123456789.98765432") << false;
    // An empty client id also counts as not given, so a generated id must be sent.
    QTest::newRow("empty") << QString() << false;
}

void TestAnalyticsOff::givenClientIdKeptOnlyWithItsPrefix()
{
    QFETCH(QString, given);
    QFETCH(bool, kept);

    trustTestCa();
    TestServer collector;
    QVERIFY(collector.start());
    // The collect path answers 204 with an empty body, so the child's single event succeeds.
    collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
    const QString failure
        = runChild(collector.url(QString()), measurementIdValue, apiSecretValue, given);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVector<TestServer::Request> requests = collector.requests();
    // Exactly one request is expected: the one event the child tracks.
    QCOMPARE(requests.size(), 1);

    // client_id is read from the top level of the JSON body; a missing key yields an empty string,
    // which fails both branches below.
    const QString sent = QJsonDocument::fromJson(requests.constFirst().body)
                             .object()
                             .value(QLatin1String("client_id"))
                             .toString();
    if (kept) {
        QCOMPARE(sent, given);
        return;
    }
    // A generated id is the prefix followed by two runs of exactly nine digits, and it must also
    // differ from the rejected input.
    const QRegularExpression generated(QStringLiteral("^GA1\\.2\\.[0-9]{9}\\.[0-9]{9}$"));
    QVERIFY2(generated.match(sent).hasMatch() && sent != given,
             qPrintable(QStringLiteral("client id %1 for %2").arg(sent, given)));
}

void TestAnalyticsOff::childSendsOneEvent()
{
    // The parent run skips this case rather than sending an event to the built-in endpoint.
    if (!qEnvironmentVariableIsSet(childOrigin))
        QSKIP("runs only in the child processes that the other cases start");
    trustTestCa();
    // The endpoint has to be set before MGA4Tracker::instance is first called.
    setAnalyticsEndpointForTesting({qEnvironmentVariable(childOrigin),
                                    qEnvironmentVariable(childMeasurementId),
                                    qEnvironmentVariable(childApiSecret)});
    // An unset client id reaches instance as an empty string, the same as one set to empty.
    MGA4Tracker::instance(qEnvironmentVariable(childClientId), QStringLiteral("Win Framquill"))
        ->trackEvent(QStringLiteral("StartClick"), QStringLiteral("Win Framquill"), QString());
}

QTEST_GUILESS_MAIN(TestAnalyticsOff)
#include "tst_analyticsoff.moc"
