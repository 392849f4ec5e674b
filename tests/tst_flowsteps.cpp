// The installation flow's single steps, driven one at a time on a real window:
// the bar arithmetic, the speed line, the first-error rule, the retry drop, the
// size rule and the creeping finish.

#include "analyticsendpoint.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "marai2net.h"
#include "mcommon.h"
#include "mprogressbar.h"
#include "startup.h"
#include "testca.h"
#include "testserver.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>


class TestFlowSteps final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void progressMovesBar_data();
    void progressMovesBar();
    void speedLine();
    void firstErrorOnly_data();
    void firstErrorOnly();
    void retryDropsBar_data();
    void retryDropsBar();
    void sizeRule_data();
    void sizeRule();
    void urlWithoutFileName();
    void creepingFinish();

private:
    QStringList eventNames() const;
    QString lastLabel() const;

    TestServer collector;
    std::unique_ptr<MainWindow> w;
    // Downloads from a route that never answers: no report comes back during a case.
    QStringList kQuietUrls;
};

void TestFlowSteps::initTestCase()
{
    prepareProcess();
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    trustTestCa();
    QVERIFY(collector.start());
    collector.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);
    TestServer::Route silent;
    silent.neverAnswer = true;
    for (const QString &path : {QStringLiteral("/quiet/first-x64.exe"),
                                QStringLiteral("/quiet/second-x64.exe"),
                                QStringLiteral("/quiet/folder/")}) {
        collector.setRoute(path, silent);
        kQuietUrls.append(collector.url(path));
    }
    kQuietUrls.removeLast();
    setAnalyticsEndpointForTesting(
        {collector.url(QString()), QStringLiteral("G-TESTSTEPS1"), QStringLiteral("secret")});
}

void TestFlowSteps::init()
{
    collector.clearRequests();
    w = std::make_unique<MainWindow>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // "StartClick" is out of the way before a case counts events.
    QVERIFY(collector.waitForRequests(1, QStringLiteral("/mp/collect")));
    collector.clearRequests();
    MainWindowProbe::common(w.get())->downloadUrls = kQuietUrls;
}

void TestFlowSteps::cleanup()
{
    w.reset();
}

QStringList TestFlowSteps::eventNames() const
{
    QStringList names;
    for (const TestServer::Request &r : collector.requests(QStringLiteral("/mp/collect")))
        names.append(QJsonDocument::fromJson(r.body)
                         .object()
                         .value(QStringLiteral("events"))
                         .toArray()
                         .first()
                         .toObject()
                         .value(QStringLiteral("name"))
                         .toString());
    return names;
}

QString TestFlowSteps::lastLabel() const
{
    const auto requests = collector.requests(QStringLiteral("/mp/collect"));
    if (requests.isEmpty())
        return QString();
    return QJsonDocument::fromJson(requests.last().body)
        .object()
        .value(QStringLiteral("events"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("params"))
        .toObject()
        .value(QStringLiteral("event_label"))
        .toString();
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

void TestFlowSteps::speedLine()
{
    QLabel *speed = MainWindowProbe::speedLabel(w.get());
    qint64 &last = MainWindowProbe::lastSpeedUpdateMs(w.get());
    auto report = [this](float value) {
        QMetaObject::invokeMethod(w.get(), "slotSpeedChanged", Q_ARG(QString, QString()),
                                  Q_ARG(float, value));
    };
    // Moves the last update back in time instead of waiting.
    auto age = [&last](qint64 ms) { last = QDateTime::currentMSecsSinceEpoch() - ms; };

    report(3.4682f); // the first report is always shown
    QCOMPARE(speed->text(), QStringLiteral("3.47MB/s"));
    report(9.0f); // within 200 ms: dropped
    QCOMPARE(speed->text(), QStringLiteral("3.47MB/s"));
    age(150);
    report(-1.0f); // still within 200 ms: the end of a download is dropped too
    QCOMPARE(speed->text(), QStringLiteral("3.47MB/s"));
    age(250);
    report(0.0001f);
    QCOMPARE(speed->text(), QStringLiteral("0.00MB/s"));
    age(250);
    report(-1.0f);
    QVERIFY(speed->text().isEmpty());
    age(250);
    report(12.5f);
    QCOMPARE(speed->text(), QStringLiteral("12.50MB/s"));
    age(250);
    report(0.0f);
    QVERIFY(speed->text().isEmpty());
}

void TestFlowSteps::firstErrorOnly_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("with a text") << QStringLiteral("Download error: 3")
                                 << QStringList{QStringLiteral("Error")};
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
    QTest::newRow("30 stays") << 30;
    QTest::newRow("31 drops") << 31;
    QTest::newRow("82 drops") << 82;
    QTest::newRow("5 stays") << 5;
}

void TestFlowSteps::retryDropsBar()
{
    QFETCH(int, before);
    MProgressBar *bar = MainWindowProbe::progressBar(w.get());
    bar->setValue(before);
    MainWindowProbe::retryAfterError(w.get());
    if (before <= 30) {
        QCOMPARE(bar->value(), before);
    } else {
        QVERIFY2(bar->value() >= 10 && bar->value() <= 30, qPrintable(QString::number(bar->value())));
    }
    QCOMPARE(MainWindowProbe::common(w.get())->urlCount(), kQuietUrls.size() - 1);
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
        QTRY_COMPARE(eventNames(), QStringList{QStringLiteral("Downloaded")});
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
    common->downloadUrls = QStringList{collector.url(QStringLiteral("/quiet/folder/"))};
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

QTEST_MAIN(TestFlowSteps)
#include "tst_flowsteps.moc"
