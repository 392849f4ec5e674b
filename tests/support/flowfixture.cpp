/*
 * Drives the real main window through an install against a loopback TLS vendor server. setUp runs
 * once: it loads the setup file, adds routes for it and for the analytics collector, and sends
 * http and https opening to UrlCatcher. resetCase runs before each case: it waits for analytics,
 * then clears requests, marks and box state. openWindow, clickInstall and closeNextBox then act as
 * the user. The Flow helpers read back what happened: collected events sorted by submission stamp,
 * setup runs written to app data, and orderMismatch checking events against groups whose members
 * may come in any order.
 */
#include "flowfixture.h"

#include "analyticsendpoint.h"
#include "analyticssettle.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "mcommon.h"
#include "startup.h"
#include "testca.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>

#ifndef STANDIN_SETUP_PATH
#error "STANDIN_SETUP_PATH must name the stand-in setup program"
#endif

namespace Flow {

const QString product = QStringLiteral("Win Framquill");
const QString configPath = QStringLiteral("/mirror%1/download_config.json");

QByteArray configWith(const QStringList &urls)
{
    QJsonArray list;
    for (const QString &url : urls)
        list.append(url);
    const QJsonObject entry {{QStringLiteral("id"), QStringLiteral("win-framquill")},
                             {QStringLiteral("download_url"), list}};
    return QJsonDocument(QJsonObject {{QStringLiteral("version"), QStringLiteral("9.2")},
                                      {QStringLiteral("app_data"), QJsonArray {entry}}})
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

QStringList setupRuns()
{
    return readLines(appData() + QStringLiteral("/standin-setup-runs.txt"));
}

QList<CollectedEvent> collectedEvents(const TestServer &collector)
{
    QList<CollectedEvent> list;
    for (const TestServer::Request &r : collector.requests(QStringLiteral("/mp/collect"))) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // Only the first entry of each request's events array is read. The stamp goes from
        // microseconds to milliseconds, so 5000123456 becomes 5000123.
        const QJsonObject event = body.value(QStringLiteral("events")).toArray().first().toObject();
        list.append({event.value(QStringLiteral("name")).toString(),
                     event.value(QStringLiteral("params"))
                         .toObject()
                         .value(QStringLiteral("event_label"))
                         .toString(),
                     qint64(body.value(QStringLiteral("timestamp_micros")).toDouble()) / 1000});
    }
    return list;
}

QMessageBox *openBox()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

QString orderMismatch(const QList<FlowEvent> &seen, const QList<FlowEventGroup> &groups)
{
    const auto text = [](const QList<FlowEvent> &events) {
        QStringList parts;
        for (const FlowEvent &event : events)
            parts.append(event.first + QLatin1Char('(') + event.second + QLatin1Char(')'));
        return parts.join(QLatin1String(", "));
    };
    QStringList expected;
    int at = 0;
    bool same = true;
    // Each group is a copy, sorted and compared with the next group.size() events of seen as a
    // multiset. Groups {A,B},{C} accept B,A,C but not A,C,B, whose first slice is A,C.
    for (FlowEventGroup group : groups) {
        expected.append(QLatin1Char('{') + text(group) + QLatin1Char('}'));
        FlowEventGroup came = seen.mid(at, group.size());
        at += group.size();
        std::sort(group.begin(), group.end());
        std::sort(came.begin(), came.end());
        same = same && came == group;
    }
    // at == seen.size() rejects events beyond the last group. Too few events show up as a shorter
    // slice that fails the comparison.
    if (same && at == seen.size())
        return QString();
    return QStringLiteral("came %1; expected %2").arg(text(seen), expected.join(QLatin1Char(' ')));
}

} // namespace Flow

void UrlCatcher::openUrl(const QUrl &url)
{
    opened.append(url);
}

FlowFixture::FlowFixture() = default;

