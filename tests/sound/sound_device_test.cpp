// The sound system on SDL's output (the dummy driver in the tests), as the game starts it.
#include "sound_fixture.h"

#include "platform/clock.h"

#include <cstring>

namespace
{
using SoundDevice = SoundFixture;

int RunStep(const char* name)
{
    for (int i = 0; i < StartupStepCount; ++i)
    {
        if (strcmp(StartupSteps[i].name, name) == 0)
        {
            return StartupSteps[i].run();
        }
    }
    for (int i = 0; i < ShutdownStepCount; ++i)
    {
        if (strcmp(ShutdownSteps[i].name, name) == 0)
        {
            ShutdownSteps[i].run();
            return 1;
        }
    }
    ADD_FAILURE() << "no step " << name;
    return 0;
}

TEST_F(SoundDevice, StartsPlaysAndStopsCleanly)
{
    PlatformAudioUseOffline(0);
    RegistrySettings.SfxChannels = 8;
    ASSERT_EQ(RunStep("InitSound"), 1);
    ASSERT_EQ(NoSound, 0);
    EXPECT_EQ(PlatformAudioIsOpen(), 1);
    // A short period keeps what is heard close behind what is seen.
    EXPECT_GT(PlatformAudioDevicePeriod(), 0);
    EXPECT_LE(PlatformAudioDevicePeriod(), AUDIO_DEVICE_PERIOD_FRAMES);

    SetSfxVolume(200);
    SetMusicVolume(60);
    LoadSounds("Liner1");
    ASSERT_EQ(ChannelCount, 8);
    PlayMusicFile("wavs\\music.mp3");
    ASSERT_NE(MusicFileData, nullptr);
    SoundChannel* ch = PlaySample(SAMPLE_MENU_NEXT, 100, 64, -1, 1);
    ASSERT_NE(ch, nullptr);
    // SDL's audio thread mixes: the short sample ends by itself while the music loops on.
    for (int i = 0; i < 500 && StatusOf(ch) != SOUND_STATUS_DONE; ++i)
    {
        PlatformSleepMs(10);
    }
    EXPECT_EQ(StatusOf(ch), SOUND_STATUS_DONE);
    EXPECT_EQ(StatusOf(&SoundChannels[0]), SOUND_STATUS_PLAYING);

    PauseSound();
    UpdateSound();
    ResumeSound();
    UpdateSound();

    RunStep("ShutdownSound");
    EXPECT_EQ(PlatformAudioIsOpen(), 0);
    EXPECT_EQ(PlatformAllocatedVoiceCount(), 0);
    EXPECT_EQ(MusicFileData, nullptr);
    EXPECT_EQ(SampleCount, 0);
    EXPECT_EQ(NoSound, 0);
    // A second shut-down is harmless.
    ShutdownSound();
}
} // namespace
