// Plays one clip alone on the offline mixer, at full volume and centre pan.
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
