#include "platform.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper than any folder a user leaves by mistake; a deeper one is left alone, and without a
// lock file the installer runs unlocked rather than not at all.
constexpr int kDeepestFolder = 32;

bool removeTreeAt(int parent, const char *name, int depth);

// Empties the open folder: links and files go as themselves, folders with what they hold.
bool emptyFolder(int folder, int depth)
{
    DIR *listing = fdopendir(folder);
    if (!listing) {
        close(folder);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = readdir(listing)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (!removeTreeAt(dirfd(listing), name, depth + 1))
            ok = false;
    }
    closedir(listing);
    return ok;
}

bool removeTreeAt(int parent, const char *name, int depth)
{
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    if (depth > kDeepestFolder)
        return false;
    // O_NOFOLLOW: a link put there in the meantime is not entered.
    const int folder
        = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (folder < 0)
        return false;
    if (!emptyFolder(folder, depth))
        return false;
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes what is at path as itself, only while it is still the entry that seen describes.
// Another installer may have put its lock file there since.
bool removeEntry(const char *path, const struct stat &seen)
{
    struct stat now;
    if (lstat(path, &now) != 0)
        return errno == ENOENT;
    if (!sameEntry(seen, now))
        return true; // something else is there now: the next round looks at it
    if (S_ISDIR(now.st_mode))
        return removeTreeAt(AT_FDCWD, path, 0);
    return unlink(path) == 0 || errno == ENOENT;
}

} // namespace

bool setWindowCornerPreference(void *, int)
{
    return false;
}

InstanceLockState holdInstanceLock(const char *, const char *lockFile)
{
    // A few rounds: each removes one thing in the way, or finds another start's lock file.
    for (int round = 0; round < 4; ++round) {
        // Neither a link nor a FIFO without a writer can hold the open, and the descriptor
        // stays out of the programs the installer starts. Read only: a lock needs no more, so a
        // lock file made read-only still serves.
        const int fd = open(lockFile, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
        if (fd < 0) {
            // A link (ELOOP), a folder (EISDIR), a socket (ENXIO) at the name.
            if (errno != ELOOP && errno != EISDIR && errno != ENXIO)
                return InstanceLockState::Unavailable;
            struct stat seen;
            if (lstat(lockFile, &seen) == 0 ? removeEntry(lockFile, seen) : errno == ENOENT)
                continue;
            return InstanceLockState::Unavailable;
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0) {
            close(fd);
            return InstanceLockState::Unavailable;
        }
        if (!S_ISREG(opened.st_mode)) {
            close(fd);
            if (!removeEntry(lockFile, opened))
                return InstanceLockState::Unavailable;
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            return error == EWOULDBLOCK ? InstanceLockState::HeldByAnother
                                        : InstanceLockState::Unavailable;
        }
        // A file that is also known by another name, or not the user's, is not ours to lock:
        // it goes while held, so no other start takes it meanwhile.
        if (opened.st_nlink != 1 || opened.st_uid != geteuid()) {
            const bool removed = removeEntry(lockFile, opened);
            close(fd);
            if (!removed)
                return InstanceLockState::Unavailable;
            continue;
        }
        // Only the file the name still holds counts: one replaced after the open is no lock.
        struct stat named;
        if (lstat(lockFile, &named) != 0 || !sameEntry(named, opened)) {
            close(fd);
            continue;
        }
        // Kept open to the end: closing the descriptor would free the lock. The file stays
        // too, as removing it would let the next start lock a new file beside a running one.
        return InstanceLockState::Taken;
    }
    return InstanceLockState::Unavailable;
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
