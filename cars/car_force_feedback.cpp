/*
 * Turns the state of a player's car into three joystick effects: vibration, friction and a
 * constant force. UpdateForceFeedback samples the surface under each wheel through FeelOfWheel,
 * scales the sums by speed, and adds a knock from the body's last impact. The joystick's
 * VibrationTimer carries over between frames and decides when the next vibration is sent.
 * StopForceFeedback sets the same three effects to rest.
 */
#include "cars/car_force_feedback.h"

#include <cmath>

#include "input/force_feedback.h"
#include "input/input_devices.h"
#include "objects/objects.h"
#include "physics/rigid_body.h"
#include "physics/surface_materials.h"
#include "platform/random.h"
#include "race/players.h"
#include "race/race_clock.h"

namespace
{
constexpr float FEEL_FULL_SPEED = 2683.363f; // 30 mph
constexpr float FEEL_FRICTION_SPEED = 1788.9087f; // 20 mph
constexpr float FEEL_MIN_FRICTION = 0.05f;
constexpr float FEEL_OIL_FRICTION = 0.1f;
constexpr float FEEL_KNOCK_IMPULSE = 8.944544f;
constexpr float FEEL_KNOCK_SCALE = 268.3363f;

JoystickInfo* FeedbackJoystick()
{
    JoystickInfo* j = GetChosenJoystick();
    // A joystick without effects is reported as none at all, so callers need only one null test.
    return j && j->EffectMask ? j : nullptr;
}

struct WheelFeel
{
    float Friction;
    float Amplitude;
    float Wavelength;
};

WheelFeel FeelOfWheel(const Wheel& w)
{
    WheelFeel f = {0.0f, 0.0f, 0.0f};
    // A wheel off the floor, or with an index outside the table, returns zeros and so adds nothing
    // to the sums. The range test must precede the table read.
    if (!(w.Flags & WHEEL_CONTACT_FLOOR) || w.SurfaceIndex < 0 || w.SurfaceIndex >= SURFACE_MATERIAL_COUNT)
    {
        return f;
    }
    const SurfaceMaterial& s = SurfaceMaterialTable[w.SurfaceIndex];
    f.Friction = s.Friction * ((w.Flags & WHEEL_ON_OIL) ? FEEL_OIL_FRICTION : 1.0f);
    if (s.Corrugation >= 0 && s.Corrugation < CORRUGATION_COUNT)
    {
        const Corrugation& c = CorrugationTable[s.Corrugation];
        f.Amplitude = c.Amplitude;
        f.Wavelength = (c.XWavelength + c.ZWavelength) * 0.5f;
    }
    return f;
}

// A landing or a wall knock pushes the wheel away from the side it came from.
void FeelLanding(JoystickInfo* j, const RigidBody& b)
{
    if (!(b.ImpactStrength > FEEL_KNOCK_IMPULSE))
    {
        return;
    }
    const Vector n = {b.ImpactPlane.a, b.ImpactPlane.b, b.ImpactPlane.c};
    const float x = -DotProduct(n, b.Rotation.right);
    const float z = -DotProduct(n, b.Rotation.look);
    const float sign = x >= 0.0f ? 1.0f : -1.0f;
    const float m = z > x ? z : x;
    SetJoystickConstantForce(j, sign * b.ImpactStrength / FEEL_KNOCK_SCALE, std::fabs(m) * 0.5f);
}
} // namespace

void UpdateForceFeedback(Player* player)
{
    JoystickInfo* j = FeedbackJoystick();
    if (!j || !player || !player->CarBody)
    {
        return;
    }
    const Car& car = player->Car;
    // In the air there is no surface to feel. Clearing the timer lets a new vibration start on the
    // first frame back on the floor.
    if (car.FloorContacts == 0)
    {
        SetJoystickVibration(j, 0, 0.0f, 0, 1);
        SetJoystickConstantForce(j, 0.0f, 0.0f);
        SetJoystickFriction(j, FEEL_MIN_FRICTION);
        j->VibrationTimer = 0.0f;
        return;
    }
    const float speed = player->Ai.Speed;
    const float f = speed / FEEL_FULL_SPEED;
    WheelFeel feel[CAR_WHEEL_COUNT];
    float amplitude = 0.0f, wavelength = 0.0f;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        feel[i] = FeelOfWheel(car.Wheels[i]);
        amplitude += feel[i].Amplitude;
        wavelength += feel[i].Wavelength;
    }
    const float sa = f * 0.5f * amplitude;
    // The factor 0.25 averages the wavelengths over four wheels. At full speed a sum of 40 gives
    // 10, hence a period of 20000, a t of 0.2 seconds and a duration argument of 200.
    const float sw = f * 0.25f * wavelength;
    // Only what the player feels: the visual generator keeps the race the same with or without.
    const float offset = (VisualRandom() & 1) ? -sa * 0.05f : sa * 0.05f;
    // Only wheels 0 and 1 count. The speed term is zero at a quarter of TopSpeed, which leaves
    // just the minimum friction there, and grows on either side of it.
    SetJoystickFriction(j, (feel[0].Friction + feel[1].Friction) * 0.5f *
                                   std::fabs((speed - player->Ai.TopSpeed * 0.25f) / FEEL_FRICTION_SPEED) +
                               FEEL_MIN_FRICTION);
    FeelLanding(j, player->CarBody->Body);
    const int magnitude = int(sa * 3000.0f);
    const int period = int(sw * 2000.0f);
    const float t = period / 100000.0f;
    // A vibration is sent once and then left to run for t seconds; until the timer is used up,
    // frames only count it down.
    if (j->VibrationTimer <= 0.0f)
    {
        SetJoystickVibration(j, magnitude, offset, period, int(t * 1000.0f));
        j->VibrationTimer = t;
    }
    else
    {
        j->VibrationTimer -= FrameTime;
    }
}

void StopForceFeedback(Player* player)
{
    JoystickInfo* j = FeedbackJoystick();
    if (!j)
    {
        return;
    }
    // A steering value of 127 becomes 1.0; without a player the wheel is centred.
    const float steering = player ? player->Controls.PreviousSteering / 127.0f : 0.0f;
    SetJoystickVibration(j, 0, steering, 0, 1);
    SetJoystickConstantForce(j, 0.0f, 0.0f);
    SetJoystickFriction(j, 0.0f);
}
