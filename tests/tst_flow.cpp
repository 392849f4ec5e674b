// The road of one installation end to end: the real window, engine, loopback
// TLS vendor and a stand-in setup program.
//
// Events are compared by their submit times, in groups that follow each other as the flow
// orders them; within a group the order is free. "InstallBtnClick" is due 200 ms after the
// click and "StartDownload" 100 ms after the configuration step; which comes first depends
// only on how long the mirror takes, so the two (and the configuration step's own events)
// share a group.

#include "envguard.h"
#include "flowfixture.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcombobox.h"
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
// A format with one placeholder; arg(1) gives the route of the first mirror's configuration, which
// the cases replace to steer the download.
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
    // Thin forwards to the fixture, so the cases read as the flow's own steps.
    MainWindow *openWindow() { return fixture.openWindow(); }
    void clickInstall() { fixture.clickInstall(); }
    QList<Event> events() const { return fixture.events(); }
    void closeNextBox() { fixture.closeNextBox(); }
    // Waits for the events to come as these groups.
    void expectEvents(const QList<FlowEventGroup> &groups);

    // The events most cases expect.
    const Event startClick {QStringLiteral("StartClick"), kProduct};
    const Event installBtnClick {QStringLiteral("InstallBtnClick"), kProduct};
    // Unlike the other events, this one is labelled with the system's product version, not the
    // product name.
    const Event startDownload {QStringLiteral("StartDownload"), QSysInfo::productVersion()};
    const Event downloaded {QStringLiteral("Downloaded"), kProduct};
    // Sent for each URL whose route is missing; the label is the driver's error text as it stands.
    const Event notFound {QStringLiteral("Error"), QStringLiteral("Download error: 3")};

    // The references below bind to members of fixture, so they must stay declared after it:
    // members initialize in declaration order.
    FlowFixture fixture;
    TestServer &vendor = fixture.vendor;
    UrlCatcher &browser = fixture.browser;
    const QByteArray &setupBytes = fixture.setupBytes;
    const QString &boxTitle = fixture.boxTitle;
    const QString &boxText = fixture.boxText;
};

void TestFlow::expectEvents(const QList<FlowEventGroup> &groups)
{
    // Polls until orderMismatch returns an empty text, which means the events match the groups;
    // the text is computed again only to explain a timeout.
    QTRY_VERIFY2(Flow::orderMismatch(events(), groups).isEmpty(),
                 qPrintable(Flow::orderMismatch(events(), groups)));
}

void TestFlow::initTestCase()
{
    QVERIFY(fixture.setUp());
}

void TestFlow::init()
{
    // Runs before every case; a failed reset fails only that case.
    QVERIFY(fixture.resetCase());
}

void TestFlow::cleanup()
{
    // Runs even after a failed case, so a window left open cannot leak into the next one.
    fixture.closeWindow();
}

void TestFlow::normalRoadToLaunch()
{
    MainWindow *w = openWindow();
    QVERIFY(w);
    clickInstall();
    // Right after the click, the flow is already on the progress page and the close button is
    // hidden.
    QCOMPARE(MainWindowProbe::pageStack(w)->currentWidget(), MainWindowProbe::progressPage(w));
    QVERIFY(MainWindowProbe::closeButton(w)->isHidden());
    QCOMPARE(w->windowTitle(), kProduct);

    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 30000);
    QCOMPARE(MainWindowProbe::progressBar(w)->value(), 100);
    // The completed page keeps the last status text; nothing resets it.
    QCOMPARE(MainWindowProbe::statusLabel(w)->text(), QStringLiteral("Installing..."));
    QVERIFY(!MainWindowProbe::closeButton(w)->isHidden());
    // Exactly one run, silent, and in English because no other language was chosen.
    QCOMPARE(Flow::setupRuns(), QStringList {QStringLiteral("/VERYSILENT /Lang=English")});

    QTest::mouseClick(MainWindowProbe::launchButton(w), Qt::LeftButton);
    // The launch click must leave exactly one line in the launch record under app data.
    QTRY_COMPARE_WITH_TIMEOUT(readLines(appData() + QStringLiteral("/product-launched.txt")).size(),
                              1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);

    // "OpenExe" forms its own group and must come after "Downloaded".
    expectEvents({{startClick},
                  {installBtnClick, startDownload},
                  {downloaded},
                  {{QStringLiteral("OpenExe"), kProduct}}});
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

    expectEvents({{startClick}, {installBtnClick, startDownload}, {notFound}, {downloaded}});
}

void TestFlow::tooSmallFileRejected()
{
    // 5242879 bytes is one byte under 5 MiB (5 × 1048576), so the size rule rejects this file and
    // the flow takes the default route.
    vendor.setRoute(QStringLiteral("/small/framquill-x64.exe"), setupBytes.left(5242879));
    vendor.setRoute(kConfigPath.arg(1),
                    configWith({vendor.url(QStringLiteral("/small/framquill-x64.exe"))}));
    MainWindow *w = openWindow();
    QVERIFY(w);
    // This installation runs in German.
    MComboBox *combo = MainWindowProbe::languageCombo(w);
    combo->setCurrentIndex(combo->findData(QStringLiteral("de")));
    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 30000);
    // Only the accepted file ran, told the chosen language.
    QCOMPARE(Flow::setupRuns(), QStringList {QStringLiteral("/VERYSILENT /Lang=German")});
    QVERIFY(vendor.requestCount(QStringLiteral("/default/framquill-x64.exe")) > 0);

    // No "Error" group: the size rule rejects the file without sending an event.
    expectEvents({{startClick}, {installBtnClick, startDownload}, {downloaded}});
}

