#include "platform/audio.h"
#include "support/offline_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int16_t LEVEL = 10000;

struct Mixer : ::testing::Test
{
    AudioClip* clip = nullptr;
    int wasOffline = PlatformAudioIsOffline();

    void SetUp() override
    {
        PlatformAudioUseOffline(1);
        ASSERT_TRUE(PlatformAudioStartup());
        ASSERT_TRUE(PlatformAudioOpenOutput(8));
    }

    void TearDown() override
    {
        PlatformFreeClip(clip);
        PlatformAudioShutdown();
        PlatformAudioUseOffline(wasOffline);
    }

    // A mono clip holding one level, or a ramp of step per frame.
    AudioClip* MakeClip(int frames, int16_t level, int16_t step = 0, int rate = AUDIO_OUTPUT_RATE)
    {
        std::vector<int16_t> s(frames);
        for (int i = 0; i < frames; ++i)
        {
            s[i] = static_cast<int16_t>(level + step * i);
        }
        PlatformFreeClip(clip);
        clip = PlatformCreateClip(s.data(), frames, 1, rate);
        return clip;
    }

    // A second of a steady mono tone that loops seamlessly.
    AudioClip* MakeTone(int frequency, int amplitude)
    {
        std::vector<int16_t> s(AUDIO_OUTPUT_RATE);
        for (size_t i = 0; i < s.size(); ++i)
        {
            double phase = 2.0 * 3.14159265358979323846 * frequency * static_cast<double>(i);
            s[i] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(phase / AUDIO_OUTPUT_RATE)));
        }
        PlatformFreeClip(clip);
        clip = PlatformCreateClip(s.data(), AUDIO_OUTPUT_RATE, 1, AUDIO_OUTPUT_RATE);
        return clip;
    }

    int StartVoice(const AudioClip* c, int volume, int pan, int rate = -1, int loops = 1)
    {
        int v = PlatformAllocateVoice();
        PlatformSetVoiceClip(v, c);
        PlatformSetVoiceVolume(v, volume);
        PlatformSetVoicePan(v, pan);
        if (rate > 0)
        {
            PlatformSetVoiceRate(v, rate);
        }
        PlatformSetVoiceLoopCount(v, loops);
        PlatformStartVoice(v);
        return v;
    }

    std::vector<int16_t> Mix(int frames)
    {
        std::vector<int16_t> out(frames * 2, 12345);
        PlatformAudioMix(out.data(), frames);
        return out;
    }

    // The largest change from one frame to the next on either side, frames from .. to.
    static int LargestStep(const std::vector<int16_t>& out, int from, int to)
    {
        int largest = 0;
        for (int i = from; i + 1 < to; ++i)
        {
            for (int side = 0; side < 2; ++side)
            {
                largest = std::max(largest, std::abs(out[2 * (i + 1) + side] - out[2 * i + side]));
            }
        }
        return largest;
    }

    // Frames with any sound in them, counted from the start.
    static int SoundingFrames(const std::vector<int16_t>& out)
    {
        int last = 0;
        for (size_t i = 0; i < out.size() / 2; ++i)
        {
            if (out[2 * i] != 0 || out[2 * i + 1] != 0)
            {
                last = static_cast<int>(i) + 1;
            }
        }
        return last;
    }
};

// What the output holds for a clip value played at full volume.
int Heard(float value)
{
    return static_cast<int>(std::nearbyint(value * AUDIO_MASTER_GAIN));
}

struct GainCase
{
    int volume, pan;
    int left, right;
};

TEST_F(Mixer, VolumeAndPanScaleEachSide)
{
    const GainCase cases[] = {
        {127, 64, 10000, 10000}, {64, 64, 5039, 5039},   {0, 64, 0, 0},          {127, 0, 10000, 0},
        {127, 127, 0, 10000},    {127, 32, 10000, 5000}, {127, 95, 5079, 10000}, {64, 0, 5039, 0},
    };
    for (const GainCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        int v = StartVoice(MakeClip(1000, LEVEL), c.volume, c.pan);
        std::vector<int16_t> out = Mix(100);
        EXPECT_NEAR(out[100], Heard(c.left), 1);
        EXPECT_NEAR(out[101], Heard(c.right), 1);
        PlatformReleaseVoice(v);
        Mix(AUDIO_STOP_FADE_FRAMES); // the released voice's fade, before the next case
    }
}

