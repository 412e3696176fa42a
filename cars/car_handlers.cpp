/*
 * Runs the per-frame update of a car for each kind of player: sounds, effects, pickup timers and
 * body wobble, plus optional steps. The five handlers at the end differ only in the CarUpdateSteps
 * they pass to RunCarUpdate, which finds the owning player, resets its camera node and calls the
 * steps in a fixed order. UpdateCarEffects groups the timers and one-off events kept on the car
 * and its body, while UpdatePlayerPickupTimers handles the weapon spin and target tracking. Most
 * timers advance by FrameTime, so each handler should run once a frame for its car.
 */
#include "cars/car_handlers.h"

#include "ai/car_tracking.h"
#include "ai/race_positions.h"
#include "cars/car.h"
#include "cars/car_sounds.h"
#include "maths/rotation.h"
#include "objects/car_behaviours.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/replay.h"
#include "render/render_settings.h"
#include "shell/settings.h"
#include "sound/sound_3d.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float MPH_PER_UNIT_SPEED = 0.01118f;
constexpr float STANDING_MPH = 0.01f;
constexpr float ENV_ROLL_SCALE = 1.0f / 16384.0f;
constexpr float BRIGHTNESS_FADE_PER_SECOND = 2000.0f;
constexpr int LANDING_PRIORITY = 1;
constexpr float PICKUP_SPIN_POSITIONS = 12.0f;
constexpr float PICKUP_SPIN_TURNS = 24.0f;
constexpr float PICKUP_SPIN_SLOWING = 0.375f;

Player* OwnerOf(GameObject* body)
{
    return body ? body->Owner : nullptr;
}

// Cameras see a node only while a trigger puts the car in it this frame.
Player* BeginCarUpdate(GameObject* body)
{
    Player* p = OwnerOf(body);
    if (!p)
    {
        return nullptr;
    }
    // The node has to be saved before it is reset, or the previous frame's node would be lost.
    p->LastCameraNode = p->CameraNode;
    p->CameraNode = -1;
    body->CameraDistanceFactor = 1.0f;
    return p;
}

void TimeTo(float mph, float target, int32_t* armed, float* timer, float* best)
{
    if (!*armed)
    {
        return;
    }
    *timer += FrameTime;
    // The first frame above the target ends the run and disarms the timer, so later frames cannot
    // change the result. A negative best means no time has been set yet, so any run replaces it.
    if (mph > target)
    {
        if (*timer < *best || *best < 0.0f)
        {
            *best = *timer;
        }
        *armed = 0;
    }
}

void RollEnvironment(Car* car, const RigidBody& b)
{
    const float dx = b.Position.x - b.OldPosition.x;
    const float dz = b.Position.z - b.OldPosition.z;
    Matrix turn;
    BuildRotationEuler(&turn, dx * ENV_ROLL_SCALE, 0.0f, dz * ENV_ROLL_SCALE);
    // The old matrix is copied because EnvRollMatrix is both an input and the output of the
    // product.
    const Matrix was = car->EnvRollMatrix;
    MulMatrix(&was, &turn, &car->EnvRollMatrix);
}

float CountDown(float value)
{
    // A value at or below zero comes back unchanged, so a negative one is not raised to zero.
    return value > 0.0f ? std::max(value - FrameTime, 0.0f) : value;
}

void UpdateEffectTimers(Car* car)
{
    if (car->ZappedTimer > CAR_ZAPPED_IDLE)
    {
        car->ZappedTimer = std::max(car->ZappedTimer - FrameTime, CAR_ZAPPED_IDLE);
    }
    // The step is cut to a whole number: 0.05 seconds gives 100, and a frame under half a
    // millisecond gives 0. Brightness fades towards zero from either side, and the clamps stop it
    // from crossing over.
    const int32_t fade = static_cast<int32_t>(FrameTime * BRIGHTNESS_FADE_PER_SECOND);
    if (car->AddedBrightness > 0)
    {
        car->AddedBrightness = std::max(car->AddedBrightness - fade, 0);
    }
    else if (car->AddedBrightness < 0)
    {
        car->AddedBrightness = std::min(car->AddedBrightness + fade, 0);
    }
    car->PuttyBombProtection = CountDown(car->PuttyBombProtection);
    car->TagImmunity = CountDown(car->TagImmunity);
    car->HitTimer += FrameTime;
}