void TestFlow::everyUrlFails()
{
    vendor.setRoute(kConfigPath.arg(1),
                    configWith({vendor.url(QStringLiteral("/missing/framquill-x64.exe"))}));
    MainWindow *w = openWindow();
    QVERIFY(w);
    const QString fallback = vendor.url(QStringLiteral("/gone/framquill-x64.exe"));
    // The fallback is made to fail too, so every URL runs out and the browser is handed this
    // address.
    MainWindowProbe::common(w)->defaultUrlProduct = fallback;
    // The failure box is modal; without this it would block the flow until the timeout.
    closeNextBox();
    clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
    QCOMPARE(boxTitle, QStringLiteral("Install failed"));
    QCOMPARE(boxText,
             QStringLiteral("Download failed, network error,please download from website."));
    QCOMPARE(MainWindowProbe::statusLabel(w)->text(),
             QStringLiteral("Download failed, network error"));
    QCOMPARE(browser.opened, QList<QUrl> {QUrl(fallback)});
    // Zero means the website was only opened after the box was closed.
    QVERIFY2(fixture.openedBeforeBoxClosed == 0, "the website opened before the box was closed");
    QVERIFY(Flow::setupRuns().isEmpty());

    // There are two not-found events: one for the missing URL and one for the gone fallback.
    expectEvents({{startClick},
                  {installBtnClick, startDownload},
                  {notFound},
                  {notFound},
                  {{QStringLiteral("DownloadFailed"), kProduct}}});
}

void TestFlow::firstSetupFailsThenSucceeds()
{
    // The guard restores the variable when the case ends; "1,0" makes the first run exit with 1
    // and the second with 0.
    const EnvGuard exitCodes("STANDIN_SETUP_EXIT_CODES");
    qputenv("STANDIN_SETUP_EXIT_CODES", "1,0");
    MainWindow *w = openWindow();
    QVERIFY(w);
    clickInstall();
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowProbe::pageStack(w)->currentWidget(),
                              MainWindowProbe::completedPage(w), 40000);
    QCOMPARE(Flow::setupRuns().size(), 2);
    QVERIFY(MainWindowProbe::setupRetried(w));
    QCOMPARE(MainWindowProbe::progressBar(w)->value(), 100);

    // The label carries the exit code after the product name; the retry downloads again and sends
    // a second "Downloaded".
    expectEvents({{startClick},
                  {installBtnClick, startDownload},
                  {downloaded},
                  {{QStringLiteral("SetupFailed"), kProduct + QStringLiteral(":1")}},
                  {downloaded}});
}

void TestFlow::secondSetupFailureIsAFailure()
{
    const EnvGuard exitCodes("STANDIN_SETUP_EXIT_CODES");
    // Both runs exit with 1, so the retry is used up and the flow ends with the failure box.
    qputenv("STANDIN_SETUP_EXIT_CODES", "1,1");
    MainWindow *w = openWindow();
    QVERIFY(w);
    closeNextBox();
    clickInstall();
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 40000);
    QCOMPARE(boxTitle, QStringLiteral("Install failed"));
    QCOMPARE(Flow::setupRuns().size(), 2);
    QVERIFY(MainWindowProbe::pageStack(w)->currentWidget() != MainWindowProbe::completedPage(w));
    // Once the install fails, no creeping timer is left behind.
    QVERIFY(!MainWindowProbe::installTimer(w));
    QCOMPARE(browser.opened.size(), 1);

    const Event setupFailed {QStringLiteral("SetupFailed"), kProduct + QStringLiteral(":1")};
    expectEvents({{startClick},
                  {installBtnClick, startDownload},
                  {downloaded},
                  {setupFailed},
                  {downloaded},
                  {setupFailed}});
}

void TestFlow::configurationWithoutUrl()
{
    // An HTML page from the first mirror: "JsonError", no candidate at all.
    TestServer::Route html;
    // A non-JSON body: 200 bytes of x wrapped in HTML, answered 150 ms late.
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

    const Event jsonError {QStringLiteral("JsonError"), kProduct};
    const Event downloadFailed {QStringLiteral("DownloadFailed"), kProduct};
    // Everything after "StartClick" shares one group, because "InstallBtnClick" may fall anywhere
    // among the configuration step's events.
    expectEvents({{startClick}, {installBtnClick, jsonError, downloadFailed, startDownload}});
    // The last two are both due 100 ms after the configuration step, and so after its
    // "JsonError".
    const QList<Event> seen = events();
    // Only used for the failure message, so that it shows the order that was actually seen.
    QStringList names;
    for (const Event &event : seen)
        names.append(event.first);
    // indexOf compares whole events, name and label; a missing event gives -1, which would break
    // the order check.
    QVERIFY2(seen.indexOf(jsonError) < seen.indexOf(downloadFailed)
                 && seen.indexOf(jsonError) < seen.indexOf(startDownload),
             qPrintable(names.join(QLatin1String(", "))));
}

QTEST_MAIN(TestFlow)
#include "tst_flow.moc"
