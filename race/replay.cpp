#include "race/replay.h"

// Not yet built.
int AllocReplayBuffer(int)
{
    return 1;
}

void FreeReplayBuffer() {}
