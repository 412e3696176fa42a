// The one random generator every part draws from: 15-bit results, the same sequence on every
// machine for a given seed, so replays and network races agree.
#pragma once
#include <cstdint>

constexpr int RANDOM_MAX = 32767;

void SeedRandom(uint32_t seed);
// 0 .. RANDOM_MAX.
int Random();
// The generator's state, for saving and restoring around deterministic runs.
uint32_t GetRandomState();
void SetRandomState(uint32_t state);
