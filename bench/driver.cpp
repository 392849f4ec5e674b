// The product's download driver, driven as the main window drives it: the one
// instance with an owner standing in for the window, the download folder, the
// four signals connected by name with the automatic type, stopDownload() and
// addDownload(url, dir, name, true), then the worker thread until signalFinished.
//
// Usage: bench-driver URL DIR NAME [--idle SECONDS]
// Prints: bench: ok=1 done_ns=... download_ns=... add_ns=... teardown_ns=...
//         progress_reports=... speed_reports=... cpu_at_done_us=... path=...
// With --idle it then stays SECONDS longer with nothing to do and prints, per
// 10 s, the process CPU and the wakeups of all threads and of the worker (read
// that seldom so the reading itself costs next to nothing).

#include "marai2net.h"
#include "procstat.h"
#include "startup.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Receives the driver's signals the way the window's slots do, counting them.
class Receiver final : public QObject
{
    Q_OBJECT

public:
    long long doneNs = 0;
    long long cpuAtDoneUs = 0;
    int progressReports = 0;
    int speedReports = 0;
    QString error;

signals:
    void finished();

public slots:
    void slotDownloadFinished()
    {
        if (doneNs == 0) {
            doneNs = ProcStat::monotonicNs();
            cpuAtDoneUs = ProcStat::cpuUs();
        }
        emit finished();
    }
    void slotError(const QString &text)
    {
        if (error.isEmpty())
            error = text;
        QCoreApplication::exit(1);
    }
    void slotProgress(const QString &, int) { ++progressReports; }
    void slotSpeedChanged(const QString &, float) { ++speedReports; }
};

// Samples the process every 10 s while it idles after the download.
class IdleProbe final : public QObject
{
public:
    explicit IdleProbe(int seconds)
        : seconds(seconds)
    {
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, &IdleProbe::sample);
    }

    void start()
    {
        lastCpu = ProcStat::cpuUs();
        lastAll = ProcStat::wakeups();
        lastWorker = workerWakeups();
        timer.start(windowMs);
    }

private:
    // The driver's thread is the one QThread started in this process.
    static long long workerWakeups()
    {
        long long total = 0;
        for (const ProcStat::ThreadSample &t : ProcStat::threads()) {
            if (t.name == "QThread")
                total += t.wakeups;
        }
        return total;
    }

    void sample()
    {
        elapsed += windowMs / 1000;
        const long long cpu = ProcStat::cpuUs();
        const long long all = ProcStat::wakeups();
        const long long worker = workerWakeups();
        std::printf("idle: until_s=%d cpu_us=%lld wakeups=%lld worker_wakeups=%lld\n", elapsed,
                    cpu - lastCpu, all - lastAll, worker - lastWorker);
        std::fflush(stdout);
        lastCpu = cpu;
        lastAll = all;
        lastWorker = worker;
        if (elapsed >= seconds)
            QCoreApplication::exit(0);
    }

    static constexpr int windowMs = 10000;
    QTimer timer;
    int seconds = 0;
    int elapsed = 0;
    long long lastCpu = 0;
    long long lastAll = 0;
    long long lastWorker = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    prepareProcess();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellandry"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 && !(args.size() == 6 && args.at(4) == QLatin1String("--idle"))) {
        std::fprintf(stderr, "usage: bench-driver URL DIR NAME [--idle SECONDS]\n");
        return 2;
    }
    const QString url = args.at(1);
    const QString dir = args.at(2);
    const QString name = args.at(3);
    const int idleSeconds = args.size() == 6 ? args.at(5).toInt() : 0;
    const long long t0 = ProcStat::startNs();

    auto *owner = new QObject; // stands in for the window, the driver's parent
    Receiver receiver;
    MArai2Net *net = MArai2Net::instance(owner);
    net->setDownloadDir(dir);
    QObject::connect(net, SIGNAL(signalFinished()), &receiver, SLOT(slotDownloadFinished()));
    QObject::connect(net, SIGNAL(signalError(QString)), &receiver, SLOT(slotError(QString)));
    QObject::connect(net, SIGNAL(signalProgress(QString, int)), &receiver,
                     SLOT(slotProgress(QString, int)));
    QObject::connect(net, SIGNAL(signalSpeedChanged(QString, float)), &receiver,
                     SLOT(slotSpeedChanged(QString, float)));

    IdleProbe idle(idleSeconds);
    QObject::connect(&receiver, &Receiver::finished, &app, [&] {
        if (idleSeconds > 0)
            idle.start();
        else
            QCoreApplication::exit(0);
    });

    long long addStart = 0;
    long long addNs = 0;
    QTimer::singleShot(0, &app, [&] {
        addStart = ProcStat::monotonicNs();
        net->stopDownload();
        net->addDownload(url, dir, name, true);
        addNs = ProcStat::monotonicNs() - addStart;
    });
    // A benchmark run must end by itself.
    QTimer::singleShot(600000 + idleSeconds * 1000, &app, [] { QCoreApplication::exit(3); });

    const int rc = QCoreApplication::exec();
    const QString path = net->filePath;
    const long long teardownStart = ProcStat::monotonicNs();
    delete owner; // the driver goes with its parent, as with the window
    const long long teardownNs = ProcStat::monotonicNs() - teardownStart;

    const bool ok = rc == 0 && receiver.doneNs != 0;
    std::printf("bench: ok=%d done_ns=%lld download_ns=%lld add_ns=%lld teardown_ns=%lld "
                "progress_reports=%d speed_reports=%d cpu_at_done_us=%lld error=%s path=%s\n",
                ok ? 1 : 0, receiver.doneNs - t0, receiver.doneNs - addStart, addNs, teardownNs,
                receiver.progressReports, receiver.speedReports, receiver.cpuAtDoneUs,
                qPrintable(QString(receiver.error).replace(QLatin1Char(' '), QLatin1Char('_'))),
                qPrintable(path));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

#include "driver.moc"
