#include "platform/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int LockFd = -1;

std::string LockPath()
{
    if (const char* path = getenv("ZORVIC_LOCK_FILE"); path && *path)
    {
        return path;
    }
    const char* dir = getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir)
    {
        dir = "/tmp";
    }
    return std::string(dir) + "/zorvic-" + std::to_string(getuid()) + ".lock";
}
// A lock over the whole file. A shared request waits: a full-screen start holds the lock
// exclusively only for the instant before it shares it.
bool SetLock(int fd, short type, int wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0)
    {
        if (errno != EINTR)
        {
            return false;
        }
    }
    return true;
}
} // namespace

int PlatformAcquireInstanceLock(int fullScreen)
{
    if (LockFd >= 0)
    {
        return 1;
    }
    int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        // An unwritable lock folder must not stop the game: treat it as the only instance.
        return 1;
    }
    if (fullScreen)
    {
        // Exclusive only while no copy holds it at all, then shared like every other copy.
        // Open-file-description locks change from exclusive to shared in one step, so no
        // second full-screen start can slip in between.
        if (!SetLock(fd, F_WRLCK, 0))
        {
            close(fd);
            return 0;
        }
        SetLock(fd, F_RDLCK, 0);
    }
    else if (!SetLock(fd, F_RDLCK, 1))
    {
        // No lock to be had (a lock-less file system): go on without one.
        close(fd);
        return 1;
    }
    LockFd = fd;
    return 1;
}

void PlatformReleaseInstanceLock()
{
    if (LockFd >= 0)
    {
        SetLock(LockFd, F_UNLCK, 0);
        close(LockFd);
        LockFd = -1;
    }
}
