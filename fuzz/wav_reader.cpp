// Seeds: wavs
// Arbitrary bytes into the WAV reader; whatever it accepts is mixed for a moment.
#include "platform/audio.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once per process, on the first input. If no output opens, later inputs still go through
    // the decoder and its checks, and only the mixing is skipped.
    static const int Opened = []
    {
        PlatformAudioUseOffline(1);
        return PlatformAudioStartup() && PlatformAudioOpenOutput(1);
    }();
    AudioClip* clip = PlatformDecodeWav(data, size);
    if (!clip)
    {
        return 0;
    }
    if (PlatformClipFrames(clip) <= 0 || PlatformClipChannels(clip) < 1 ||
        PlatformClipChannels(clip) > 2 || PlatformClipRate(clip) <= 0)
    {
        __builtin_trap();
    }
    if (Opened)
    {
        int voice = PlatformAllocateVoice();
        PlatformSetVoiceClip(voice, clip);
        PlatformSetVoiceLoopCount(voice, 0);
        PlatformStartVoice(voice);
        int16_t out[2 * 256];
        PlatformAudioMix(out, 256);
        // The voice is given back before its clip is freed, so the clip goes only once nothing is
        // set to play it.
        PlatformReleaseVoice(voice);
    }
    PlatformFreeClip(clip);
    return 0;
}
