/*
 * Holds the loaded samples and the channels that play them. InitSound opens the output once; each
 * level then calls LoadSounds, which fills the slots and allocates voices, and FreeSounds undoes
 * both. PlaySample asks AllocateChannel for a free or less important channel, claims it, sets it
 * up and starts it. UpdateSound drives the music and the 3D sounds each frame. NoSound turns
 * nearly every entry point into a no-op, and a failed start sets it.
 */
#include "sound/sound.h"

#include "platform/audio.h"
#include "platform/files.h"
#include "race/race_clock.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/music.h"
#include "sound/sound_3d.h"
#include "sound/sound_internal.h"

#include <climits>
#include <cstdio>
#include <string>

// Each slot owns its clip. Null data means empty or failed to load, and PlaySample then plays
// nothing.
SampleSlot SampleSlots[SAMPLE_SLOT_COUNT];
int32_t SampleCount;
// Only the first ChannelCount entries hold a voice. Generation rises whenever a channel is handed
// out, claimed or freed, so a number noted earlier no longer matches once the channel has been
// reused.
SoundChannel SoundChannels[SOUND_CHANNEL_COUNT];
int32_t ChannelCount;
int32_t SfxVolume;
int32_t SoundPaused;

namespace
{
// No sample comes near this; a larger file is refused rather than read into memory.
constexpr long MAX_SOUND_FILE_BYTES = 64L << 20;

// Tells ShutdownSound that there is an open output to close, and makes a second call do nothing.
int SoundStarted = 0;

// Reads one sample file into its slot; 0 when it cannot be read or is not a usable WAV file.
int LoadSampleSlot(int slot, const char* path)
{
    std::vector<uint8_t> bytes;
    if (!ReadSoundFile(path, &bytes))
    {
        return 0;
    }
    AudioClip* clip = PlatformDecodeWav(bytes.data(), bytes.size());
    if (!clip)
    {
        return 0;
    }
    // Overwrites the slot without freeing it, so it must be empty; LoadSounds sees to that through
    // FreeSounds.
    SampleSlots[slot].Data = clip;
    SampleSlots[slot].Size = static_cast<int32_t>(bytes.size());
    return 1;
}

void ReportSlotFailure(const char* format, const char* path, int slot)
{
    // The format must take the path first and then the slot; snprintf cuts a text that is too
    // long.
    char text[FILE_NAME_LENGTH + 64];
    snprintf(text, sizeof(text), format, path, slot);
    ShowSoundFailure(text);
}

void AllocateChannels()
{
    int wanted = RegistrySettings.SfxChannels;
    wanted = wanted < 0 ? 0 : (wanted > SOUND_CHANNEL_COUNT ? SOUND_CHANNEL_COUNT : wanted);
    ChannelCount = 0;
    for (int i = 0; i < wanted; ++i)
    {
        int voice = PlatformAllocateVoice();
        if (voice < 0)
        {
            // Stopping at the first refusal keeps the usable channels in one run from 0: if the
            // sixth voice is refused, ChannelCount is 5.
            break;
        }
        PlatformInitVoice(voice);
        SoundChannel& ch = SoundChannels[i];
        ch.Priority = 0;
        ch.Sample = -1;
        ch.Handle = voice;
        ch.StartTick = CurrentTicks;
        ++ch.Generation;
        ChannelCount = i + 1;
    }
}
} // namespace

int ReadSoundFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = PlatformOpenFile(path, "rb");
    if (!f)
    {
        return 0;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
    {
        size = ftell(f);
    }
    // An empty file and a failed ftell, which gives -1, are both refused by size > 0.
    int ok = size > 0 && size <= MAX_SOUND_FILE_BYTES && fseek(f, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes->resize(static_cast<size_t>(size));
        ok = fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
    }
    fclose(f);
    return ok;
}

void ShowSoundFailure(const char* text)
{
    ShowDebugMessage(nullptr, text);
    ShowMessageBox(nullptr, text, MB_OK_STYLE);
}

int IsSampleLoaded(int sample)
{
    // The range is tested before the slot is read, since -1 is passed for a channel without a
    // sample.
    return sample >= 0 && sample < SAMPLE_SLOT_COUNT && SampleSlots[sample].Data != nullptr;
}

int ChannelStatus(const SoundChannel* channel)
{
    return PlatformVoiceStatus(channel->Handle);
}

void ClaimChannel(SoundChannel* channel, int sample, int priority)
{
    channel->Priority = priority;
    channel->Sample = sample;
    channel->StartTick = CurrentTicks;
    ++channel->Generation;
    // The voice is initialised before the clip is set, so callers must set volume, pan and rate
    // after this call, not before.
    PlatformInitVoice(channel->Handle);
    if (IsSampleLoaded(sample))
    {
        PlatformSetVoiceClip(channel->Handle, SampleSlots[sample].Data);
    }
}

