// What a player hears, rendered offline and measured: a race's worth of engines with music never
// reaches full scale, highs above the output's Nyquist frequency do not fold back, and looping
// samples go round without a click, and neither does a sound that is stopped or cut off.
// ZORVIC_SOUND_RENDER_DIR, when set, receives the renders as
// WAV files for listening and for other tools.
#include "sound_fixture.h"
#include "support/offline_mix.h"

#include "tools/databuild/data_builder.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr int RATE = AUDIO_OUTPUT_RATE;
constexpr int GAME_FRAME = RATE / 50; // output frames per game frame of 0.02 s
constexpr double PI = 3.14159265358979323846;

void SaveRender(const char* name, const std::vector<int16_t>& out)
{
    const char* dir = getenv("ZORVIC_SOUND_RENDER_DIR");
    if (!dir)
    {
        return;
    }
    std::string path = std::string(dir) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    auto put32 = [f](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto put16 = [f](uint16_t v) { fwrite(&v, 2, 1, f); };
    uint32_t bytes = static_cast<uint32_t>(out.size() * 2);
    fwrite("RIFF", 1, 4, f);
    put32(36 + bytes);
    fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(2);
    put32(RATE);
    put32(RATE * 4);
    put16(4);
    put16(16);
    fwrite("data", 1, 4, f);
    put32(bytes);
    fwrite(out.data(), 2, out.size(), f);
    fclose(f);
}

double Rms(const std::vector<int16_t>& out, int from, int count, int side)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        sum += static_cast<double>(out[2 * i + side]) * out[2 * i + side];
    }
    return std::sqrt(sum / count);
}

double Decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

int LargestStep(const std::vector<int16_t>& out, int from, int to, int side)
{
    int largest = 0;
    for (int i = from; i + 1 < to; ++i)
    {
        largest = std::max(largest, std::abs(out[2 * (i + 1) + side] - out[2 * i + side]));
    }
    return largest;
}

// Output frames of one pass of a clip at its own rate.
int PassFrames(const AudioClip* clip)
{
    return static_cast<int>(int64_t(PlatformClipFrames(clip)) * RATE / PlatformClipRate(clip));
}

// The engine looped at full volume, as a car's engine plays.
SoundChannel* PlayEngineLooped(int priority)
{
    SoundChannel* ch = PlaySample(SAMPLE_MOTO, 127, 64, -1, priority);
    if (ch)
    {
        PlatformSetVoiceLoopCount(ch->Handle, 0);
        PlatformStartVoice(ch->Handle);
    }
    return ch;
}

using OfflineRender = SoundFixture;

TEST_F(OfflineRender, ARaceWithMusicNeverReachesFullScale)
{
    StartSound(16);
    SetMusicVolume(127);
    PlayMusicFile(BUILT_MUSIC_FILE);
    ASSERT_NE(MusicFileData, nullptr);
    EXPECT_EQ(Voice(&SoundChannels[0]).rate, PlatformClipRate(MusicFileData));

    // Eight engines at full volume around the camera, all within full-volume distance, and one
    // more driving past the camera from left to right.
    const int engines[] = {SAMPLE_MOTO, SAMPLE_PETROL, SAMPLE_CLOCKWRK, SAMPLE_UFO};
    for (int i = 0; i < 8; ++i)
    {
        float a = static_cast<float>(i) * 0.785f;
        Vector at = {300.0f * std::cos(a), 0.0f, 300.0f + 200.0f * std::sin(a)};
        ASSERT_NE(CreateSound3D(engines[i % 4], 127, 22050 + 700 * i, 1, &at, 1), nullptr);
    }
    const int seconds = 5;
    const int gameFrames = seconds * 50;
    Vector start = {-4000.0f, 0.0f, 150.0f};
    Sound3D* passing = CreateSound3D(SAMPLE_PETROL, 127, 22050, 1, &start, 1);
    ASSERT_NE(passing, nullptr);

    std::vector<int16_t> out(2 * static_cast<size_t>(gameFrames) * GAME_FRAME);
    int passingRateEarly = 0, passingRateLate = 0;
    for (int frame = 0; frame < gameFrames; ++frame)
    {
        passing->Position.x = -4000.0f + 8000.0f * static_cast<float>(frame) / gameFrames;
        UpdateSound();
        if (passing->Channel && frame == 60)
        {
            passingRateEarly = Voice(passing->Channel).rate;
        }
        if (passing->Channel && frame == gameFrames - 60)
        {
            passingRateLate = Voice(passing->Channel).rate;
        }
        PlatformAudioMix(out.data() + 2 * static_cast<size_t>(frame) * GAME_FRAME, GAME_FRAME);
    }
    SaveRender("race.wav", out);

    int peak = 0, fullScale = 0;
    for (int16_t s : out)
    {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        fullScale += s == 32767 || s == -32768;
    }
    EXPECT_EQ(fullScale, 0);
    EXPECT_LT(peak, 32767);
    // Loud, not made quiet to stay clear.
    EXPECT_GT(peak, 16000);
    // The passing car is heard higher while it comes and lower once it has gone by.
    EXPECT_GT(passingRateEarly, 22050);
    EXPECT_LT(passingRateLate, 22050);
}

