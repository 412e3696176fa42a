// The car handlers' timers, effects, start boost, pickup spin and target lock on a car of its
// own, heard through the offline mixer where they make a sound.
#include "cars/car_handlers.h"

#include "cars/car.h"
#include "objects/car_behaviours.h"
#include "objects/objects.h"
#include "objects/weapons.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/replay.h"
#include "render/render_settings.h"
#include "sound/sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Calls the car handlers and their update helpers directly on one hand-built car, then checks the
// fields they changed and the calls counted in WeaponCalls and CarBehaviourCalls. The fixture ties
// player, car and body together and puts the shared race, replay and render globals into a known
// state before a test runs. Tests then set an input such as speed, countdown or contacts, run a
// frame of FrameTime seconds, and compare. Many go through several frames in sequence, where each
// expectation depends on the state the earlier calls left. Sounds are checked by searching the
// mixer's channels for the sample.
constexpr float MPH = 89.445435f;

class CarHandlersTest : public SoundFixture
{
protected:
    Player player{};
    GameObject body{};
    CarModels models{};

    void SetUp() override
    {
        SoundFixture::SetUp();
        // Handed over before the assignments below overwrite them; a global that a new test
        // changes belongs in this list too.
        saved.Keep(CurrentGame);
        saved.Keep(CountdownTime);
        saved.Keep(WatchingReplay);
        saved.Keep(LocalPlayer);
        saved.Keep(RenderSettings);
        saved.Keep(WeaponCalls);
        saved.Keep(CarBehaviourCalls);
        // The call counts start at zero here, so a test can expect exact totals.
        WeaponCalls = WeaponCallRecord{};
        CarBehaviourCalls = CarBehaviourCallRecord{};
        CurrentGame = CurrentGameRecord{};
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CountdownTime = 0;
        WatchingReplay = 0;
        RenderSettings.EnvFlag = 0;
        // Most expected times are multiples of this step; a test that needs a finer one sets its
        // own.
        FrameTime = 0.02f;

        player.Type = PLAYER_TYPE_LOCAL;
        player.Slot = 3;
        // The helpers take a Car, a Player or a GameObject, so the links must lead to the same car
        // from each of them: player to body, car to body, and body back to its owner.
        player.CarBody = &body;
        player.Car.Body = &body;
        player.CameraNode = -1;
        player.LastCameraNode = -1;
        InitCar(&player.Car);
        // Set after InitCar, so nothing it writes can replace the models, the roll matrix or the
        // aerial growth the tests count from.
        player.Car.Models = &models;
        player.Car.EnvRollMatrix = Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        models.AerialLength = 60.0f;
        player.Car.AerialGrowth = 0.2f;
        body.Owner = &player;
        // Mass and inverse mass must stay reciprocal: 2 and 0.5.
        body.Body.Mass = 2.0f;
        body.Body.InvMass = 0.5f;
        // The rows are right, up and look, so the car faces +x. A push along its look row
        // therefore shows up in Impulse.x alone.
        body.Body.Rotation = Matrix{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
        // Beside the camera: every sound is heard at the level it asks for.
        body.Body.Position = {0, 0, 100};
        // Equal positions mean the car has not moved this frame, until a test sets them apart.
        body.Body.OldPosition = body.Body.Position;
        body.Body.LastSurface = -1;
        LocalPlayer = &player;
    }

    // Velocity along +x is straight ahead for the rotation set above, so this is forward speed.
    void SetSpeed(float unitsPerSecond)
    {
        body.Body.Velocity = {unitsPerSecond, 0.0f, 0.0f};
    }

    // Channels that play this sample now, and the volume of the last of them.
    static int Playing(int sample, int* volume = nullptr)
    {
        int n = 0;
        for (int i = 0; i < ChannelCount; ++i)
        {
            const SoundChannel& ch = SoundChannels[i];
            // A matching sample number is not enough: the channel must also hold a handle and
            // report that it is playing.
            if (ch.Sample == sample && ch.Handle >= 0 && StatusOf(&ch) == SOUND_STATUS_PLAYING)
            {
                ++n;
                // With no match the caller's volume is left untouched, so it has to be set
                // beforehand.
                if (volume)
                {
                    *volume = Voice(&ch).volume;
                }
            }
        }
        return n;
    }
};

// Standing still clears and arms both timers. Passing a threshold stops and disarms its timer, and
// the best time changes only if there was none or the new one is shorter. Slowing to 10 mph after
// a finished run does not arm them again; that takes a full stop.
TEST_F(CarHandlersTest, AccelerationTimesRunFromStandstillAndKeepTheBest)
{
    Car& car = player.Car;
    // The speed fed in for one frame and the state expected right after it. Rows build on each
    // other, so their order matters.
    struct Row
    {
        float mph;
        float timer15, best15, timer25, best25;
        int armed15, armed25;
    };
    // Frames of 0.02 s: from rest to 15 mph in 0.06 s, to 25 in 0.1 s; a slower second run
    // keeps the first best times, a faster third one takes its own.
    const Row rows[] = {
        {0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 1, 1},    {5.0f, 0.02f, -1.0f, 0.02f, -1.0f, 1, 1},
        {14.0f, 0.04f, -1.0f, 0.04f, -1.0f, 1, 1}, {16.0f, 0.06f, 0.06f, 0.06f, -1.0f, 0, 1},
        {24.0f, 0.06f, 0.06f, 0.08f, -1.0f, 0, 1}, {26.0f, 0.06f, 0.06f, 0.1f, 0.1f, 0, 0},
        {10.0f, 0.06f, 0.06f, 0.1f, 0.1f, 0, 0},   {0.0f, 0.0f, 0.06f, 0.0f, 0.1f, 1, 1},
        {10.0f, 0.02f, 0.06f, 0.02f, 0.1f, 1, 1},  {10.0f, 0.04f, 0.06f, 0.04f, 0.1f, 1, 1},
        {10.0f, 0.06f, 0.06f, 0.06f, 0.1f, 1, 1},  {30.0f, 0.08f, 0.06f, 0.08f, 0.08f, 0, 0},
        {0.0f, 0.0f, 0.06f, 0.0f, 0.08f, 1, 1},    {30.0f, 0.02f, 0.02f, 0.02f, 0.02f, 0, 0},
    };
    // A negative best means no time has been set yet, so the first finished run is taken whatever
    // its length.
    car.Best15Mph = -1.0f;
    car.Best25Mph = -1.0f;
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& r = rows[i];
        // Converts mph to units per second: 16 mph becomes about 1431.
        SetSpeed(r.mph / 0.01118f);
        UpdateCarAccelTiming(&car);
        EXPECT_NEAR(car.Timer15Mph, r.timer15, 1e-5f) << i;
        EXPECT_NEAR(car.Best15Mph, r.best15, 1e-5f) << i;
        EXPECT_NEAR(car.Timer25Mph, r.timer25, 1e-5f) << i;
        EXPECT_NEAR(car.Best25Mph, r.best25, 1e-5f) << i;
        EXPECT_EQ(car.Timing15MphArmed, r.armed15) << i;
        EXPECT_EQ(car.Timing25MphArmed, r.armed25) << i;
    }
}