int InitSound(int channels)
{
    if (NoSound)
    {
        return 1;
    }
    // Most often there is no sound device at all: the player is told what that means.
    const char* const noDevice = "\n\nNo sound device could be opened, so the game runs without "
                                 "sound. Start it with -nosound to play silent without this "
                                 "message.";
    if (!PlatformAudioStartup())
    {
        ShowSoundFailure((std::string("Failed to init sound system!") + noDevice).c_str());
        NoSound = 1;
        return 0;
    }
    if (!PlatformAudioOpenOutput(channels))
    {
        // Undone here because ShutdownSound returns early when NoSound is set.
        PlatformAudioShutdown();
        ShowSoundFailure((std::string("Failed to set sound format!") + noDevice).c_str());
        NoSound = 1;
        return 0;
    }
    SoundStarted = 1;
    CdDevice = PlatformCdOpen(CdDriveLetter);
    ResetMusicState();
    ReadCDTracks();
    return 1;
}

// The voice limit applies to the channels of the next level load; the output stays open.
void SetSoundChannels(int channels)
{
    if (NoSound)
    {
        return;
    }
    PlatformAudioSetVoiceLimit(channels);
}

void ShutdownSound()
{
    if (NoSound || !SoundStarted)
    {
        return;
    }
    // Whatever a level left loaded goes with the output.
    StopMusicFile();
    // Voices and clips are released before the output they belong to is shut down.
    FreeSounds();
    PlatformAudioShutdown();
    if (CdDevice)
    {
        PlatformCdClose(CdDevice);
        CdDevice = 0;
    }
    SoundStarted = 0;
}

int LoadSounds(const char* levelDirectory)
{
    if (NoSound)
    {
        return 1;
    }
    // A load without the unload before it must not leak the samples and voices it replaces.
    if (SampleCount > 0 || ChannelCount > 0)
    {
        FreeSounds();
    }

    int slot = 0;
    for (; slot < SAMPLE_SLOT_COUNT && slot < GENERIC_SAMPLE_COUNT; ++slot)
    {
        const char* path = GenericSampleFiles[slot];
        if (FILE* f = OpenFileLogged(path, "rb"))
        {
            fclose(f);
        }
        // A failure is reported but the loop goes on and the slot stays empty, so the samples
        // after it keep their numbers.
        if (!LoadSampleSlot(slot, path))
        {
            ReportSlotFailure("Can't load generic sfx '%s' into slot %d!", path, slot);
        }
    }
    // Counts the slots gone through, failed ones included.
    SampleCount = slot;

    if (const LevelSampleList* list = FindLevelSampleList(levelDirectory))
    {
        // Continues at the slot after the generic samples, so the third file of a level's list
        // lands in slot 45.
        for (int i = 0; slot < SAMPLE_SLOT_COUNT && i < list->fileCount; ++i, ++slot)
        {
            if (!LoadSampleSlot(slot, list->files[i]))
            {
                ReportSlotFailure("Can't load level sfx '%s' into slot %d!", list->files[i], slot);
            }
        }
        SampleCount = slot;
    }

    AllocateChannels();
    ResetSound3D();
    SoundPaused = 0;
    ReadCDTracks();
    ResetMusicState();
    return 1;
}

void FreeSounds()
{
    if (NoSound)
    {
        return;
    }
    // The music's voice goes with the channels, so the music goes too.
    StopMusicFile();
    // Every voice is stopped and released before the clips are freed below, as a voice may still
    // be playing one.
    for (int i = 0; i < ChannelCount; ++i)
    {
        StopChannel(&SoundChannels[i]);
        PlatformReleaseVoice(SoundChannels[i].Handle);
        SoundChannels[i].Handle = -1;
        ++SoundChannels[i].Generation;
    }
    ChannelCount = 0;
    // Goes over the whole table, not just SampleCount slots.
    for (SampleSlot& s : SampleSlots)
    {
        PlatformFreeClip(s.Data);
        s.Data = nullptr;
        s.Size = 0;
    }
    SampleCount = 0;
    for (Sound3D& s : Sound3DTable)
    {
        // The 3D sounds must not keep pointers to channels that no longer have a voice.
        s.Channel = nullptr;
    }
}