void GrowAerial(Car* car)
{
    car->AerialGrowth = std::min(car->AerialGrowth + FrameTime, 1.0f);
    // While a putty bomb is carried the growth still advances but the section length is left
    // alone, so the aerial may resume at a longer length afterwards.
    if (!car->PuttyBombCarried && car->Models)
    {
        car->Aerial.SectionLength = car->AerialGrowth * car->Models->AerialLength;
    }
}

void UpdateGroundPound(const Player* player, Car* car, const RigidBody& b)
{
    // A request made on the ground waits until the car has left the floor. Arming and firing need
    // opposite floor states, so they never happen in the same call.
    if (car->GroundPoundRequested && car->FloorContacts == 0)
    {
        car->GroundPoundArmed = 1;
        car->GroundPoundRequested = 0;
    }
    if (car->GroundPoundArmed && car->FloorContacts > 0)
    {
        ApplyGroundPound(player->Slot, b.Velocity.y);
        car->GroundPoundArmed = 0;
        car->GroundPoundRequested = 0;
    }
}

void PlayLandingBump(RigidBody* b)
{
    if (b->ImpactStrength > LANDING_BUMP_IMPULSE)
    {
        // The cap comes before the division: strength 500 plays at 50, and 1270 or more at 127.
        const float volume = std::min(b->ImpactStrength, 1270.0f);
        PlaySample3D(SAMPLE_HIT2, std::min(static_cast<int>(volume) / 10, 127), 22050, &b->Position,
                     LANDING_PRIORITY);
    }
    // The strength is cleared even when no sound played. UpdateForceFeedback reads the same field,
    // so it feels only an impact recorded since this line last ran.
    b->ImpactStrength = 0.0f;
}

// The countdown's ms left at the first forward throttle; a press in the window pays out at GO.
void UpdateStartBoost(Player* player, RigidBody* b)
{
    if (player->Type != PLAYER_TYPE_LOCAL)
    {
        return;
    }
    if (CountdownTime != 0)
    {
        // Only the first press is marked; letting go and pressing again cannot improve it. Forward
        // throttle is negative.
        if (player->StartBoostMark == 0 && player->Controls.PreviousThrottle < 0)
        {
            player->StartBoostMark = CountdownTime;
        }
        return;
    }
    if (player->StartBoostMark == 0)
    {
        return;
    }
    // Both limits are exclusive. The mark is cleared below whether or not it fell in the window,
    // so the boost is judged once.
    if (player->StartBoostMark > START_BOOST_LATEST_MS &&
        player->StartBoostMark < START_BOOST_EARLIEST_MS)
    {
        // Scaling by mass gives a heavy and a light car the same gain in speed. The zero offset
        // puts the push at the centre, so it adds no spin.
        const Vector push = ScaleVector(b->Rotation.look, b->Mass * START_BOOST_SPEED);
        const Vector centre = {0.0f, 0.0f, 0.0f};
        ApplyBodyImpulse(b, &push, &centre);
    }
    player->StartBoostMark = 0;
}

// The weapon a spin stops on, kept inside the weapon table whatever the pickup chose.
int32_t SpunWeapon(int32_t chosen)
{
    return std::clamp(chosen, 0, WEAPON_TYPE_COUNT - 1);
}

void UpdatePickupSpin(Player* player)
{
    if (!(player->PickupSpinTime > 0.0f) || WatchingReplay)
    {
        return;
    }
    const float t = std::max(player->PickupSpinTime - FrameTime, 0.0f);
    player->PickupSpinTime = t;
    // The cubic term makes the display slow down as time runs out. At t = 2 it takes off 3,
    // showing nine places past the chosen weapon; at t = 0 the 24 added positions are two full
    // turns of 12, so it stops exactly on the choice.
    const float value = static_cast<float>(player->ChosenWeapon) + PICKUP_SPIN_TURNS -
                        PICKUP_SPIN_SLOWING * t * t * t;
    float wrapped = std::fmod(value, PICKUP_SPIN_POSITIONS);
    // The remainder keeps the sign of its input, so a long spin can give a negative one: -3
    // becomes 9.
    if (wrapped < 0.0f)
    {
        wrapped += PICKUP_SPIN_POSITIONS;
    }
    player->SpinDisplayValue = wrapped;
    // The spin time is now zero, so the test at the top turns later frames away and the weapon is
    // given once.
    if (t == 0.0f && CurrentGame.GameType != GAME_TYPE_REPLAY)
    {
        GiveWeapon(player, SpunWeapon(player->ChosenWeapon));
        player->Ai.WeaponTimer = 0.0f;
    }
}

