/*
 * Checks how vibration, pull and friction requests become effect parameters on scripted joysticks,
 * and how those effects are created, reset and freed. The scripted platform logs each effect start
 * and counts the live effects of each device, and the tests read both. StartScriptedInput already
 * creates the effects but starts none, so a test may expect a total straight after it. Later calls
 * are measured against a count taken beforehand, because the log keeps growing.
 */
#include "input/force_feedback.h"

#include "scripted_input.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using ForceFeedback = ScriptedInputTest;

constexpr uint32_t ALL_EFFECTS =
    EFFECT_TYPE_CONSTANT_FORCE | EFFECT_TYPE_TRIANGLE | EFFECT_TYPE_FRICTION;

// The newest entry of the start log, or null while nothing has been started.
const ScriptedEffectStart* LastStart()
{
    int n = PlatformScriptedEffectStartCount();
    return n ? PlatformScriptedEffectStart(n - 1) : nullptr;
}
} // namespace

TEST_F(ForceFeedback, SettersScaleTheirArgumentsIntoTheEffects)
{
    struct Case
    {
        const char* name;
        std::function<void(JoystickInfo*)> call;
        int kind;
        InputEffectParams expected;
    };
    // The period is always expected to be 1000, because the setter's fourth argument does not
    // change it. Fields that are not set here stay zero, so one set of comparisons serves all
    // three kinds of effect.
    auto vibration = [](int32_t magnitude, int32_t offset, uint32_t duration)
    {
        InputEffectParams p{};
        p.magnitude = magnitude;
        p.offset = offset;
        p.period = 1000;
        p.duration = duration;
        return p;
    };
    auto constant = [](int32_t direction, int32_t magnitude, uint32_t duration)
    {
        InputEffectParams p{};
        p.direction[0] = direction;
        p.magnitude = magnitude;
        p.duration = duration;
        return p;
    };
    auto friction = [](int32_t coefficient)
    {
        InputEffectParams p{};
        p.positiveCoefficient = p.negativeCoefficient = coefficient;
        p.positiveSaturation = p.negativeSaturation = 10000;
        p.duration = INPUT_EFFECT_INFINITE;
        return p;
    };
    // Strengths are scaled by 10000 and limited to full strength, and seconds become microseconds.
    // A pull of -0.25 for 1.5 seconds gives direction -2500, magnitude 2500 and duration 1500000;
    // a pull of 4 stops at 10000. A negative duration becomes 0, and so does an offset that is not
    // a number.
    const Case cases[] = {
        {"an offset of 3 gives full strength",
         [](JoystickInfo* j) { SetJoystickVibration(j, 2000, 3.0f, 50, 2); }, INPUT_EFFECT_TRIANGLE,
         vibration(2000, 10000, 2000000)},
        {"a negative magnitude and offset; the period stays",
         [](JoystickInfo* j) { SetJoystickVibration(j, -7000, -0.5f, 123, 1); },
         INPUT_EFFECT_TRIANGLE, vibration(7000, -5000, 1000000)},
        {"an offset that is not a number is none",
         [](JoystickInfo* j) { SetJoystickVibration(j, 100, NAN, 0, 0); }, INPUT_EFFECT_TRIANGLE,
         vibration(100, 0, 0)},
        {"the pull's sign is its direction",
         [](JoystickInfo* j) { SetJoystickConstantForce(j, -0.25f, 1.5f); },
         INPUT_EFFECT_CONSTANT_FORCE, constant(-2500, 2500, 1500000)},
        {"a pull past full strength is full strength",
         [](JoystickInfo* j) { SetJoystickConstantForce(j, 4.0f, -1.0f); },
         INPUT_EFFECT_CONSTANT_FORCE, constant(10000, 10000, 0)},
        {"friction", [](JoystickInfo* j) { SetJoystickFriction(j, 0.3f); }, INPUT_EFFECT_FRICTION,
         friction(3000)},
    };
    StartScriptedInput({TestPad()}, {});
    ASSERT_EQ(JoystickCount, 1);
    for (const Case& c : cases)
    {
        int before = PlatformScriptedEffectStartCount();
        c.call(&JoystickTable[0]);
        // Stops the test unless the call started exactly one effect. Otherwise LastStart could
        // return null or the entry of an earlier case.
        ASSERT_EQ(PlatformScriptedEffectStartCount(), before + 1) << c.name;
        const ScriptedEffectStart* s = LastStart();
        EXPECT_EQ(s->kind, c.kind) << c.name;
        EXPECT_EQ(s->params.direction[0], c.expected.direction[0]) << c.name;
        EXPECT_EQ(s->params.magnitude, c.expected.magnitude) << c.name;
        EXPECT_EQ(s->params.offset, c.expected.offset) << c.name;
        EXPECT_EQ(s->params.period, c.expected.period) << c.name;
        EXPECT_EQ(s->params.positiveCoefficient, c.expected.positiveCoefficient) << c.name;
        EXPECT_EQ(s->params.negativeSaturation, c.expected.negativeSaturation) << c.name;
        EXPECT_EQ(s->params.duration, c.expected.duration) << c.name;
    }
}

