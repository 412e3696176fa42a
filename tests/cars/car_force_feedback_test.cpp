// The local car's force feedback on the chosen joystick, as the scripted input backend records it.
#include "cars/car_force_feedback.h"

#include "input/force_feedback.h"
#include "input/scripted_input.h"
#include "objects/objects.h"
#include "race/players.h"
#include "race/race_clock.h"

#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t ALL_EFFECTS = EFFECT_TYPE_CONSTANT_FORCE | EFFECT_TYPE_TRIANGLE | EFFECT_TYPE_FRICTION;
// Speeds in these tests are game units a second; a third of this, 894.45, is the 10 mph of the
// flat floor case.
constexpr float THIRTY_MPH = 2683.363f;
// Surface 14 is corrugated (amplitude 3, wavelengths 70) with friction 0.7; 0 is flat with 1.0.
constexpr int32_t BUMPY = 14;
constexpr int32_t FLAT = 0;

// Two scripted joysticks are plugged in and the second, the only one with effects, is chosen. The
// car counts as on the floor, but no wheel touches a surface until a test calls OnSurface, and no
// impact is set.
class CarForceFeedbackTest : public ScriptedInputTest
{
protected:
    Player player = {};
    GameObject body = {};

    void SetUp() override
    {
        // Saved before anything is written, since the tests change the frame time and the
        // vibration timer inside the joystick table.
        saved.Keep(FrameTime);
        saved.Keep(JoystickTable);
        saved.KeepRandomStates();
        FrameTime = 0.1f;
        StartScriptedInput({ScriptedJoystick{"Keyboard-less", 2, 4, 0, 0, 0},
                            ScriptedJoystick{"Wheel", 2, 4, 0, ALL_EFFECTS, 0}},
                           {});
        ASSERT_EQ(JoystickCount, 2);
        RegistrySettings.Joystick = 1;
        player.CarBody = &body;
        // With no rotation, the world axes of an impact normal are also the car's own axes.
        body.Body.Rotation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        player.Car.FloorContacts = 2;
        for (Wheel& w : player.Car.Wheels)
        {
            w.Flags = WHEEL_PRESENT;
            w.SurfaceIndex = -1;
        }
    }

    // Replaces all the wheel's flags, so an extra such as oil from an earlier call is gone unless
    // it is passed again.
    void OnSurface(int wheel, int32_t surface, uint32_t extra = 0)
    {
        player.Car.Wheels[wheel].Flags = WHEEL_PRESENT | WHEEL_CONTACT_FLOOR | extra;
        player.Car.Wheels[wheel].SurfaceIndex = surface;
    }

    // The effects started by one call, by kind.
    std::vector<ScriptedEffectStart> Starts(void (*call)(Player*))
    {
        // The backend's record of starts keeps growing, so only the entries added after this count
        // belong to the call.
        int before = PlatformScriptedEffectStartCount();
        call(&player);
        std::vector<ScriptedEffectStart> starts;
        for (int i = before; i < PlatformScriptedEffectStartCount(); ++i)
        {
            starts.push_back(*PlatformScriptedEffectStart(i));
        }
        return starts;
    }

    // The result points into the vector passed in, so it may be read only while that vector lives;
    // with a temporary, only a comparison with null in the same expression is valid.
    static const ScriptedEffectStart* Find(const std::vector<ScriptedEffectStart>& starts, int kind)
    {
        for (const ScriptedEffectStart& s : starts)
        {
            if (s.kind == kind)
            {
                return &s;
            }
        }
        return nullptr;
    }
};

