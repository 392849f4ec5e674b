// The download engine alone, without Qt, with the driver's session and download
// options. "once15" makes one aria2::RUN_ONCE step and then sleeps to the next
// 15 ms boundary, which is the ceiling of the worker's stepping; "default" runs
// the engine's own continuous loop (aria2::RUN_DEFAULT).
//
// Usage: bench-engine once15|default URL DIR
// Prints: bench: ok=1 done_ns=... download_ns=... steps=... in_run_ns=...
//         max_step_ns=... path=...

#include <aria2/aria2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Reads CLOCK_MONOTONIC as one nanosecond count, the same clock that the 15 ms grid, the event
// stamps and BENCH_T0_NS use.
long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Sleeps to an absolute CLOCK_MONOTONIC instant, so the time already spent in the step does not
// push the wake-up later.
void sleepUntil(long long ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    // A nonzero return means the sleep was cut short; with an absolute deadline, retrying simply
    // waits again for the same instant.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

// Filled by onEvent from inside aria2::run and read by the step loop, which stops once done or
// failed is set.
struct Outcome
{
    bool done = false;
    bool failed = false;
    int errorCode = 0;
    long long doneNs = 0;
    std::string path;
};

// Only completion and error events are kept; each stamps doneNs when it arrives, and the handle
// fetched by gid is released before returning.
int onEvent(aria2::Session *session, aria2::DownloadEvent event, aria2::A2Gid id, void *userData)
{
    auto *outcome = static_cast<Outcome *>(userData);
    if (event != aria2::EVENT_ON_DOWNLOAD_COMPLETE && event != aria2::EVENT_ON_DOWNLOAD_ERROR)
        return 0;
    outcome->doneNs = monotonicNs();
    aria2::DownloadHandle *handle = aria2::getDownloadHandle(session, id);
    if (event == aria2::EVENT_ON_DOWNLOAD_COMPLETE) {
        outcome->done = true;
        // A path is kept only for a single-file download, so anything else prints an empty path.
        if (handle && handle->getNumFiles() == 1)
            outcome->path = handle->getFiles().front().path;
    } else {
        outcome->failed = true;
        // -1 marks an error event whose download handle could not be fetched.
        outcome->errorCode = handle ? handle->getErrorCode() : -1;
    }
    if (handle)
        aria2::deleteDownloadHandle(handle);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4
        || (std::strcmp(argv[1], "once15") != 0 && std::strcmp(argv[1], "default") != 0)) {
        std::fprintf(stderr, "usage: bench-engine once15|default URL DIR\n");
        return 2;
    }
    const bool stepped = std::strcmp(argv[1], "once15") == 0;
    // With BENCH_T0_NS from bench-runstat, done_ns counts from just before this process was
    // started; without it, from this point.
    const char *t0Text = std::getenv("BENCH_T0_NS");
    const long long t0 = t0Text ? std::atoll(t0Text) : monotonicNs();

    aria2::libraryInit();
    Outcome outcome;
    aria2::SessionConfig config;
    // The driver keeps its session alive between downloads; the continuous loop has to end.
    config.keepRunning = stepped;
    config.useSignalHandler = false;
    config.downloadEventCallback = onEvent;
    config.userData = &outcome;
    // Session-wide options; the per-download set below repeats several of them and adds the dir
    // from the command line.
    const aria2::KeyVals options = {
        {"file-allocation", "none"},  {"connect-timeout", "60"},
        {"retry-wait", "10"},         {"max-tries", "5"},
        {"continue", "true"},         {"max-concurrent-downloads", "16"},
        {"split", "16"},              {"max-connection-per-server", "16"},
        {"min-split-size", "1M"},     {"check-certificate", "true"},
        {"check-integrity", "true"},  {"seed-time", "0"},
        {"quiet", "true"},            {"allow-overwrite", "true"},
        {"auto-file-renaming", "false"}, {"no-conf", "true"},
        {"ca-certificate", BENCH_CA_FILE},
    };
    aria2::Session *session = aria2::sessionNew(options, config);
    if (!session) {
        std::printf("bench: ok=0 error=session\n");
        return 1;
    }
    const aria2::KeyVals downloadOptions = {
        {"continue", "true"}, {"connect-timeout", "60"}, {"retry-wait", "10"},
        {"max-tries", "5"},   {"max-connection-per-server", "16"}, {"dir", argv[3]},
    };
    aria2::A2Gid gid = 0;
    const long long added = monotonicNs();
    // Position -1 appends to the end of the queue; added is taken before the call, so download_ns
    // includes adding the URI.
    if (aria2::addUri(session, &gid, {argv[2]}, downloadOptions, -1) < 0) {
        std::printf("bench: ok=0 error=addUri\n");
        return 1;
    }

    long long steps = 0;
    long long inRun = 0;
    long long maxStep = 0;
    // 15 ms in nanoseconds; the grid is anchored at added, not at the first step.
    const long long tick = 15000000LL;
    long long next = added;
    while (!outcome.done && !outcome.failed) {
        const long long before = monotonicNs();
        const int rc = aria2::run(session, stepped ? aria2::RUN_ONCE : aria2::RUN_DEFAULT);
        const long long after = monotonicNs();
        ++steps;
        inRun += after - before;
        if (after - before > maxStep)
            maxStep = after - before;
        // In default mode one run call lasts the whole download; in stepped mode only rc 1 (work
        // left) keeps the loop going, and any other value ends it even without an event, which
        // then prints ok=0.
        if (!stepped || rc != 1)
            break;
        // Next boundary of the 15 ms grid that is still ahead.
        next += tick;
        // After an overrun, jump to the first boundary still ahead: with added = 0, after = 40 ms
        // and next = 15 ms, (40 − 15) / 15 = 1, plus one, adds 30 ms, so next = 45 ms.
        if (next <= after)
            next += ((after - next) / tick + 1) * tick;
        sleepUntil(next);
    }

    // A failure, or a loop that ended without any event, both report ok=0.
    const bool ok = outcome.done;
    std::printf("bench: ok=%d done_ns=%lld download_ns=%lld steps=%lld in_run_ns=%lld "
                "max_step_ns=%lld error=%d path=%s\n",
                ok ? 1 : 0, outcome.doneNs - t0, outcome.doneNs - added, steps, inRun, maxStep,
                outcome.errorCode, outcome.path.c_str());
    std::fflush(stdout);
    // Forced shutdown, then the session and the library are released in the reverse order of their
    // setup.
    aria2::shutdown(session, true);
    aria2::sessionFinal(session);
    aria2::libraryDeinit();
    return ok ? 0 : 1;
}