// The first forward press in the countdown leaves a mark, and the frame with the countdown at zero
// turns it into a push. The window is open at both ends: 801 and 899 ms earn the boost, 800 and
// 900 do not.
TEST_F(CarHandlersTest, StartBoostComesOnlyFromAThrottlePressJustBeforeTheStart)
{
    struct Case
    {
        const char* name;
        int32_t type;
        uint32_t firstPress; // countdown ms left; 0 none
        uint32_t secondPress;
        bool boost;
    };
    const Case cases[] = {
        {"850 ms before", PLAYER_TYPE_LOCAL, 850, 0, true},
        {"801 ms before", PLAYER_TYPE_LOCAL, 801, 0, true},
        {"899 ms before", PLAYER_TYPE_LOCAL, 899, 0, true},
        {"800 ms before", PLAYER_TYPE_LOCAL, 800, 0, false},
        {"900 ms before", PLAYER_TYPE_LOCAL, 900, 0, false},
        {"only the first press counts", PLAYER_TYPE_LOCAL, 1500, 850, false},
        {"never pressed", PLAYER_TYPE_LOCAL, 0, 0, false},
        {"a computer car", PLAYER_TYPE_COMPUTER, 850, 0, false},
        {"a remote car", PLAYER_TYPE_REMOTE, 850, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        player.Type = c.type;
        player.StartBoostMark = 0;
        body.Body.Impulse = {0, 0, 0};
        // A zero entry means no press and is skipped, so the handler sees no countdown frame for
        // it.
        for (uint32_t press : {c.firstPress, c.secondPress})
        {
            if (press)
            {
                CountdownTime = press;
                // Negative throttle is forward; the reverse press at the end of the test uses
                // +127.
                player.Controls.PreviousThrottle = -127;
                UpdateCarEffects(&player);
                // Let go before the start frame, so the push there comes from the recorded mark
                // and not from a throttle still held.
                player.Controls.PreviousThrottle = 0;
            }
        }
        CountdownTime = 0;
        UpdateCarEffects(&player);
        // An impulse of mass times 5 mph adds 5 mph to the car: 2 * 5 * 89.445 is about 894.5.
        const float push = c.boost ? body.Body.Mass * 5.0f * MPH : 0.0f;
        EXPECT_NEAR(body.Body.Impulse.x, push, 1e-3f) << "along the look row";
        EXPECT_NEAR(body.Body.Impulse.z, 0.0f, 1e-3f);
        EXPECT_EQ(player.StartBoostMark, 0u) << "the mark is used once";
        // Impulse is not cleared between these calls, so a second push would double the total.
        UpdateCarEffects(&player);
        EXPECT_NEAR(body.Body.Impulse.x, push, 1e-3f) << "and never again";
    }
    // A reverse press during the countdown is not a start.
    player.Type = PLAYER_TYPE_LOCAL;
    // 850 ms lies inside the window, so the sign of the throttle alone decides this case.
    CountdownTime = 850;
    player.Controls.PreviousThrottle = 127;
    UpdateCarEffects(&player);
    EXPECT_EQ(player.StartBoostMark, 0u);
}

// HitTimer counts up while the others run down. In one 0.02 s frame brightness moves 40 towards
// zero, and growth gains 0.02, giving a section length of 0.22 * 60 = 13.2.
TEST_F(CarHandlersTest, EffectTimersRunDownAndTheAerialGrowsToItsFullLength)
{
    Car& car = player.Car;
    models.PartFlags = CAR_PART_AERIAL;
    car.ZappedTimer = 0.05f;
    car.AddedBrightness = 100;
    car.PuttyBombProtection = 0.03f;
    // Shorter than one frame, so the timer must stop at exactly zero and not go to -0.01.
    car.TagImmunity = 0.01f;
    car.HitTimer = 0.0f;
    UpdateCarEffects(&player);
    EXPECT_NEAR(car.ZappedTimer, 0.03f, 1e-6f);
    EXPECT_EQ(car.AddedBrightness, 60);
    EXPECT_NEAR(car.PuttyBombProtection, 0.01f, 1e-6f);
    EXPECT_EQ(car.TagImmunity, 0.0f);
    EXPECT_NEAR(car.HitTimer, 0.02f, 1e-6f);
    EXPECT_NEAR(car.AerialGrowth, 0.22f, 1e-6f);
    EXPECT_NEAR(car.Aerial.SectionLength, 0.22f * 60.0f, 1e-4f);
    // Four more seconds, long enough for each countdown to reach its floor and for growth to meet
    // its cap of 1. HitTimer has no cap in this range: 201 frames give 4.02.
    for (int i = 0; i < 200; ++i)
    {
        UpdateCarEffects(&player);
    }
    EXPECT_EQ(car.ZappedTimer, CAR_ZAPPED_IDLE) << "floored where it rests";
    EXPECT_EQ(car.AddedBrightness, 0);
    EXPECT_EQ(car.PuttyBombProtection, 0.0f);
    EXPECT_NEAR(car.HitTimer, 4.02f, 1e-4f);
    EXPECT_EQ(car.AerialGrowth, 1.0f);
    EXPECT_EQ(car.Aerial.SectionLength, 60.0f);

    // From -50 it goes to -10, then stops at 0 and does not overshoot to 30.
    car.AddedBrightness = -50;
    UpdateCarEffects(&player);
    EXPECT_EQ(car.AddedBrightness, -10) << "a darkened car lightens back";
    UpdateCarEffects(&player);
    EXPECT_EQ(car.AddedBrightness, 0);

    // The putty bomb holds the aerial as the bomb left it.
    car.PuttyBombCarried = 1;
    // Growth is already full, so a normal update would write 60 here; any other value shows
    // whether the length was held.
    car.Aerial.SectionLength = 5.0f;
    UpdateCarEffects(&player);
    EXPECT_EQ(car.Aerial.SectionLength, 5.0f);
}

TEST_F(CarHandlersTest, TheEnvironmentRollTurnsWithTheCarsMovementOnlyWhenMappingIsOn)
{
    Car& car = player.Car;
    body.Body.OldPosition = {0, 0, 100};
    // Both calls below see the same 4096-unit move, so the flag is the only difference between
    // them.
    body.Body.Position = {4096, 0, 100};
    UpdateCarEffects(&player);
    EXPECT_EQ(car.EnvRollMatrix.up.y, 1.0f) << "mapping off: no roll";
    RenderSettings.EnvFlag = 1;
    UpdateCarEffects(&player);
    // A quarter of 16384 units along x rolls a quarter turn about x.
    EXPECT_NEAR(car.EnvRollMatrix.up.y, 0.0f, 1e-5f);
    // The absolute value leaves the direction of the roll open. The right row is the axis of the
    // roll, so it stays as it was.
    EXPECT_NEAR(std::fabs(car.EnvRollMatrix.up.z), 1.0f, 1e-5f);
    EXPECT_NEAR(car.EnvRollMatrix.right.x, 1.0f, 1e-5f);
}

// A request waits until the car has no floor contacts, then becomes the armed state. The next
// frame with a contact strikes and disarms.
TEST_F(CarHandlersTest, AGroundPoundArmsInTheAirAndStrikesOnLanding)
{
    Car& car = player.Car;
    // Positive y is downwards, so this is a falling speed, and the strike must pass it on.
    body.Body.Velocity = {0, 1500, 0};
    car.GroundPoundRequested = 1;
    car.FloorContacts = 2;
    UpdateCarEffects(&player);
    EXPECT_EQ(CarBehaviourCalls.GroundPoundCount, 0) << "still on the ground it was fired from";
    EXPECT_EQ(car.GroundPoundArmed, 0);
    car.FloorContacts = 0;
    UpdateCarEffects(&player);
    EXPECT_EQ(car.GroundPoundArmed, 1);
    EXPECT_EQ(car.GroundPoundRequested, 0);
    UpdateCarEffects(&player);
    EXPECT_EQ(CarBehaviourCalls.GroundPoundCount, 0) << "still in the air";
    car.FloorContacts = 1;
    UpdateCarEffects(&player);
    EXPECT_EQ(CarBehaviourCalls.GroundPoundCount, 1);
    EXPECT_EQ(CarBehaviourCalls.GroundPoundSlot, 3);
    EXPECT_EQ(CarBehaviourCalls.GroundPoundSpeed, 1500.0f);
    EXPECT_EQ(car.GroundPoundArmed, 0);
    UpdateCarEffects(&player);
    EXPECT_EQ(CarBehaviourCalls.GroundPoundCount, 1) << "once a landing";
}

TEST_F(CarHandlersTest, AHardLandingIsHeardAndTheLandingRecordCleared)
{
    StartSound(8);
    struct Case
    {
        float impulse;
        int volume; // 0: not heard
    };
    // Volume is a tenth of the impulse, cut to a whole number and capped at 127, and is heard only
    // above 500. The last row is far beyond the range of an int, so the cap has to come before the
    // conversion.
    const Case cases[] = {{500.0f, 0}, {500.5f, 50}, {900.0f, 90}, {5000.0f, 127}, {1e30f, 127}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.impulse);
        body.Body.ImpactStrength = c.impulse;
        UpdateCarEffects(&player);
        int volume = 0;
        EXPECT_EQ(Playing(SAMPLE_HIT2, &volume), c.volume ? 1 : 0);
        EXPECT_EQ(volume, c.volume);
        // Cleared for quiet landings too, so an old impact cannot sound in a later frame.
        EXPECT_EQ(body.Body.ImpactStrength, 0.0f);
        // Lets the sound finish, or the next case would count it as its own.
        PlayOut();
        UpdateSound();
    }
}

