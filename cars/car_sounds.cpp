/*
 * Turns a car's engine revs, body speed, touched surfaces and steering movement into the volume,
 * rate and position of its engine, scrape, skid and servo sounds. StartCarEngineSound picks the
 * engine sample, and UpdateCarSounds then retunes it each frame, while the other three loops are
 * created on demand and freed when their cause ends. The sound pointers live in the car and null
 * means silent, so a failed CreateSound3D costs a sound and nothing more. Volumes stay within 127,
 * and the surface loops fade in from the volume they had last frame.
 */
#include "cars/car_sounds.h"

#include "cars/car.h"
#include "level/level_load.h"
#include "objects/objects.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "shell/settings.h"
#include "sound/sound_3d.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int S = SAMPLE_SCRAPE;
constexpr int N = SAMPLE_SKID_NORMAL2;
constexpr int R = SAMPLE_SKID_ROUGH;
} // namespace

// Indexed by surface material, so the order of the entries has to follow the order of the
// materials.
const int32_t ScrapeSampleTable[SURFACE_MATERIAL_COUNT] = {
    S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, 0,
};

const int32_t SkidSampleTable[SURFACE_MATERIAL_COUNT] = {
    N, N, N, N, R, N, R, R, N, N, R, N, R, N, R, R, N, N, R, R, R, R, R, N, N, N, 0,
};

namespace
{
constexpr int SOUND_PRIORITY = 1;
constexpr int32_t CLOCKWORK_CAR_TYPE = 32;
constexpr int MAX_VOLUME = 127;
// Revs and speeds far past any car's, so the rate sums below stay inside an int.
constexpr float MAX_SOUND_INPUT = 100000.0f;
constexpr int PETROL_MAX_RATE = 70000;
constexpr float VOLUME_RISE_PER_SECOND = 600.0f;
constexpr float SERVO_RISE_PER_SECOND = 8.0f;
constexpr float SERVO_MOVING = 0.01f;
constexpr int SERVO_BASE_RATE = 22050;
constexpr int SERVO_LEFT_DROP = 5000;

int RoundedMagnitude(float x)
{
    const float a = std::fabs(x);
    // The negated test also catches NaN, for which the cast to int would be undefined. The cap
    // keeps the largest sum below, 100000 * 15 + 7000, well inside an int.
    if (!(a < MAX_SOUND_INPUT))
    {
        return std::isnan(a) ? 0 : static_cast<int>(MAX_SOUND_INPUT);
    }
    return static_cast<int>(std::nearbyint(a));
}

bool OnFrontEndLevel()
{
    return CurrentGame.LevelIndex == FRONTEND_LEVEL_INDEX;
}

void Free(Sound3D** sound)
{
    if (*sound)
    {
        FreeSound3D(*sound);
        *sound = nullptr;
    }
}

// Expects the rounded revs r, never negative. With r = 1000 the SAMPLE_MOTO engine gets volume 50
// and rate 18000, and the SAMPLE_PETROL engine gets full volume and rate 22000.
void SetEngineSound(Sound3D* engine, int r)
{
    switch (engine->Sample)
    {
    case SAMPLE_MOTO:
        // Integer division, so this engine is silent below r = 20 and reaches full volume at r =
        // 2540.
        engine->Volume = std::min(r / 20, MAX_VOLUME);
        engine->Rate = r * 8 + 10000;
        break;
    case SAMPLE_PETROL:
        engine->Volume = MAX_VOLUME;
        // The cap takes hold from r = 4200, where 63000 + 7000 is 70000.
        engine->Rate = std::min(r * 15 + 7000, PETROL_MAX_RATE);
        break;
    case SAMPLE_CLOCKWRK:
    case SAMPLE_UFO:
        engine->Volume = MAX_VOLUME;
        engine->Rate = r * 5 + 20000;
        break;
    default:
        break;
    }
}

// Surface sounds come in slowly and drop at once with the speed.
int SurfaceVolume(const Sound3D* sound, int s)
{
    // At least 1, because a very short frame such as 0.001 s gives 0.6, which truncates to 0 and
    // would keep a new sound at volume 0. A frame of 1/40 s gives 15.
    const int step = std::max(1, static_cast<int>(FrameTime * VOLUME_RISE_PER_SECOND));
    return std::min({s / 10, sound->Volume + step, MAX_VOLUME});
}

// The scrape or skid loop on a surface: started on demand, moved to the surface's sample.
void PlaySurfaceSound(Sound3D** sound, int32_t* playing, int32_t surface, const int32_t* table,
                      const Vector& at, int rate, int s)
{
    // The surface is not checked here; callers pass an index already known to lie inside the
    // table.
    const int32_t sample = table[surface];
    if (!*sound)
    {
        *sound = CreateSound3D(sample, 0, rate, 1, &at, SOUND_PRIORITY);
        *playing = surface;
        if (!*sound)
        {
            return;
        }
    }
    Sound3D* sd = *sound;
    sd->Rate = rate;
    // A sound just created has volume 0, so this line already gives it the first step of its fade.
    sd->Volume = SurfaceVolume(sd, s);
    sd->Position = at;
    if (surface != *playing)
    {
        // The same sound moves to the new sample instead of being freed and faded in again from 0.
        ChangeSound3DSample(sd, sample);
        *playing = surface;
    }
}

// The surface most skidding wheels are on, the lowest on a tie; -1 when none skids.
int32_t SkiddingSurface(const Car& car)
{
    int count[SURFACE_MATERIAL_COUNT] = {};
    for (const Wheel& w : car.Wheels)
    {
        const bool skidding = (w.Flags & WHEEL_PRESENT) && (w.Flags & WHEEL_IN_CONTACT) &&
                              (w.Flags & (WHEEL_SPINNING | WHEEL_SLIDING));
        if (skidding && w.SurfaceIndex >= 0 && w.SurfaceIndex < SURFACE_MATERIAL_COUNT)
        {
            ++count[w.SurfaceIndex];
        }
    }
    int32_t best = -1;
    for (int i = 0; i < SURFACE_MATERIAL_COUNT; ++i)
    {
        // The strict comparison keeps the lower index on a tie: two wheels on surface 5 and two on
        // surface 9 give 5.
        if (count[i] > 0 && (best < 0 || count[i] > count[best]))
        {
            best = i;
        }
    }
    return best;
}

void UpdateServoSound(const Player* player, Car* car, const Vector& at)
{
    // ServoLevel works as an envelope between 0 and 1. It takes 1/8 s to rise fully while the
    // local player's steering moves and as long to fall, so the servo fades out instead of cutting
    // off.
    const float moved = car->Steering - car->PreviousSteering;
    const float change = FrameTime * SERVO_RISE_PER_SECOND;
    if (player == LocalPlayer && std::fabs(moved) > SERVO_MOVING)
    {
        car->ServoLevel = std::min(car->ServoLevel + change, 1.0f);
    }
    else
    {
        car->ServoLevel = std::max(car->ServoLevel - change, 0.0f);
    }
    if (car->ServoLevel <= 0.0f || OnFrontEndLevel())
    {
        Free(&car->ServoSound);
        return;
    }
    const int volume = static_cast<int>(car->ServoLevel * MAX_VOLUME);
    // At level 0.5 the volume is 63 and the rate 27050, or 22050 while the steering value is
    // falling.
    int rate = static_cast<int>(car->ServoLevel * 10000.0f) + SERVO_BASE_RATE;
    if (car->Steering < car->PreviousSteering)
    {
        rate -= SERVO_LEFT_DROP;
    }
    if (!car->ServoSound)
    {
        car->ServoSound = CreateSound3D(SAMPLE_SERVO, volume, rate, 1, &at, SOUND_PRIORITY);
        if (!car->ServoSound)
        {
            return;
        }
    }
    car->ServoSound->Volume = volume;
    car->ServoSound->Rate = rate;
    car->ServoSound->Position = at;
}
} // namespace

