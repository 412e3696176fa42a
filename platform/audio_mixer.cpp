#include "platform/audio_clip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace
{
struct Voice
{
    int allocated;
    int status;
    int volume;
    int pan;
    int rate;
    int loopCount;
    int loopsLeft; // plays left, the current one included; 0 for ever
    const AudioClip* clip;
    uint64_t position; // frames, 32 bits of fraction
};

constexpr int FRACTION_BITS = 32;
constexpr uint64_t FRACTION_MASK = (uint64_t(1) << FRACTION_BITS) - 1;
constexpr int MIX_CHUNK_FRAMES = 512;

std::mutex DeviceMutex;
Voice Voices[AUDIO_VOICE_COUNT];
int VoiceLimit = AUDIO_VOICE_COUNT;
int Offline = 0;
int Started = 0;
int OutputOpen = 0;
SDL_AudioDeviceID Device = 0;

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void ResetVoice(Voice& v)
{
    v.status = AUDIO_STATUS_DONE;
    v.volume = 127;
    v.pan = 64;
    v.rate = AUDIO_OUTPUT_RATE;
    v.loopCount = 1;
    v.loopsLeft = 1;
    v.clip = nullptr;
    v.position = 0;
}

// The voice of a handle, or none for a handle that is out of range or not allocated.
Voice* FindVoice(int voice)
{
    if (voice < 0 || voice >= AUDIO_VOICE_COUNT || !Voices[voice].allocated)
    {
        return nullptr;
    }
    return &Voices[voice];
}

// Adds one playing voice to acc (frames x 2), resampled by linear interpolation.
void MixVoice(Voice& v, float* acc, int frames)
{
    const AudioClip* clip = v.clip;
    if (!clip || clip->frames <= 0)
    {
        v.status = AUDIO_STATUS_DONE;
        return;
    }
    // Balance pan: both sides whole in the centre, one side fading towards either end.
    float gain = static_cast<float>(v.volume) / 127.0f;
    float left = gain * std::min(1.0f, static_cast<float>(127 - v.pan) / 63.0f);
    float right = gain * std::min(1.0f, static_cast<float>(v.pan) / 64.0f);
    uint64_t step = (static_cast<uint64_t>(v.rate) << FRACTION_BITS) / AUDIO_OUTPUT_RATE;
    uint64_t length = static_cast<uint64_t>(clip->frames) << FRACTION_BITS;
    const int16_t* s = clip->samples.data();
    int channels = clip->channels;
    int second = channels > 1 ? 1 : 0;

    for (int i = 0; i < frames; ++i)
    {
        if (v.position >= length)
        {
            if (v.loopsLeft == 1)
            {
                v.status = AUDIO_STATUS_DONE;
                v.position = 0;
                return;
            }
            if (v.loopsLeft > 1)
            {
                --v.loopsLeft;
            }
            v.position %= length;
        }
        uint32_t index = static_cast<uint32_t>(v.position >> FRACTION_BITS);
        uint32_t next = index + 1;
        if (next >= static_cast<uint32_t>(clip->frames))
        {
            next = v.loopsLeft == 1 ? index : 0;
        }
        float frac = static_cast<float>(v.position & FRACTION_MASK) / 4294967296.0f;
        const int16_t* a = s + static_cast<size_t>(index) * channels;
        const int16_t* b = s + static_cast<size_t>(next) * channels;
        float l = a[0] + (b[0] - a[0]) * frac;
        float r = a[second] + (b[second] - a[second]) * frac;
        acc[2 * i] += l * left;
        acc[2 * i + 1] += r * right;
        v.position += step;
    }
}

// Mixes every playing voice into out; the caller holds the device lock.
void MixLocked(int16_t* out, int frames)
{
    float acc[MIX_CHUNK_FRAMES * AUDIO_OUTPUT_CHANNELS];
    while (frames > 0)
    {
        int n = std::min(frames, MIX_CHUNK_FRAMES);
        std::fill(acc, acc + n * AUDIO_OUTPUT_CHANNELS, 0.0f);
        for (Voice& v : Voices)
        {
            if (v.allocated && v.status == AUDIO_STATUS_PLAYING)
            {
                MixVoice(v, acc, n);
            }
        }
        for (int i = 0; i < n * AUDIO_OUTPUT_CHANNELS; ++i)
        {
            float x = std::nearbyint(acc[i]);
            out[i] = static_cast<int16_t>(std::clamp(x, -32768.0f, 32767.0f));
        }
        out += n * AUDIO_OUTPUT_CHANNELS;
        frames -= n;
    }
}

void DeviceCallback(void*, Uint8* stream, int length)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    MixLocked(reinterpret_cast<int16_t*>(stream),
              length / static_cast<int>(sizeof(int16_t) * AUDIO_OUTPUT_CHANNELS));
}
} // namespace

