// A setup that does its work in a child, as many setup programs do: it starts a child that
// sleeps for the given milliseconds, writes "<own pid> <child's pid>" to the file given once
// both run, and waits for the child, exiting with 0 when it ends.
// Usage: child_tree PID_FILE MILLISECONDS

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 64;
    const long ms = std::atol(argv[2]);
    const pid_t child = fork();
    if (child < 0)
        return 71;
    if (child == 0) {
        const timespec life = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&life, nullptr);
        _exit(0);
    }
    // Whole or not at all: a reader never sees one pid without the other.
    const std::string file = argv[1];
    const std::string partial = file + ".partial";
    if (std::FILE *out = std::fopen(partial.c_str(), "w")) {
        std::fprintf(out, "%ld %ld\n", long(getpid()), long(child));
        if (std::fclose(out) == 0)
            std::rename(partial.c_str(), file.c_str());
    }
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(child, &status, 0);
    } while (ended < 0 && errno == EINTR);
    return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : 70;
}
