// The replay recorder and player.
#pragma once
#include <cstdint>

struct GameObject;

constexpr int REPLAY_BUFFER_SIZE = 1048576;

// Set while a replay is watched.
extern int32_t WatchingReplay;

int AllocReplayBuffer(int size);
void FreeReplayBuffer();
// The replay handler of a car body: records its state when it is due.
void RecordCarReplay(GameObject* body);
