// The replay recorder and player.
#pragma once
#include <cstdint>

constexpr int REPLAY_BUFFER_SIZE = 1048576;

// Set while a replay is watched.
extern int32_t WatchingReplay;

int AllocReplayBuffer(int size);
void FreeReplayBuffer();
