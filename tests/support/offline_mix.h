// Plays one clip alone on the offline mixer, at full volume and centre pan, and compares mixes.
#pragma once
#include "platform/audio.h"

#include <vector>

// The first frames of output, interleaved stereo.
inline std::vector<int16_t> MixClipAlone(const AudioClip* clip, int frames)
{
    int wasOffline = PlatformAudioIsOffline();
    PlatformAudioUseOffline(1);
    PlatformAudioStartup();
    PlatformAudioOpenOutput(1);
    int v = PlatformAllocateVoice();
    PlatformSetVoiceClip(v, clip);
    PlatformStartVoice(v);
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    PlatformAudioMix(out.data(), frames);
    PlatformAudioShutdown();
    PlatformAudioUseOffline(wasOffline);
    return out;
}

// Frames from the start up to the last one in which two mixes differ; 0 when they are alike.
inline int FramesUntilAlike(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    int last = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        if (a[i] != b[i])
        {
            last = static_cast<int>(i / AUDIO_OUTPUT_CHANNELS) + 1;
        }
    }
    return last;
}
