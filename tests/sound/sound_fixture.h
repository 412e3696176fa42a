// Starts the sound system on the offline mixer over the data builder's output.
#pragma once
#include "platform/audio.h"
#include "platform/files.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_3d.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

struct SoundFixture : ::testing::Test
{
    Camera camera{}; // identity orientation at the origin, at rest
    SavedGlobals saved;

    void SetUp() override
    {
        saved.Keep(NoSound);
        saved.Keep(SfxVolume);
        saved.Keep(MusicVolume);
        saved.Keep(MusicFade);
        saved.Keep(MusicFadeFactor);
        saved.Keep(RegistrySettings);
        saved.Keep(MainCamera);
        saved.Keep(FrameTime);
        saved.Keep(LogFileName);
        saved.Keep(CurrentFileName);
        saved.KeepEnv("SDL_AUDIODRIVER");
        saved.KeepDataRoot();
        int offline = PlatformAudioIsOffline();
        saved.Then([offline] { PlatformAudioUseOffline(offline); });
        const char* data = getenv("ZORVIC_TEST_DATA");
        ASSERT_NE(data, nullptr);
        PlatformSetDataRoot(data);
        LogFileName = nullptr;
        PlatformAudioUseOffline(1);
        MainCamera = &camera;
        FrameTime = 0.02f;
    }

    void TearDown() override
    {
        // A test that turned sound off may still have left the output open before it did.
        NoSound = 0;
        ShutdownSound();
        saved.Restore();
    }

    // Effects play at the volume asked for: SfxVolume 127.
    void StartSound(int channels, const char* level = "Street1")
    {
        RegistrySettings.SfxChannels = channels;
        ASSERT_EQ(InitSound(channels), 1);
        ASSERT_EQ(NoSound, 0);
        SetSfxVolume(254);
        LoadSounds(level);
    }

    static int Index(const SoundChannel* ch)
    {
        return ch ? static_cast<int>(ch - SoundChannels) : -1;
    }

    static AudioVoiceInfo Voice(const SoundChannel* ch)
    {
        return PlatformGetVoiceInfo(ch->Handle);
    }

    static int StatusOf(const SoundChannel* ch)
    {
        return PlatformVoiceStatus(ch->Handle);
    }

    static int Status(int channel)
    {
        return StatusOf(&SoundChannels[channel]);
    }

    // A looping positioned sound, given its channel by the update.
    static Sound3D* StartLoopingSound(int sample, Vector at)
    {
        Sound3D* s = CreateSound3D(sample, 100, 22050, 1, &at, 1);
        if (s)
        {
            UpdateSound();
        }
        return s;
    }

    // Mixes until every effect started so far has ended.
    static void PlayOut()
    {
        std::vector<int16_t> out(2 * 22050 * 2);
        PlatformAudioMix(out.data(), 22050 * 2);
    }
};
