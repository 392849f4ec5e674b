// The installer's real main window, built exactly as the program entry builds it, with
// an application event filter that notes the window's first Show and Expose events.
//
// Usage: bench-window startup            time to the first show, memory on page 1
//        bench-window idle               CPU for 10 s on page 1, then 10 s on page 2
//                                        with the slideshow running
//        bench-window road CONFIGS URL   one whole installation against the loopback
//                                        vendor: the mirrors are CONFIGS/mirrorN/...,
//                                        the built-in default download is URL; with the
//                                        GUI thread's stalls
// Prints "bench: key=value ..." lines (and "stall: ..." lines for road); times count from
// the process start: QApplication made, MainWindow built, first Show, first Expose.

#include "guicalls.h"
#include "madpicpanel.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "marai2net.h"
#include "mcommon.h"
#include "procstat.h"
#include "stallmonitor.h"
#include "startup.h"

#include <QApplication>
#include <QExposeEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

double msSince(long long originNs, long long ns)
{
    return ns > 0 ? static_cast<double>(ns - originNs) / 1e6 : -1.0;
}

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Notes when the window is first shown and first exposed (on screen).
class FirstShow final : public QObject
{
    Q_OBJECT

public:
    QWidget *window = nullptr;
    long long showNs = 0;
    long long exposeNs = 0;

signals:
    void exposed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!window)
            return false;
        if (event->type() == QEvent::Show && watched == window && showNs == 0)
            showNs = ProcStat::monotonicNs();
        if (event->type() == QEvent::Expose && exposeNs == 0 && watched->isWindowType()
            && static_cast<QWindow *>(watched) == window->windowHandle()
            && !static_cast<QExposeEvent *>(event)->region().isEmpty()) {
            exposeNs = ProcStat::monotonicNs();
            emit exposed();
        }
        return false;
    }
};

struct IdleReading
{
    long long cpuUs = 0;
    long long wakeups = 0;
};

IdleReading readIdle()
{
    return {ProcStat::cpuUs(), ProcStat::wakeups()};
}

// Clicks through one installation as a user would and names its phases for the monitor.
class Road final : public QObject
{
public:
    Road(MainWindow *window, StallMonitor *monitor)
        : window(window)
        , monitor(monitor)
    {
        connect(&poll, &QTimer::timeout, this, &Road::look);
        MArai2Net *net = MainWindowProbe::net(window);
        connect(net, &MArai2Net::signalFinished, this,
                [this] { finishedNs = ProcStat::monotonicNs(); });
        connect(net, &MArai2Net::signalError, this, [this] {
            ++errors;
            this->monitor->setPhase(QStringLiteral("retry wait after an error"));
        });
    }

    void begin()
    {
        monitor->setPhase(QStringLiteral("page 1"));
        poll.start(10);
        QTimer::singleShot(1000, this, [this] {
            monitor->setPhase(QStringLiteral("Install click"));
            clickNs = ProcStat::monotonicNs();
            MainWindowProbe::installButton(window)->click();
        });
    }

    long long clickNs = 0;
    long long finishedNs = 0;
    long long page3Ns = 0;
    int errors = 0;

private:
    void look()
    {
        QStackedLayout *pages = MainWindowProbe::pageStack(window);
        if (pages->currentWidget() == MainWindowProbe::completedPage(window)) {
            if (page3Ns == 0) {
                page3Ns = ProcStat::monotonicNs();
                monitor->setPhase(QStringLiteral("page 3"));
                QTimer::singleShot(1000, this, [this] {
                    monitor->setPhase(QStringLiteral("Launch click"));
                    MainWindowProbe::launchButton(window)->click();
                });
            }
            return;
        }
        if (pages->currentWidget() != MainWindowProbe::progressPage(window))
            return;
        // Both attempts show the same texts; each attempt is one addDownload call.
        int attempt = 0;
        for (const GuiCalls::Call &call : GuiCalls::calls())
            attempt += call.name == "MArai2Net::addDownload" ? 1 : 0;
        const QString status = MainWindowProbe::statusLabel(window)->text()
            + QStringLiteral(" #") + QString::number(attempt);
        if (status != lastStatus) {
            lastStatus = status;
            monitor->setPhase(status);
        }
    }

    MainWindow *window;
    StallMonitor *monitor;
    QTimer poll;
    QString lastStatus;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    prepareProcess();
    QApplication app(argc, argv);
    const long long appNs = ProcStat::monotonicNs();
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    applyExtraTrust();

