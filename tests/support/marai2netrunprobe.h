#pragma once

#include "marai2netrun.h"

#include <QMetaObject>
#include <QTimer>

#include <atomic>

// Reads the private state of the download worker from tests.
struct MArai2NetRunProbe
{
    static QTimer *runTimer(MArai2NetRun &w) { return w.runTimer; }
    static QTimer *updateTimer(MArai2NetRun &w) { return w.updateTimer; }
    static int idleTicks(const MArai2NetRun &w) { return w.idleTicks; }
    // Only while the worker's thread is not running.
    static bool running(const MArai2NetRun &w) { return w.running; }

    // Reads the state on the worker's own thread, where it is written.
    static bool runningOnItsThread(MArai2NetRun &w)
    {
        // Question and answer travel through atomics and the call captures nothing: Qt's queue
        // hands the call over with a futex that ThreadSanitizer cannot see.
        static std::atomic<MArai2NetRun *> asked {nullptr};
        static std::atomic<int> answer {-1};
        asked.store(&w, std::memory_order_release);
        answer.store(-1, std::memory_order_release);
        QMetaObject::invokeMethod(
            &w,
            [] {
                const MArai2NetRun *worker = asked.load(std::memory_order_acquire);
                answer.store(worker->running ? 1 : 0, std::memory_order_release);
            },
            Qt::BlockingQueuedConnection);
        return answer.load(std::memory_order_acquire) == 1;
    }
};
