/*
 * Two separate kinds of music share one volume here. An MP3 is decoded whole and played on sound
 * channel 0, so it depends on the channels a level load creates. CD audio goes to the drive as a
 * span of positions taken from CdTracks, which ReadCDTracks must have filled. UpdateMusic, run
 * each frame by UpdateSound, moves the fade and polls the drive to repeat a looping range.
 */
#include "sound/music.h"

#include "platform/audio.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "sound/sound_internal.h"

#include <climits>
#include <cstdio>

int32_t MusicVolume;
// The decoded clip, owned here. While it is set, PlayMusicFile does nothing, so the old music must
// be stopped before new music can start.
AudioClip* MusicFileData;
char CdDriveLetter = 'c';
intptr_t CdDevice;
CdTrack CdTracks[CD_TRACK_TABLE_SIZE];
int32_t CdTrackCount;
int32_t CdFirst;
int32_t CdLast;
int32_t CdLooping;
int32_t CdPlaying;
float CdCheckTimer;
int32_t MusicFade = MUSIC_FADE_NONE;
float MusicFadeFactor = 1.0f;

namespace
{
constexpr float MUSIC_FADE_SPEED = 4.0f;
constexpr float CD_CHECK_INTERVAL = 2.0f;

// A range of the track table that can be played: both ends inside it and in order.
bool IsCdRangeValid(int first, int last)
{
    // With no tracks the count is 0 and every range is refused.
    return first >= 0 && first <= last && last < CdTrackCount;
}

void PlayCdRange(int startTrack, int last)
{
    PlatformCdPlay(CdDevice, CdTracks[startTrack].Start, CdTracks[last].End);
}
} // namespace

void ResetMusicState()
{
    CdLooping = 0;
    CdPlaying = 0;
    MusicFade = MUSIC_FADE_NONE;
    MusicFadeFactor = 1.0f;
}

void PlayMusicFile(const char* path)
{
    if (NoSound || MusicFileData || !path)
    {
        return;
    }
    // This handle is closed again at once; the bytes come from ReadSoundFile, which opens the file
    // itself.
    if (FILE* f = OpenFileLogged(path, "rb"))
    {
        fclose(f);
    }
    std::vector<uint8_t> bytes;
    if (!ReadSoundFile(path, &bytes))
    {
        return;
    }
    AudioClip* clip = PlatformDecodeMp3(bytes.data(), bytes.size());
    // Channel 0 exists only while a level's sounds are loaded.
    if (!clip || ChannelCount == 0)
    {
        PlatformFreeClip(clip);
        return;
    }
    MusicFileData = clip;
    SoundChannel* ch = &SoundChannels[0];
    // Sample -1 makes ClaimChannel set no clip, so the music's own is set next. AllocateChannel
    // takes a busy channel only for a higher priority, so no effect can displace music at
    // INT32_MAX.
    ClaimChannel(ch, -1, INT32_MAX);
    // The voice plays the music at the rate of its file, whatever that is.
    PlatformSetVoiceClip(ch->Handle, clip);
    PlatformSetVoiceVolume(ch->Handle, MusicVolume);
    PlatformSetVoiceLoopCount(ch->Handle, 0);
    PlatformStartVoice(ch->Handle);
}

void StopMusicFile()
{
    if (NoSound || !MusicFileData)
    {
        return;
    }
    if (ChannelCount > 0)
    {
        // The voice is ended before the clip it plays is freed.
        StopChannel(&SoundChannels[0]);
    }
    PlatformFreeClip(MusicFileData);
    MusicFileData = nullptr;
}

void ReadCDTracks()
{
    if (NoSound || !CdDevice)
    {
        return;
    }
    // The first track holds data; a drive reporting none has no music tracks.
    int count = PlatformCdTrackCount(CdDevice) - 1;
    // A disc of 12 tracks gives 11 entries, for tracks 2 to 12; one of 20 gives 19, cut to the
    // table's 14.
    CdTrackCount = count < 0 ? 0 : (count > CD_TRACK_TABLE_SIZE ? CD_TRACK_TABLE_SIZE : count);
    for (int i = 0; i < CdTrackCount; ++i)
    {
        PlatformCdTrackInfo(CdDevice, i + 2, &CdTracks[i].Start, &CdTracks[i].End);
    }
}

