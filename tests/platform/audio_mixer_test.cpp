#include "platform/audio.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(SoundingFrames(Mix(50)), 0);
    PlatformResumeVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_PLAYING);
    EXPECT_EQ(Mix(1)[0], 11); // frame 10 of the ramp, where it was held
    PlatformEndVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_DONE);
    EXPECT_EQ(SoundingFrames(Mix(50)), 0);
    // Resuming a voice that is done does not bring it back.
    PlatformResumeVoice(v);
    EXPECT_EQ(PlatformVoiceStatus(v), AUDIO_STATUS_DONE);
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