std::mutex& AudioDeviceLock()
{
    return DeviceMutex;
}

void PlatformAudioUseOffline(int offline)
{
    Offline = offline;
}

int PlatformAudioIsOffline()
{
    return Offline;
}

int PlatformAudioStartup()
{
    if (Started)
    {
        return 1;
    }
    if (!Offline && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        return 0;
    }
    Started = Offline ? 2 : 1;
    return 1;
}

void PlatformAudioShutdown()
{
    PlatformAudioCloseOutput();
    if (Started == 1)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    Started = 0;
}

int PlatformAudioOpenOutput(int voiceLimit)
{
    if (!Started)
    {
        return 0;
    }
    PlatformAudioCloseOutput();
    PlatformAudioSetVoiceLimit(voiceLimit);
    if (Started == 1)
    {
        SDL_AudioSpec want = {};
        SDL_AudioSpec have = {};
        want.freq = AUDIO_OUTPUT_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = AUDIO_OUTPUT_CHANNELS;
        want.samples = 1024;
        want.callback = DeviceCallback;
        // SDL converts our fixed format to whatever the hardware wants.
        Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (Device == 0)
        {
            return 0;
        }
        SDL_PauseAudioDevice(Device, 0);
    }
    OutputOpen = 1;
    return 1;
}

void PlatformAudioSetVoiceLimit(int voiceLimit)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    VoiceLimit = ClampInt(voiceLimit, 0, AUDIO_VOICE_COUNT);
}

void PlatformAudioCloseOutput()
{
    // Closing waits for the callback, which takes the lock: close before locking.
    if (Device != 0)
    {
        SDL_CloseAudioDevice(Device);
        Device = 0;
    }
    std::lock_guard<std::mutex> lock(DeviceMutex);
    for (Voice& v : Voices)
    {
        v.allocated = 0;
        ResetVoice(v);
    }
    OutputOpen = 0;
}

int PlatformAudioIsOpen()
{
    return OutputOpen;
}

void PlatformAudioMix(int16_t* out, int frames)
{
    if (!out || frames <= 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(DeviceMutex);
    MixLocked(out, frames);
}

int PlatformAllocateVoice()
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (!OutputOpen)
    {
        return -1;
    }
    int used = 0;
    for (const Voice& v : Voices)
    {
        used += v.allocated;
    }
    if (used >= VoiceLimit)
    {
        return -1;
    }
    for (int i = 0; i < AUDIO_VOICE_COUNT; ++i)
    {
        if (!Voices[i].allocated)
        {
            ResetVoice(Voices[i]);
            Voices[i].allocated = 1;
            return i;
        }
    }
    return -1;
}

void PlatformReleaseVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        ResetVoice(*v);
        v->allocated = 0;
    }
}

void PlatformInitVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        ResetVoice(*v);
    }
}

