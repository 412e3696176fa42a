/*
 * Tests sample loading, channel handling, pausing and running without sound, mostly on the offline
 * mixer. StartSound opens the output, sets the effects volume and loads a level's samples.
 * PlaySample then claims an entry of SoundChannels, whose handle leads to the voice that the
 * checks read. Channel numbers matter throughout: free channels are filled from index 0, so tests
 * can tell in advance where a sound lands. Tests that need several setups shut the system down
 * between cases.
 */
#include "sound_fixture.h"

#include "platform/message_box.h"
#include "support/temp_folder.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
using Sound = SoundFixture;

// A name that matches no list, null included, still loads the 43 generic samples, and Street1 adds
// 13 of its own to make 56. The match is exact, so different letter case, a missing digit or a
// trailing space all miss.
TEST_F(Sound, LoadsTheLevelListOfTheExactDirectoryName)
{
    const struct
    {
        const char* directory;
        int sampleCount;
    } cases[] = {
        {"Street1", 56}, {"Street_Battle", 56}, {"stunts", 56},   {"PlayLite", 52},
        {"Play2", 52},   {"Glass_Bat", 51},     {"Hall_Bat", 49}, {"ShopAr", 51},
        {"Flats2", 50},  {"Liner1", 49},        {"street1", 43},  {"STUNTS", 43},
        {"Street", 43},  {"Street1 ", 43},      {"", 43},         {nullptr, 43},
    };
    StartSound(8);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.directory ? c.directory : "(none)");
        EXPECT_EQ(LoadSounds(c.directory), 1);
        EXPECT_EQ(SampleCount, c.sampleCount);
        // The cases run without a shut-down in between, so this also checks that a shorter list
        // empties what a longer one filled: going from 56 samples to 52 must clear slots 52 to 55.
        for (int i = 0; i < SAMPLE_SLOT_COUNT; ++i)
        {
            ASSERT_EQ(SampleSlots[i].Data != nullptr, i < c.sampleCount) << "slot " << i;
        }
        EXPECT_EQ(ChannelCount, 8);
    }
    // The level's samples follow the generic ones in the order of its list.
    LoadSounds("Hall1");
    EXPECT_EQ(SampleSlots[SAMPLE_LEVEL_FIRST].Size,
              static_cast<int32_t>(std::filesystem::file_size(
                  std::string(getenv("ZORVIC_TEST_DATA")) + "/wavs/hall/hallamb.wav")));
    // Slots 6 and 7 hold the same file.
    EXPECT_EQ(SampleSlots[SAMPLE_SKID_NORMAL].Size, SampleSlots[SAMPLE_SKID_NORMAL2].Size);
    // Reloading keeps one voice per channel.
    EXPECT_EQ(PlatformAllocatedVoiceCount(), 8);
}

// The count is the SfxChannels setting, held between zero and the limit given to InitSound: 16
// with a limit of 4 gives 4, and -3 gives none. InitSound is called directly because StartSound
// passes one number for both.
TEST_F(Sound, ChannelCountIsClampedToTheChannelTable)
{
    const struct
    {
        int setting, voiceLimit, channels;
    } cases[] = {
        {8, 64, 8}, {64, 64, 64}, {65, 64, 64}, {1000, 64, 64}, {-3, 64, 0}, {16, 4, 4}, {0, 8, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "SfxChannels " << c.setting << ", limit " << c.voiceLimit);
        RegistrySettings.SfxChannels = c.setting;
        InitSound(c.voiceLimit);
        LoadSounds("Street1");
        EXPECT_EQ(ChannelCount, c.channels);
        EXPECT_EQ(PlatformAllocatedVoiceCount(), c.channels);
        // Releases the voices, so the next case counts only its own.
        ShutdownSound();
    }
}