void UpdateTargetTracking(Player* player)
{
    if (!player->TargetTracking)
    {
        return;
    }
    GameObject* target = FindWeaponTarget(player->CarBody);
    // The dwell time measures unbroken tracking of one target and restarts at zero on a change.
    // Having no target twice running also counts as the same target.
    if (target == player->HomingTarget)
    {
        player->TargetDwellTime += FrameTime;
    }
    else
    {
        player->HomingTarget = target;
        player->TargetDwellTime = 0.0f;
    }
}

// What a player type's handler runs besides the sounds, effects and pickup timers every car has.
struct CarUpdateSteps
{
    bool timesAcceleration = false;
    bool checksStuck = false;
    bool tracks = false;
    bool flipsRatios = false;
};

void RunCarUpdate(GameObject* body, CarUpdateSteps steps)
{
    Player* p = BeginCarUpdate(body);
    if (!p)
    {
        return;
    }
    if (steps.timesAcceleration)
    {
        UpdateCarAccelTiming(&p->Car);
    }
    UpdateCarSounds(p);
    if (steps.checksStuck)
    {
        UpdateCarStuckState(p, FrameTime);
    }
    UpdateCarEffects(p);
    UpdatePlayerPickupTimers(p);
    if (steps.tracks)
    {
        UpdateCarTracking(p);
    }
    if (steps.flipsRatios && p->Car.Type == REVERSIBLE_CAR_TYPE)
    {
        FlipWheelRatiosIfInverted(&p->Car);
    }
    UpdateCarBodyWobble(&p->Car, p->Ai.Speed);
}
} // namespace

void UpdateCarAccelTiming(Car* car)
{
    if (!car->Body)
    {
        return;
    }
    const float mph = VectorLength(&car->Body->Body.Velocity) * MPH_PER_UNIT_SPEED;
    // A standing car rearms both timers and zeroes them, so each run is timed from rest. The best
    // times are left as they are.
    if (mph < STANDING_MPH)
    {
        car->Timing15MphArmed = 1;
        car->Timing25MphArmed = 1;
        car->Timer15Mph = 0.0f;
        car->Timer25Mph = 0.0f;
        return;
    }
    TimeTo(mph, 15.0f, &car->Timing15MphArmed, &car->Timer15Mph, &car->Best15Mph);
    TimeTo(mph, 25.0f, &car->Timing25MphArmed, &car->Timer25Mph, &car->Best25Mph);
}

void UpdateCarEffects(Player* player)
{
    Car* car = &player->Car;
    if (!player->CarBody)
    {
        return;
    }
    RigidBody* b = &player->CarBody->Body;
    if (RenderSettings.EnvFlag)
    {
        RollEnvironment(car, *b);
    }
    UpdateEffectTimers(car);
    GrowAerial(car);
    UpdateGroundPound(player, car, *b);
    PlayLandingBump(b);
    UpdateStartBoost(player, b);
}

void UpdatePlayerPickupTimers(Player* player)
{
    UpdatePickupSpin(player);
    UpdateTargetTracking(player);
}

void StartTargetTracking(Player* player)
{
    player->TargetTracking = 1;
    // Forgetting the old target and its dwell time means a new round of tracking earns no credit
    // from the last one.
    player->HomingTarget = nullptr;
    player->TargetDwellTime = 0.0f;
}

void StopTargetTracking(Player* player)
{
    player->TargetTracking = 0;
    player->HomingTarget = nullptr;
    player->TargetDwellTime = 0.0f;
}

void LocalCarUpdate(GameObject* body)
{
    RunCarUpdate(body, {.timesAcceleration = true, .checksStuck = true, .tracks = true});
}

void RemoteCarUpdate(GameObject* body)
{
    RunCarUpdate(body, {.tracks = true});
}

void ComputerCarUpdate(GameObject* body)
{
    // The computer driver tracks its own car on its tick.
    RunCarUpdate(body, {.checksStuck = true});
}

void GhostCarUpdate(GameObject* body)
{
    // With every optional step off, a ghost still gets sounds, effects, pickup timers and wobble.
    RunCarUpdate(body, {});
}

void ReplayCarUpdate(GameObject* body)
{
    RunCarUpdate(body, {.tracks = true, .flipsRatios = true});
}