// Two rounds of twelve weapons are 24 steps over 4 s, ending where they began. The weapon is
// handed over in the frame that brings the time to zero.
TEST_F(CarHandlersTest, APickupSpinRunsTwiceRoundAndStopsOnTheChosenWeapon)
{
    player.ChosenWeapon = WEAPON_BALL;
    player.PickupSpinTime = 4.0f;
    FrameTime = 0.01f;
    float last = -1.0f;
    int wraps = 0;
    std::set<int> seen;
    while (player.PickupSpinTime > 0.0f)
    {
        // Checked before each update, so a gift in the final frame passes but an earlier one
        // fails.
        ASSERT_EQ(WeaponCalls.GiveCount, 0);
        UpdatePlayerPickupTimers(&player);
        const float v = player.SpinDisplayValue;
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 12.0f);
        // The value climbs within a round, so a drop means it went past 12 and back to 0.
        if (last >= 0.0f && v < last)
        {
            ++wraps;
        }
        if (last < 0.0f)
        {
            // The average step is 24 / 400 = 0.06 a frame, so a first step of 0.18 shows a spin
            // that starts fast and slows down.
            EXPECT_NEAR(v, float(WEAPON_BALL) + 0.18f, 0.01f) << "starts on the chosen weapon";
        }
        seen.insert(static_cast<int>(v));
        last = v;
    }
    EXPECT_EQ(wraps, 2) << "twice through all twelve";
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_NEAR(last, WEAPON_BALL, 1e-4f);
    EXPECT_EQ(WeaponCalls.GiveCount, 1);
    EXPECT_EQ(WeaponCalls.GivePlayer, &player);
    EXPECT_EQ(WeaponCalls.GiveWeapon, WEAPON_BALL);
    UpdatePlayerPickupTimers(&player);
    EXPECT_EQ(WeaponCalls.GiveCount, 1) << "given once";
}