TEST_F(Mixer, RateResamplesThePlayback)
{
    struct RateCase
    {
        int clipRate, rate; // rate -1: the clip's own
        int frames;         // output frames the clip lasts
        int atFrame100;     // clip frame heard at output frame 100
    } cases[] = {
        {22050, -1, 1000, 100}, {22050, 44100, 500, 200}, {22050, 11025, 2000, 50},
        {11025, -1, 2000, 50},  {44100, -1, 500, 200},
    };
    for (const RateCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.clipRate << " Hz at " << c.rate);
        // Starts above 0 so every frame sounds: 4, 24, 44, ...
        int v = StartVoice(MakeClip(1000, 4, 20, c.clipRate), 127, 64, c.rate);
        std::vector<int16_t> out = Mix(4000);
        // Away from the clip's ends the band-limited ramp is the ramp.
        EXPECT_NEAR(out[200], Heard(4 + 20 * c.atFrame100), 2);
        EXPECT_NEAR(SoundingFrames(out), c.frames, 1);
        EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_DONE);
        PlatformReleaseVoice(v);
    }
}

TEST_F(Mixer, LoopCountRepeatsTheClip)
{
    const struct
    {
        int loops, soundingFrames, status;
    } cases[] = {
        {1, 100, AUDIO_STATUS_DONE},
        {3, 300, AUDIO_STATUS_DONE},
        {0, 2000, AUDIO_STATUS_PLAYING},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "loops " << c.loops);
        int v = StartVoice(MakeClip(100, 2, 2), 127, 64, -1, c.loops);
        std::vector<int16_t> out = Mix(2000);
        EXPECT_EQ(SoundingFrames(out), c.soundingFrames);
        EXPECT_EQ(PlatformVoiceStatus(v), c.status);
        // Each pass starts again from the clip's first frame.
        if (c.loops != 1)
        {
            EXPECT_EQ(out[2 * 100], 1);
            EXPECT_EQ(out[2 * 199], 100);
        }
        PlatformReleaseVoice(v);
    }
}

TEST_F(Mixer, StopHoldsTheVoiceAndResumeGoesOn)
{
    int v = StartVoice(MakeClip(1000, 2, 2), 127, 64);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_PLAYING);
    Mix(10);
    PlatformStopVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_STOPPED);
    // Held at once; what is heard fades out and then stays silent.
    EXPECT_LE(SoundingFrames(Mix(200)), AUDIO_STOP_FADE_FRAMES);
    EXPECT_EQ(SoundingFrames(Mix(50)), 0);
    PlatformResumeVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_PLAYING);
    // It glides in across the block and goes on from frame 10 of the ramp, where it was held.
    std::vector<int16_t> resumed = Mix(100);
    EXPECT_LE(resumed[0], 1);
    EXPECT_EQ(resumed[2 * 99], 110);
    PlatformEndVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_DONE);
    EXPECT_LE(SoundingFrames(Mix(200)), AUDIO_STOP_FADE_FRAMES);
    EXPECT_EQ(SoundingFrames(Mix(50)), 0);
    // Resuming a voice that is done does not bring it back.
    PlatformResumeVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_DONE);
}

// Every way a playing voice is cut off: the voice is done (or held) at once, and what is heard
// fades to silence within the fade with no step larger than the tone's own.
TEST_F(Mixer, CutOffVoicesFadeOutWithoutAClick)
{
    const struct
    {
        const char* how;
        void (*cut)(int voice, AudioClip** clip);
        int status; // the voice's at once
    } cuts[] = {
        {"end", [](int v, AudioClip**) { PlatformEndVoice(v); }, AUDIO_STATUS_DONE},
        {"hold", [](int v, AudioClip**) { PlatformStopVoice(v); }, AUDIO_STATUS_STOPPED},
        {"init", [](int v, AudioClip**) { PlatformInitVoice(v); }, AUDIO_STATUS_DONE},
        {"clip set anew", [](int v, AudioClip** c) { PlatformSetVoiceClip(v, *c); },
         AUDIO_STATUS_DONE},
        {"release", [](int v, AudioClip**) { PlatformReleaseVoice(v); }, AUDIO_STATUS_DONE},
        {"clip freed",
         [](int, AudioClip** c)
         {
             PlatformFreeClip(*c);
             *c = nullptr;
         },
         AUDIO_STATUS_DONE},
    };
    const int frequencies[] = {110, 440, 3000};
    // After a whole cycle of the lowest tone; 313 lands next to a crest of 440 Hz.
    const int stops[] = {313, 1000};
    const int after = 3 * AUDIO_STOP_FADE_FRAMES;
    for (const auto& cut : cuts)
    {
        for (int frequency : frequencies)
        {
            for (int stop : stops)
            {
                SCOPED_TRACE(testing::Message()
                             << cut.how << ", " << frequency << " Hz, at " << stop);
                int v = StartVoice(MakeTone(frequency, 30000), 127, 64, -1, 0);
                std::vector<int16_t> out(2 * static_cast<size_t>(stop + after));
                PlatformAudioMix(out.data(), stop);
                int own = LargestStep(out, 0, stop);
                cut.cut(v, &clip);
                EXPECT_EQ(PlatformVoiceStatus(v), cut.status);
                PlatformAudioMix(out.data() + 2 * stop, after);
                // One unit of rounding either side.
                EXPECT_LE(LargestStep(out, stop - 1, stop + after), own + 1);
                std::vector<int16_t> tail(out.begin() + 2 * stop, out.end());
                EXPECT_GT(SoundingFrames(tail), AUDIO_STOP_FADE_FRAMES / 2);
                EXPECT_LE(SoundingFrames(tail), AUDIO_STOP_FADE_FRAMES);
                PlatformReleaseVoice(v);
                EXPECT_EQ(PlatformAllocatedVoiceCount(), 0);
            }
        }
    }
}

