// Arbitrary bytes as a level information file: the reader must stay inside them and leave
// settings the renderer and the physics can use.
// Seeds: levels *.inf
#include "level/level_info.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LevelSettingsRecord settings;
    memset(&settings, 0, sizeof(settings));
    SetDefaultLevelSettings(&settings);
    int32_t shadowBox = 0;
    ParseLevelInfo(reinterpret_cast<const char*>(data), size, &settings, &shadowBox);

    const LevelSettingsRecord& s = settings;
    bool usable =
        std::isfinite(s.FarClip) && std::isfinite(s.FogStart) && s.FarClip > 30.0f &&
        s.FogStart < s.FarClip && s.MirrorDistance > 0.0f && s.MirrorMix >= 0.0f &&
        s.MirrorMix <= 1.0f && (s.RockX == 0.0f || s.RockPeriodX >= LEVEL_MIN_ROCK_PERIOD) &&
        (s.RockZ == 0.0f || s.RockPeriodZ >= LEVEL_MIN_ROCK_PERIOD) && s.FogColour <= 0xFFFFFFu &&
        shadowBox >= -255 && shadowBox <= 255 && memchr(s.Title, 0, sizeof(s.Title)) &&
        memchr(s.Mp3, 0, sizeof(s.Mp3)) && memchr(s.EnvStill, 0, sizeof(s.EnvStill)) &&
        memchr(s.EnvRoll, 0, sizeof(s.EnvRoll));
    if (!usable)
    {
        __builtin_trap();
    }
    return 0;
}
