// The road of one installation end to end: the real window, engine, loopback
// TLS vendor and a stand-in setup program.

#include "analyticsendpoint.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcommon.h"
#include "mprogressbar.h"
#include "startup.h"
#include "testca.h"
#include "testserver.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QtTest>

#include <memory>

using Event = QPair<QString, QString>; // name, label

namespace {

const QString kProduct = QStringLiteral("Win Framquill");
const QString kConfigPath = QStringLiteral("/mirror%1/download_config.json");

QByteArray configWith(const QStringList &urls)
{
    QJsonArray list;
    for (const QString &url : urls)
        list.append(url);
    const QJsonObject entry{{QStringLiteral("id"), QStringLiteral("win-framquill")},
                            {QStringLiteral("download_url"), list}};
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), QStringLiteral("9.2")},
                                     {QStringLiteral("app_data"), QJsonArray{entry}}})
        .toJson();
}

QString appData()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Stands in for the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void openUrl(const QUrl &url) { opened.append(url); }
};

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
    MainWindow *openWindow();
    void clickInstall();
    QList<Event> events() const;
    // Closes the next modal box, keeping its title and text.
    void closeNextBox();

    TestServer vendor;
    UrlCatcher browser;
    std::unique_ptr<MainWindow> window;
    QByteArray setupBytes;
    QString boxTitle;
    QString boxText;
};

void TestFlow::initTestCase()
{
    prepareProcess();
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    trustTestCa();
    QVERIFY(vendor.start());
    setAnalyticsEndpointForTesting(
        {vendor.url(QString()), QStringLiteral("G-TESTFLOW01"), QStringLiteral("test-secret")});
    vendor.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);

    QFile setup(QStringLiteral(STANDIN_SETUP_PATH));
    QVERIFY(setup.open(QIODevice::ReadOnly));
    setupBytes = setup.readAll();
    QVERIFY(setupBytes.size() > 5242880);
    TestServer::Route good;
    good.body = setupBytes;
    vendor.setRoute(QStringLiteral("/good/framquill-x64.exe"), good);
    vendor.setRoute(QStringLiteral("/default/framquill-x64.exe"), good);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
}

void TestFlow::init()
{
    vendor.clearRequests();
    browser.opened.clear();
    boxTitle.clear();
    boxText.clear();
    for (const char *name : {"app_path_install.txt", "standin-setup-runs.txt", "product-launched.txt"})
        QFile::remove(appData() + QLatin1Char('/') + QLatin1String(name));
    qunsetenv("STANDIN_SETUP_EXIT_CODES");
    // The config answers a little late, so the click's event is sent inside the fetch.
    TestServer::Route config;
    config.body = configWith({vendor.url(QStringLiteral("/good/framquill-x64.exe"))});
    config.delayMs = 150;
    vendor.setRoute(kConfigPath.arg(1), config);
}

void TestFlow::cleanup()
{
    window.reset();
}

MainWindow *TestFlow::openWindow()
{
    window = std::make_unique<MainWindow>();
    MCommon *common = MainWindowProbe::common(window.get());
    common->configUrls = QStringList{vendor.url(kConfigPath.arg(1)), vendor.url(kConfigPath.arg(2)),
                          vendor.url(kConfigPath.arg(3))};
    common->defaultUrlProduct = vendor.url(QStringLiteral("/default/framquill-x64.exe"));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // "StartClick" goes out 300 ms after the first show.
    vendor.waitForRequests(1, QStringLiteral("/mp/collect"));
    return window.get();
}

void TestFlow::clickInstall()
{
    QTest::mouseClick(MainWindowProbe::installButton(window.get()), Qt::LeftButton);
}

QList<Event> TestFlow::events() const
{
    // Events sent from nested loops can reach the server out of order: order them
    // by the moment each was submitted.
    QList<QPair<qint64, Event>> stamped;
    for (const TestServer::Request &r : vendor.requests(QStringLiteral("/mp/collect"))) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QJsonObject event
            = body.value(QStringLiteral("events")).toArray().first().toObject();
        stamped.append({qint64(body.value(QStringLiteral("timestamp_micros")).toDouble()),
                        {event.value(QStringLiteral("name")).toString(),
                         event.value(QStringLiteral("params"))
                             .toObject()
                             .value(QStringLiteral("event_label"))
                             .toString()}});
    }
    std::stable_sort(stamped.begin(), stamped.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Event> list;
    for (const auto &entry : stamped)
        list.append(entry.second);
    return list;
}

void TestFlow::closeNextBox()
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxTitle = box->windowTitle();
        boxText = box->text();
        poll->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(50);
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