// A refused request returns null and starts nothing. Volume 0 is refused, while -1 asks for the
// default volume, and sample ids are checked at both ends of the slot table.
TEST_F(Sound, PlaySampleRefusesBadRequests)
{
    StartSound(4);
    const struct
    {
        int sample, volume;
    } cases[] = {
        {SAMPLE_MOTO, 0}, {-1, 100}, {SAMPLE_SLOT_COUNT, 100}, {100000, 100},
        {INT_MIN, 100},   {56, 100}, // the first slot after the level's samples is empty
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sample " << c.sample << " volume " << c.volume);
        EXPECT_EQ(PlaySample(c.sample, c.volume, 64, -1, 1), nullptr);
    }
    for (int i = 0; i < ChannelCount; ++i)
    {
        EXPECT_EQ(Status(i), SOUND_STATUS_DONE);
    }
}

// SetSfxVolume stores half of what it is given, and a requested volume is scaled by the result out
// of 127: 127 * 50 / 127 = 50.
TEST_F(Sound, PlaySampleSetsWhatItIsGiven)
{
    StartSound(4);
    SetSfxVolume(100); // SfxVolume 50
    CurrentTicks = 777;
    SoundChannel* ch = PlaySample(SAMPLE_PICKUP, 127, 20, 30000, 3);
    ASSERT_NE(ch, nullptr);
    AudioVoiceInfo v = Voice(ch);
    EXPECT_EQ(v.status, SOUND_STATUS_PLAYING);
    EXPECT_EQ(v.volume, 50);
    EXPECT_EQ(v.pan, 20);
    EXPECT_EQ(v.rate, 30000);
    EXPECT_EQ(v.loopCount, 1);
    EXPECT_EQ(ch->Priority, 3);
    EXPECT_EQ(ch->Sample, SAMPLE_PICKUP);
    EXPECT_EQ(ch->StartTick, 777u);

    // -1 keeps the defaults: whole volume, centre, the file's own rate.
    SoundChannel* kept = PlaySample(SAMPLE_PICKUP, -1, -1, -1, 3);
    ASSERT_NE(kept, nullptr);
    // The effects volume of 50 is not applied when the volume is left at its default.
    EXPECT_EQ(Voice(kept).volume, 127);
    EXPECT_EQ(Voice(kept).pan, 64);
    EXPECT_EQ(Voice(kept).rate, 22050);

    // A changed effects volume does not reach sounds already playing.
    SetSfxVolume(20);
    EXPECT_EQ(SfxVolume, 10);
    EXPECT_EQ(Voice(ch).volume, 50);
}

// With no channel free, the one with the lowest priority is taken, but only by a strictly higher
// request, and ties go to the lowest index. For {3, 1, 2, 1} a request of 2 takes channel 1, while
// a request of 1 gets none. The INT_MIN row checks that this holds at the very bottom of the
// range.
TEST_F(Sound, BusyChannelsAreTakenByPriority)
{
    struct StealCase
    {
        int priorities[4];
        int request;
        int expected; // channel index, -1 none
    } cases[] = {
        {{2, 2, 2, 2}, 2, -1}, {{2, 2, 2, 2}, 3, 0},   {{3, 1, 2, 1}, 2, 1},
        {{3, 1, 2, 1}, 1, -1}, {{5, 6, 4, 7}, 100, 2}, {{INT_MIN, 0, 0, 0}, INT_MIN, -1},
    };
    StartSound(4);
    for (const StealCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "request " << c.request);
        for (int i = 0; i < 4; ++i)
        {
            // Checks that each priority ends up on the channel of the same index, which the
            // expected results rely on.
            ASSERT_EQ(Index(PlaySample(SAMPLE_MOTO, 100, 64, -1, c.priorities[i])), i);
        }
        SoundChannel* got = PlaySample(SAMPLE_HONKA, 100, 64, -1, c.request);
        EXPECT_EQ(Index(got), c.expected);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Status(i), SOUND_STATUS_PLAYING);
            EXPECT_EQ(SoundChannels[i].Sample, i == c.expected ? SAMPLE_HONKA : SAMPLE_MOTO);
        }
        // Frees the channels; otherwise the next case would have to compete with these sounds.
        StopAllSounds();
    }
}

