/*
 * Plays constant force, vibration and friction on joysticks through effects held by the device.
 * CreateForceFeedbackEffects must run first and keeps the effect ids in JoystickInfo; the setters
 * then restart those effects with new parameters. A negative id means there is no effect, and the
 * setter for it does nothing. Releasing quiets every joystick in the table, then frees the effects
 * of the one given.
 */
#include "input/force_feedback.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int32_t FULL_STRENGTH = 10000;
constexpr uint32_t VIBRATION_PERIOD = 1000;
constexpr double MICROSECONDS = 1000000.0;

// Strength x 10000, truncated, within -limit..limit; 0 for a value that is not finite.
int32_t ScaleStrength(float value, int32_t limit)
{
    // NaN would pass both limit tests below and reach the integer cast, where its result is
    // undefined.
    if (!std::isfinite(value))
    {
        return 0;
    }
    // For example, 0.25 gives 2500, and -3.0 is held at -10000 when the limit is 10000.
    double scaled = static_cast<double>(value) * FULL_STRENGTH;
    if (scaled > limit)
    {
        return limit;
    }
    if (scaled < -limit)
    {
        return -limit;
    }
    return static_cast<int32_t>(scaled);
}

uint32_t ToMicroseconds(double seconds)
{
    // Written as a negation so that NaN also ends up as 0.
    if (!(seconds > 0.0))
    {
        return 0;
    }
    double us = seconds * MICROSECONDS;
    // Just below the infinite duration, which only the setters that ask for it use.
    return us >= double(INPUT_EFFECT_INFINITE) ? INPUT_EFFECT_INFINITE - 1
                                               : static_cast<uint32_t>(us);
}

InputEffectParams RestingParams()
{
    // All strengths start at zero, so an effect made from these parameters has no force until a
    // caller sets some.
    InputEffectParams params{};
    params.duration = INPUT_EFFECT_INFINITE;
    return params;
}

void ReleaseEffect(JoystickInfo* joystick, int32_t* effect)
{
    // The id is reset after the release, so a second call does not free the same effect twice.
    if (*effect >= 0)
    {
        PlatformReleaseJoystickEffect(joystick->Device, *effect);
        *effect = -1;
    }
}
} // namespace

int CreateForceFeedbackEffects(JoystickInfo* joystick)
{
    // Effects made by an earlier call would otherwise stay on the device with no one to free them.
    ReleaseEffect(joystick, &joystick->TriangleEffect);
    ReleaseEffect(joystick, &joystick->ConstantForceEffect);
    ReleaseEffect(joystick, &joystick->SpareEffect);
    ReleaseEffect(joystick, &joystick->FrictionEffect);
    joystick->VibrationTimer = 0.0f;
    if (!PlatformSetJoystickAutocentre(joystick->Device, 0))
    {
        // All ids are negative by now, so the setters stay quiet on a joystick that failed here.
        return 0;
    }
    InputEffectParams constant = RestingParams();
    joystick->ConstantForceEffect =
        PlatformCreateJoystickEffect(joystick->Device, INPUT_EFFECT_CONSTANT_FORCE, &constant);

    InputEffectParams triangle = RestingParams();
    triangle.magnitude = FULL_STRENGTH;
    triangle.period = VIBRATION_PERIOD;
    joystick->TriangleEffect =
        PlatformCreateJoystickEffect(joystick->Device, INPUT_EFFECT_TRIANGLE, &triangle);

    InputEffectParams friction = RestingParams();
    joystick->FrictionEffect =
        PlatformCreateJoystickEffect(joystick->Device, INPUT_EFFECT_FRICTION, &friction);
    // Says only that autocentring was turned off. The effects are not checked one by one; a
    // negative id just disables its setter.
    return 1;
}

void ReleaseForceFeedbackEffects(JoystickInfo* joystick)
{
    // Must come before the releases: once the ids are negative, the setters can no longer send
    // zero strength.
    ResetAllForceFeedback();
    ReleaseEffect(joystick, &joystick->TriangleEffect);
    ReleaseEffect(joystick, &joystick->ConstantForceEffect);
    ReleaseEffect(joystick, &joystick->SpareEffect);
    ReleaseEffect(joystick, &joystick->FrictionEffect);
}

void ResetAllForceFeedback()
{
    for (int i = 0; i < JoystickCount; ++i)
    {
        ResetForceFeedback(&JoystickTable[i]);
    }
}

void ResetForceFeedback(JoystickInfo* joystick)
{
    // Nothing is stopped outright; each effect is started again with zero strength.
    SetJoystickVibration(joystick, 0, 0.0f, 0, 0);
    SetJoystickConstantForce(joystick, 0.0f, 0.0f);
    SetJoystickFriction(joystick, 0.0f);
}

// The magnitude is already in device units up to 10000, unlike the fractions the other setters
// take, and the duration is in whole seconds. The unnamed parameter is ignored.
int SetJoystickVibration(JoystickInfo* joystick, int magnitude, float offset, int, int duration)
{
    if (joystick->TriangleEffect < 0)
    {
        return 0;
    }
    if (!std::isfinite(offset))
    {
        offset = 0.0f;
    }
    offset = offset < -1.0f ? -1.0f : (offset > 1.0f ? 1.0f : offset);
    // Widened first, because the absolute value of the lowest int does not fit in an int.
    int64_t size = std::llabs(static_cast<long long>(magnitude));
    InputEffectParams params{};
    params.magnitude = static_cast<int32_t>(size > FULL_STRENGTH ? FULL_STRENGTH : size);
    params.offset = static_cast<int32_t>(offset * FULL_STRENGTH);
    params.phase = 0;
    params.period = VIBRATION_PERIOD;
    params.duration = ToMicroseconds(duration);
    return PlatformStartJoystickEffect(joystick->Device, joystick->TriangleEffect, &params);
}

void SetJoystickConstantForce(JoystickInfo* joystick, float magnitude, float duration)
{
    if (joystick->ConstantForceEffect < 0)
    {
        return;
    }
    int32_t m = ScaleStrength(magnitude, FULL_STRENGTH);
    InputEffectParams params{};
    // The direction carries the sign and the magnitude the size: -0.5 gives -5000 and 5000.
    params.direction[0] = m;
    params.magnitude = m < 0 ? -m : m;
    params.duration = ToMicroseconds(std::isfinite(duration) ? duration : 0.0f);
    PlatformStartJoystickEffect(joystick->Device, joystick->ConstantForceEffect, &params);
}

void SetJoystickFriction(JoystickInfo* joystick, float coefficient)
{
    if (joystick->FrictionEffect < 0)
    {
        return;
    }
    int32_t c = ScaleStrength(coefficient, FULL_STRENGTH);
    InputEffectParams params{};
    params.positiveCoefficient = c;
    params.negativeCoefficient = c;
    params.positiveSaturation = FULL_STRENGTH;
    params.negativeSaturation = FULL_STRENGTH;
    params.deadBand = 0;
    // Friction has no end time, so it lasts until another call replaces it; a coefficient of 0
    // takes it away.
    params.duration = INPUT_EFFECT_INFINITE;
    PlatformStartJoystickEffect(joystick->Device, joystick->FrictionEffect, &params);
}
