// Shared by the sound units only.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/sound.h"

// Reads a whole data file; 0 when it cannot be opened or read, or is too large to be a sound.
int ReadSoundFile(const char* path, std::vector<uint8_t>* bytes);
// Shows a failure as debug message and as message box, as every sound failure is shown.
void ShowSoundFailure(const char* text);
int IsSampleLoaded(int sample);
int ChannelStatus(const SoundChannel* channel);
// Hands the channel to a new sound: priority, sample, start tick, the mixer voice reset to it.
void ClaimChannel(SoundChannel* channel, int sample, int priority);

void UpdateMusic();
void ResetMusicState();
void ResetSound3D();
void UpdateSound3D();
