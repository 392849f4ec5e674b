/*
 * Drives an engine session from two precise timers: every 15 ms slotRun steps the session once,
 * and every 300 ms slotUpdateState reads each active download's speed and lengths and emits
 * progress and speed. start and stop always switch both timers together, and the running flag
 * makes repeated calls do nothing. slotRun stops the timers after idleTickLimit ticks in a row
 * with no active download, or when a step returns anything but 1. Both slots process pending
 * events before they return.
 */
#include "marai2netrun.h"

#include <QCoreApplication>
#include <QTimer>

#include <vector>

MArai2NetRun::MArai2NetRun(aria2::Session *session, QObject *parent)
    : QObject(parent)
    , session(session)
{
    updateTimer = new QTimer(this);
    updateTimer->setInterval(300);
    updateTimer->setTimerType(Qt::PreciseTimer);
    connect(updateTimer, &QTimer::timeout, this, &MArai2NetRun::slotUpdateState,
            Qt::DirectConnection);

    runTimer = new QTimer(this);
    runTimer->setInterval(15);
    runTimer->setTimerType(Qt::PreciseTimer);
    connect(runTimer, &QTimer::timeout, this, &MArai2NetRun::slotRun, Qt::DirectConnection);
}

MArai2NetRun::~MArai2NetRun()
{
    stop();
}

int MArai2NetRun::runStep(aria2::Session *session)
{
    // The engine lets some internal exceptions escape; none may cross our code.
    try {
        return aria2::run(session, aria2::RUN_ONCE);
    } catch (...) {
        return -1;
    }
}

int MArai2NetRun::percentOf(qint64 completed, qint64 total)
{
    if (total <= 0)
        return -1;
    // Truncates toward zero, so 1023 of 2048 bytes gives 49, not 50.
    return static_cast<int>(static_cast<double>(completed) * 100.0 / static_cast<double>(total));
}

float MArai2NetRun::speedMiB(qint64 bytesPerSecond)
{
    // For example, 2097152 bytes per second gives 2.0.
    return static_cast<float>(bytesPerSecond) * (1.0f / 1048576.0f);
}

void MArai2NetRun::start()
{
    if (running)
        return;
    running = true;
    idleTicks = 0;
    runTimer->start();
    updateTimer->start();
}

void MArai2NetRun::stop()
{
    if (!running)
        return;
    running = false;
    runTimer->stop();
    updateTimer->stop();
}

void MArai2NetRun::slotRun()
{
    if (!session || !running)
        return;

    const std::vector<aria2::A2Gid> active = aria2::getActiveDownload(session);
    if (active.empty()) {
        const int ticks = idleTicks + 1;
        // With a 15 ms interval, 60 empty ticks are about 0.9 s of idleness before the worker
        // stops itself.
        if (ticks >= idleTickLimit) {
            idleTicks = 0;
            stop();
            return;
        }
        idleTicks = ticks;
    } else {
        idleTicks = 0;
    }

    const int result = runStep(session);
    // Any result but 1 ends stepping, including 0, the engine's "all finished", which is still
    // reported through signalError.
    if (result != 1) {
        stop();
        emit signalError(QStringLiteral("Download session ended: ") + QString::number(result));
    }
    QCoreApplication::processEvents();
}

void MArai2NetRun::slotUpdateState()
{
    if (!session)
        return;

    const std::vector<aria2::A2Gid> active = aria2::getActiveDownload(session);
    for (const aria2::A2Gid id : active) {
        aria2::DownloadHandle *handle = aria2::getDownloadHandle(session, id);
        if (!handle)
            continue;
        const QString idText = QString::fromStdString(aria2::gidToHex(id));
        downloadSpeed = handle->getDownloadSpeed();
        completedLength = handle->getCompletedLength();
        totalLength = handle->getTotalLength();
        // The handle is freed at once; the values read stay in the members.
        aria2::deleteDownloadHandle(handle);

        // Progress only goes out once the total length is known, but speed goes out for every
        // active download.
        if (totalLength > 0) {
            progress = percentOf(completedLength, totalLength);
            emit signalProgress(idText, progress);
        }
        emit signalSpeedChanged(idText, speedMiB(downloadSpeed));
    }
    QCoreApplication::processEvents();
}