void PlatformSetVoiceClip(int voice, const AudioClip* clip)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->clip = clip;
        v->rate = clip ? ClampInt(clip->rate, AUDIO_MIN_RATE, AUDIO_MAX_RATE) : AUDIO_OUTPUT_RATE;
        v->position = 0;
        v->status = AUDIO_STATUS_DONE;
    }
}

void PlatformSetVoiceVolume(int voice, int volume)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->volume = ClampInt(volume, 0, 127);
    }
}

void PlatformSetVoicePan(int voice, int pan)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->pan = ClampInt(pan, 0, 127);
    }
}

void PlatformSetVoiceRate(int voice, int rate)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->rate = ClampInt(rate, AUDIO_MIN_RATE, AUDIO_MAX_RATE);
    }
}

void PlatformSetVoiceLoopCount(int voice, int count)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->loopCount = std::max(count, 0);
        v->loopsLeft = v->loopCount;
    }
}

void PlatformStartVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->position = 0;
        v->loopsLeft = v->loopCount;
        v->status = v->clip ? AUDIO_STATUS_PLAYING : AUDIO_STATUS_DONE;
    }
}

void PlatformEndVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        v->status = AUDIO_STATUS_DONE;
        v->position = 0;
    }
}

void PlatformStopVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    Voice* v = FindVoice(voice);
    if (v && v->status == AUDIO_STATUS_PLAYING)
    {
        v->status = AUDIO_STATUS_STOPPED;
    }
}

void PlatformResumeVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    Voice* v = FindVoice(voice);
    if (v && v->status == AUDIO_STATUS_STOPPED)
    {
        v->status = AUDIO_STATUS_PLAYING;
    }
}

int PlatformVoiceStatus(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    Voice* v = FindVoice(voice);
    return v ? v->status : AUDIO_STATUS_DONE;
}

AudioVoiceInfo PlatformGetVoiceInfo(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    AudioVoiceInfo info = {};
    info.status = AUDIO_STATUS_DONE;
    if (Voice* v = FindVoice(voice))
    {
        info = {1, v->status, v->volume, v->pan, v->rate, v->loopCount, v->clip};
    }
    return info;
}

int PlatformAllocatedVoiceCount()
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    int used = 0;
    for (const Voice& v : Voices)
    {
        used += v.allocated;
    }
    return used;
}

AudioClip* MakeAudioClip(std::vector<int16_t>&& samples, int channels, int rate)
{
    if (channels < 1 || channels > 2 || rate < AUDIO_MIN_RATE || rate > AUDIO_MAX_RATE ||
        samples.size() < static_cast<size_t>(channels) ||
        samples.size() / channels > static_cast<size_t>(INT32_MAX))
    {
        return nullptr;
    }
    AudioClip* clip = new AudioClip;
    clip->frames = static_cast<int>(samples.size() / channels);
    samples.resize(static_cast<size_t>(clip->frames) * channels);
    clip->samples = std::move(samples);
    clip->channels = channels;
    clip->rate = rate;
    return clip;
}

AudioClip* PlatformCreateClip(const int16_t* samples, int frames, int channels, int rate)
{
    if (!samples || frames <= 0 || channels < 1 || channels > 2)
    {
        return nullptr;
    }
    std::vector<int16_t> copy(samples, samples + static_cast<size_t>(frames) * channels);
    return MakeAudioClip(std::move(copy), channels, rate);
}

void PlatformFreeClip(AudioClip* clip)
{
    if (!clip)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(DeviceMutex);
        for (Voice& v : Voices)
        {
            if (v.clip == clip)
            {
                v.clip = nullptr;
                v.status = AUDIO_STATUS_DONE;
                v.position = 0;
            }
        }
    }
    delete clip;
}

int PlatformClipFrames(const AudioClip* clip)
{
    return clip ? clip->frames : 0;
}

int PlatformClipChannels(const AudioClip* clip)
{
    return clip ? clip->channels : 0;
}

int PlatformClipRate(const AudioClip* clip)
{
    return clip ? clip->rate : 0;
}