// A choice outside the table is moved to its nearest end: 40 gives the last weapon, -7 the first.
// A replay game lets the spin run out without a gift, while watching a replay leaves the time
// where it was.
TEST_F(CarHandlersTest, APickupSpinGivesOnlyAWeaponOfTheTableAndNotInAReplay)
{
    struct Case
    {
        const char* name;
        int32_t chosen;
        int32_t gameType;
        int32_t watching;
        int given; // -1: nothing
        float timeLeft;
    };
    const Case cases[] = {
        {"in the table", WEAPON_GROUND_POUND, GAME_TYPE_SINGLE_RACE, 0, WEAPON_GROUND_POUND, 0.0f},
        {"past its end", 40, GAME_TYPE_SINGLE_RACE, 0, WEAPON_GROUND_POUND, 0.0f},
        {"the remote stand-in", WEAPON_REMOTE, GAME_TYPE_SINGLE_RACE, 0, WEAPON_GROUND_POUND, 0.0f},
        {"below its start", -7, GAME_TYPE_SINGLE_RACE, 0, WEAPON_SHOCKWAVE, 0.0f},
        {"a replay game", WEAPON_BALL, GAME_TYPE_REPLAY, 0, -1, 0.0f},
        {"a replay being watched", WEAPON_BALL, GAME_TYPE_SINGLE_RACE, 1, -1, 0.005f},
    };
    FrameTime = 0.01f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WeaponCalls = WeaponCallRecord{};
        player.ChosenWeapon = c.chosen;
        // Half a frame is left, so a single update ends the spin.
        player.PickupSpinTime = 0.005f;
        player.Ai.WeaponTimer = 3.0f;
        CurrentGame.GameType = c.gameType;
        WatchingReplay = c.watching;
        UpdatePlayerPickupTimers(&player);
        EXPECT_EQ(player.PickupSpinTime, c.timeLeft);
        EXPECT_EQ(WeaponCalls.GiveCount, c.given >= 0 ? 1 : 0);
        if (c.given >= 0)
        {
            EXPECT_EQ(WeaponCalls.GiveWeapon, c.given);
            EXPECT_EQ(player.Ai.WeaponTimer, 0.0f) << "the driver waits anew with the new weapon";
        }
    }
}

