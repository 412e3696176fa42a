// A car's engine, scrape, skid and servo sounds as the offline mixer plays them.
#include "cars/car_sounds.h"

#include "cars/car.h"
#include "level/level_load.h"
#include "objects/objects.h"
#include "race/players.h"
#include "sound/sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Drives the car sound code with one hand-built player, car and body, with no physics or race
// behind them. Each test sets the state that the sound code reads, such as speed, surfaces, wheel
// flags or steering, calls UpdateCarSounds once per pretended frame and then looks at the car's
// sound pointers.
class CarSoundsTest : public SoundFixture
{
protected:
    Player player{};
    GameObject body{};

    void SetUp() override
    {
        SoundFixture::SetUp();
        // Both globals are kept before the lines below overwrite them, so the order matters.
        saved.Keep(CurrentGame);
        saved.Keep(LocalPlayer);
        CurrentGame = CurrentGameRecord{};
        CurrentGame.LevelIndex = 0;
        StartSound(16);
        player.Type = PLAYER_TYPE_LOCAL;
        player.CarBody = &body;
        player.Car.Body = &body;
        InitCar(&player.Car);
        body.Owner = &player;
        body.Body.Rotation = Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Beside the camera: heard at the level asked for, with no Doppler shift while still.
        body.Body.Position = {0, 0, 100};
        // -1 means touching nothing. Zero would not do, because surface 0 is a real one that the
        // skid cases use.
        body.Body.LastSurface = -1;
        for (Wheel& w : player.Car.Wheels)
        {
            w.Flags = WHEEL_PRESENT;
            w.SurfaceIndex = -1;
        }
        LocalPlayer = &player;
    }

    void TearDown() override
    {
        // The sounds go while the base fixture is still set up, the reverse of the order in SetUp.
        FreeCarSounds(&player.Car);
        SoundFixture::TearDown();
    }

    void SetSpeed(float unitsPerSecond)
    {
        // Only the velocity changes. Nothing here steps the physics, so the car stays at z = 100
        // and its distance from the camera does not alter the level.
        body.Body.Velocity = {0.0f, 0.0f, unitsPerSecond};
    }

    void Skid(int wheel, int32_t surface, uint32_t how)
    {
        // Replaces all the wheel's flags, so nothing is left over from an earlier case. With how
        // at 0 the wheel is on the floor but neither spinning nor sliding.
        player.Car.Wheels[wheel].Flags = WHEEL_PRESENT | WHEEL_CONTACT_FLOOR | how;
        player.Car.Wheels[wheel].SurfaceIndex = surface;
    }

    // Counts over the whole table rather than the car's pointers, so a sound that the car has
    // dropped without stopping still shows up.
    static int ActiveSounds()
    {
        int n = 0;
        for (const Sound3D& s : Sound3DTable)
        {
            n += s.Active ? 1 : 0;
        }
        return n;
    }

    // Two mixer updates: the first gives a new loop its channel, the second its level and rate.
    static AudioVoiceInfo Heard(const Sound3D* s)
    {
        UpdateSound();
        UpdateSound();
        // An ASSERT cannot be used in a function that returns a value, so a missing channel is
        // recorded as a failure and a blank record is returned instead of following a null
        // pointer.
        EXPECT_NE(s->Channel, nullptr);
        return s->Channel ? Voice(s->Channel) : AudioVoiceInfo{};
    }
};

