// Sparks and trails.
#pragma once
#include <cstdint>

// Only the kinds the surface tables name yet; -1 makes nothing.
enum SparkType : int32_t
{
    SPARK_NONE = -1,
    SPARK_SPARK = 0,
    SPARK_GRAVEL = 4,
    SPARK_SAND = 5,
    SPARK_GRASS = 6,
    SPARK_DIRT = 9,
    SPARK_SMOKE1 = 10,
    SPARK_SMOKE4 = 26,
    SPARK_SMOKE5 = 27,
    SPARK_SMOKE6 = 28,
    SPARK_SMOKE7 = 29,
    SPARK_SMOKE8 = 30,
};

#include "maths/vector.h"

struct Spark;

// Half the particle-detail setting; scales the chance of surface sparks and dust.
extern float ParticleDensity;

// One spark of the kind at the position with the velocity plus up to +-spread on each axis; none
// when the pool is full, which callers tolerate.
Spark* CreateSpark(int32_t type, const Vector* position, const Vector* velocity, float spread,
                   uint64_t visiMask);
// The chance 0..1 of a surface spark at a sliding speed.
float GetSparkChance(float speed);

// Not yet built: until the spark pool exists each call of CreateSpark is counted and the last
// one recorded, and it returns none.
struct SparkCallRecord
{
    int32_t CreateCount;
    int32_t LastType;
    Vector LastPosition;
    Vector LastVelocity;
    float LastSpread;
};
extern SparkCallRecord SparkCalls;

// Not yet built: the spark pool.
void InitSparks();

void UpdateSparks();
void DrawSparks();
void DrawTrails();