TEST_F(CarForceFeedbackTest, GroundContactSetsVibrationFromCorrugationAndFrictionFromGripAndSpeed)
{
    struct Case
    {
        const char* what;
        // A surface of -1 keeps that pair of wheels off the floor.
        int32_t front, rear;
        uint32_t frontExtra;
        float speed, topSpeed;
        int32_t magnitude, offset; // vibration
        uint32_t duration;         // microseconds
        // The values fit 500 + 15000 x grip x speed / 30 mph: 15 mph on grip 0.7 gives 5250 + 500
        // = 5750, and 10 mph on grip 1.0 gives 5500. Exactly a quarter of a given top speed leaves
        // only the 500.
        int32_t friction;
    } cases[] = {
        // Sa = 0.5 x 0.5 x (3 + 3) = 1.5; Sw = 0.5 x 0.25 x (70 + 70) = 17.5, so t = 0.35.
        {"front wheels on the bumps at 15 mph", BUMPY, -1, 0, THIRTY_MPH / 2, 0.0f, 4500, 750, 350000000, 5750},
        {"oil on one front wheel", BUMPY, -1, WHEEL_ON_OIL, THIRTY_MPH / 2, 0.0f, 4500, 750, 350000000, 3387},
        // Only the front pair stiffens the wheel; the rear pair shakes it.
        {"rear wheels on the bumps", -1, BUMPY, 0, THIRTY_MPH / 2, 0.0f, 4500, 750, 350000000, 500},
        {"flat floor at the quarter top speed", FLAT, FLAT, 0, 1000.0f, 4000.0f, 0, 0, 0, 500},
        {"flat floor at 10 mph", FLAT, FLAT, 0, 894.45435f, 0.0f, 0, 0, 0, 5500},
    };
    for (const Case& k : cases)
    {
        for (int w = 0; w < CAR_WHEEL_COUNT; ++w)
        {
            // Wheels 0 and 1 are the front pair, the rest the rear.
            const int32_t surface = w < 2 ? k.front : k.rear;
            if (surface >= 0)
            {
                OnSurface(w, surface, w == 0 ? k.frontExtra : 0);
            }
            else
            {
                // Clears the contact left by the previous case. The old surface index stays
                // behind, so the result also shows that a wheel without floor contact is not
                // counted.
                player.Car.Wheels[w].Flags = WHEEL_PRESENT;
            }
        }
        player.Ai.Speed = k.speed;
        player.Ai.TopSpeed = k.topSpeed;
        // The previous case may have left 0.35 s on the timer, which would hold back this case's
        // vibration and fail the assertion below.
        JoystickTable[1].VibrationTimer = 0.0f;
        std::vector<ScriptedEffectStart> starts = Starts(UpdateForceFeedback);
        for (const ScriptedEffectStart& s : starts)
        {
            EXPECT_EQ(s.device, JoystickTable[1].Device) << k.what;
        }
        const ScriptedEffectStart* v = Find(starts, INPUT_EFFECT_TRIANGLE);
        const ScriptedEffectStart* f = Find(starts, INPUT_EFFECT_FRICTION);
        ASSERT_TRUE(v && f) << k.what;
        EXPECT_EQ(v->params.magnitude, k.magnitude) << k.what;
        EXPECT_NEAR(std::abs(v->params.offset), k.offset, 1) << k.what;
        // The duration is handed over in whole seconds, so 0.35 s comes out near 350 s.
        EXPECT_NEAR(v->params.duration, k.duration, 1000000) << k.what;
        EXPECT_NEAR(f->params.positiveCoefficient, k.friction, 1) << k.what;
        // The body carries no impact strength here, so there is no knock to pull the wheel.
        EXPECT_EQ(Find(starts, INPUT_EFFECT_CONSTANT_FORCE), nullptr) << k.what;
    }
}

TEST_F(CarForceFeedbackTest, TheVibrationIsRestartedOnlyWhenItsTimeHasRunOut)
{
    OnSurface(0, BUMPY);
    OnSurface(1, BUMPY);
    player.Ai.Speed = THIRTY_MPH / 2;
    // t = 0.35 s: restarted in the first frame, and again once four frames of 0.1 s have used it.
    const bool started[] = {true, false, false, false, false, true};
    // The timer is tested before the frame's time comes off it: 0.35 s is set by the first call,
    // the fifth uses up the last 0.05 s without a start, and the sixth starts the effect.
    for (bool expected : started)
    {
        EXPECT_EQ(Find(Starts(UpdateForceFeedback), INPUT_EFFECT_TRIANGLE) != nullptr, expected);
    }
    // A flat floor gives a period of 0, so the effect is started every frame.
    OnSurface(0, FLAT);
    OnSurface(1, FLAT);
    // The sixth call above has just set the timer again, so it is cleared to let the flat floor
    // take effect at once.
    JoystickTable[1].VibrationTimer = 0.0f;
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_NE(Find(Starts(UpdateForceFeedback), INPUT_EFFECT_TRIANGLE), nullptr) << frame;
    }
}

