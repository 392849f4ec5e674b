// Stands in for a virus scanner that holds the start of one program: every start of the file
// named by the first argument waits until the scanner lets it go, the second argument's
// milliseconds later, or at once when the scanner's standard input closes, after which it
// exits. Prints "ready" once it watches. Exits with 77 where the system does not let it watch
// program starts (Linux's fanotify, with the right to use it).

#include <cstdio>
#include <cstdlib>

#ifdef __linux__
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>
#endif

int main(int argc, char *argv[])
{
#ifndef __linux__
    (void)argc;
    (void)argv;
    std::fputs("child_scanner: program starts can only be held on Linux\n", stderr);
    return 77;
#else
    using Clock = std::chrono::steady_clock;
    if (argc < 3) {
        std::fputs("usage: child_scanner <program> <hold ms>\n", stderr);
        return 2;
    }
    const auto hold = std::chrono::milliseconds(std::atoi(argv[2]));
    const int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (watch < 0
        || fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_EXEC_PERM, AT_FDCWD, argv[1]) < 0) {
        std::perror("child_scanner");
        return 77;
    }
    std::puts("ready");
    std::fflush(stdout);

    struct Held
    {
        int fd;
        Clock::time_point until;
    };
    std::vector<Held> held;
    bool inputOpen = true;
    while (inputOpen || !held.empty()) {
        // Wake for the nearest release.
        int timeoutMs = -1;
        const auto start = Clock::now();
        for (const Held &h : held) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(h.until - start);
            const int ms = int(std::max<long long>(0, left.count()));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        pollfd fds[2] = {{watch, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, inputOpen ? 2 : 1, timeoutMs) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t length = read(watch, buffer, sizeof buffer);
            auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
            for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                if (event->fd >= 0)
                    held.push_back({event->fd, Clock::now() + hold});
            }
        }
        if (inputOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char ignored[64];
            if (read(STDIN_FILENO, ignored, sizeof ignored) <= 0) {
                inputOpen = false;
                for (Held &h : held)
                    h.until = Clock::now();
            }
        }
        const auto now = Clock::now();
        for (auto it = held.begin(); it != held.end();) {
            if (it->until > now) {
                ++it;
                continue;
            }
            const fanotify_response answer = {it->fd, FAN_ALLOW};
            if (write(watch, &answer, sizeof answer) < 0)
                std::perror("child_scanner");
            close(it->fd);
            it = held.erase(it);
        }
    }
    return 0;
#endif
}
