#include "platform/audio_clip.h"

#include <SDL.h>
#include <dlfcn.h>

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
    int wrapped;       // passed its loop point: frames before the start are the clip's end
    int gainsSet;      // the side gains and the step below hold what the last mixed block reached
    float leftGain, rightGain;
    uint64_t step; // frames of clip a frame of output, 32 bits of fraction
};

constexpr int FRACTION_BITS = 32;
constexpr uint64_t FRACTION_MASK = (uint64_t(1) << FRACTION_BITS) - 1;
constexpr uint64_t UNIT_STEP = uint64_t(1) << FRACTION_BITS;
constexpr int MIX_CHUNK_FRAMES = 512;

// Resampling is a windowed sinc whose cutoff follows the step, so a voice that skips through its
// clip (music at 44.1 kHz, a sound pitched up) is low-passed below the output's Nyquist
// frequency instead of folding its highs back down. Linear interpolation folds them at nearly
// full level.
constexpr int SINC_ZERO_CROSSINGS = 12;
constexpr int SINC_TABLE_STEPS = 1024; // per zero crossing, read at the nearest step
constexpr float SINC_PASSBAND = 0.85f; // of the lower Nyquist frequency
constexpr double KAISER_BETA = 6.0;
// One zero crossing of zeros past the window, so the outermost tap needs no range check.
constexpr int SINC_TABLE_SIZE = (SINC_ZERO_CROSSINGS + 1) * SINC_TABLE_STEPS + 2;

// The limiter lets a full race through without a hard clip. It looks at each block before it
// goes out and glides its gain down across the block far enough to bring the block's peak to the
// limit, and back up slowly once the loud part is over. What still goes past the knee (a peak
// early in a block) is bent towards a ceiling below full scale.
constexpr float LIMITER_LEVEL = 28000.0f;
constexpr float LIMITER_RELEASE_SECONDS = 0.25f;
constexpr float LIMITER_KNEE = 28000.0f;
constexpr float LIMITER_CEILING = 32600.0f;

std::mutex DeviceMutex;
Voice Voices[AUDIO_VOICE_COUNT];
// What cut-off voices still have to say: their next frames, already faded, summed here from the
// next output frame on. Rendered at the cut, so the voice is free for a new sound at once and
// the clip may be freed right after (the music is, at once), and no fade ever waits for a slot.
float FadeTail[AUDIO_STOP_FADE_FRAMES * AUDIO_OUTPUT_CHANNELS];
int FadeTailFrames = 0; // frames from the front of FadeTail that may hold sound
int VoiceLimit = AUDIO_VOICE_COUNT;
int Offline = 0;
int Started = 0;
int OutputOpen = 0;
SDL_AudioDeviceID Device = 0;
int DevicePeriod = 0;
float LimiterGain = 1.0f;

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// sinc(x) under a Kaiser window, for x from 0 to the zero-crossing count.
struct SincTable
{
    float values[SINC_TABLE_SIZE];
    SincTable()
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < SINC_TABLE_SIZE; ++i)
        {
            double x = static_cast<double>(i) / SINC_TABLE_STEPS;
            double r = x / SINC_ZERO_CROSSINGS;
            double window = r < 1.0 ? BesselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) /
                                          BesselI0(KAISER_BETA)
                                    : 0.0;
            double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
            values[i] = static_cast<float>(sinc * window);
        }
    }
};

const SincTable Sinc;

// A raised cosine from whole to silence: it leaves the wave with no bend of its own, so the
// fade adds no step a tone above about 70 Hz does not already make (a straight ramp would).
struct FadeCurve
{
    float values[AUDIO_STOP_FADE_FRAMES];
    FadeCurve()
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < AUDIO_STOP_FADE_FRAMES; ++i)
        {
            double x = static_cast<double>(i + 1) / (AUDIO_STOP_FADE_FRAMES + 1);
            values[i] = static_cast<float>(0.5 * (1.0 + std::cos(pi * x)));
        }
    }
};

const FadeCurve Fade;