// A request with priority 1000 could take any of these channels, as they all have priority 1.
// Getting channel 2 therefore shows that a finished channel is preferred to a busy one.
TEST_F(Sound, FinishedChannelIsReusedBeforeAnyIsTaken)
{
    StartSound(4);
    for (int i = 0; i < 4; ++i)
    {
        PlaySample(i == 2 ? SAMPLE_MENU_NEXT : SAMPLE_MOTO, 100, 64, -1, 1);
    }
    // The menu sample is far shorter than the engine: mix until it alone has ended.
    std::vector<int16_t> out(2 * 4000);
    // The buffer holds two values for each of the 4000 frames, one per side.
    PlatformAudioMix(out.data(), 4000);
    ASSERT_EQ(Status(2), SOUND_STATUS_DONE);
    EXPECT_EQ(Index(AllocateChannel(1000)), 2);
    for (int i : {0, 1, 3})
    {
        EXPECT_EQ(Status(i), SOUND_STATUS_PLAYING);
    }
}

// Music takes channel 0, so the effects fill channels 1 to 3. Stopping everything has to let go of
// the music's file data as well as end the voices.
TEST_F(Sound, StopAllSoundsEndsEveryChannel)
{
    StartSound(4);
    PlayMusicFile("wavs\\music.mp3");
    for (int i = 1; i < 4; ++i)
    {
        PlaySample(SAMPLE_MOTO, 100, 64, -1, 1);
    }
    StopAllSounds();
    EXPECT_EQ(MusicFileData, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Status(i), SOUND_STATUS_DONE);
    }
}

