#include "race/replay.h"

int32_t WatchingReplay = 0;

// Not yet built.
int AllocReplayBuffer(int)
{
    return 1;
}

void FreeReplayBuffer() {}