// A voice given a new sound plays it from the next frame on, exactly as if alone; the old
// sound's fade is mixed apart and is over within the fade.
TEST_F(Mixer, ARestartedVoicePlaysItsNewSoundAtOnce)
{
    const struct
    {
        const char* how;
        int newClip; // else the same clip again
        int init;
    } restarts[] = {
        {"taken for a new sound", 1, 1},
        {"new clip", 1, 0},
        {"same clip again", 0, 0},
    };
    std::vector<int16_t> beep(4000);
    for (size_t i = 0; i < beep.size(); ++i)
    {
        beep[i] =
            static_cast<int16_t>(std::lround(16000.0 * std::sin(0.3 * static_cast<double>(i))));
    }
    AudioClip* next = PlatformCreateClip(beep.data(), 4000, 1, AUDIO_OUTPUT_RATE);
    const int frames = 1000;
    for (const auto& r : restarts)
    {
        SCOPED_TRACE(r.how);
        AudioClip* tone = MakeTone(440, 20000);
        AudioClip* played = r.newClip ? next : tone;
        // The new sound alone, from its first frame; the mixer is opened again after it.
        std::vector<int16_t> alone = MixClipAlone(played, frames);
        ASSERT_TRUE(PlatformAudioStartup());
        ASSERT_TRUE(PlatformAudioOpenOutput(8));

        int v = StartVoice(tone, 127, 64);
        Mix(313);
        if (r.init)
        {
            PlatformInitVoice(v);
        }
        if (r.newClip)
        {
            PlatformSetVoiceClip(v, next);
        }
        PlatformStartVoice(v);
        EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_PLAYING);
        std::vector<int16_t> out = Mix(frames);
        int fading = FramesUntilAlike(out, alone);
        EXPECT_GT(fading, AUDIO_STOP_FADE_FRAMES / 2);
        EXPECT_LE(fading, AUDIO_STOP_FADE_FRAMES);
        PlatformReleaseVoice(v);
    }
    PlatformFreeClip(next);
}

TEST_F(Mixer, ARisingPitchGlidesInsteadOfSteppingEachBlock)
{
    // An engine rising 0.6 semitone a device period, as the game sets a rate before each one.
    const int blocks = 12;
    const double perBlock = std::pow(2.0, 0.6 / 12.0);
    int v = StartVoice(MakeTone(441, 8000), 127, 64, AUDIO_OUTPUT_RATE, 0);
    std::vector<int16_t> out;
    for (int b = 0; b < blocks; ++b)
    {
        PlatformSetVoiceRate(v, static_cast<int>(std::lround(AUDIO_OUTPUT_RATE * std::pow(perBlock, b))));
        std::vector<int16_t> block = Mix(AUDIO_DEVICE_PERIOD_FRAMES);
        out.insert(out.end(), block.begin(), block.end());
    }
    // The pitch heard over each half wave, from the times the left side crosses zero.
    std::vector<double> crossings;
    for (size_t i = 0; 2 * i + 2 < out.size(); ++i)
    {
        double a = out[2 * i], b = out[2 * i + 2];
        if ((a < 0) != (b < 0))
        {
            crossings.push_back(static_cast<double>(i) + a / (a - b));
        }
    }
    std::vector<double> pitch;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        // After the first block, which starts at its own rate.
        if (crossings[k - 1] >= AUDIO_DEVICE_PERIOD_FRAMES)
        {
            pitch.push_back(1.0 / (crossings[k] - crossings[k - 1]));
        }
    }
    ASSERT_GT(pitch.size(), 100u);
    // A rise of a block shared by every half wave is about a 0.15 % step each; a step at each
    // block's start would put the block's whole 3.5 % into one or two half waves.
    double largest = 0.0;
    for (size_t k = 1; k < pitch.size(); ++k)
    {
        EXPECT_GT(pitch[k], pitch[k - 1] * 0.999) << "half wave " << k;
        largest = std::max(largest, pitch[k] / pitch[k - 1] - 1.0);
    }
    EXPECT_LT(largest, 0.006) << "a step of " << largest * 100 << " %";
    // The whole rise arrives: from the first block's rate to the last rate set.
    EXPECT_NEAR(pitch.back() / pitch.front(), std::pow(perBlock, blocks - 1), 0.01);
}

