#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
} // namespace

int PlatformAcquireInstanceLock()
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
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        close(fd);
        return 0;
    }
    LockFd = fd;
    return 1;
}

void PlatformReleaseInstanceLock()
{
    if (LockFd >= 0)
    {
        flock(LockFd, LOCK_UN);
        close(LockFd);
        LockFd = -1;
    }
}