TEST_F(CarSoundsTest, TheEngineSampleFollowsTheCarAndItsDriver)
{
    struct Case
    {
        const char* name;
        int32_t carType;
        int32_t carClass;
        int32_t playerType;
        int sample; // -1: no engine sound
        int priority;
    };
    const Case cases[] = {
        {"electric, local", 0, CAR_CLASS_ELECTRIC, PLAYER_TYPE_LOCAL, SAMPLE_MOTO, 4},
        {"glow fuel, computer", 5, CAR_CLASS_ELECTRIC + 1, PLAYER_TYPE_COMPUTER, SAMPLE_PETROL, 1},
        {"the clockwork car", 32, CAR_CLASS_ELECTRIC, PLAYER_TYPE_REMOTE, SAMPLE_CLOCKWRK, 1},
        {"the saucer", 33, CAR_CLASS_ELECTRIC + 1, PLAYER_TYPE_LOCAL, SAMPLE_UFO, 4},
        {"the ghost is silent", 0, CAR_CLASS_ELECTRIC, PLAYER_TYPE_GHOST, -1, 0},
    };
    // The cases share one car and free nothing in between, so each start has to deal with the
    // engine left by the case before. The ghost comes last and must end the saucer's sound.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        player.Car.Type = c.carType;
        player.Car.Class = c.carClass;
        player.Type = c.playerType;
        StartCarEngineSound(&player);
        if (c.sample < 0)
        {
            EXPECT_EQ(player.Car.EngineSound, nullptr);
            continue;
        }
        ASSERT_NE(player.Car.EngineSound, nullptr);
        EXPECT_EQ(player.Car.EngineSound->Sample, c.sample);
        EXPECT_EQ(player.Car.EngineSound->Priority, c.priority);
        EXPECT_EQ(player.Car.EngineSound->Looping, 1);
        EXPECT_EQ(ActiveSounds(), 1) << "a new engine replaces the old";
    }
    // The ghost would be silent on any level, so the driver is made local again to leave the menu
    // level as the only reason for silence.
    player.Type = PLAYER_TYPE_LOCAL;
    CurrentGame.LevelIndex = FRONTEND_LEVEL_INDEX;
    StartCarEngineSound(&player);
    EXPECT_EQ(player.Car.EngineSound, nullptr) << "the menu's cars run silent";
    EXPECT_EQ(ActiveSounds(), 0);
}

TEST_F(CarSoundsTest, EnginePitchAndLevelRiseWithTheRevs)
{
    struct Case
    {
        int32_t carType;
        int32_t carClass;
        float revs;
        int volume;
        int rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Revs count by size, not sign. For the electric car the volume fits revs / 180 and the rate
    // 10000 + revs * 8 / 9, so -9000 gives 50 and 18000, while 45000 would give 250 and is held at
    // 127. The glow fuel rate fits 7000 + revs * 5 / 3: 27000 gives 52000, 45000 would give 82000
    // and is held at 70000, and NaN falls back to the rate for no revs.
    const Case cases[] = {
        {0, CAR_CLASS_ELECTRIC, 0.0f, 0, 10000},
        {0, CAR_CLASS_ELECTRIC, 900.0f, 5, 10800},
        {0, CAR_CLASS_ELECTRIC, -9000.0f, 50, 18000},
        {0, CAR_CLASS_ELECTRIC, 45000.0f, 127, 50000},
        {5, CAR_CLASS_ELECTRIC + 1, 900.0f, 127, 8500},
        {5, CAR_CLASS_ELECTRIC + 1, 27000.0f, 127, 52000},
        {5, CAR_CLASS_ELECTRIC + 1, 45000.0f, 127, 70000},
        {5, CAR_CLASS_ELECTRIC + 1, nan, 127, 7000},
        {5, CAR_CLASS_ELECTRIC + 1, 1e30f, 127, 70000},
        {32, CAR_CLASS_ELECTRIC, 900.0f, 127, 20500},
        {33, CAR_CLASS_ELECTRIC, -9000.0f, 127, 25000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.carType << ", revs " << c.revs);
        player.Car.Type = c.carType;
        player.Car.Class = c.carClass;
        StartCarEngineSound(&player);
        ASSERT_NE(player.Car.EngineSound, nullptr);
        player.Car.EngineRevs = c.revs;
        UpdateCarSounds(&player);
        const Sound3D* e = player.Car.EngineSound;
        EXPECT_EQ(e->Volume, c.volume);
        EXPECT_EQ(e->Rate, c.rate);
        EXPECT_EQ(e->Position.z, 100.0f);
        // Heard insists on a channel, so it is asked only about sounds with some volume.
        if (c.volume > 0)
        {
            const AudioVoiceInfo v = Heard(e);
            EXPECT_EQ(v.volume, c.volume);
            EXPECT_EQ(v.rate, c.rate);
        }
    }
}

TEST_F(CarSoundsTest, TheBodyScrapesWithItsSurfacesSampleAndComesInSlowly)
{
    SetSpeed(1000.0f);
    FrameTime = 0.02f; // the level rises 12 a frame
    body.Body.LastSurface = 3;
    UpdateCarSounds(&player);
    Sound3D* s = player.Car.ScrapeSound;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Sample, SAMPLE_SCRAPE);
    EXPECT_EQ(s->Looping, 1);
    EXPECT_EQ(s->Volume, 12);
    EXPECT_EQ(s->Rate, 1000 * 5 + 20000);
    // Eleven updates in all would bring the level to 132 at 12 a frame, but it stops at 1000 / 10
    // = 100.
    for (int i = 0; i < 10; ++i)
    {
        UpdateCarSounds(&player);
    }
    EXPECT_EQ(s->Volume, 100) << "a tenth of the speed";
    const AudioVoiceInfo v = Heard(s);
    EXPECT_EQ(v.volume, 100);
    EXPECT_EQ(v.rate, 25000);

    SetSpeed(300.0f);
    UpdateCarSounds(&player);
    EXPECT_EQ(s->Volume, 30) << "slowing down quietens it at once";
    EXPECT_EQ(s->Rate, 21500);

    body.Body.LastSurface = 26;
    UpdateCarSounds(&player);
    EXPECT_EQ(player.Car.ScrapeSound, s) << "the same loop";
    EXPECT_EQ(s->Sample, 0) << "surface 26's sample";
    EXPECT_EQ(player.Car.ScrapeSurface, 26);

    body.Body.LastSurface = -1;
    UpdateCarSounds(&player);
    EXPECT_EQ(player.Car.ScrapeSound, nullptr);
    // The pointer kept from earlier shows that the sound itself has stopped, not just that the car
    // has let go of it.
    EXPECT_EQ(s->Active, 0);
}