TEST_F(OfflineRender, APassingCarSweepsAcrossWithoutCrackle)
{
    StartSound(4);
    Vector start = {-3000.0f, 0.0f, 100.0f};
    Sound3D* car = CreateSound3D(SAMPLE_MOTO, 127, 22050, 1, &start, 1);
    ASSERT_NE(car, nullptr);
    const int gameFrames = 200;
    std::vector<int16_t> out(2 * static_cast<size_t>(gameFrames) * GAME_FRAME);
    for (int frame = 0; frame < gameFrames; ++frame)
    {
        car->Position.x = -3000.0f + 6000.0f * static_cast<float>(frame) / gameFrames;
        UpdateSound();
        PlatformAudioMix(out.data() + 2 * static_cast<size_t>(frame) * GAME_FRAME, GAME_FRAME);
    }
    SaveRender("passing.wav", out);
    // Left while it comes, right once it has gone.
    int second = RATE;
    EXPECT_GT(Rms(out, second / 2, second / 2, 0), 2.0 * Rms(out, second / 2, second / 2, 1));
    int end = gameFrames * GAME_FRAME;
    EXPECT_GT(Rms(out, end - second, second / 2, 1), 2.0 * Rms(out, end - second, second / 2, 0));
    // Gains glide from frame to frame: no step larger than the engine itself makes at full
    // volume, at the mixer's block boundaries or anywhere else.
    PlayOut();
    AudioClip* engine = SampleSlots[SAMPLE_MOTO].Data;
    int own = 0;
    const int16_t* s = PlatformClipSamples(engine);
    for (int i = 0; i + 1 < PlatformClipFrames(engine); ++i)
    {
        own = std::max(own, std::abs(s[i + 1] - s[i]));
    }
    // The engine is pitched up by about 1 % while it comes: its own steps grow as much.
    int heardOwn = static_cast<int>(own * AUDIO_MASTER_GAIN * 1.02f) + 2;
    EXPECT_LE(LargestStep(out, 0, end, 0), heardOwn);
    EXPECT_LE(LargestStep(out, 0, end, 1), heardOwn);
}

