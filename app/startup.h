#pragma once

#include <QtGlobal>

// Process set-up that the program entry does besides building the window.

// Ignores SIGPIPE on POSIX: the download engine writes to sockets unguarded, and
// a peer that closes early must not end the installer. Nothing on Windows.
void prepareProcess();

// Adds the build-time extra CA file (test and demo builds) to Qt's default TLS
// configuration. A release build has no such file and changes nothing.
void applyExtraTrust();

// One installer per user at a time: a second one would clear the first one's download folder
// under it. Taken on construction and held by a kernel object for the rest of the process's
// life, so no state of a file left behind (by a killed run, on another machine sharing the
// folder) keeps a later start out. Elsewhere than on Windows the lock is held on the
// application-data folder itself, made when missing (a link there replaced by a real folder);
// nothing in it is touched. Needs the application name.
class InstanceLock final
{
    Q_DISABLE_COPY_MOVE(InstanceLock)

public:
    InstanceLock();

    // Another running installer holds the lock. A lock that cannot be made at all (an unusable
    // folder) stops nothing: the installer then fails, if at all, as it would without one.
    bool heldByAnother() const { return held; }

private:
    bool held = false;
};
