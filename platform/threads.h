// Threads for the few jobs that run beside the main thread (the loading screen).
#pragma once

struct PlatformThread;

// Starts function(argument) on a new thread; none when the system cannot make one.
PlatformThread* PlatformStartThread(int (*function)(void*), void* argument);
// Waits for the thread to end, releases it and returns the function's result.
int PlatformJoinThread(PlatformThread* thread);
// Lowers the calling thread below normal priority, so the work it runs beside keeps most of
// the processor. Nothing happens where the system refuses.
void PlatformLowerThreadPriority();

// Tests: the next count thread starts fail as if the system had no thread left.
void PlatformFailThreadStarts(int count);