TEST_F(OfflineRender, LoopSeamsStepNoFurtherThanTheSignal)
{
    StartSound(4);
    const int loops[] = {SAMPLE_MOTO, SAMPLE_PETROL, SAMPLE_UFO, SAMPLE_SKID_NORMAL,
                         SAMPLE_SCRAPE, SAMPLE_SERVO, SAMPLE_TVSTATIC};
    for (int sample : loops)
    {
        SCOPED_TRACE(sample);
        SoundChannel* ch = PlaySample(sample, 127, 64, -1, 1);
        ASSERT_NE(ch, nullptr);
        PlatformSetVoiceLoopCount(ch->Handle, 0);
        PlatformStartVoice(ch->Handle);
        int length = PlatformClipFrames(SampleSlots[sample].Data);
        std::vector<int16_t> out(2 * static_cast<size_t>(length) * 3);
        PlatformAudioMix(out.data(), length * 3);
        StopChannel(ch);
        // Its fade is over before the next sample is measured.
        std::vector<int16_t> fade(2 * AUDIO_STOP_FADE_FRAMES);
        PlatformAudioMix(fade.data(), AUDIO_STOP_FADE_FRAMES);
        for (int side = 0; side < 2; ++side)
        {
            int seam = 0;
            for (int pass = 1; pass < 3; ++pass)
            {
                seam = std::max(seam, LargestStep(out, pass * length - 1, pass * length + 1, side));
            }
            EXPECT_LE(seam, LargestStep(out, 1, length, side)) << "side " << side;
        }
    }
}

// Every way the game ends a sound while it is heard: the channel counts as free (or held) at
// once, and what is heard fades out within a few milliseconds, with no step larger than the
// sound's own.
TEST_F(OfflineRender, StoppedSoundsFadeOutWithoutAClick)
{
    const struct
    {
        const char* how;
        int music; // the music on channel 0, else an engine
        void (*stop)(SoundChannel*);
        int status;
        int freeAtOnce; // the next effect may take the channel
    } stops[] = {
        {"StopChannel", 0, [](SoundChannel* ch) { StopChannel(ch); }, SOUND_STATUS_DONE, 1},
        {"StopAllSounds", 0, [](SoundChannel*) { StopAllSounds(); }, SOUND_STATUS_DONE, 1},
        {"PauseSound", 0, [](SoundChannel*) { PauseSound(); }, SOUND_STATUS_STOPPED, 0},
        {"FreeSounds", 0, [](SoundChannel*) { FreeSounds(); }, SOUND_STATUS_DONE, 0},
        {"StopMusicFile", 1, [](SoundChannel*) { StopMusicFile(); }, SOUND_STATUS_DONE, 1},
        {"StopAllSounds with music", 1, [](SoundChannel*) { StopAllSounds(); }, SOUND_STATUS_DONE,
         1},
    };
    const int after = 3 * AUDIO_STOP_FADE_FRAMES;
    for (const auto& c : stops)
    {
        SCOPED_TRACE(c.how);
        StartSound(1);
        SoundChannel* ch = &SoundChannels[0];
        if (c.music)
        {
            SetMusicVolume(127);
            PlayMusicFile(BUILT_MUSIC_FILE);
            ASSERT_NE(MusicFileData, nullptr);
        }
        else
        {
            ASSERT_EQ(PlayEngineLooped(1), ch);
        }
        // A whole pass first, so every step the sound makes of its own has been heard; then the
        // stop lands mid-wave.
        int stop = PassFrames(Voice(ch).clip) + 317;
        std::vector<int16_t> out(2 * static_cast<size_t>(stop + after));
        PlatformAudioMix(out.data(), stop);
        c.stop(ch);
        EXPECT_EQ(StatusOf(ch), c.status);
        EXPECT_EQ(AllocateChannel(0), c.freeAtOnce ? ch : nullptr);
        PlatformAudioMix(out.data() + 2 * static_cast<size_t>(stop), after);
        if (!c.music && std::string(c.how) == "StopChannel")
        {
            SaveRender("stop.wav", out);
        }
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE(side);
            // One unit of rounding.
            EXPECT_LE(LargestStep(out, stop - 1, stop + after, side),
                      LargestStep(out, 0, stop, side) + 1);
            EXPECT_GT(Rms(out, stop, AUDIO_STOP_FADE_FRAMES / 4, side), 1000.0);
            EXPECT_EQ(Rms(out, stop + AUDIO_STOP_FADE_FRAMES, after - AUDIO_STOP_FADE_FRAMES, side),
                      0.0);
        }
        ResumeSound();
        ShutdownSound();
    }
}

