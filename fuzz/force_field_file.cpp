// Arbitrary bytes as a level's force-field file: the reader stays inside them, what it keeps
// points into the level's arrays, and the fields it makes can be applied and gusted.
// Seeds: levels *.fld
#include "physics/force_fields.h"
#include "race/race_clock.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FrameTime = 0.008f;
    InitForceFields();
    ReadForceFieldFile(data, size);
    const LevelFieldArraysRecord& a = LevelFieldArrays;
    if (a.Count < 0 || (a.Count > 0 && size < 4 + a.Count * FORCE_FIELD_RECORD_BYTES) ||
        ForceFieldList.ActiveCount > FORCE_FIELD_COUNT)
    {
        __builtin_trap();
    }
    for (int32_t i = 0; i < a.Count; ++i)
    {
        if (!std::isfinite(a.Positions[i].x) || !std::isfinite(a.Orientations[i].look.z))
        {
            __builtin_trap();
        }
    }
    ResetWindGusts();
    const Vector points[] = {{0, 0, 0}, {100, -50, 200}, {-3000, 20, 7000}};
    for (const Vector& p : points)
    {
        Vector v = {300, 0, -200}, w = {1, 2, 3}, impulse, angular;
        Matrix m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        Quaternion q = {0, 0, 0, 1};
        FieldTarget t = {-1, 2, &p, &v, &w, &m, &q, 1.5f};
        ApplyForceFields(&t, &impulse, &angular);
        UpdateWindGusts();
    }
    InitForceFields();
    return 0;
}
