/*
 * Runs a plain function on its own std::thread and carries its int result back to whoever joins.
 * The heap-allocated handle holds the result, so it must outlive the thread: PlatformJoinThread
 * waits first, then frees it, and a handle may be joined only once.
 */
#include "platform/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>

struct PlatformThread
{
    std::thread thread;
    int result = 0;
};

namespace
{
std::atomic<int> FailingStarts{0};

// Below normal: a few steps of niceness, as a low-priority thread gets elsewhere.
constexpr int BELOW_NORMAL_NICENESS = 5;
} // namespace

PlatformThread* PlatformStartThread(int (*function)(void*), void* argument)
{
    if (!function)
    {
        return nullptr;
    }
    int failing = FailingStarts.load();
    // Takes one planned failure by compare-and-swap, so two starts at once cannot use up the same
    // one. After PlatformFailThreadStarts(2), two starts return null and the third goes ahead.
    while (failing > 0 && !FailingStarts.compare_exchange_weak(failing, failing - 1))
    {
    }
    if (failing > 0)
    {
        return nullptr;
    }
    PlatformThread* made = new (std::nothrow) PlatformThread;
    if (!made)
    {
        return nullptr;
    }
    try
    {
        made->thread =
            std::thread([made, function, argument] { made->result = function(argument); });
    }
    catch (const std::system_error&)
    {
        delete made;
        return nullptr;
    }
    return made;
}

int PlatformJoinThread(PlatformThread* thread)
{
    if (!thread)
    {
        return 0;
    }
    if (thread->thread.joinable())
    {
        thread->thread.join();
    }
    int result = thread->result;
    delete thread;
    return result;
}

void PlatformLowerThreadPriority()
{
    // On Linux the niceness belongs to the thread, not to the whole process.
    id_t self = static_cast<id_t>(syscall(SYS_gettid));
    // -1 is also a valid niceness, so only errno, cleared beforehand, tells a failure from a
    // value.
    errno = 0;
    int current = getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0)
    {
        return;
    }
    setpriority(PRIO_PROCESS, self, current + BELOW_NORMAL_NICENESS);
}

void PlatformFailThreadStarts(int count)
{
    FailingStarts.store(count > 0 ? count : 0);
}
