// While it lives, every frame the loading screen draws moves the virtual clock a second on, so a
// loading screen that is asked to stop finishes its bar at once.
#pragma once
#include "platform/clock.h"
#include "shell/loading_screen.h"

#include <atomic>
#include <thread>

class LoadingClockPacer
{
public:
    LoadingClockPacer()
        : thread(
              [this]
              {
                  int frame = LoadingFrameCount.load();
                  while (!stop.load())
                  {
                      if (LoadingFrameCount.load() != frame)
                      {
                          frame = LoadingFrameCount.load();
                          PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY);
                      }
                      std::this_thread::yield();
                  }
              })
    {
    }
    ~LoadingClockPacer()
    {
        stop.store(true);
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};