// Passing -1 for volume, pan or rate leaves that setting as ClaimChannel left it. Null means
// nothing is playing: no sound, zero volume, an empty slot or no channel to be had.
SoundChannel* PlaySample(int sample, int volume, int pan, int rate, int priority)
{
    if (NoSound || volume == 0 || !IsSampleLoaded(sample))
    {
        return nullptr;
    }
    SoundChannel* ch = AllocateChannel(priority);
    if (!ch)
    {
        return nullptr;
    }
    ClaimChannel(ch, sample, priority);
    if (volume != -1)
    {
        // Volume 64 with SfxVolume 50 gives 3200 / 127, so 25. The product is 64-bit so that it
        // cannot overflow.
        PlatformSetVoiceVolume(ch->Handle, static_cast<int>(int64_t(volume) * SfxVolume / 127));
    }
    if (pan != -1)
    {
        PlatformSetVoicePan(ch->Handle, pan);
    }
    if (rate != -1)
    {
        PlatformSetVoiceRate(ch->Handle, rate);
    }
    PlatformStartVoice(ch->Handle);
    return ch;
}

void StopChannel(SoundChannel* channel)
{
    if (NoSound || !channel)
    {
        return;
    }
    PlatformEndVoice(channel->Handle);
}

void StopAllSounds()
{
    if (NoSound)
    {
        return;
    }
    // Channel 0 belongs to the music while a file is loaded, and then the clip must be freed as
    // well; otherwise it is an ordinary effect channel. CD audio is not stopped here.
    if (MusicFileData)
    {
        StopMusicFile();
    }
    else if (ChannelCount > 0)
    {
        StopChannel(&SoundChannels[0]);
    }
    for (int i = 1; i < ChannelCount; ++i)
    {
        StopChannel(&SoundChannels[i]);
    }
}

SoundChannel* AllocateChannel(int priority)
{
    if (NoSound)
    {
        return nullptr;
    }
    for (int i = 0; i < ChannelCount; ++i)
    {
        // A finished channel is taken whatever its priority was.
        if (ChannelStatus(&SoundChannels[i]) == SOUND_STATUS_DONE)
        {
            ++SoundChannels[i].Generation;
            return &SoundChannels[i];
        }
    }
    SoundChannel* lowest = nullptr;
    for (int i = 0; i < ChannelCount; ++i)
    {
        if (!lowest || SoundChannels[i].Priority < lowest->Priority)
        {
            lowest = &SoundChannels[i];
        }
    }
    // Equal priority does not displace. With busy channels at 5, 2 and 2, a request at 3 takes the
    // second one, the first of the lowest, while a request at 2 gets null. No channels at all also
    // ends here.
    if (!lowest || lowest->Priority >= priority)
    {
        return nullptr;
    }
    StopChannel(lowest);
    ++lowest->Generation;
    return lowest;
}

SoundChannel* FindOldestChannel(int sample)
{
    if (NoSound)
    {
        return nullptr;
    }
    SoundChannel* oldest = nullptr;
    uint32_t oldestAge = 0;
    for (int i = 0; i < ChannelCount; ++i)
    {
        SoundChannel& ch = SoundChannels[i];
        if (ch.Sample != sample || ChannelStatus(&ch) == SOUND_STATUS_DONE)
        {
            continue;
        }
        uint32_t age = CurrentTicks - ch.StartTick;
        // Ages must exceed 0, so a channel started in the current tick is not returned.
        if (age > oldestAge)
        {
            oldest = &ch;
            oldestAge = age;
        }
    }
    return oldest;
}

void UpdateSound()
{
    // While paused, the music fade and the CD polling stand still too.
    if (NoSound || SoundPaused)
    {
        return;
    }
    UpdateMusic();
    UpdateSound3D();
}

void PauseSound()
{
    if (NoSound)
    {
        return;
    }
    for (int i = 0; i < ChannelCount; ++i)
    {
        // Only playing voices are stopped. Finished ones stay done, so ResumeSound, which picks
        // out the stopped ones, does not start them again.
        if (ChannelStatus(&SoundChannels[i]) == SOUND_STATUS_PLAYING)
        {
            PlatformStopVoice(SoundChannels[i].Handle);
        }
    }
    if (CdDevice && PlatformCdStatus(CdDevice) == CD_STATUS_PLAYING)
    {
        PlatformCdPause(CdDevice);
    }
    SoundPaused = 1;
}

void ResumeSound()
{
    if (NoSound)
    {
        return;
    }
    for (int i = 0; i < ChannelCount; ++i)
    {
        if (ChannelStatus(&SoundChannels[i]) == SOUND_STATUS_STOPPED)
        {
            PlatformResumeVoice(SoundChannels[i].Handle);
        }
    }
    if (CdDevice && PlatformCdStatus(CdDevice) == CD_STATUS_PAUSED)
    {
        PlatformCdResume(CdDevice);
    }
    SoundPaused = 0;
}

void SetSfxVolume(int value)
{
    if (NoSound)
    {
        return;
    }
    // Effects get half of the value: 127 is stored as 63, which is then the loudest PlaySample
    // sets for a sample volume of 127.
    SfxVolume = value / 2;
}
