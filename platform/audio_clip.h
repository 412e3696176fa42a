// Platform-internal: the decoded clip and the device lock shared by the audio sources.
#pragma once
#include "platform/audio.h"

#include <mutex>
#include <vector>

struct AudioClip
{
    std::vector<int16_t> samples; // frames x channels, interleaved
    int frames;
    int channels;
    int rate;
};

// Taken by the mixer for every block it mixes and by every voice change.
std::mutex& AudioDeviceLock();
// Builds a clip from decoded samples; none when they hold no whole frame.
AudioClip* MakeAudioClip(std::vector<int16_t>&& samples, int channels, int rate);
