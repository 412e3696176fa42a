/*
 * Works out how likely a surface spark is and records requests for sparks in SparkCalls, without
 * making one.
 */
#include "objects/sparks.h"

#include "shell/placeholder_calls.h"

float ParticleDensity = 1.0f;
SparkCallRecord SparkCalls;

// Not yet built: the spark pool.
Spark* CreateSpark(int32_t type, const Vector* position, const Vector* velocity, float spread,
                   uint64_t visiMask)
{
    (void)visiMask;
    ++SparkCalls.CreateCount;
    SparkCalls.LastType = type;
    SparkCalls.LastPosition = *position;
    SparkCalls.LastVelocity = *velocity;
    SparkCalls.LastSpread = spread;
    return nullptr;
}

// Rises in a straight line above speed 100 and is clamped to 0..1. With density 1, speed 850 gives
// 750 / 1500 = 0.5 and 1600 or more gives 1.
float GetSparkChance(float speed)
{
    float chance = (speed - 100.0f) * ParticleDensity / 1500.0f;
    return chance < 0.0f ? 0.0f : (chance > 1.0f ? 1.0f : chance);
}

void InitSparks()
{
    NotePlaceholderCall("InitSparks");
}

void UpdateSparks()
{
}

void DrawSparks()
{
}

void DrawTrails()
{
}