TEST_F(Mixer, VoicesAddUpUnderHeadroomAndNeverReachFullScale)
{
    // Two loud voices on the left add up within the headroom; the right hears one of them.
    MakeClip(100, 20000);
    StartVoice(clip, 127, 64);
    StartVoice(clip, 127, 0);
    std::vector<int16_t> out = Mix(10);
    EXPECT_EQ(out[0], Heard(40000));
    EXPECT_EQ(out[1], Heard(20000));

    // However many full-scale voices play, no sample reaches full scale, and more is louder.
    for (int16_t level : {int16_t(32767), int16_t(-32768)})
    {
        SCOPED_TRACE(level);
        int16_t frames[] = {level, level};
        AudioClip* loud = PlatformCreateClip(frames, 2, 1, AUDIO_OUTPUT_RATE);
        int previous = 0;
        for (int voices = 1; voices <= AUDIO_VOICE_COUNT; voices *= 2)
        {
            PlatformAudioCloseOutput();
            ASSERT_TRUE(PlatformAudioOpenOutput(AUDIO_VOICE_COUNT));
            for (int i = 0; i < voices; ++i)
            {
                StartVoice(loud, 127, 64);
            }
            int heard = std::abs(static_cast<int>(Mix(1)[0]));
            EXPECT_LT(heard, 32767) << voices << " voices";
            EXPECT_GE(heard, previous) << voices << " voices";
            previous = heard;
        }
        PlatformFreeClip(loud);
    }
}

TEST_F(Mixer, StereoClipsKeepTheirSides)
{
    int16_t frames[] = {1000, -2000, 1000, -2000, 1000, -2000};
    AudioClip* stereo = PlatformCreateClip(frames, 3, 2, AUDIO_OUTPUT_RATE);
    ASSERT_NE(stereo, nullptr);
    StartVoice(stereo, 127, 64);
    std::vector<int16_t> out = Mix(3);
    EXPECT_EQ(out[0], Heard(1000));
    EXPECT_EQ(out[1], Heard(-2000));
    PlatformFreeClip(stereo);
}

TEST_F(Mixer, VoiceLimitAndFreedClips)
{
    PlatformAudioSetVoiceLimit(2);
    PlatformAudioCloseOutput();
    ASSERT_TRUE(PlatformAudioOpenOutput(2));
    int a = PlatformAllocateVoice();
    int b = PlatformAllocateVoice();
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_EQ(PlatformAllocateVoice(), -1);
    PlatformReleaseVoice(a);
    EXPECT_EQ(PlatformAllocateVoice(), a);

    // A clip freed under a playing voice leaves the voice done and silent.
    MakeClip(1000, LEVEL);
    PlatformSetVoiceClip(b, clip);
    PlatformStartVoice(b);
    PlatformFreeClip(clip);
    clip = nullptr;
    EXPECT_EQ(PlatformVoiceStatus(b), AUDIO_STATUS_DONE);
    EXPECT_EQ(SoundingFrames(Mix(100)), 0);

    // Handles that are not voices are ignored.
    PlatformSetVoiceVolume(-1, 10);
    PlatformStartVoice(AUDIO_VOICE_COUNT);
    EXPECT_EQ(PlatformVoiceStatus(1000), AUDIO_STATUS_DONE);
}

TEST_F(Mixer, SettingsAreClampedToTheirRanges)
{
    int v = StartVoice(MakeClip(10, LEVEL), 500, -20, 10000000);
    AudioVoiceInfo info = PlatformGetVoiceInfo(v);
    EXPECT_EQ(info.volume, 127);
    EXPECT_EQ(info.pan, 0);
    EXPECT_EQ(info.rate, AUDIO_MAX_RATE);
    PlatformSetVoiceRate(v, 0);
    EXPECT_EQ(PlatformGetVoiceInfo(v).rate, AUDIO_MIN_RATE);
}
} // namespace
