// Two generators of one kind: 15-bit results, the same sequence on every machine for a given
// seed. The game generator feeds everything that can change the race, so replays and network
// races agree; the visual one feeds what only changes the picture or the sound, so a race takes
// the same course headless, in a window, with another camera or on another machine.
#pragma once
#include <cstdint>

constexpr int RANDOM_MAX = 32767;

void SeedRandom(uint32_t seed);
// 0 .. RANDOM_MAX.
int Random();
// The generator's state, for saving and restoring around deterministic runs.
uint32_t GetRandomState();
void SetRandomState(uint32_t state);

// The visual generator: the same formula, its own state.
void SeedVisualRandom(uint32_t seed);
// 0 .. RANDOM_MAX.
int VisualRandom();
uint32_t GetVisualRandomState();
void SetVisualRandomState(uint32_t state);
