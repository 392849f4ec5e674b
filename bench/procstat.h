#pragma once

#include <string>
#include <vector>

// Small readings of the benchmark's own process (Linux).
namespace ProcStat {

// CLOCK_MONOTONIC in nanoseconds.
long long monotonicNs();
// When the process was started: BENCH_T0_NS from bench-runstat, else the kernel's start
// time of the process (10 ms resolution).
long long startNs();
// User plus system CPU time of the whole process so far, in microseconds.
long long cpuUs();
// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long long statusKb(const char *field);

struct ThreadSample
{
    int tid = 0;
    std::string name;
    long long cpuTicks = 0;     // utime + stime, in clock ticks
    long long wakeups = 0;      // voluntary context switches
};
std::vector<ThreadSample> threads();
// Voluntary context switches of all threads together.
long long wakeups();

} // namespace ProcStat
