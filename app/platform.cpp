#include "platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool setWindowCornerPreference(void *, int)
{
    return false;
}

InstanceLockState holdInstanceLock(const char *, const char *folder)
{
    // Nothing in the folder is opened or removed, so nothing a user or an earlier version left
    // there can stand in the way. O_NOFOLLOW: a link put in the folder's place since it was made
    // real is not locked through; O_CLOEXEC: no program the installer starts holds the lock.
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return InstanceLockState::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? InstanceLockState::HeldByAnother
                                    : InstanceLockState::Unavailable;
    }
    // Kept open to the end: closing the descriptor would free the lock.
    return InstanceLockState::Taken;
}

void *runInJob(void *, void *)
{
    return nullptr;
}

bool terminateJob(void *)
{
    return false;
}

void closeJob(void *) { }