// Having no target counts as a target too: the dwell time grows while the search result matches
// the previous one, even if both are null, and restarts when it differs.
TEST_F(CarHandlersTest, TargetTrackingCountsHowLongTheTargetStaysTheSame)
{
    GameObject other{};
    player.HomingTarget = &other;
    // A nonzero start shows both that an idle update leaves the time alone and that starting to
    // track clears it.
    player.TargetDwellTime = 5.0f;
    UpdatePlayerPickupTimers(&player);
    EXPECT_EQ(WeaponCalls.TargetSearchCount, 0) << "no search while not tracking";
    EXPECT_EQ(player.TargetDwellTime, 5.0f);

    StartTargetTracking(&player);
    EXPECT_EQ(player.TargetTracking, 1);
    EXPECT_EQ(player.HomingTarget, nullptr);
    EXPECT_EQ(player.TargetDwellTime, 0.0f);
    // The search finds none each frame: the same target, so the dwell grows.
    for (int i = 0; i < 3; ++i)
    {
        UpdatePlayerPickupTimers(&player);
    }
    EXPECT_EQ(WeaponCalls.TargetSearchCount, 3);
    EXPECT_NEAR(player.TargetDwellTime, 0.06f, 1e-6f);
    // A target the search no longer finds restarts the count.
    player.HomingTarget = &other;
    // The target goes from other to null in this update, so the time restarts at 0 without adding
    // this frame.
    UpdatePlayerPickupTimers(&player);
    EXPECT_EQ(player.HomingTarget, nullptr);
    EXPECT_EQ(player.TargetDwellTime, 0.0f);

    player.HomingTarget = &other;
    StopTargetTracking(&player);
    EXPECT_EQ(player.TargetTracking, 0);
    EXPECT_EQ(player.HomingTarget, nullptr);
    EXPECT_EQ(player.TargetDwellTime, 0.0f);
}

