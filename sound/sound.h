// Samples and sound channels: the sound system's start and end, the samples of a level, playing
// sounds on a fixed set of channels, pausing, and the per-frame update.
#pragma once
#include <cstdint>

#include "sound/sample_tables.h"

struct AudioClip;

constexpr int SAMPLE_SLOT_COUNT = 256;
constexpr int SOUND_CHANNEL_COUNT = 64;

// Channel statuses as the mixer reports them.
enum SoundStatus
{
    SOUND_STATUS_DONE = 2,
    SOUND_STATUS_PLAYING = 4,
    SOUND_STATUS_STOPPED = 8,
};

struct SampleSlot
{
    AudioClip* Data; // the decoded file; none when empty or when its file failed to load
    int32_t Size;    // file size in bytes
};

struct SoundChannel
{
    int32_t Priority;
    int32_t Sample;
    int32_t Handle; // mixer voice, -1 none
    uint32_t StartTick;
    // Raised whenever the channel is handed to a new sound, so a positional sound can tell that
    // its channel was taken over.
    uint32_t Generation;
};

extern SampleSlot SampleSlots[SAMPLE_SLOT_COUNT];
extern int32_t SampleCount;
extern SoundChannel SoundChannels[SOUND_CHANNEL_COUNT];
extern int32_t ChannelCount;
extern int32_t SfxVolume;
extern int32_t SoundPaused;

// Starts the output: 1, or 0 after a failure, which it shows and which sets NoSound for the rest
// of the run. With NoSound already set it does nothing and gives 1.
int InitSound(int channels);
void SetSoundChannels(int channels);
void ShutdownSound();
// The generic samples, the level's samples chosen by its exact directory name, and the channels.
int LoadSounds(const char* levelDirectory);
void FreeSounds();
// volume 0-127, pan 0-127 (64 centre), rate in Hz; -1 keeps a value. Plays once.
SoundChannel* PlaySample(int sample, int volume, int pan, int rate, int priority);
void StopChannel(SoundChannel* channel);
void StopAllSounds();
// A done channel, else the lowest-priority one when it is below priority (its sound ended).
SoundChannel* AllocateChannel(int priority);
// The channel that has played this sample longest, never one started this frame.
SoundChannel* FindOldestChannel(int sample);
void UpdateSound();
void PauseSound();
void ResumeSound();
void SetSfxVolume(int value);