// Age is the unsigned difference between CurrentTicks and the start tick, so it stays right when
// the counter wraps. At start + 0x100 the counter reads 0, and channel 0, begun at 0xFFFFFF00, is
// 0x100 old against 0x80 for channels 2 and 3.
TEST_F(Sound, OldestChannelOfASample)
{
    StartSound(4);
    const uint32_t start = 0xFFFFFF00u; // the ages wrap past zero
    CurrentTicks = start;
    PlaySample(SAMPLE_MOTO, 100, 64, -1, 1); // channel 0
    CurrentTicks = start + 0x80;
    PlaySample(SAMPLE_SCRAPE, 100, 64, -1, 1); // channel 1
    PlaySample(SAMPLE_MOTO, 100, 64, -1, 1);   // channel 2
    PlaySample(SAMPLE_MOTO, 100, 64, -1, 1);   // channel 3
    const struct
    {
        uint32_t now;
        int sample, expected;
    } cases[] = {
        {start + 0x100, SAMPLE_MOTO, 0},   {start + 0x100, SAMPLE_SCRAPE, 1},
        {start + 0x80, SAMPLE_MOTO, 0},    {start + 0x80, SAMPLE_SCRAPE, -1},
        {start + 0x100, SAMPLE_HONKA, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sample " << c.sample << " at " << c.now);
        // An age of zero does not count: at start + 0x80 the scrape sound has only just begun, so
        // none is found.
        CurrentTicks = c.now;
        EXPECT_EQ(Index(FindOldestChannel(c.sample)), c.expected);
    }
    // Equal ages keep the first; a finished sound is not counted.
    StopChannel(&SoundChannels[0]);
    // Channels 2 and 3 are both 0x80 old now.
    CurrentTicks = start + 0x100;
    EXPECT_EQ(Index(FindOldestChannel(SAMPLE_MOTO)), 2);
}

// A held channel reads as stopped and an ended one as done, and ResumeSound restarts only the held
// ones. Channel 1 is ended before the pause and must stay done through both calls.
TEST_F(Sound, PauseHoldsPlayingChannelsAndResumeLetsThemGo)
{
    StartSound(4);
    PlaySample(SAMPLE_MOTO, 100, 64, -1, 1);
    PlaySample(SAMPLE_PETROL, 100, 64, -1, 1);
    StopChannel(&SoundChannels[1]);
    Vector far = {0, 0, 300};
    // Still without a channel at this point, so it shows whether a later update did any work.
    Sound3D* loop = CreateSound3D(SAMPLE_SCRAPE, 100, 22050, 1, &far, 1);

    PauseSound();
    EXPECT_EQ(SoundPaused, 1);
    EXPECT_EQ(Status(0), SOUND_STATUS_STOPPED);
    EXPECT_EQ(Status(1), SOUND_STATUS_DONE);
    // The update does nothing while paused: the looping sound gets no channel.
    UpdateSound();
    EXPECT_EQ(loop->Channel, nullptr);

    ResumeSound();
    EXPECT_EQ(SoundPaused, 0);
    EXPECT_EQ(Status(0), SOUND_STATUS_PLAYING);
    EXPECT_EQ(Status(1), SOUND_STATUS_DONE);
    UpdateSound();
    EXPECT_NE(loop->Channel, nullptr);

    // The next level load clears a pause left over.
    PauseSound();
    // Without this reset the new level's looping sounds would never start, as updates do nothing
    // while paused.
    LoadSounds("Street1");
    EXPECT_EQ(SoundPaused, 0);
}

// A data folder copied from the builder's, with some sample files spoiled.
struct SpoiledData : TempFolder
{
    // Working on a copy lets a case delete or overwrite files without touching the folder that
    // other tests read.
    SpoiledData()
    {
        std::filesystem::copy(std::string(getenv("ZORVIC_TEST_DATA")) + "/wavs", path / "wavs",
                              std::filesystem::copy_options::recursive);
    }
};

// A bad file costs its own slot and nothing else: PlaySample refuses that slot, SampleCount still
// includes it, and other samples play. A missing file and one that is not a WAV are reported
// alike, for generic and for level samples. Level slots follow the 43 generic ones, so slot 48 is
// the sixth in Street1's list and 55 the last.
TEST_F(Sound, UnreadableSampleIsReportedAndLeftEmpty)
{
    const struct
    {
        const char* file; // below wavs/
        bool remove;      // else overwritten with bytes that are not a WAV file
        int slot;
        const char* message;
    } cases[] = {
        {"fuse.wav", true, SAMPLE_FUSE, "Can't load generic sfx 'wavs\\fuse.wav' into slot 26!"},
        {"moto.wav", false, SAMPLE_MOTO, "Can't load generic sfx 'wavs\\moto.wav' into slot 0!"},
        {"street/kids.wav", true, 48,
         "Can't load level sfx 'wavs\\street\\kids.wav' into slot 48!"},
        {"street/roadcone.wav", false, 55,
         "Can't load level sfx 'wavs\\street\\roadcone.wav' into slot 55!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        SpoiledData data;
        std::filesystem::path file = data.path / "wavs" / c.file;
        if (c.remove)
        {
            std::filesystem::remove(file);
        }
        else
        {
            FILE* f = fopen(file.c_str(), "wb");
            fputs("RIFF\x10\x00\x00\x00WAVEfmt nonsense", f);
            fclose(f);
        }
        PlatformSetDataRoot(data.path.c_str());
        // Each case has a new folder, so no path found under an earlier one may be reused.
        PlatformClearPathCache();
        std::string debug;
        // Capturing has to begin before StartSound, because loading is what writes the message.
        PlatformCaptureDebugOutput(&debug);
        // The count carries on from case to case, so only the difference is compared.
        int boxes = PlatformMessageBoxCount();
        StartSound(4);
        PlatformCaptureDebugOutput(nullptr);

        EXPECT_EQ(debug, std::string(c.message) + "\n");
        EXPECT_EQ(PlatformMessageBoxCount() - boxes, 1); // the plain box repeats the debug one
        EXPECT_STREQ(PlatformLastMessageBoxText(), c.message);
        EXPECT_EQ(SampleSlots[c.slot].Data, nullptr);
        EXPECT_EQ(SampleCount, 56);
        EXPECT_EQ(PlaySample(c.slot, 100, 64, -1, 1), nullptr);
        EXPECT_NE(PlaySample(SAMPLE_HONKA, 100, 64, -1, 1), nullptr);
        ShutdownSound();
    }
}

// With NoSound set, InitSound and LoadSounds still report success, so a caller can carry on as
// usual, but the output stays closed and no samples or channels appear. Calls that return a
// channel or a slot give null, and the volumes, the pause flag and the CD state stay as they were.
TEST_F(Sound, NoSoundMakesEveryCallReturnAtOnce)
{
    NoSound = 1;
    RegistrySettings.SfxChannels = 8;
    // Cleared first, so that a name left by earlier loading cannot be mistaken for a file opened
    // here.
    CurrentFileName[0] = 0;
    const int32_t sfxBefore = SfxVolume, musicBefore = MusicVolume;
    EXPECT_EQ(InitSound(8), 1);
    EXPECT_EQ(PlatformAudioIsOpen(), 0);
    EXPECT_EQ(LoadSounds("Street1"), 1);
    EXPECT_EQ(SampleCount, 0);
    EXPECT_EQ(ChannelCount, 0);
    SetSoundChannels(8);
    // As the setter halves its argument, this would raise SfxVolume by 20 if it took effect.
    // Passing a value that changes nothing would prove nothing.
    SetSfxVolume(sfxBefore * 2 + 40);
    EXPECT_EQ(SfxVolume, sfxBefore);
    SetMusicVolume(musicBefore + 20);
    EXPECT_EQ(MusicVolume, musicBefore);
    Vector at = {0, 0, 10};
    EXPECT_EQ(PlaySample(SAMPLE_MOTO, 100, 64, -1, 1), nullptr);
    EXPECT_EQ(PlaySample3D(SAMPLE_MOTO, 100, -1, &at, 1), nullptr);
    EXPECT_EQ(CreateSound3D(SAMPLE_MOTO, 100, 22050, 1, &at, 1), nullptr);
    EXPECT_EQ(CreateSound3D(SAMPLE_MOTO, 100, 22050, 0, &at, 1), nullptr);
    EXPECT_EQ(AllocateChannel(1), nullptr);
    EXPECT_EQ(FindOldestChannel(SAMPLE_MOTO), nullptr);
    PlayMusicFile("wavs\\music.mp3");
    EXPECT_EQ(MusicFileData, nullptr);
    PlayCDTracks(0, 0, 1);
    PlayRandomCDTrack(0, 0, 1);
    EXPECT_EQ(CdPlaying, 0);
    PauseSound();
    EXPECT_EQ(SoundPaused, 0);
    ResumeSound();
    UpdateSound();
    StopCD();
    StopMusicFile();
    StopAllSounds();
    FreeSounds();
    // Slot 0 holds no sound here; with sound off, freeing or changing it must simply return.
    FreeSound3D(&Sound3DTable[0]);
    ChangeSound3DSample(&Sound3DTable[0], SAMPLE_MOTO);
    ReadCDTracks();
    // No file was even opened.
    EXPECT_STREQ(CurrentFileName, "");
    // Only the fade is still recorded.
    FadeMusic(MUSIC_FADE_IN);
    EXPECT_EQ(MusicFade, MUSIC_FADE_IN);
    // A fade in starts from factor 0 and a fade out from 1.
    EXPECT_EQ(MusicFadeFactor, 0.0f);
    FadeMusic(MUSIC_FADE_OUT);
    EXPECT_EQ(MusicFadeFactor, 1.0f);
    ShutdownSound();
    EXPECT_EQ(PlatformAllocatedVoiceCount(), 0);
}

// A failed start returns 0 and sets NoSound itself, so the program can go on in silence: the
// LoadSounds call afterwards returns 1 and loads nothing.
TEST_F(Sound, FailedStartTurnsSoundOffWithItsMessage)
{
    // An output that cannot be opened: the offline backend refuses before start-up.
    PlatformAudioUseOffline(0);
    // The fixture saved this variable in SetUp and puts it back in TearDown, so later tests do not
    // see the bad driver name.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string debug;
    PlatformCaptureDebugOutput(&debug);
    EXPECT_EQ(InitSound(8), 0);
    PlatformCaptureDebugOutput(nullptr);
    EXPECT_EQ(NoSound, 1);
    // The failure may show up in either of two start-up steps, so both headings are accepted.
    // Searching with rfind from position 0 matches only at the start of the text.
    EXPECT_TRUE(debug.rfind("Failed to init sound system!\n\n", 0) == 0 ||
                debug.rfind("Failed to set sound format!\n\n", 0) == 0)
        << debug;
    // In words a player understands, with the way to start without sound.
    EXPECT_NE(debug.find("No sound device could be opened"), std::string::npos) << debug;
    EXPECT_NE(debug.find("-nosound"), std::string::npos) << debug;
    EXPECT_EQ(LoadSounds("Street1"), 1);
    EXPECT_EQ(SampleCount, 0);
}
} // namespace
