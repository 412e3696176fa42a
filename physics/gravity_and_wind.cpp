// The level-wide fields that change with time: gravity tilted by the level's rocking, and the
// wind's gusts.
#include "maths/rotation.h"
#include "physics/force_fields.h"
#include "platform/random.h"
#include "race/race_clock.h"

#include <cmath>

WindGustTableRecord WindGustTable;

namespace
{
constexpr float CALM_GUST_SECONDS = 5.0f;
constexpr float GUST_EXTRA_SECONDS = 25.0f;
constexpr float DEGREES_TO_RADIANS = TWO_PI / 360.0f;

float RandomFraction()
{
    return static_cast<float>(Random()) / static_cast<float>(RANDOM_MAX);
}

void BlowGust(const WindGust& gust)
{
    WindField->Direction = gust.Direction;
    WindField->Magnitude = gust.Strength;
}

// The tilt of one axis at time t; an axis that does not rock, or whose period cannot be divided
// by, stays level.
float RockAngle(float t, float amplitude, float period)
{
    if (amplitude == 0.0f || !(period > 0.0f))
    {
        return 0.0f;
    }
    float angle = amplitude * DEGREES_TO_RADIANS * std::cos(TWO_PI * t / period);
    return std::isfinite(angle) ? angle : 0.0f;
}
} // namespace

void InitWindGusts(ForceField* wind)
{
    if (!wind)
    {
        return;
    }
    WindGust* g = WindGustTable.Gusts;
    g[0] = {{1.0f, 0.0f, 0.0f}, 0.0f, CALM_GUST_SECONDS};
    // Drawn in this order from the game's generator, so a seed gives the same gusts everywhere.
    for (int i = 1; i < WIND_GUST_COUNT; ++i)
    {
        float r1 = RandomFraction();
        float r2 = RandomFraction();
        float r3 = RandomFraction();
        float angle = r2 * TWO_PI;
        g[i].Strength = r1 * wind->Magnitude;
        g[i].Direction = {std::cos(angle), 0.0f, std::sin(angle)};
        g[i].Duration = r3 * GUST_EXTRA_SECONDS + CALM_GUST_SECONDS;
    }
}

void ResetWindGusts()
{
    WindGustTable.Timer = 0.0f;
    WindGustTable.Index = 0;
    if (WindField)
    {
        BlowGust(WindGustTable.Gusts[0]);
    }
}

void UpdateWindGusts()
{
    if (!WindField)
    {
        return;
    }
    WindGustTableRecord& t = WindGustTable;
    t.Timer += FrameTime;
    if (t.Index < 0 || t.Index >= WIND_GUST_COUNT)
    {
        t.Index = 0;
    }
    if (t.Timer > t.Gusts[t.Index].Duration)
    {
        t.Timer = 0.0f;
        t.Index = (t.Index + 1) % WIND_GUST_COUNT;
        BlowGust(t.Gusts[t.Index]);
    }
}

void UpdateRockingGravity(float time, float amplitudeX, float amplitudeZ, float periodX,
                          float periodZ)
{
    if (amplitudeX == 0.0f && amplitudeZ == 0.0f)
    {
        GravityDirection = {0.0f, 1.0f, 0.0f};
        return;
    }
    if (!GravityField)
    {
        return;
    }
    Matrix rx, rz;
    BuildRotationXRadians(&rx, RockAngle(time, amplitudeX, periodX));
    BuildRotationZRadians(&rz, RockAngle(time, amplitudeZ, periodZ));
    const Vector down = {0.0f, 1.0f, 0.0f};
    Vector tilted, direction;
    RotateVector(&rx, &down, &tilted);
    RotateVector(&rz, &tilted, &direction);
    GravityDirection = direction;
    GravityField->Direction = direction;
}