float SincAt(float x)
{
    int i = static_cast<int>(std::fabs(x) * SINC_TABLE_STEPS + 0.5f);
    return i < SINC_TABLE_SIZE ? Sinc.values[i] : 0.0f;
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
    v.wrapped = 0;
    v.gainsSet = 0;
    v.leftGain = 0.0f;
    v.rightGain = 0.0f;
    v.step = UNIT_STEP;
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

// Frame k of the clip as this voice plays it: past the end it goes round while the voice loops,
// before the start it is the end of the previous pass, else silence.
float ClipSample(const Voice& v, int64_t k, int channel)
{
    const AudioClip* clip = v.clip;
    int64_t frames = clip->frames;
    if (k >= frames)
    {
        if (v.loopsLeft == 1)
        {
            return 0.0f;
        }
        k %= frames;
    }
    else if (k < 0)
    {
        if (!v.wrapped)
        {
            return 0.0f;
        }
        k = ((k % frames) + frames) % frames;
    }
    return clip->samples[static_cast<size_t>(k) * clip->channels + channel];
}

// The clip's two sides at the voice's position, band-limited for its step.
void ReadResampled(const Voice& v, uint64_t step, float* left, float* right)
{
    const AudioClip* clip = v.clip;
    int second = clip->channels > 1 ? 1 : 0;
    int64_t index = static_cast<int64_t>(v.position >> FRACTION_BITS);
    float frac = static_cast<float>(v.position & FRACTION_MASK) / 4294967296.0f;
    if (step == UNIT_STEP && frac == 0.0f)
    {
        *left = ClipSample(v, index, 0);
        *right = ClipSample(v, index, second);
        return;
    }
    float ratio = static_cast<float>(step) / static_cast<float>(UNIT_STEP);
    float cutoff = SINC_PASSBAND * (ratio > 1.0f ? 1.0f / ratio : 1.0f);
    int radius = static_cast<int>(std::ceil(SINC_ZERO_CROSSINGS / cutoff));
    float l = 0.0f, r = 0.0f, weights = 0.0f;
    int64_t first = index - radius + 1;
    if (first >= 0 && index + radius < clip->frames)
    {
        // The whole window lies inside the clip: read it straight, table position by position.
        const float* table = Sinc.values;
        const int16_t* p = clip->samples.data() + static_cast<size_t>(first) * clip->channels;
        // Half a table step added once rounds every position to its nearest step.
        float x = (static_cast<float>(-radius + 1) - frac) * cutoff * SINC_TABLE_STEPS;
        float dx = cutoff * SINC_TABLE_STEPS;
        int taps = 2 * radius;
        if (second)
        {
            for (int k = 0; k < taps; ++k, x += dx)
            {
                float w = table[static_cast<int>(std::fabs(x) + 0.5f)];
                weights += w;
                l += w * p[2 * k];
                r += w * p[2 * k + 1];
            }
        }
        else
        {
            for (int k = 0; k < taps; ++k, x += dx)
            {
                float w = table[static_cast<int>(std::fabs(x) + 0.5f)];
                weights += w;
                l += w * p[k];
            }
        }
        *left = l / weights;
        *right = second ? r / weights : *left;
        return;
    }
    for (int k = -radius + 1; k <= radius; ++k)
    {
        float w = SincAt((static_cast<float>(k) - frac) * cutoff);
        if (w == 0.0f)
        {
            continue;
        }
        weights += w;
        l += w * ClipSample(v, index + k, 0);
        r += w * (second ? ClipSample(v, index + k, 1) : 0.0f);
    }
    // Dividing by the weights keeps a steady level exact at every fraction.
    l /= weights;
    r = second ? r / weights : l;
    *left = l;
    *right = r;
}

// Adds one playing voice to acc (frames x 2). Volume, pan and rate changes since the last block
// are ramped across this one, so a car sweeping past does not crackle and a rising engine rises
// smoothly instead of in steps of a block.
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
    if (!v.gainsSet)
    {
        v.leftGain = left;
        v.rightGain = right;
        v.step = step;
        v.gainsSet = 1;
    }
    float fromLeft = v.leftGain, fromRight = v.rightGain;
    float leftStep = (left - fromLeft) / static_cast<float>(frames);
    float rightStep = (right - fromRight) / static_cast<float>(frames);
    v.leftGain = left;
    v.rightGain = right;
    // The step moves in equal parts from where the last block left it; the last frame of the
    // block plays at the new rate. Both ends fit 36 bits, so the products fit 64.
    const uint64_t fromStep = v.step;
    const int64_t stepChange = static_cast<int64_t>(step) - static_cast<int64_t>(fromStep);
    v.step = step;
    uint64_t length = static_cast<uint64_t>(clip->frames) << FRACTION_BITS;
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
            v.wrapped = 1;
        }
        uint64_t frameStep =
            stepChange == 0 ? step : fromStep + static_cast<uint64_t>(stepChange * (i + 1) / frames);
        float l, r;
        ReadResampled(v, frameStep, &l, &r);
        float at = static_cast<float>(i + 1);
        acc[2 * i] += l * (fromLeft + leftStep * at);
        acc[2 * i + 1] += r * (fromRight + rightStep * at);
        v.position += frameStep;
    }
}

