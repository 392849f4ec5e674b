#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "analyticsendpoint.h"
#include "mga4tracker.h"

// The tracker is process-wide and copies its endpoint once, so each endpoint setting runs in a
// child process of its own: this executable started again with only childSendsOneEvent, told
// by the environment where to send. The parent listens with a bare TCP server, so even a
// connection that never gets as far as a request is seen.

namespace {

const char childOrigin[] = "TRACKER_CHILD_ORIGIN";
const char childMeasurementId[] = "TRACKER_CHILD_MEASUREMENT_ID";
const char childApiSecret[] = "TRACKER_CHILD_API_SECRET";

} // namespace

class TestAnalyticsOff final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsOnlyWithIdAndSecret_data();
    void connectsOnlyWithIdAndSecret();
    void childSendsOneEvent();
};

void TestAnalyticsOff::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
}

void TestAnalyticsOff::connectsOnlyWithIdAndSecret_data()
{
    QTest::addColumn<QString>("measurementId");
    QTest::addColumn<QString>("apiSecret");
    QTest::addColumn<bool>("connects");

    const QString id = QStringLiteral("G-TST0123456");
    const QString secret = QStringLiteral("tEsT_secret-0123456789");
    // The first row shows that the listener does see the tracker.
    QTest::newRow("id and secret") << id << secret << true;
    QTest::newRow("no measurement id") << QString() << secret << false;
    QTest::newRow("no api secret") << id << QString() << false;
    QTest::newRow("neither") << QString() << QString() << false;
}

void TestAnalyticsOff::connectsOnlyWithIdAndSecret()
{
    QFETCH(QString, measurementId);
    QFETCH(QString, apiSecret);
    QFETCH(bool, connects);

    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    const auto takeAll = [&listener, &connections] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            ++connections;
            socket->abort(); // ends the child's request at once
            socket->deleteLater();
        }
    };
    connect(&listener, &QTcpServer::newConnection, this, takeAll);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childOrigin),
               QStringLiteral("https://127.0.0.1:") + QString::number(listener.serverPort()));
    env.insert(QLatin1String(childMeasurementId), measurementId);
    env.insert(QLatin1String(childApiSecret), apiSecret);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childSendsOneEvent")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 30000);
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());

    // A connection the child made is in the accept queue by now.
    listener.waitForNewConnection(0);
    takeAll();
    QVERIFY2((connections > 0) == connects,
             qPrintable(QStringLiteral("%1 connection(s)").arg(connections)));
}

void TestAnalyticsOff::childSendsOneEvent()
{
    if (!qEnvironmentVariableIsSet(childOrigin))
        QSKIP("runs only in the child process that connectsOnlyWithIdAndSecret starts");
    setAnalyticsEndpointForTesting({qEnvironmentVariable(childOrigin),
                                    qEnvironmentVariable(childMeasurementId),
                                    qEnvironmentVariable(childApiSecret)});
    MGA4Tracker::instance(QString(), QStringLiteral("Win Framquill"))
        ->trackEvent(QStringLiteral("StartClick"), QStringLiteral("Win Framquill"), QString());
}

QTEST_GUILESS_MAIN(TestAnalyticsOff)
#include "tst_analyticsoff.moc"