void PlayCDTracks(int first, int last, int looping)
{
    if (NoSound || !CdDevice || !IsCdRangeValid(first, last))
    {
        return;
    }
    CdFirst = first;
    CdLast = last;
    PlayCdRange(first, last);
    CdLooping = looping;
    CdPlaying = 1;
}

void PlayRandomCDTrack(int first, int last, int looping)
{
    if (NoSound || !CdDevice || !IsCdRangeValid(first, last))
    {
        return;
    }
    CdFirst = first;
    CdLast = last;
    // For tracks 2 to 5 the remainder is taken by 4, so 3 starts at 5. Play runs from there to the
    // last track, while CdFirst keeps the range's start, so a repeat covers the whole range.
    int start = first != last ? first + VisualRandom() % (last - first + 1) : first;
    PlayCdRange(start, last);
    CdLooping = looping;
    CdPlaying = 1;
}

void StopCD()
{
    if (NoSound)
    {
        return;
    }
    if (CdDevice)
    {
        int status = PlatformCdStatus(CdDevice);
        if (status == CD_STATUS_PLAYING || status == CD_STATUS_PAUSED)
        {
            PlatformCdStop(CdDevice);
        }
    }
    // Cleared even without a drive; this also ends the polling in UpdateMusic.
    CdLooping = 0;
    CdPlaying = 0;
}

void FadeMusic(int fade)
{
    MusicFade = fade;
    if (fade == MUSIC_FADE_IN)
    {
        MusicFadeFactor = 0.0f;
    }
    else if (fade == MUSIC_FADE_OUT)
    {
        MusicFadeFactor = 1.0f;
    }
    // Applies the starting factor at once, so a fade in begins silent instead of sounding one
    // frame at full volume.
    SetMusicVolume(MusicVolume);
}

void SetMusicVolume(int value)
{
    if (NoSound)
    {
        return;
    }
    MusicVolume = value;
    if (MusicFileData && ChannelCount > 0)
    {
        int status = ChannelStatus(&SoundChannels[0]);
        // A stopped voice is a paused one here, and it takes the new volume too, so it is right
        // when resumed.
        if (status == SOUND_STATUS_PLAYING || status == SOUND_STATUS_STOPPED)
        {
            PlatformSetVoiceVolume(SoundChannels[0].Handle, value);
        }
    }
    if (CdDevice)
    {
        // The fade reaches only the CD: volume 100 at factor 0.5 sends 50, while MusicVolume
        // itself stays 100.
        PlatformCdSetVolume(CdDevice, static_cast<int>(value * MusicFadeFactor));
    }
}

// The fade of the CD volume and the watch that restarts a looping CD range.
void UpdateMusic()
{
    if (!CdDevice)
    {
        return;
    }
    if (MusicFade == MUSIC_FADE_IN)
    {
        // A whole fade takes 0.25 of summed FrameTime.
        MusicFadeFactor += FrameTime * MUSIC_FADE_SPEED;
        if (MusicFadeFactor > 1.0f)
        {
            MusicFadeFactor = 1.0f;
            MusicFade = MUSIC_FADE_NONE;
        }
        SetMusicVolume(MusicVolume);
    }
    else if (MusicFade == MUSIC_FADE_OUT)
    {
        MusicFadeFactor -= FrameTime * MUSIC_FADE_SPEED;
        if (MusicFadeFactor < 0.0f)
        {
            MusicFadeFactor = 0.0f;
            MusicFade = MUSIC_FADE_NONE;
        }
        SetMusicVolume(MusicVolume);
    }

    if (!CdPlaying)
    {
        return;
    }
    // The drive is asked for its status once per interval rather than every frame.
    CdCheckTimer -= FrameTime;
    if (CdCheckTimer >= 0.0f)
    {
        return;
    }
    CdCheckTimer = CD_CHECK_INTERVAL;
    int status = PlatformCdStatus(CdDevice);
    // The disc may have changed since the range was checked.
    if (CdLooping && status == CD_STATUS_STOPPED && IsCdRangeValid(CdFirst, CdLast))
    {
        PlayCdRange(CdFirst, CdLast);
    }
    else if (status == CD_STATUS_ERROR)
    {
        // Clears CdPlaying, so a failing drive is not polled again until something new is played.
        StopCD();
    }
}