// A playing voice is about to be cut off: what it would play next goes to the fade tail,
// faded out. A voice started since the last block has not been heard yet and leaves nothing.
void FadeOutVoice(const Voice& v)
{
    if (v.status != AUDIO_STATUS_PLAYING || !v.gainsSet)
    {
        return;
    }
    // The voice's own mixing on a copy: resampling, loop seam and a pending gain change just as
    // the next block would have played them.
    Voice copy = v;
    float next[AUDIO_STOP_FADE_FRAMES * AUDIO_OUTPUT_CHANNELS] = {};
    MixVoice(copy, next, AUDIO_STOP_FADE_FRAMES);
    for (int i = 0; i < AUDIO_STOP_FADE_FRAMES; ++i)
    {
        FadeTail[2 * i] += next[2 * i] * Fade.values[i];
        FadeTail[2 * i + 1] += next[2 * i + 1] * Fade.values[i];
    }
    FadeTailFrames = AUDIO_STOP_FADE_FRAMES;
}

// Adds the front of the fade tail to a block of n frames and moves the rest up.
void MixFadeTail(float* acc, int n)
{
    if (FadeTailFrames == 0)
    {
        return;
    }
    constexpr int size = AUDIO_STOP_FADE_FRAMES * AUDIO_OUTPUT_CHANNELS;
    int used = std::min(n, FadeTailFrames) * AUDIO_OUTPUT_CHANNELS;
    for (int i = 0; i < used; ++i)
    {
        acc[i] += FadeTail[i];
    }
    std::copy(FadeTail + used, FadeTail + size, FadeTail);
    std::fill(FadeTail + size - used, FadeTail + size, 0.0f);
    FadeTailFrames -= used / AUDIO_OUTPUT_CHANNELS;
}

void ClearFadeTail()
{
    std::fill(std::begin(FadeTail), std::end(FadeTail), 0.0f);
    FadeTailFrames = 0;
}

