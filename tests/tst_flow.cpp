// The road of one installation end to end: the real window, engine, loopback
// TLS vendor and a stand-in setup program.

#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcommon.h"
#include "mprogressbar.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QSysInfo>
#include <QtTest>

using Event = FlowEvent;
using Flow::appData;
using Flow::configWith;
using Flow::readLines;

namespace {
const QString &kProduct = Flow::product;
const QString &kConfigPath = Flow::configPath;
} // namespace

class TestFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void normalRoadToLaunch();
    void failedUrlThenGoodOne();
    void tooSmallFileRejected();
    void everyUrlFails();
    void firstSetupFailsThenSucceeds();
    void secondSetupFailureIsAFailure();
    void configurationWithoutUrl();

private:
    MainWindow *openWindow() { return fixture.openWindow(); }
    void clickInstall() { fixture.clickInstall(); }
    QList<Event> events() const { return fixture.events(); }
    void closeNextBox() { fixture.closeNextBox(); }

    FlowFixture fixture;
    TestServer &vendor = fixture.vendor;
    UrlCatcher &browser = fixture.browser;
    const QByteArray &setupBytes = fixture.setupBytes;
    const QString &boxTitle = fixture.boxTitle;
    const QString &boxText = fixture.boxText;
};

void TestFlow::initTestCase()
{
    QVERIFY(fixture.setUp());
}

void TestFlow::init()
{
    fixture.resetCase();
}

void TestFlow::cleanup()
{
    fixture.closeWindow();
}

void TestFlow::normalRoadToLaunch()
{
    MainWindow *w = openWindow();
    QVERIFY(w);
    clickInstall();
    QCOMPARE(MainWindowProbe::pageStack(w)->currentWidget(), MainWindowProbe::progressPage(w));
    QVERIFY(MainWindowProbe::closeButton(w)->isHidden());
    QCOMPARE(w->windowTitle(), kProduct);

    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 30000);
    QCOMPARE(MainWindowProbe::progressBar(w)->value(), 100);
    QCOMPARE(MainWindowProbe::statusLabel(w)->text(), QStringLiteral("Installing..."));
    QVERIFY(!MainWindowProbe::closeButton(w)->isHidden());
    QCOMPARE(readLines(appData() + QStringLiteral("/standin-setup-runs.txt")),
             QStringList{QStringLiteral("/VERYSILENT /Lang=English")});

    QTest::mouseClick(MainWindowProbe::launchButton(w), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(readLines(appData() + QStringLiteral("/product-launched.txt")).size(),
                              1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()},
                                {QStringLiteral("Downloaded"), kProduct},
                                {QStringLiteral("OpenExe"), kProduct}};
    QTRY_COMPARE(events(), expected);
}

void TestFlow::failedUrlThenGoodOne()
{
    vendor.setRoute(kConfigPath.arg(1),
                    configWith({vendor.url(QStringLiteral("/missing/framquill-x64.exe"))}));
    MainWindow *w = openWindow();
    QVERIFY(w);
    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 30000);
    QCOMPARE(vendor.requestCount(QStringLiteral("/default/framquill-x64.exe")) > 0, true);

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()},
                                {QStringLiteral("Error"), QStringLiteral("Download error: 3")},
                                {QStringLiteral("Downloaded"), kProduct}};
    QTRY_COMPARE(events(), expected);
}

void TestFlow::tooSmallFileRejected()
{
    vendor.setRoute(QStringLiteral("/small/framquill-x64.exe"), setupBytes.left(5242879));
    vendor.setRoute(kConfigPath.arg(1),
                    configWith({vendor.url(QStringLiteral("/small/framquill-x64.exe"))}));
    MainWindow *w = openWindow();
    QVERIFY(w);
    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 30000);
    // Only the accepted file ran.
    QCOMPARE(readLines(appData() + QStringLiteral("/standin-setup-runs.txt")).size(), 1);
    QVERIFY(vendor.requestCount(QStringLiteral("/default/framquill-x64.exe")) > 0);

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()},
                                {QStringLiteral("Downloaded"), kProduct}};
    QTRY_COMPARE(events(), expected);
}

