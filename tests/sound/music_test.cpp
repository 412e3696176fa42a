/*
 * Checks the two sources of music, a file played on sound channel 0 and tracks played by a CD
 * drive, mostly by reading back the globals and the voice or drive they control. File tests call
 * StartSound, then PlayMusicFile, and look at MusicFileData and channel 0. CD tests put a test
 * drive in place before StartSound, because the device is picked up there, and then read the
 * drive's counters. UpdateSound moves the CD watch and the fades on by FrameTime, so tests set
 * that first and count frames.
 */
#include "sound_fixture.h"

#include "platform/message_box.h"
#include "platform/random.h"
#include "tools/databuild/data_builder.h"

#include <climits>
#include <cmath>

namespace
{
constexpr const char* MUSIC = "wavs\\music.mp3";

using Music = SoundFixture;

TEST_F(Music, Mp3PlaysLoopedOnChannelZeroAtTopPriority)
{
    // With two channels the music leaves just channel 1 to the effects, so every index below is
    // certain.
    StartSound(2);
    SetMusicVolume(90);
    PlayMusicFile(MUSIC);
    ASSERT_NE(MusicFileData, nullptr);
    AudioVoiceInfo v = Voice(&SoundChannels[0]);
    EXPECT_EQ(v.status, SOUND_STATUS_PLAYING);
    EXPECT_EQ(v.volume, 90); // not scaled by the effects volume
    EXPECT_EQ(v.rate, PlatformClipRate(MusicFileData));
    EXPECT_EQ(v.loopCount, 0);
    EXPECT_EQ(SoundChannels[0].Priority, INT_MAX);

    // Effects of any priority take channel 1, never the music's.
    const int requests[] = {1, 100, 1000000, INT_MAX - 1};
    // The priorities rise, so each request can take channel 1 from the one before it.
    for (int priority : requests)
    {
        SCOPED_TRACE(priority);
        EXPECT_EQ(Index(PlaySample(SAMPLE_MOTO, 100, 64, -1, priority)), 1);
        EXPECT_EQ(Voice(&SoundChannels[0]).clip, MusicFileData);
    }
    EXPECT_EQ(Index(PlaySample(SAMPLE_MOTO, 100, 64, -1, INT_MAX)), 1);
    // Both channels now hold INT_MAX, and an equal priority does not take a channel over.
    EXPECT_EQ(PlaySample(SAMPLE_MOTO, 100, 64, -1, INT_MAX), nullptr);

    // A second start changes nothing.
    const AudioClip* playing = MusicFileData;
    // Two samples a frame, left and right. The mix gets the music under way before it is started
    // again.
    std::vector<int16_t> out(2 * 1000);
    PlatformAudioMix(out.data(), 1000);
    PlayMusicFile(MUSIC);
    EXPECT_EQ(MusicFileData, playing);
    EXPECT_EQ(Voice(&SoundChannels[0]).status, SOUND_STATUS_PLAYING);

    // After the music stops, channel 0 serves effects again.
    StopMusicFile();
    EXPECT_EQ(MusicFileData, nullptr);
    EXPECT_EQ(Status(0), SOUND_STATUS_DONE);
    // Even priority 1 gets channel 0 now, so the music's INT_MAX no longer holds it.
    EXPECT_EQ(Index(PlaySample(SAMPLE_HONKA, 100, 64, -1, 1)), 0);
}

// Power of one frequency in the left channel.
double ToneLevel(const std::vector<int16_t>& out, int frames, double frequency)
{
    // Goertzel's recurrence: a resonator tuned to one frequency, with s1 and s2 as its last two
    // states, which give the power without regard to phase. The result grows with the number of
    // frames, so compare only levels taken over the same length.
    double w = 2.0 * 3.14159265358979323846 * frequency / AUDIO_OUTPUT_RATE;
    double c = 2.0 * std::cos(w), s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        double s0 = out[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST_F(Music, EachFilePlaysAtItsOwnRate)
{
    const struct
    {
        const char* file;
        int rate;
    } cases[] = {{BUILT_MUSIC_FILE, 44100}, {BUILT_MUSIC_FILE_22K, 22050}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        StartSound(2);
        SetMusicVolume(127);
        PlayMusicFile(c.file);
        ASSERT_NE(MusicFileData, nullptr);
        EXPECT_EQ(PlatformClipRate(MusicFileData), c.rate);
        EXPECT_EQ(Voice(&SoundChannels[0]).rate, c.rate);
        // The tune opens on middle C for a quarter of a second: heard there, not an octave up.
        const int frames = AUDIO_OUTPUT_RATE / 5;
        std::vector<int16_t> out(2 * frames);
        PlatformAudioMix(out.data(), frames);
        // Played at twice its rate, the 22050 Hz file would sound at 523.3 instead of 261.6. A
        // factor of 10 in power is 10 dB.
        EXPECT_GT(ToneLevel(out, frames, 261.6), 10.0 * ToneLevel(out, frames, 523.3));
        ShutdownSound();
    }
}

TEST_F(Music, MusicVolumeReachesThePlayingMusic)
{
    StartSound(2);
    PlayMusicFile(MUSIC);
    const struct
    {
        bool paused;
        int value;
    } cases[] = {{false, 30}, {true, 70}, {false, 127}};
    // The paused round shows that a new volume also reaches music that is being held. ResumeSound
    // ends each round, so the next one starts with sound running.
    for (const auto& c : cases)
    {
        if (c.paused)
        {
            PauseSound();
        }
        SetMusicVolume(c.value);
        EXPECT_EQ(MusicVolume, c.value);
        EXPECT_EQ(Voice(&SoundChannels[0]).volume, c.value);
        ResumeSound();
    }
}

TEST_F(Music, MissingOrBrokenMusicPlaysNothing)
{
    StartSound(2);
    const char* files[] = {"wavs\\nothere.mp3", "wavs\\moto.wav", "", "..\\escape.mp3"};
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        // The count is a running total, so it is taken before each call; music that can't be
        // played must not stop the game with a message.
        int boxes = PlatformMessageBoxCount();
        PlayMusicFile(file);
        EXPECT_EQ(MusicFileData, nullptr);
        EXPECT_EQ(Status(0), SOUND_STATUS_DONE);
        EXPECT_EQ(PlatformMessageBoxCount(), boxes);
    }
    PlayMusicFile(nullptr);
    EXPECT_EQ(MusicFileData, nullptr);
}

TEST_F(Music, MusicNeedsTheLevelsChannels)
{
    RegistrySettings.SfxChannels = 4;
    // InitSound alone creates no channels; LoadSounds does, which is why the same PlayMusicFile
    // call fails first and then works.
    InitSound(4);
    PlayMusicFile(MUSIC); // before any level load: no channel 0 yet
    EXPECT_EQ(MusicFileData, nullptr);
    LoadSounds("Street1");
    PlayMusicFile(MUSIC);
    EXPECT_NE(MusicFileData, nullptr);
    // The unload frees the music with the channels.
    FreeSounds();
    EXPECT_EQ(MusicFileData, nullptr);
    // No voice is left over, neither the music's nor those of the other channels.
    EXPECT_EQ(PlatformAllocatedVoiceCount(), 0);
}

// The CD tests run on the platform's test drive.
struct CdMusic : SoundFixture
{
    // Shared with the platform layer by pointer: tests set the track count and status, and read
    // back what was played.
    CdTestDrive drive = {};

    // Install the drive before StartSound, or CdDevice stays 0. Call ShutdownSound before using
    // this a second time in one test.
    void StartWithTracks(int driveTracks)
    {
        drive.trackCount = driveTracks;
        drive.status = CD_STATUS_STOPPED;
        PlatformCdInstallTestDrive(&drive);
        StartSound(2);
        ASSERT_NE(CdDevice, 0);
    }

    // Sound shuts down while the drive is still in place. The pointer is then withdrawn, before
    // the fixture that owns the drive is destroyed.
    void TearDown() override
    {
        SoundFixture::TearDown();
        PlatformCdInstallTestDrive(nullptr);
    }
};

// The count is the drive's tracks less one, as CD track 1 is left out, kept within 0..14: 15 gives
// 14, 40 still 14, and -7 gives 0.
TEST_F(CdMusic, TrackTableHoldsAtMostFourteenTracks)
{
    const struct
    {
        int driveTracks, count;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {15, 14}, {40, 14}, {-7, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.driveTracks);
        StartWithTracks(c.driveTracks);
        EXPECT_EQ(CdTrackCount, c.count);
        if (c.count > 0)
        {
            // Index 0 is CD track 2.
            uint32_t start = 0, end = 0;
            PlatformCdTrackInfo(CdDevice, 2, &start, &end);
            EXPECT_EQ(CdTracks[0].Start, start);
            EXPECT_EQ(CdTracks[0].End, end);
        }
        ShutdownSound();
    }
}

// A range plays only if 0 <= first <= last <= 4. One bad end refuses the whole request; it is not
// trimmed to fit.
TEST_F(CdMusic, PlayedRangesStayInsideTheTrackTable)
{
    StartWithTracks(6); // five music tracks: indices 0..4
    const struct
    {
        int first, last;
        bool plays;
    } cases[] = {
        {0, 0, true},  {0, 4, true},        {2, 3, true},        {4, 4, true},
        {0, 5, false}, {5, 5, false},       {-1, 2, false},      {-1, -1, false},
        {3, 1, false}, {INT_MIN, 0, false}, {0, INT_MAX, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        for (int random = 0; random < 2; ++random)
        {
            // Puts CdPlaying back to 0, so a refused request can't pass for playing because of the
            // round before.
            StopCD();
            int plays = drive.playCount;
            if (random)
            {
                PlayRandomCDTrack(c.first, c.last, 1);
            }
            else
            {
                PlayCDTracks(c.first, c.last, 1);
            }
            EXPECT_EQ(drive.playCount - plays, c.plays ? 1 : 0);
            EXPECT_EQ(CdPlaying, c.plays ? 1 : 0);
            if (c.plays)
            {
                // The random call chooses only where to start; play runs on to the end of the last
                // track either way.
                EXPECT_EQ(drive.playEnd, CdTracks[c.last].End);
                EXPECT_GE(drive.playStart, CdTracks[c.first].Start);
                EXPECT_LE(drive.playStart, CdTracks[c.last].Start);
                if (!random)
                {
                    EXPECT_EQ(drive.playStart, CdTracks[c.first].Start);
                }
            }
        }
    }
}

TEST_F(CdMusic, RandomTrackComesFromTheRange)
{
    StartWithTracks(15);
    bool seen[CD_TRACK_TABLE_SIZE] = {};
    const uint32_t game = GetRandomState();
    // With five tracks to choose from evenly, the chance that 200 draws miss a given one is 0.8 to
    // the power 200, about 4e-20.
    for (int i = 0; i < 200; ++i)
    {
        PlayRandomCDTrack(3, 7, 0);
        // The drive reports only a position, so the track is recognised by its start.
        for (int t = 0; t < CD_TRACK_TABLE_SIZE; ++t)
        {
            if (drive.playStart == CdTracks[t].Start)
            {
                seen[t] = true;
            }
        }
    }
    // The choice is the sound's own: a race with or without music takes the same course.
    EXPECT_EQ(GetRandomState(), game);
    for (int t = 0; t < CD_TRACK_TABLE_SIZE; ++t)
    {
        EXPECT_EQ(seen[t], t >= 3 && t <= 7) << "track index " << t;
    }
}

TEST_F(CdMusic, WatchRestartsALoopingRangeAndStopsOnAnError)
{
    StartWithTracks(6);
    FrameTime = 1.0f;
    PlayRandomCDTrack(1, 3, 1);
    // The count is 1 before the first frame. The restart in frame 1 sets the timer to 2; frames 2
    // and 3 bring it to 1 and 0, which is not yet below 0, and frame 4 restarts again. The error
    // shows from frame 5 but is acted on at the next check, in frame 7.
    const struct
    {
        int status;
        int playCount; // plays after this frame
        int cdPlaying;
    } frames[] = {
        {CD_STATUS_STOPPED, 2, 1}, // the first check is due at once and restarts from CdFirst
        {CD_STATUS_STOPPED, 2, 1}, // then again once the 2 s timer falls below 0
        {CD_STATUS_STOPPED, 2, 1}, {CD_STATUS_STOPPED, 3, 1}, {CD_STATUS_ERROR, 3, 1},
        {CD_STATUS_ERROR, 3, 1},   {CD_STATUS_ERROR, 3, 0}, // no disc: stopped
    };
    for (const auto& f : frames)
    {
        drive.status = f.status;
        UpdateSound();
        EXPECT_EQ(drive.playCount, f.playCount);
        EXPECT_EQ(CdPlaying, f.cdPlaying);
    }
    // A restart goes back to the first track of the range, whichever one the random choice began
    // with.
    EXPECT_EQ(drive.playStart, CdTracks[1].Start);
}

TEST_F(CdMusic, FadesMoveTheCdVolume)
{
    StartWithTracks(6);
    SetMusicVolume(100);
    FrameTime = 0.1f;
    // A fade moves by 4 a second, so by 0.4 in each 0.1 s frame, and is held at its end: 0.4, 0.8,
    // then 1.0 instead of 1.2.
    const struct
    {
        int fade;
        float factors[4]; // after each frame
        int volumeAtEnd;
    } cases[] = {
        {MUSIC_FADE_IN, {0.4f, 0.8f, 1.0f, 1.0f}, 100},
        {MUSIC_FADE_OUT, {0.6f, 0.2f, 0.0f, 0.0f}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fade);
        FadeMusic(c.fade);
        // FadeMusic sets the starting volume itself, before any UpdateSound.
        EXPECT_EQ(drive.volume, c.fade == MUSIC_FADE_IN ? 0 : 100);
        for (float factor : c.factors)
        {
            UpdateSound();
            EXPECT_NEAR(MusicFadeFactor, factor, 1e-5);
            // Taken from the real factor and not from the table, because the cast cuts off: a
            // factor a hair under 0.8 gives 79.
            EXPECT_EQ(drive.volume, static_cast<int>(100 * MusicFadeFactor));
        }
        EXPECT_EQ(MusicFade, MUSIC_FADE_NONE);
        EXPECT_EQ(drive.volume, c.volumeAtEnd);
    }
}

TEST_F(CdMusic, PauseAndResumeReachTheDrive)
{
    StartWithTracks(6);
    PlayCDTracks(0, 2, 0);
    // The status is read from the drive itself, so these checks show that the commands arrive
    // there and don't just change the sound code's own flags.
    PauseSound();
    EXPECT_EQ(drive.status, CD_STATUS_PAUSED);
    ResumeSound();
    EXPECT_EQ(drive.status, CD_STATUS_PLAYING);
    StopCD();
    EXPECT_EQ(drive.status, CD_STATUS_STOPPED);
    EXPECT_EQ(CdPlaying, 0);
    EXPECT_EQ(CdLooping, 0);
}

TEST_F(Music, WithoutADriveCdRequestsAndFadesDoNothing)
{
    StartSound(2);
    EXPECT_EQ(CdDevice, 0);
    PlayCDTracks(0, 0, 1);
    EXPECT_EQ(CdPlaying, 0);
    FadeMusic(MUSIC_FADE_IN);
    FrameTime = 0.1f;
    UpdateSound();
    // With a drive, one frame of 0.1 s would have brought the factor to 0.4. Without one the fade
    // stays pending at its start.
    EXPECT_EQ(MusicFadeFactor, 0.0f);
    EXPECT_EQ(MusicFade, MUSIC_FADE_IN);
}
} // namespace
