#pragma once

// The few calls of the installer that differ by system. The sources need no Qt header: the
// Windows one is built and run on its own by the tests.

// Asks the Desktop Window Manager for a corner preference (2: rounded) of a
// native window. Returns false when the call is not available or failed; elsewhere always.
bool setWindowCornerPreference(void *nativeWindow, int preference);

enum class InstanceLockState {
    Taken, // this process holds it until it ends
    HeldByAnother,
    Unavailable, // none could be made
};

// One installer per user, held by a kernel object for the rest of the process's life and
// never inherited by a program it starts. On Windows a named mutex for productId and the
// user, shared by all of the user's sessions (folder is not used); elsewhere an advisory lock
// (flock) on folder itself (a path in the local 8-bit encoding), opened without following a
// link. Nothing inside the folder is opened, made or removed.
InstanceLockState holdInstanceLock(const char *productId, const char *folder);

// Windows only: puts a process started suspended (its handle and its main thread's) into a job
// object of its own, then lets it run, with or without a job. The job (null when none could be
// made) takes in every process the setup starts; closing it leaves them running.
void *runInJob(void *process, void *mainThread);
// Ends every process in the job; false when nothing could be ended.
bool terminateJob(void *job);
void closeJob(void *job);
