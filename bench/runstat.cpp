// Runs one program and reports, on its own last line of standard output,
//   runstat: rc=N wall_ns=N user_us=N sys_us=N maxrss_kb=N
// from the child's resource usage (wait4). The child gets BENCH_T0_NS, the
// CLOCK_MONOTONIC time just before it was started, so it can tell how long
// after its own start something happened.
//
// Usage: bench-runstat PROGRAM [ARGS...]

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long long micros(const timeval &tv)
{
    return static_cast<long long>(tv.tv_sec) * 1000000LL + tv.tv_usec;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-runstat PROGRAM [ARGS...]\n");
        return 2;
    }
    std::fflush(stdout);
    const long long t0 = monotonicNs();
    const std::string t0Text = std::to_string(t0);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        setenv("BENCH_T0_NS", t0Text.c_str(), 1);
        execvp(argv[1], argv + 1);
        std::perror("exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    do {
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    const long long wall = monotonicNs() - t0;
    if (waited < 0) {
        std::perror("wait4");
        return 2;
    }
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("runstat: rc=%d wall_ns=%lld user_us=%lld sys_us=%lld maxrss_kb=%ld\n", rc, wall,
                micros(usage.ru_utime), micros(usage.ru_stime), usage.ru_maxrss);
    std::fflush(stdout);
    return rc;
}
