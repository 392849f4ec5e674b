#pragma once

// Process set-up that the program entry does besides building the window.

// Ignores SIGPIPE on POSIX: the download engine writes to sockets unguarded, and
// a peer that closes early must not end the installer. Nothing on Windows.
void prepareProcess();

// Adds the build-time extra CA file (test and demo builds) to Qt's default TLS
// configuration. A release build has no such file and changes nothing.
void applyExtraTrust();