// A sound that takes a busy channel is heard from the very next frame, exactly as it would be
// on a free channel; the sound it took the channel from fades out apart within a few
// milliseconds.
TEST_F(OfflineRender, ATakenChannelPlaysItsNewSoundAtOnce)
{
    StartSound(1);
    SoundChannel* engine = PlayEngineLooped(1);
    ASSERT_NE(engine, nullptr);
    std::vector<int16_t> before(2 * 5000);
    PlatformAudioMix(before.data(), 5000);

    SoundChannel* horn = PlaySample(SAMPLE_HONKGOOD, 60, 64, -1, 2);
    ASSERT_EQ(horn, engine);
    EXPECT_EQ(horn->Sample, SAMPLE_HONKGOOD);
    EXPECT_EQ(StatusOf(horn), SOUND_STATUS_PLAYING);
    const int frames = 2000;
    std::vector<int16_t> out(2 * frames);
    PlatformAudioMix(out.data(), frames);

    // The horn alone on the same channel, once nothing else is heard.
    StopChannel(horn);
    PlayOut();
    ASSERT_EQ(PlaySample(SAMPLE_HONKGOOD, 60, 64, -1, 2), horn);
    std::vector<int16_t> alone(2 * frames);
    PlatformAudioMix(alone.data(), frames);

    int fading = FramesUntilAlike(out, alone);
    EXPECT_GT(fading, AUDIO_STOP_FADE_FRAMES / 2);
    EXPECT_LE(fading, AUDIO_STOP_FADE_FRAMES);
}

TEST_F(OfflineRender, HighsAboveTheOutputsNyquistDoNotFoldBack)
{
    // A sweep from 1 kHz to 21 kHz in a 44.1 kHz clip, played at its own rate: the half above
    // 11.025 kHz cannot be played and must be filtered, not heard as its mirror image below.
    const int clipRate = 44100, clipSeconds = 4;
    const double f0 = 1000.0, f1 = 21000.0;
    std::vector<int16_t> sweep(static_cast<size_t>(clipRate) * clipSeconds);
    double phase = 0.0;
    auto frequencyAt = [&](double t) { return f0 + (f1 - f0) * t / clipSeconds; };
    for (size_t i = 0; i < sweep.size(); ++i)
    {
        phase += 2.0 * PI * frequencyAt(static_cast<double>(i) / clipRate) / clipRate;
        sweep[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(phase)));
    }
    PlatformAudioUseOffline(1);
    ASSERT_TRUE(PlatformAudioStartup());
    ASSERT_TRUE(PlatformAudioOpenOutput(1));
    AudioClip* clip = PlatformCreateClip(sweep.data(), static_cast<int>(sweep.size()), 1, clipRate);
    int v = PlatformAllocateVoice();
    PlatformSetVoiceClip(v, clip);
    EXPECT_EQ(PlatformGetVoiceInfo(v).rate, clipRate);
    PlatformStartVoice(v);
    std::vector<int16_t> out(2 * static_cast<size_t>(RATE) * clipSeconds);
    PlatformAudioMix(out.data(), RATE * clipSeconds);
    SaveRender("sweep.wav", out);

    const int block = 1024;
    const double full = 20000.0 * AUDIO_MASTER_GAIN / std::sqrt(2.0);
    double worstPassband = 0.0, worstFolded = -200.0;
    for (int from = block; from + 2 * block < RATE * clipSeconds; from += block)
    {
        double f = frequencyAt((from + block / 2.0) / RATE);
        double level = Decibels(Rms(out, from, block, 0) / full);
        if (f < 8000.0)
        {
            worstPassband = std::min(worstPassband, level);
        }
        else if (f > 11600.0)
        {
            worstFolded = std::max(worstFolded, level);
        }
    }
    EXPECT_GT(worstPassband, -1.0) << "the sweep below 8 kHz is dulled";
    EXPECT_LT(worstFolded, -50.0) << "highs above 11.6 kHz fold back";
    PlatformFreeClip(clip);
    PlatformAudioShutdown();
}
} // namespace