FlowFixture::~FlowFixture()
{
    // The handlers point at browser, so they are removed in the body, before the members go.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

bool FlowFixture::setUp()
{
    // Without the test CA every download would only fail: say why at once.
    const QString problem = testCaProblem(true);
    if (!problem.isEmpty()) {
        qWarning("FlowFixture: %s", qPrintable(problem));
        return false;
    }
    prepareProcess();
    // Set before anything reads AppDataLocation, which Qt derives from the application name and
    // which appData() and resetCase use.
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    trustTestCa();
    if (!vendor.start())
        return false;
    setAnalyticsEndpointForTesting(
        {vendor.url(QString()), QStringLiteral("G-TESTFLOW01"), QStringLiteral("test-secret")});
    // Every analytics event is answered 204 with an empty body.
    vendor.setRoute(QStringLiteral("/mp/collect"), QByteArray(), 204);

    QFile setup(QStringLiteral(STANDIN_SETUP_PATH));
    if (!setup.open(QIODevice::ReadOnly))
        return false;
    setupBytes = setup.readAll();
    if (setupBytes.size() <= 5242880)
        return false;
    TestServer::Route good;
    good.body = setupBytes;
    vendor.setRoute(QStringLiteral("/good/framquill-x64.exe"), good);
    vendor.setRoute(QStringLiteral("/default/framquill-x64.exe"), good);
    // Any http or https URL the window opens lands in browser.opened. The handler is found by slot
    // name, so openUrl must stay a slot.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
    return true;
}

bool FlowFixture::resetCase()
{
    // A closer left over from a case that ended before its box.
    qDeleteAll(context.findChildren<QTimer *>());
    // Waited for before clearRequests, so a late event of the last case is not counted in this
    // one. The clearing goes on even when the wait timed out.
    const bool settled = analyticsSettled();
    vendor.clearRequests();
    browser.opened.clear();
    boxTitle.clear();
    boxText.clear();
    openedBeforeBoxClosed = -1;
    for (const char *name :
         {"app_path_install.txt", "standin-setup-runs.txt", "product-launched.txt"}) {
        // Marks left by the last case's setup runs and launches would otherwise be read as this
        // case's.
        QFile::remove(Flow::appData() + QLatin1Char('/') + QLatin1String(name));
    }
    TestServer::Route config;
    config.body = Flow::configWith({vendor.url(QStringLiteral("/good/framquill-x64.exe"))});
    config.delayMs = 150;
    vendor.setRoute(Flow::configPath.arg(1), config);
    // Mirrors 2 and 3 have no route unless a case sets one.
    vendor.removeRoute(Flow::configPath.arg(2));
    vendor.removeRoute(Flow::configPath.arg(3));
    return settled;
}

MainWindow *FlowFixture::openWindow()
{
    window = std::make_unique<MainWindow>();
    MCommon *common = MainWindowProbe::common(window.get());
    common->configUrls
        = QStringList {vendor.url(Flow::configPath.arg(1)), vendor.url(Flow::configPath.arg(2)),
                       vendor.url(Flow::configPath.arg(3))};
    common->defaultUrlProduct = vendor.url(QStringLiteral("/default/framquill-x64.exe"));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    // "StartClick" goes out 300 ms after the first show.
    vendor.waitForRequests(1, QStringLiteral("/mp/collect"));
    return window.get();
}

void FlowFixture::closeWindow()
{
    window.reset();
}

void FlowFixture::clickInstall()
{
    QTest::mouseClick(MainWindowProbe::installButton(window.get()), Qt::LeftButton);
}

QList<FlowEvent> FlowFixture::events() const
{
    QList<Flow::CollectedEvent> stamped = Flow::collectedEvents(vendor);
    // Stable, so events with equal stamps keep their arrival order.
    std::stable_sort(stamped.begin(), stamped.end(),
                     [](const auto &a, const auto &b) { return a.submittedMs < b.submittedMs; });
    QList<FlowEvent> list;
    for (const Flow::CollectedEvent &event : qAsConst(stamped))
        list.append({event.name, event.label});
    return list;
}

void FlowFixture::closeNextBox()
{
    auto *poll = new QTimer(&context);
    // Polls every 50 ms. Once a modal box is open, it records the title, the text and how many
    // URLs the browser had by then. It then schedules its own deletion and clicks Ok, so it closes
    // one box only. It is parented to context, which lets resetCase delete it if the box never
    // came.
    QObject::connect(poll, &QTimer::timeout, &context, [this, poll] {
        QMessageBox *box = Flow::openBox();
        if (!box)
            return;
        boxTitle = box->windowTitle();
        boxText = box->text();
        openedBeforeBoxClosed = browser.opened.size();
        poll->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(50);
}

bool FlowFixture::completed() const
{
    MainWindow *w = window.get();
    // Null once closeWindow has run, so completed() is false then.
    return w && MainWindowProbe::pageStack(w)->currentWidget() == MainWindowProbe::completedPage(w);
}

bool FlowFixture::installs(int timeoutMs)
{
    if (!openWindow())
        return false;
    QElapsedTimer clock;
    clock.start();
    closeNextBox(); // a failure box ends the case instead of waiting for the watchdog
    clickInstall();
    MainWindow *w = window.get();
    // The wait also ends when a failure closed the window.
    const bool done
        = QTest::qWaitFor([this, w] { return completed() || !w->isVisible(); }, timeoutMs)
        && completed();
    qInfo("%s %lld ms after the click", done ? "completed" : "not completed", clock.elapsed());
    return done;
}
