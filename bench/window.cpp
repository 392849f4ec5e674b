// The installer's real main window, built exactly as the program entry builds it, with
// an application event filter that notes the window's first Show and Expose events.
//
// Usage: bench-window startup            time to the first show, memory on page 1, and
//                                        the steps of the window's own build time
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
#include <utility>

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

// Time spent in the instrumented calls of the given name that began in [fromNs, toNs).
struct CallTime
{
    long long enterNs = 0; // of the first such call
    long long exitNs = 0;
    long long lastExitNs = 0;
    long long totalNs = 0;
};

CallTime callTime(const char *name, long long fromNs, long long toNs)
{
    CallTime time;
    for (const GuiCalls::Call &call : GuiCalls::calls()) {
        if (call.name != name || call.enterNs < fromNs || call.enterNs >= toNs)
            continue;
        if (time.enterNs == 0) {
            time.enterNs = call.enterNs;
            time.exitNs = call.exitNs;
        }
        time.lastExitNs = std::max(time.lastExitNs, call.exitNs);
        time.totalNs += call.exitNs - call.enterNs;
    }
    return time;
}

// Splits the window's own build time, from "new MainWindow" to the return of its show(), into
// the steps it takes; the show()'s work in Qt is split at the window's first Show event, which
// reaches the window's showEvent (the first-show steps) after Qt made the native window and
// polished and laid out the widgets.
void sayPhases(long long newNs, long long builtNs, long long showNs, long long showEventNs,
               long long shownNs, long long exposeNs)
{
    const auto ms = [](long long ns) {
        return static_cast<double>(ns) / 1e6;
    };
    const CallTime engine = callTime("MArai2Net::instance", newNs, builtNs);
    const CallTime style = callTime("MCommon::loadStyleSheet", newNs, builtNs);
    const CallTime common = callTime("MCommon::MCommon", newNs, builtNs);
    const CallTime pages = callTime("MainWindow::createContentPanel", newNs, builtNs);
    const CallTime foot = callTime("MainWindow::createFootPanel", newNs, builtNs);
    const CallTime panel = callTime("MAdPicPanel::MAdPicPanel", newNs, builtNs);
    const CallTime preselect = callTime("MainWindow::selectSystemLanguage", showNs, shownNs);
    const CallTime retranslate = callTime("MainWindow::retranslateUi", showNs, shownNs);
    const CallTime picture = callTime("MAdPicPanel::setLanguage", showNs, shownNs);
    const CallTime catalogue = callTime("QTranslator::load", showNs, shownNs);
    // A call that the wraps no longer see would turn the sums below into clock readings.
    const std::pair<const char *, const CallTime *> needed[]
        = {{"MArai2Net::instance", &engine},
           {"MCommon::loadStyleSheet", &style},
           {"MCommon::MCommon", &common},
           {"MainWindow::createContentPanel", &pages},
           {"MainWindow::createFootPanel", &foot},
           {"MAdPicPanel::MAdPicPanel", &panel},
           {"MainWindow::selectSystemLanguage", &preselect},
           {"MainWindow::retranslateUi", &retranslate}};
    for (const auto &[name, time] : needed) {
        if (time->enterNs == 0) {
            say("bench: phases_missing=%s\n", name);
            return;
        }
    }
    // The title bar is built between the MCommon object and the page area.
    const long long titleAndPages = pages.exitNs - common.exitNs - panel.totalNs;
    const long long constructor = builtNs - newNs;
    // They run back to back; a preselected language that is not the first row retranslates
    // inside the preselection too.
    const long long firstShowSteps = retranslate.lastExitNs - preselect.enterNs;
    say("bench: own_ms=%.2f ctor_ms=%.2f phase_engine_ms=%.2f phase_style_ms=%.2f "
        "phase_pages_ms=%.2f phase_options_ms=%.2f phase_translation_ms=%.2f "
        "phase_catalogue_ms=%.2f phase_picture_ms=%.2f phase_ctor_rest_ms=%.2f "
        "phase_show_qt_ms=%.2f phase_show_rest_ms=%.2f to_expose_ms=%.2f\n",
        ms(shownNs - newNs), ms(constructor), ms(engine.totalNs), ms(style.totalNs),
        ms(titleAndPages), ms(foot.totalNs), ms(retranslate.totalNs - picture.totalNs),
        ms(catalogue.totalNs), ms(panel.totalNs + picture.totalNs),
        ms(constructor - engine.totalNs - style.totalNs - titleAndPages - foot.totalNs
           - panel.totalNs),
        ms(showEventNs - showNs), ms(shownNs - showEventNs - firstShowSteps),
        ms(exposeNs - shownNs));
}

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
        const QString status = MainWindowProbe::statusLabel(window)->text() + QStringLiteral(" #")
            + QString::number(attempt);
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
    if (mode == QLatin1String("startup"))
        GuiCalls::setGuiThread();
    const long long newNs = ProcStat::monotonicNs();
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

    const long long showNs = ProcStat::monotonicNs();
    window->show();
    const long long shownNs = ProcStat::monotonicNs();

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
        msSince(t0, firstShow.showNs), msSince(t0, firstShow.exposeNs), hwm, rss, teardownNs / 1e6);
    if (mode == QLatin1String("startup"))
        sayPhases(newNs, builtNs, showNs, firstShow.showNs, shownNs, firstShow.exposeNs);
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
            rc == 0 && road->page3Ns > 0 && launched ? 1 : 0, attempts, road->errors,
            msSince(t0, road->clickNs),
            road->finishedNs > 0 && lastAttempt > 0 ? (road->finishedNs - lastAttempt) / 1e6 : -1.0,
            msSince(road->clickNs, road->page3Ns), launched ? 1 : 0, teardownWaitNs / 1e6);
        monitor.report(stdout, t0, teardownStart);
        std::fflush(stdout);
        delete road;
    }
    return rc;
}

#include "window.moc"