TEST_F(CarSoundsTest, TheSkidIsOnTheSurfaceMostSkiddingWheelsAreOn)
{
    struct Case
    {
        const char* name;
        int32_t surfaces[CAR_WHEEL_COUNT]; // -1: rolling
        uint32_t how;
        int sample; // -1: none
    };
    // A tie between surfaces 4 and 1 must give surface 1's sample, whichever wheels come first.
    const Case cases[] = {
        {"all on smooth road", {0, 0, 0, 0}, WHEEL_SPINNING, SAMPLE_SKID_NORMAL2},
        {"three on a rough floor", {4, 4, 4, 0}, WHEEL_SLIDING, SAMPLE_SKID_ROUGH},
        {"a tie goes to the lower surface", {4, 4, 1, 1}, WHEEL_SPINNING, SAMPLE_SKID_NORMAL2},
        {"two on a rough floor beat one on the road",
         {0, 4, 4, -1},
         WHEEL_SLIDING,
         SAMPLE_SKID_ROUGH},
        {"one wheel on surface 26", {26, -1, -1, -1}, WHEEL_SPINNING, 0},
        {"wheels gripping", {0, 0, 0, 0}, 0, -1},
    };
    SetSpeed(1000.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        {
            // A rolling wheel is still put on surface 0, so it would count if skidding were not
            // checked. In the case {0, 4, 4, -1} that would make two against two, and the tie
            // would go to surface 0 instead of the rough floor.
            Skid(i, c.surfaces[i] < 0 ? 0 : c.surfaces[i], c.surfaces[i] < 0 ? 0 : c.how);
        }
        UpdateCarSounds(&player);
        // Only a negative sample means silence, since 0 is a real sample, the one for surface 26.
        if (c.sample < 0)
        {
            EXPECT_EQ(player.Car.SkidSound, nullptr);
            continue;
        }
        ASSERT_NE(player.Car.SkidSound, nullptr);
        EXPECT_EQ(player.Car.SkidSound->Sample, c.sample);
        EXPECT_EQ(player.Car.SkidSound->Rate, 1000 * 2 + 15000);
    }
    // A wheel spinning in the air does not skid.
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        // The surface is valid and the wheel is spinning, so the absent floor contact flag is all
        // that keeps it quiet.
        player.Car.Wheels[i].Flags = WHEEL_PRESENT | WHEEL_SPINNING;
        player.Car.Wheels[i].SurfaceIndex = 0;
    }
    UpdateCarSounds(&player);
    EXPECT_EQ(player.Car.SkidSound, nullptr);
}