void StartCarEngineSound(Player* player)
{
    Car* car = &player->Car;
    Free(&car->EngineSound);
    Free(&car->ScrapeSound);
    // The old sounds are freed before this test, so returning here leaves the car silent with null
    // pointers.
    if (OnFrontEndLevel() || player->Type == PLAYER_TYPE_GHOST || !player->CarBody)
    {
        return;
    }
    // The class gives the default sample; the two special car types below override it.
    int sample = car->Class == CAR_CLASS_ELECTRIC ? SAMPLE_MOTO : SAMPLE_PETROL;
    if (car->Type == CLOCKWORK_CAR_TYPE)
    {
        sample = SAMPLE_CLOCKWRK;
    }
    else if (car->Type == HOVER_CAR_TYPE)
    {
        sample = SAMPLE_UFO;
    }
    const int priority =
        player->Type == PLAYER_TYPE_LOCAL ? ENGINE_PRIORITY_LOCAL : ENGINE_PRIORITY_OTHER;
    // Created at volume 0 and rate 0; it becomes audible once UpdateCarSounds has set both from
    // the revs.
    car->EngineSound = CreateSound3D(sample, 0, 0, 1, &player->CarBody->Body.Position, priority);
}

void UpdateCarSounds(Player* player)
{
    Car* car = &player->Car;
    if (!player->CarBody)
    {
        return;
    }
    const RigidBody& b = player->CarBody->Body;
    const Vector at = b.Position;
    // The sign is dropped, so an engine turning backwards sounds the same as one turning forwards.
    const int r = RoundedMagnitude(car->EngineRevs / 9.0f);
    const int s = RoundedMagnitude(VectorLength(&b.Velocity));

    if (car->EngineSound)
    {
        SetEngineSound(car->EngineSound, r);
        car->EngineSound->Position = at;
    }

    const int32_t scrape = b.LastSurface;
    if (scrape < 0 || scrape >= SURFACE_MATERIAL_COUNT || OnFrontEndLevel())
    {
        Free(&car->ScrapeSound);
    }
    else
    {
        PlaySurfaceSound(&car->ScrapeSound, &car->ScrapeSurface, scrape, ScrapeSampleTable, at,
                         s * 5 + 20000, s);
    }

    const int32_t skid = SkiddingSurface(*car);
    if (skid < 0 || OnFrontEndLevel())
    {
        Free(&car->SkidSound);
    }
    else
    {
        PlaySurfaceSound(&car->SkidSound, &car->SkidSurface, skid, SkidSampleTable, at,
                         s * 2 + 15000, s);
    }

    UpdateServoSound(player, car, at);
    car->PreviousEngineVoltage = car->EngineVoltage;
}

// Free clears each pointer, so a second call does nothing.
void FreeCarSounds(Car* car)
{
    Free(&car->EngineSound);
    Free(&car->ScrapeSound);
    Free(&car->SkidSound);
    Free(&car->ServoSound);
}