float SoftLimit(float x)
{
    float a = std::fabs(x);
    if (a <= LIMITER_KNEE)
    {
        return x;
    }
    float room = LIMITER_CEILING - LIMITER_KNEE;
    float y = LIMITER_KNEE + room * std::tanh((a - LIMITER_KNEE) / room);
    return x < 0.0f ? -y : y;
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
        MixFadeTail(acc, n);
        float peak = 0.0f;
        for (int i = 0; i < n * AUDIO_OUTPUT_CHANNELS; ++i)
        {
            acc[i] *= AUDIO_MASTER_GAIN;
            peak = std::max(peak, std::fabs(acc[i]));
        }
        float target = peak > LIMITER_LEVEL ? LIMITER_LEVEL / peak : 1.0f;
        if (target > LimiterGain)
        {
            float release = 1.0f - std::exp(-static_cast<float>(n) /
                                            (LIMITER_RELEASE_SECONDS * AUDIO_OUTPUT_RATE));
            target = LimiterGain + (target - LimiterGain) * release;
        }
        float gainStep = (target - LimiterGain) / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
        {
            float g = LimiterGain + gainStep * static_cast<float>(i + 1);
            for (int c = 0; c < AUDIO_OUTPUT_CHANNELS; ++c)
            {
                float x = std::nearbyint(SoftLimit(acc[2 * i + c] * g));
                out[2 * i + c] = static_cast<int16_t>(std::clamp(x, -32768.0f, 32767.0f));
            }
        }
        LimiterGain = target;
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

namespace
{
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

// The ALSA library prints its own lines about every device it tries and cannot open; the game
// says in one message what a missing device means, so those lines are kept out.
void QuietAlsaErrors()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa)
    {
        alsa = dlopen("libasound.so.2", RTLD_NOW);
    }
    if (!alsa)
    {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set)
    {
        set(IgnoreAlsaError);
    }
    // Left loaded: SDL opens the same library and the handler must stay.
}
} // namespace

int PlatformAudioStartup()
{
    if (Started)
    {
        return 1;
    }
    if (!Offline)
    {
        QuietAlsaErrors();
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
    LimiterGain = 1.0f;
    if (Started == 1)
    {
        SDL_AudioSpec want = {};
        SDL_AudioSpec have = {};
        want.freq = AUDIO_OUTPUT_RATE;
        want.format = AUDIO_S16SYS;
        want.channels = AUDIO_OUTPUT_CHANNELS;
        want.samples = AUDIO_DEVICE_PERIOD_FRAMES;
        want.callback = DeviceCallback;
        // SDL converts our fixed format to whatever the hardware wants. The period may differ
        // where the driver insists: then the callback asks for its period, which the mixer
        // takes in any size, and what is reported is what the driver gave.
        Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (Device == 0)
        {
            return 0;
        }
        DevicePeriod = have.samples;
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
        DevicePeriod = 0;
    }
    std::lock_guard<std::mutex> lock(DeviceMutex);
    for (Voice& v : Voices)
    {
        v.allocated = 0;
        ResetVoice(v);
    }
    ClearFadeTail();
    OutputOpen = 0;
}

int PlatformAudioIsOpen()
{
    return OutputOpen;
}

int PlatformAudioDevicePeriod()
{
    return DevicePeriod;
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
        FadeOutVoice(*v);
        ResetVoice(*v);
        v->allocated = 0;
    }
}

void PlatformInitVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        FadeOutVoice(*v);
        ResetVoice(*v);
    }
}

void PlatformSetVoiceClip(int voice, const AudioClip* clip)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        FadeOutVoice(*v);
        v->clip = clip;
        v->rate = clip ? ClampInt(clip->rate, AUDIO_MIN_RATE, AUDIO_MAX_RATE) : AUDIO_OUTPUT_RATE;
        v->position = 0;
        v->wrapped = 0;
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
        FadeOutVoice(*v);
        v->position = 0;
        v->wrapped = 0;
        v->loopsLeft = v->loopCount;
        // A new sound starts at its own gains, not ramped from what the voice played before.
        v->gainsSet = 0;
        v->status = v->clip ? AUDIO_STATUS_PLAYING : AUDIO_STATUS_DONE;
    }
}

void PlatformEndVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    if (Voice* v = FindVoice(voice))
    {
        FadeOutVoice(*v);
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
        FadeOutVoice(*v);
        v->status = AUDIO_STATUS_STOPPED;
    }
}

void PlatformResumeVoice(int voice)
{
    std::lock_guard<std::mutex> lock(DeviceMutex);
    Voice* v = FindVoice(voice);
    if (v && v->status == AUDIO_STATUS_STOPPED)
    {
        // From silence, where its fade left it, not from mid-wave at once.
        v->gainsSet = 1;
        v->leftGain = 0.0f;
        v->rightGain = 0.0f;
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
                FadeOutVoice(v);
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

const int16_t* PlatformClipSamples(const AudioClip* clip)
{
    return clip ? clip->samples.data() : nullptr;
}
