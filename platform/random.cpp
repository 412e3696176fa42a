/*
 * Keeps two separate 32-bit states and advances both through one shared step, so drawing from one
 * sequence never shifts the other.
 */
#include "platform/random.h"

namespace
{
uint32_t RandomState = 1;
uint32_t VisualRandomState = 1;

int Step(uint32_t* state)
{
    *state = *state * 214013u + 2531011u;
    // Bits 16 to 30 form the result: state 1 becomes 2745024 and yields 41.
    return static_cast<int>((*state >> 16) & 0x7FFF);
}
} // namespace

void SeedRandom(uint32_t seed)
{
    RandomState = seed;
}

int Random()
{
    return Step(&RandomState);
}

uint32_t GetRandomState()
{
    return RandomState;
}

void SetRandomState(uint32_t state)
{
    RandomState = state;
}

void SeedVisualRandom(uint32_t seed)
{
    VisualRandomState = seed;
}

int VisualRandom()
{
    return Step(&VisualRandomState);
}

uint32_t GetVisualRandomState()
{
    return VisualRandomState;
}

void SetVisualRandomState(uint32_t state)
{
    VisualRandomState = state;
}