// Each part of a handler is recognised by a trace it leaves, so the fields are first set to values
// that part would change.
TEST_F(CarHandlersTest, EveryHandlerStartsTheFrameAndRunsItsOwnParts)
{
    struct Case
    {
        const char* name;
        int32_t type;
        void (*handler)(GameObject*);
        bool timesAcceleration;
        bool tracksTheCar;
        bool flipsRatios;
    };
    const Case cases[] = {
        {"local", PLAYER_TYPE_LOCAL, LocalCarUpdate, true, true, false},
        {"front end", PLAYER_TYPE_FRONT_END, LocalCarUpdate, true, true, false},
        {"remote", PLAYER_TYPE_REMOTE, RemoteCarUpdate, false, true, false},
        {"computer", PLAYER_TYPE_COMPUTER, ComputerCarUpdate, false, false, false},
        {"ghost", PLAYER_TYPE_GHOST, GhostCarUpdate, false, false, false},
        {"replay", PLAYER_TYPE_REPLAY, ReplayCarUpdate, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CarBehaviourCalls = CarBehaviourCallRecord{};
        player.Type = c.type;
        // Two different nodes, so the test can tell that the current one moved into LastCameraNode
        // before being reset.
        player.CameraNode = 7;
        player.LastCameraNode = 2;
        body.CameraDistanceFactor = 0.25f;
        // With the car at rest, acceleration timing arms this flag, so a 1 afterwards shows that
        // it ran.
        player.Car.Timing15MphArmed = 0;
        player.Car.HitTimer = 0.0f;
        // A standing car measures 0, so a remaining -1 means the handler did not track it.
        player.Ai.Speed = -1.0f;
        // Upright with the ratios of a car that was upside down: only the replay turns them.
        player.Car.Type = REVERSIBLE_CAR_TYPE;
        for (Wheel& w : player.Car.Wheels)
        {
            w.SteerRatio = 1.0f;
            w.EngineRatio = 1.0f;
        }
        SetSpeed(0.0f);
        c.handler(&body);
        EXPECT_EQ(player.LastCameraNode, 7);
        EXPECT_EQ(player.CameraNode, -1) << "a trigger puts it back this frame";
        EXPECT_EQ(body.CameraDistanceFactor, 1.0f);
        EXPECT_EQ(player.Car.HitTimer, FrameTime) << "effects run for every car";
        EXPECT_EQ(CarBehaviourCalls.WobbleCount, 1);
        EXPECT_EQ(CarBehaviourCalls.WobbleCar, &player.Car);
        EXPECT_EQ(player.Car.Timing15MphArmed, c.timesAcceleration ? 1 : 0);
        // The tracking measures the car's speed as it goes.
        EXPECT_EQ(player.Ai.Speed, c.tracksTheCar ? 0.0f : -1.0f);
        EXPECT_EQ(player.Car.Wheels[0].SteerRatio, c.flipsRatios ? -1.0f : 1.0f);
    }
    // Its owner is null and its distance factor starts at 0. A handler that went on would set the
    // factor to 1, as in the cases above.
    GameObject ownerless{};
    LocalCarUpdate(&ownerless);
    EXPECT_EQ(ownerless.CameraDistanceFactor, 0.0f) << "a body without a player is left alone";
}
} // namespace
