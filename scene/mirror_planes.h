// Mirror zones of the level: which mirror height lies under a point.
#pragma once
#include "maths/vector.h"

#include <cstdint>

struct MirrorParamsRecord
{
    int32_t MirrorType;
    uint32_t MirrorAlpha;
    float IntensityBase;
    float Distance;
    float FadeSlope;
};

extern MirrorParamsRecord MirrorParams;
// The height of the zone the last successful FindMirrorPlane found.
extern float MirrorHeight;

// 1 when a zone holds the point's x and z (MirrorHeight is then its height), else 0.
int FindMirrorPlane(const Vector* point);
