#include "marai2netrunprobe.h"

#include <QMetaObject>

#include <atomic>

bool MArai2NetRunProbe::runningOnItsThread(MArai2NetRun &w)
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
