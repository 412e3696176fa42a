// A race on the first level heard through the offline mixer as the player hears it: the engine's
// pitch in the mix over the revs, the skid and scrape samples by surface, the thump of a wall
// hit, and the start boost of a throttle pressed just before GO.
#include "race_fixture.h"

#include "cars/car_handlers.h"
#include "cars/car_sounds.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/sound_3d.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace
{
constexpr int KEY_UP = 200;
constexpr int RIGHT_ARROW = 205;

class CarSoundsRaceTest : public RaceTest
{
protected:
    std::vector<int16_t> mix;
    int mixedFrames = 0;

    void SetUp() override
    {
        RaceTest::SetUp();
        if (IsSkipped())
        {
            return;
        }
        saved.Keep(SfxVolume);
        saved.Keep(CountdownTime);
        int offline = PlatformAudioIsOffline();
        saved.Then([offline] { PlatformAudioUseOffline(offline); });
        saved.Then([] { ShutdownSound(); });
        PlatformAudioUseOffline(1);
        NoSound = 0;
        RegistrySettings.SfxChannels = 16;
        ASSERT_EQ(InitSound(16), 1);
        // The effects slider at its top, which the race start takes.
        FrontEndSettings.SfxVolume = 254;
        UseBuilderCars();
    }

    // One frame of the given length, then the sound it makes, as the output device would take it.
    void RunFrame(uint64_t counts = PLATFORM_COUNTER_FREQUENCY / 60)
    {
        PlatformAdvanceVirtualClock(counts);
        PlatformAdvanceScriptedInput();
        MainLoopFunction();
        const int frames =
            static_cast<int>(counts * AUDIO_OUTPUT_RATE / PLATFORM_COUNTER_FREQUENCY);
        const size_t at = mix.size();
        mix.resize(at + 2 * static_cast<size_t>(frames));
        PlatformAudioMix(mix.data() + at, frames);
        mixedFrames += frames;
    }

    // The first level with the player's car alone, countdownMs before GO.
    void StartOnLevelZero(uint32_t countdownMs)
    {
        SingleRaceStartData(0, 1, 0, 0);
        Start();
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        ASSERT_NE(LocalPlayer, nullptr);
        // The loading screen's frames moved the clock on by a second each, past the countdown:
        // the countdown starts again here, and the camera chases the car as it does after its
        // flight to the grid.
        StartRaceClockAt(COUNTDOWN_MS - countdownMs);
        FreezePlayers();
        ASSERT_NE(MainCamera, nullptr);
        SetCameraFollow(MainCamera, LocalPlayer->CarBody, 0);
        mix.clear();
        mixedFrames = 0;
    }

    // Frames up to one that ends with exactly ms of countdown left, the throttle pressed in it;
    // it is long enough for the physics steps to read the press.
    void PressThrottleAt(uint32_t ms)
    {
        const uint32_t frameTicks = static_cast<uint32_t>(TicksPerSecond / 60);
        const uint32_t atMs =
            static_cast<uint32_t>((static_cast<uint64_t>(ms) * TicksPerSecond + 999) / 1000);
        const uint32_t target = CountdownEndTick - atMs;
        while (static_cast<int32_t>(target - ReadTimerTicks()) >
               static_cast<int32_t>(2 * frameTicks))
        {
            RunFrame();
        }
        // The script's first frame is the next one.
        Script({KeyDown(0, KEY_UP)});
        RunFrame(static_cast<uint64_t>(target) * 64 - PlatformReadCounter());
    }
};

// The strongest tone between lo and hi Hz of the mix's frames [from, from + n), by a scan of
// single-frequency correlations 1 Hz apart.
float StrongestTone(const std::vector<int16_t>& mix, int from, int n, float lo, float hi)
{
    float best = 0.0f, bestHz = 0.0f;
    for (float hz = lo; hz <= hi; hz += 1.0f)
    {
        const float w = 2.0f * 3.14159265f * hz / AUDIO_OUTPUT_RATE;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.5f * (mix[2 * (from + i)] + mix[2 * (from + i) + 1]);
            // A Hann window keeps the neighbours of a strong tone from leaking into the scan.
            const float hann = 0.5f - 0.5f * std::cos(2.0f * 3.14159265f * i / (n - 1));
            re += x * hann * std::cos(w * i);
            im += x * hann * std::sin(w * i);
        }
        const float power = static_cast<float>(re * re + im * im);
        if (power > best)
        {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}
} // namespace

namespace
{
// What a frame's handlers see: the state the steps of the frame before left.
struct CarSeen
{
    int32_t lastSurface;
    uint32_t wheelFlags[CAR_WHEEL_COUNT];
    int32_t wheelSurfaces[CAR_WHEEL_COUNT];
    float impact;
    uint32_t hitGenerations[SOUND_CHANNEL_COUNT];
};

CarSeen See(const Player* p)
{
    CarSeen s{};
    s.lastSurface = p->CarBody->Body.LastSurface;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
    {
        s.wheelFlags[i] = p->Car.Wheels[i].Flags;
        s.wheelSurfaces[i] = p->Car.Wheels[i].SurfaceIndex;
    }
    s.impact = p->CarBody->Body.ImpactStrength;
    for (int i = 0; i < ChannelCount; ++i)
    {
        s.hitGenerations[i] = SoundChannels[i].Generation;
    }
    return s;
}

// The surface under most wheels that touch and spin or slide, the lowest of a tie; -1 none.
int32_t SkidSurfaceOf(const CarSeen& s)
{
    int32_t best = -1, bestCount = 0;
    for (int32_t surface = 0; surface < SURFACE_MATERIAL_COUNT; ++surface)
    {
        int n = 0;
        for (int i = 0; i < CAR_WHEEL_COUNT; ++i)
        {
            const uint32_t f = s.wheelFlags[i];
            n += (f & WHEEL_PRESENT) && (f & WHEEL_IN_CONTACT) &&
                         (f & (WHEEL_SPINNING | WHEEL_SLIDING)) && s.wheelSurfaces[i] == surface
                     ? 1
                     : 0;
        }
        if (n > bestCount)
        {
            best = surface;
            bestCount = n;
        }
    }
    return best;
}

// The mixer's voice of a looping car sound while it plays; none otherwise.
bool HeardVoice(const Sound3D* s, AudioVoiceInfo* v)
{
    if (!s || !s->Channel || s->Channel->Handle < 0)
    {
        return false;
    }
    *v = PlatformGetVoiceInfo(s->Channel->Handle);
    return v->status == SOUND_STATUS_PLAYING;
}

int HeardVolume(const Sound3D* s)
{
    AudioVoiceInfo v;
    return HeardVoice(s, &v) ? v.volume : -1;
}
} // namespace

TEST_F(CarSoundsRaceTest, TheEnginesPitchTheSurfacesAndAWallHitAreHeardInTheMix)
{
    StartOnLevelZero(1000);
    Script({KeyDown(0, KEY_UP)});
    while (CountdownTime != 0)
    {
        RunFrame();
    }
    Player* p = LocalPlayer;
    Car& car = p->Car;
    ASSERT_NE(car.EngineSound, nullptr);
    ASSERT_EQ(car.EngineSound->Sample, SAMPLE_MOTO) << "the buggy is electric";
    // The engine sample's own tone, measured as the mix will be.
    const AudioClip* clip = SampleSlots[SAMPLE_MOTO].Data;
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(PlatformClipRate(clip), AUDIO_OUTPUT_RATE);
    std::vector<int16_t> alone;
    for (int i = 0; i < 8192; ++i)
    {
        alone.push_back(PlatformClipSamples(clip)[i]);
        alone.push_back(PlatformClipSamples(clip)[i]);
    }
    const float clipTone = StrongestTone(alone, 0, 8192, 20.0f, 300.0f);
    RecordProperty("engine_sample_tone_hz", std::to_string(clipTone));

    constexpr int STEER_FRAME = 100; // after GO: full throttle down the straight, then right
    constexpr int WINDOW = 4096;
    struct FrameSound
    {
        int mixEnd;
        int rate; // the engine voice's
    };
    std::vector<FrameSound> frames;
    std::vector<float> tones;
    std::string pitchFigures;
    int skidHeard = 0, scrapeHeard = 0, hits = 0, framesAfterHit = 0;
    std::set<int32_t> skidSurfaces, scrapeSurfaces;
    for (int f = 0; f < 400 && framesAfterHit < 60; ++f)
    {
        if (f == STEER_FRAME)
        {
            Script({KeyDown(0, KEY_UP), KeyDown(0, RIGHT_ARROW)});
        }
        const CarSeen seen = See(p);
        RunFrame();
        AudioVoiceInfo engine;
        const int engineRate = HeardVoice(car.EngineSound, &engine) ? engine.rate : 0;
        frames.push_back({mixedFrames, engineRate});

        const int32_t skid = SkidSurfaceOf(seen);
        if (skid < 0)
        {
            EXPECT_EQ(car.SkidSound, nullptr) << "frame " << f;
        }
        else
        {
            EXPECT_NE(car.SkidSound, nullptr) << "frame " << f;
            if (car.SkidSound)
            {
                EXPECT_EQ(car.SkidSound->Sample, SkidSampleTable[skid]) << "frame " << f;
                skidSurfaces.insert(skid);
                skidHeard += HeardVolume(car.SkidSound) > 0 ? 1 : 0;
            }
        }
        if (seen.lastSurface < 0)
        {
            EXPECT_EQ(car.ScrapeSound, nullptr) << "frame " << f;
        }
        else
        {
            EXPECT_NE(car.ScrapeSound, nullptr) << "frame " << f;
            if (car.ScrapeSound)
            {
                EXPECT_EQ(car.ScrapeSound->Sample, ScrapeSampleTable[seen.lastSurface])
                    << "frame " << f;
                scrapeSurfaces.insert(seen.lastSurface);
                scrapeHeard += HeardVolume(car.ScrapeSound) > 0 ? 1 : 0;
            }
        }

        // A landing or a wall hit above the bump level starts one hit sound at its own level.
        int started = 0, volume = -1;
        for (int i = 0; i < ChannelCount; ++i)
        {
            const SoundChannel& ch = SoundChannels[i];
            if (ch.Sample == SAMPLE_HIT2 && ch.Generation != seen.hitGenerations[i])
            {
                ++started;
                volume = PlatformGetVoiceInfo(ch.Handle).volume;
            }
        }
        if (seen.impact > LANDING_BUMP_IMPULSE)
        {
            EXPECT_EQ(started, 1) << "frame " << f << ", impulse " << seen.impact;
            EXPECT_EQ(volume, std::min(static_cast<int>(seen.impact) / 10, 127));
            if (hits++ == 0)
            {
                RecordProperty("wall_hit", "frame " + std::to_string(f) + " impulse " +
                                               std::to_string(seen.impact) + " volume " +
                                               std::to_string(volume));
            }
        }
        else
        {
            EXPECT_EQ(started, 0) << "frame " << f;
        }
        framesAfterHit += hits > 0 ? 1 : 0;

        // Down the straight: the pitch in the mix against the engine voice's rate over the window.
        if (f >= 15 && f < STEER_FRAME && f % 15 == 0)
        {
            double weighted = 0.0;
            int covered = 0;
            for (size_t k = frames.size(); k-- > 0 && covered < WINDOW;)
            {
                const int start = k > 0 ? frames[k - 1].mixEnd : frames[k].mixEnd - 367;
                const int n = std::min(frames[k].mixEnd - start, WINDOW - covered);
                weighted += static_cast<double>(frames[k].rate) * n;
                covered += n;
            }
            const float expected =
                clipTone * static_cast<float>(weighted / WINDOW) / AUDIO_OUTPUT_RATE;
            const float tone = StrongestTone(mix, mixedFrames - WINDOW, WINDOW, 20.0f, 1000.0f);
            EXPECT_NEAR(tone, expected, std::max(3.0f, expected * 0.04f)) << "frame " << f;
            tones.push_back(tone);
            char line[96];
            snprintf(line, sizeof(line), "revs %.0f rate %d tone %.0f Hz; ", car.EngineRevs,
                     engineRate, tone);
            pitchFigures += line;
        }
    }
    RecordProperty("engine_pitch", pitchFigures);
    ASSERT_GE(tones.size(), 5u);
    for (size_t i = 1; i < tones.size(); ++i)
    {
        EXPECT_GT(tones[i], tones[i - 1]) << "the pitch rises with the revs";
    }
    EXPECT_GT(tones.back(), 1.5f * tones.front());
    EXPECT_GT(skidHeard, 0);
    EXPECT_GT(scrapeHeard, 0);
    EXPECT_GE(hits, 1) << "the car hit the wall";
    std::string surfaces;
    for (int32_t s : skidSurfaces)
    {
        surfaces += "skid " + std::to_string(s) + " ";
    }
    for (int32_t s : scrapeSurfaces)
    {
        surfaces += "scrape " + std::to_string(s) + " ";
    }
    RecordProperty("surfaces", surfaces);
}

TEST_F(CarSoundsRaceTest, AThrottlePressJustBeforeGoBoostsTheStart)
{
    struct Case
    {
        uint32_t pressMs;
        bool boost;
    };
    const Case cases[] = {{850, true}, {800, false}, {900, false}};
    float speeds[3] = {};
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(cases[c].pressMs);
        StartOnLevelZero(1200);
        Script({});
        PressThrottleAt(cases[c].pressMs);
        ASSERT_EQ(CountdownTime, cases[c].pressMs);
        ASSERT_EQ(LocalPlayer->Controls.PreviousThrottle, -127) << "pressed in that frame";
        RunFrame();
        EXPECT_EQ(LocalPlayer->StartBoostMark, cases[c].pressMs);
        while (CountdownTime != 0)
        {
            RunFrame();
        }
        // A third of a second after GO.
        for (int f = 0; f < 20; ++f)
        {
            RunFrame();
        }
        const RigidBody& b = LocalPlayer->CarBody->Body;
        speeds[c] = DotProduct(b.Velocity, b.Rotation.look);
        EndLevelRace();
        UnloadLevel();
    }
    RecordProperty("forward_speed_after_a_third_of_a_second",
                   "850 ms: " + std::to_string(speeds[0]) + ", 800 ms: " +
                       std::to_string(speeds[1]) + ", 900 ms: " + std::to_string(speeds[2]));
    EXPECT_GT(speeds[0], std::max(speeds[1], speeds[2]) + 0.8f * START_BOOST_SPEED);
    EXPECT_NEAR(speeds[1], speeds[2], 0.1f * START_BOOST_SPEED) << "neither late press boosts";
}
