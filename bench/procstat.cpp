/*
 * Reads the benchmark's own process through clock_gettime, getrusage and the files under
 * /proc/self, each call taking a fresh reading with no state kept between calls. threads() walks
 * /proc/self/task for per-thread name, CPU ticks and voluntary context switches, and wakeups()
 * sums the last of these.
 */
#include "procstat.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// A missing or unreadable file yields an empty string, from which the parsers below give -1 or no
// fields.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "voluntary_ctxt_switches:\t42" gives 42, as atoll skips the tab; the first match of the key
// wins, and an absent key gives -1.
long long fieldOf(const std::string &status, const char *field)
{
    const std::string key = std::string(field) + ":";
    const size_t at = status.find(key);
    if (at == std::string::npos)
        return -1;
    return std::atoll(status.c_str() + at + key.size());
}

// Fields after the command name of a stat line, which itself may hold spaces.
std::vector<std::string> statFields(const std::string &stat)
{
    std::vector<std::string> fields;
    // The command name sits in parentheses and may itself hold ')', so the last one ends it; close
    // + 2 skips ") ".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    while (in >> field)
        fields.push_back(field);
    return fields;
}

} // namespace

namespace ProcStat {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long startNs()
{
    if (const char *t0 = std::getenv("BENCH_T0_NS"))
        return std::atoll(t0);
    // Field 22 (starttime) is the 20th after the command name; boot time counts like
    // CLOCK_MONOTONIC plus suspended time, which a benchmark machine does not have.
    const std::vector<std::string> fields = statFields(readFile("/proc/self/stat"));
    if (fields.size() < 20)
        return monotonicNs();
    // At 100 ticks per second each tick is 10,000,000 ns, so a starttime of 12345 becomes 123.45
    // s.
    return std::atoll(fields[19].c_str()) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

long long cpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are added up separately for user and system time, then combined.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

long long statusKb(const char *field)
{
    return fieldOf(readFile("/proc/self/status"), field);
}

std::vector<ThreadSample> threads()
{
    std::vector<ThreadSample> list;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return list;
    while (dirent *entry = readdir(dir)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        ThreadSample sample;
        sample.tid = std::atoi(entry->d_name);
        sample.name = readFile(base + "/comm");
        while (!sample.name.empty() && sample.name.back() == '\n')
            sample.name.pop_back();
        const std::vector<std::string> fields = statFields(readFile(base + "/stat"));
        // Indexes 11 and 12 are fields 14 and 15 of the stat line, utime and stime; a short line
        // leaves cpuTicks at 0.
        if (fields.size() > 12)
            sample.cpuTicks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
        // -1 when the status file lacks this field.
        sample.wakeups = fieldOf(readFile(base + "/status"), "voluntary_ctxt_switches");
        list.push_back(sample);
    }
    closedir(dir);
    return list;
}

long long wakeups()
{
    long long total = 0;
    for (const ThreadSample &sample : threads())
        total += sample.wakeups;
    return total;
}

} // namespace ProcStat
