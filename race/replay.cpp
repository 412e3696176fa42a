#include "race/replay.h"

#include "shell/placeholder_calls.h"

int32_t WatchingReplay = 0;

// Not yet built.
int AllocReplayBuffer(int)
{
    NotePlaceholderCall("AllocReplayBuffer");
    return 1;
}

void FreeReplayBuffer()
{
    NotePlaceholderCall("FreeReplayBuffer");
}

void RecordCarReplay(GameObject*)
{
}

int32_t ReplayTerminated = 0;
int32_t ReplayRecorderOn = 0;

void StartReplayRecording()
{
}

void StopReplayRecording()
{
}

void StartReplayPlayback()
{
}

void RecordReplayFrame()
{
}

void PlayReplayEvents()
{
}

void UpdateReplaySwoop()
{
}

void UpdateReplayCamera(Camera*)
{
}