TEST_F(CarSoundsTest, TheServoWhinesWhileThePlayersCarSteers)
{
    Car& car = player.Car;
    FrameTime = 0.025f;
    car.Steering = -1.0f;
    // Full left to full right: the level is full after an eighth of a second.
    for (int i = 0; i < 5; ++i)
    {
        // The servo works from the change between the two steering values, and the test has to
        // carry the old one over itself before each update.
        car.PreviousSteering = car.Steering;
        car.Steering += 0.4f;
        UpdateCarSounds(&player);
    }
    // Five frames of 0.025 s make the eighth of a second, so the level climbs 0.2 a frame.
    EXPECT_FLOAT_EQ(car.ServoLevel, 1.0f);
    ASSERT_NE(car.ServoSound, nullptr);
    EXPECT_EQ(car.ServoSound->Sample, SAMPLE_SERVO);
    EXPECT_EQ(car.ServoSound->Volume, 127);
    EXPECT_EQ(car.ServoSound->Rate, 32050);
    EXPECT_EQ(Heard(car.ServoSound).rate, 32050);

    car.PreviousSteering = car.Steering;
    car.Steering -= 0.4f;
    UpdateCarSounds(&player);
    EXPECT_EQ(car.ServoSound->Rate, 27050) << "lower while it turns left";

    // Held still, it dies away as fast.
    for (int i = 0; i < 6; ++i)
    {
        car.PreviousSteering = car.Steering;
        UpdateCarSounds(&player);
    }
    EXPECT_EQ(car.ServoLevel, 0.0f);
    EXPECT_EQ(car.ServoSound, nullptr);

    // Only the player's own car is heard steering.
    LocalPlayer = nullptr;
    // A swing from full left to full right would certainly raise the level if this car were the
    // local player's.
    car.PreviousSteering = -1.0f;
    car.Steering = 1.0f;
    UpdateCarSounds(&player);
    EXPECT_EQ(car.ServoLevel, 0.0f);
    EXPECT_EQ(car.ServoSound, nullptr);
}

TEST_F(CarSoundsTest, TheMenuLevelsCarsMakeNoSurfaceOrServoSound)
{
    Car& car = player.Car;
    SetSpeed(1000.0f);
    body.Body.LastSurface = 3;
    Skid(0, 0, WHEEL_SLIDING);
    car.PreviousSteering = 0.0f;
    car.Steering = 0.5f;
    UpdateCarSounds(&player);
    // All three sounds must be playing first, so that the next update is seen to stop them and not
    // merely to start none.
    ASSERT_NE(car.ScrapeSound, nullptr);
    ASSERT_NE(car.SkidSound, nullptr);
    ASSERT_NE(car.ServoSound, nullptr);
    CurrentGame.LevelIndex = FRONTEND_LEVEL_INDEX;
    UpdateCarSounds(&player);
    EXPECT_EQ(car.ScrapeSound, nullptr);
    EXPECT_EQ(car.SkidSound, nullptr);
    EXPECT_EQ(car.ServoSound, nullptr);
    // No engine was started in this test, so nothing at all may remain.
    EXPECT_EQ(ActiveSounds(), 0);
}

TEST_F(CarSoundsTest, ARemovedCarLeavesNoSoundBehind)
{
    Car& car = player.Car;
    SetSpeed(1000.0f);
    StartCarEngineSound(&player);
    body.Body.LastSurface = 3;
    Skid(0, 0, WHEEL_SLIDING);
    car.Steering = 0.5f;
    UpdateCarSounds(&player);
    // One each for the engine, scrape, skid and servo.
    EXPECT_EQ(ActiveSounds(), 4);
    // TearDown calls FreeCarSounds on this same car afterwards, so freeing has to cope with a car
    // whose sounds have already gone.
    FreeCar(&player);
    EXPECT_EQ(ActiveSounds(), 0);
    EXPECT_EQ(car.EngineSound, nullptr);
    EXPECT_EQ(car.ServoSound, nullptr);
}
} // namespace
