// The replay recorder and player.
#pragma once

constexpr int REPLAY_BUFFER_SIZE = 1048576;

int AllocReplayBuffer(int size);
void FreeReplayBuffer();