TEST_F(ForceFeedback, ResetStopsAllThreeEffects)
{
    StartScriptedInput({TestPad(), TestPad("Second")}, {});
    ResetAllForceFeedback();
    // Two joysticks with three effects each. The total can be exact because setting up the input
    // starts none.
    ASSERT_EQ(PlatformScriptedEffectStartCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const ScriptedEffectStart* s = PlatformScriptedEffectStart(i);
        // Starts 0 to 2 belong to the first joystick and 3 to 5 to the second: one device is
        // finished before the next begins.
        EXPECT_EQ(s->device, i / 3);
        EXPECT_EQ(s->params.magnitude, 0);
        EXPECT_EQ(s->params.positiveCoefficient, 0);
    }
    EXPECT_EQ(PlatformScriptedEffectStart(0)->params.duration, 0u);
}

TEST_F(ForceFeedback, JoysticksWithoutSomeEffectsHaveNoneOfThose)
{
    struct Case
    {
        const char* name;
        uint32_t effects;
        int created;
        int starts; // of vibration, pull and friction
    };
    const Case cases[] = {
        {"no force feedback", 0, 0, 0},
        {"vibration only", EFFECT_TYPE_TRIANGLE, 1, 1},
        {"everything", ALL_EFFECTS, 1, 3},
    };
    for (const Case& c : cases)
    {
        StartScriptedInput({ScriptedJoystick{"Pad", 2, 4, 0, c.effects, 0}}, {});
        JoystickInfo* j = &JoystickTable[0];
        EXPECT_EQ(j->EffectMask, c.effects) << c.name;
        // Creation reports success as soon as one effect could be made, so vibration alone already
        // gives 1.
        EXPECT_EQ(CreateForceFeedbackEffects(j), c.created) << c.name;
        // All three setters are called in each case. One whose effect the joystick lacks must
        // start nothing, so vibration only gives one start out of three calls.
        int before = PlatformScriptedEffectStartCount();
        SetJoystickVibration(j, 1, 0.0f, 0, 1);
        SetJoystickConstantForce(j, 0.5f, 1.0f);
        SetJoystickFriction(j, 0.5f);
        EXPECT_EQ(PlatformScriptedEffectStartCount() - before, c.starts) << c.name;
        ReleaseInput();
    }
}

TEST_F(ForceFeedback, ReleasingInputResetsAndFreesEveryEffect)
{
    StartScriptedInput({TestPad()}, {});
    ASSERT_EQ(PlatformScriptedLiveEffectCount(0), 3);
    ReleaseInput();
    EXPECT_EQ(PlatformScriptedLiveEffectCount(0), 0);
    // The log outlives the release of the input. Its three entries are the resets, as nothing was
    // started before.
    EXPECT_EQ(PlatformScriptedEffectStartCount(), 3) << "each effect put to rest first";
}

TEST_F(ForceFeedback, CreatingTheEffectsAgainReleasesTheFirstOnes)
{
    StartScriptedInput({TestPad()}, {});
    JoystickInfo* j = &JoystickTable[0];
    ASSERT_EQ(PlatformScriptedLiveEffectCount(0), 3);
    for (int again = 0; again < 2; ++again)
    {
        EXPECT_EQ(CreateForceFeedbackEffects(j), 1);
        // Still three, not six or nine: each call has to free the effects it replaces, or they
        // would pile up on the device.
        EXPECT_EQ(PlatformScriptedLiveEffectCount(0), 3) << again;
    }
    // The new ones are the ones in use.
    int before = PlatformScriptedEffectStartCount();
    SetJoystickVibration(j, 1, 0.0f, 0, 1);
    SetJoystickConstantForce(j, 0.5f, 1.0f);
    SetJoystickFriction(j, 0.5f);
    EXPECT_EQ(PlatformScriptedEffectStartCount() - before, 3);
    ReleaseInput();
    EXPECT_EQ(PlatformScriptedLiveEffectCount(0), 0);
}
