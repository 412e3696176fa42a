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
    SPARK_SMOKE4 = 26,
    SPARK_SMOKE5 = 27,
    SPARK_SMOKE6 = 28,
    SPARK_SMOKE7 = 29,
    SPARK_SMOKE8 = 30,
};