void TestFlow::everyUrlFails()
{
    vendor.setRoute(kConfigPath.arg(1),
                    configWith({vendor.url(QStringLiteral("/missing/framquill-x64.exe"))}));
    MainWindow *w = openWindow();
    QVERIFY(w);
    const QString fallback = vendor.url(QStringLiteral("/gone/framquill-x64.exe"));
    MainWindowProbe::common(w)->defaultUrlProduct = fallback;
    closeNextBox();
    clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
    QCOMPARE(boxTitle, QStringLiteral("Install failed"));
    QCOMPARE(boxText, QStringLiteral("Download failed, network error,please download from website."));
    QCOMPARE(MainWindowProbe::statusLabel(w)->text(), QStringLiteral("Download failed, network error"));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(fallback)});
    QVERIFY(readLines(appData() + QStringLiteral("/standin-setup-runs.txt")).isEmpty());

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()},
                                {QStringLiteral("Error"), QStringLiteral("Download error: 3")},
                                {QStringLiteral("Error"), QStringLiteral("Download error: 3")},
                                {QStringLiteral("DownloadFailed"), kProduct}};
    QTRY_COMPARE(events(), expected);
}

void TestFlow::firstSetupFailsThenSucceeds()
{
    qputenv("STANDIN_SETUP_EXIT_CODES", "1,0");
    MainWindow *w = openWindow();
    QVERIFY(w);
    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 40000);
    QCOMPARE(readLines(appData() + QStringLiteral("/standin-setup-runs.txt")).size(), 2);
    QVERIFY(MainWindowProbe::setupRetried(w));
    QCOMPARE(MainWindowProbe::progressBar(w)->value(), 100);

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()},
                                {QStringLiteral("Downloaded"), kProduct},
                                {QStringLiteral("SetupFailed"), kProduct + QStringLiteral(":1")},
                                {QStringLiteral("Downloaded"), kProduct}};
    QTRY_COMPARE(events(), expected);
}

void TestFlow::secondSetupFailureIsAFailure()
{
    qputenv("STANDIN_SETUP_EXIT_CODES", "1,1");
    MainWindow *w = openWindow();
    QVERIFY(w);
    closeNextBox();
    clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 40000);
    QCOMPARE(boxTitle, QStringLiteral("Install failed"));
    QCOMPARE(readLines(appData() + QStringLiteral("/standin-setup-runs.txt")).size(), 2);
    QVERIFY(MainWindowProbe::pageStack(w)->currentWidget() != MainWindowProbe::completedPage(w));
    QVERIFY(!MainWindowProbe::installTimer(w));
    QCOMPARE(browser.opened.size(), 1);

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()},
                                {QStringLiteral("Downloaded"), kProduct},
                                {QStringLiteral("SetupFailed"), kProduct + QStringLiteral(":1")},
                                {QStringLiteral("Downloaded"), kProduct},
                                {QStringLiteral("SetupFailed"), kProduct + QStringLiteral(":1")}};
    QTRY_COMPARE(events(), expected);
}

void TestFlow::configurationWithoutUrl()
{
    // An HTML page from the first mirror: "JsonError", no candidate at all.
    TestServer::Route html;
    html.body = QByteArray("<html><body>") + QByteArray(200, 'x') + "</body></html>";
    html.delayMs = 150;
    vendor.setRoute(kConfigPath.arg(1), html);
    MainWindow *w = openWindow();
    QVERIFY(w);
    closeNextBox();
    clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
    QCOMPARE(boxTitle, QStringLiteral("Install failed"));
    QVERIFY(browser.opened.isEmpty()); // no fallback URL without a configuration

    const QList<Event> expected{{QStringLiteral("StartClick"), kProduct},
                                {QStringLiteral("InstallBtnClick"), kProduct},
                                {QStringLiteral("JsonError"), kProduct},
                                {QStringLiteral("DownloadFailed"), kProduct},
                                {QStringLiteral("StartDownload"), QSysInfo::productVersion()}};
    QTRY_COMPARE(events().size(), expected.size());
    // The last two are due at the same moment, 100 ms after the configuration
    // step, so either may go first.
    QList<Event> seen = events();
    std::sort(seen.begin() + 3, seen.end());
    QCOMPARE(seen, expected);
}

QTEST_MAIN(TestFlow)
#include "tst_flow.moc"
