// A minimal Qt widget program to compare the installer's start-up with: one
// frameless window of the installer's size, shown, with the same application
// event filter noting its first Show and Expose events. Built as bench-bareengine it
// first does what the installer's window cannot do without: the download driver,
// which initialises the engine library and creates the session with its options.
//
// Usage: bench-barewindow | bench-bareengine
// Prints: bench: ok=1 app_ms=... show_ms=... expose_ms=... hwm_kb=... rss_kb=...
//         engine_ms=... (the driver's creation, bench-bareengine only) show_qt_ms=... (from the
//         show() call to the Show event)

#include "procstat.h"

#ifdef BENCH_ENGINE_SESSION
#include "marai2net.h"
#endif

#include <QApplication>
#include <QExposeEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class FirstShow final : public QObject
{
public:
    QWidget *window = nullptr;
    long long showNs = 0;
    long long exposeNs = 0;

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
            // Held as long as the installer's window is, so the memory compares.
            QTimer::singleShot(1500, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

double msSince(long long originNs, long long ns)
{
    return ns > 0 ? static_cast<double>(ns - originNs) / 1e6 : -1.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    const long long appNs = ProcStat::monotonicNs();
    const long long t0 = ProcStat::startNs();

    FirstShow firstShow;
    app.installEventFilter(&firstShow);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(698, 425);
    firstShow.window = &window;
    double engineMs = -1.0;
#ifdef BENCH_ENGINE_SESSION
    const long long engineNs = ProcStat::monotonicNs();
    MArai2Net::instance(&window);
    engineMs = static_cast<double>(ProcStat::monotonicNs() - engineNs) / 1e6;
#endif
    const long long showCallNs = ProcStat::monotonicNs();
    window.show();
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    const int rc = QApplication::exec();

    std::printf("bench: ok=%d app_ms=%.1f show_ms=%.1f expose_ms=%.1f hwm_kb=%lld rss_kb=%lld "
                "engine_ms=%.2f show_qt_ms=%.2f\n",
                rc == 0 && firstShow.exposeNs > 0 ? 1 : 0, msSince(t0, appNs),
                msSince(t0, firstShow.showNs), msSince(t0, firstShow.exposeNs),
                ProcStat::statusKb("VmHWM"), ProcStat::statusKb("VmRSS"), engineMs,
                msSince(showCallNs, firstShow.showNs));
    return rc;
}