TEST_F(CarForceFeedbackTest, InTheAirTheVibrationAndPullStopAndTheFrictionIsLightOnAnySurface)
{
    for (int32_t surface : {FLAT, BUMPY})
    {
        OnSurface(0, surface);
        // This alone puts the car in the air: wheel 0 keeps its contact flag and surface, yet
        // neither may change the result.
        player.Car.FloorContacts = 0;
        player.Ai.Speed = THIRTY_MPH;
        // A vibration still running must not delay the stop, and its timer must end at 0.
        JoystickTable[1].VibrationTimer = 0.5f;
        std::vector<ScriptedEffectStart> starts = Starts(UpdateForceFeedback);
        // Effects are stopped by starting them again at magnitude 0, so all three kinds are
        // expected. The count is asserted first because the lines below read the found starts
        // without a null check.
        ASSERT_EQ(starts.size(), 3u) << surface;
        EXPECT_EQ(Find(starts, INPUT_EFFECT_TRIANGLE)->params.magnitude, 0) << surface;
        EXPECT_EQ(Find(starts, INPUT_EFFECT_CONSTANT_FORCE)->params.magnitude, 0) << surface;
        EXPECT_EQ(Find(starts, INPUT_EFFECT_FRICTION)->params.positiveCoefficient, 500) << surface;
        EXPECT_EQ(JoystickTable[1].VibrationTimer, 0.0f) << surface;
    }
}

TEST_F(CarForceFeedbackTest, ALandingKnockPullsAwayFromTheSideHit)
{
    OnSurface(0, FLAT);
    struct Case
    {
        float impulse;
        Vector normal;
        bool knock;
        // Its size grows with the impulse, 134.17 giving 5000 and twice that 10000. Its sign is
        // opposite to the normal's x, and an x of 0 comes out positive.
        int32_t direction;
        uint32_t duration;
    } cases[] = {
        {8.944544f, {-1.0f, 0.0f, 0.0f}, false, 0, 0},
        {134.16815f, {-1.0f, 0.0f, 0.0f}, true, 5000, 500000},
        {134.16815f, {1.0f, 0.0f, 0.0f}, true, -5000, 0},
        {268.3363f, {0.0f, 0.0f, -1.0f}, true, 10000, 500000},
    };
    for (const Case& k : cases)
    {
        body.Body.ImpactStrength = k.impulse;
        body.Body.ImpactPlane = {k.normal.x, k.normal.y, k.normal.z, 0.0f};
        const ScriptedEffectStart* pull = nullptr;
        std::vector<ScriptedEffectStart> starts = Starts(UpdateForceFeedback);
        pull = Find(starts, INPUT_EFFECT_CONSTANT_FORCE);
        // The weakest impulse, 8.94, must start no constant force at all, not one of size 0.
        ASSERT_EQ(pull != nullptr, k.knock) << k.impulse;
        if (pull)
        {
            EXPECT_NEAR(pull->params.direction[0], k.direction, 1) << k.impulse;
            EXPECT_NEAR(pull->params.duration, k.duration, 1) << k.impulse;
        }
    }
}

TEST_F(CarForceFeedbackTest, NothingIsFeltOnTheKeyboardOrAJoystickWithoutForceFeedback)
{
    OnSurface(0, BUMPY);
    player.Ai.Speed = THIRTY_MPH;
    // -1 chooses no joystick, and 0 is the one set up without effects; the bumps and speed would
    // be felt on joystick 1.
    for (int32_t chosen : {-1, 0})
    {
        RegistrySettings.Joystick = chosen;
        EXPECT_TRUE(Starts(UpdateForceFeedback).empty()) << chosen;
        EXPECT_TRUE(Starts(StopForceFeedback).empty()) << chosen;
    }
}

TEST_F(CarForceFeedbackTest, StoppingCentresTheChosenJoystickOnTheLastSteering)
{
    // Steering of -127 becomes an offset of -10000 on a triangle of magnitude 0: a steady position
    // without any shaking.
    player.Controls.PreviousSteering = -127;
    std::vector<ScriptedEffectStart> starts = Starts(StopForceFeedback);
    ASSERT_EQ(starts.size(), 3u);
    for (const ScriptedEffectStart& s : starts)
    {
        EXPECT_EQ(s.device, JoystickTable[1].Device);
        EXPECT_EQ(s.params.magnitude, 0);
        // Stopping takes the friction away entirely, while a car in the air keeps 500.
        EXPECT_EQ(s.params.positiveCoefficient, 0);
    }
    EXPECT_EQ(Find(starts, INPUT_EFFECT_TRIANGLE)->params.offset, -10000);
}
} // namespace