    const long long t0 = ProcStat::startNs();
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode != QLatin1String("startup") && mode != QLatin1String("idle")
        && !(mode == QLatin1String("road") && args.size() == 4)) {
        std::fprintf(stderr, "usage: bench-window startup | idle | road CONFIGS URL\n");
        return 2;
    }

    FirstShow firstShow;
    app.installEventFilter(&firstShow);
    auto *window = new MainWindow;
    const long long builtNs = ProcStat::monotonicNs();
    firstShow.window = window;

    StallMonitor monitor;
    Road *road = nullptr;
    if (mode == QLatin1String("road")) {
        const QString base = args.at(2);
        MCommon *common = MainWindowProbe::common(window);
        common->configUrls.clear();
        for (int i = 1; i <= 3; ++i)
            common->configUrls.append(base
                                      + QStringLiteral("/mirror%1/download_config.json").arg(i));
        common->defaultUrlProduct = args.at(3);
        road = new Road(window, &monitor);
    }

    window->show();

    IdleReading page1Start;
    IdleReading page1End;
    IdleReading page2End;
    QObject::connect(&firstShow, &FirstShow::exposed, &app, [&] {
        if (mode == QLatin1String("startup")) {
            QTimer::singleShot(1500, &app, [] { QCoreApplication::exit(0); });
        } else if (mode == QLatin1String("idle")) {
            // The first show's steps (and the event 300 ms later) settle first.
            QTimer::singleShot(2000, &app, [&] {
                page1Start = readIdle();
                QTimer::singleShot(10000, &app, [&] {
                    page1End = readIdle();
                    // What the flow does on page 2 for the slideshow, without the download.
                    MainWindowProbe::pageStack(window)->setCurrentWidget(
                        MainWindowProbe::progressPage(window));
                    MainWindowProbe::adPanel(window)->setLanguage(MainWindowProbe::picLang(window));
                    MainWindowProbe::adPanel(window)->start();
                    QTimer::singleShot(10000, &app, [&] {
                        page2End = readIdle();
                        QCoreApplication::exit(0);
                    });
                });
            });
        } else {
            road->begin();
        }
    });
    if (road)
        monitor.start();
    // A benchmark run must end by itself.
    QTimer::singleShot(300000, &app, [] { QCoreApplication::exit(3); });

    const int rc = QApplication::exec();
    monitor.stop();
    const long long hwm = ProcStat::statusKb("VmHWM");
    const long long rss = ProcStat::statusKb("VmRSS");
    const long long teardownStart = ProcStat::monotonicNs();
    delete window;
    const long long teardownNs = ProcStat::monotonicNs() - teardownStart;
    // The driver goes with the window and waits for its worker thread to end.
    long long teardownWaitNs = 0;
    for (const GuiCalls::Call &call : GuiCalls::calls()) {
        if (call.name == "QThread::wait" && call.enterNs >= teardownStart)
            teardownWaitNs = std::max(teardownWaitNs, call.exitNs - call.enterNs);
    }

    say("bench: ok=%d app_ms=%.1f built_ms=%.1f show_ms=%.1f expose_ms=%.1f hwm_kb=%lld "
        "rss_kb=%lld teardown_ms=%.1f\n",
        rc == 0 && firstShow.exposeNs > 0 ? 1 : 0, msSince(t0, appNs), msSince(t0, builtNs),
        msSince(t0, firstShow.showNs), msSince(t0, firstShow.exposeNs), hwm, rss,
        teardownNs / 1e6);
    if (mode == QLatin1String("idle")) {
        say("bench: page1_cpu_us=%lld page1_wakeups=%lld page2_cpu_us=%lld page2_wakeups=%lld\n",
            page1End.cpuUs - page1Start.cpuUs, page1End.wakeups - page1Start.wakeups,
            page2End.cpuUs - page1End.cpuUs, page2End.wakeups - page1End.wakeups);
    }
    if (road) {
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const bool launched = QFile::exists(appData + QStringLiteral("/product-launched.txt"));
        // Each attempt is one addDownload call.
        int attempts = 0;
        long long lastAttempt = 0;
        for (const GuiCalls::Call &call : GuiCalls::calls()) {
            if (call.name == "MArai2Net::addDownload") {
                ++attempts;
                lastAttempt = call.enterNs;
            }
        }
        say("bench: road_ok=%d attempts=%d errors=%d click_ms=%.1f download_ms=%.1f "
            "page3_ms=%.1f launched=%d teardown_wait_ms=%.1f\n",
            rc == 0 && road->page3Ns > 0 && launched ? 1 : 0, attempts,
            road->errors, msSince(t0, road->clickNs),
            road->finishedNs > 0 && lastAttempt > 0 ? (road->finishedNs - lastAttempt) / 1e6 : -1.0,
            msSince(road->clickNs, road->page3Ns), launched ? 1 : 0, teardownWaitNs / 1e6);
        monitor.report(stdout, t0, teardownStart);
        std::fflush(stdout);
        delete road;
    }
    return rc;
}

#include "window.moc"
