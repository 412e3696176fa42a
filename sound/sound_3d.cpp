#include "sound/sound_3d.h"

#include "platform/audio.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "shell/program_entry.h"
#include "sound/sound_internal.h"

#include <cmath>
#include <functional>

Sound3D Sound3DTable[SOUND_3D_COUNT];

namespace
{
// 8/127: a sound is silent once range x 600 / distance falls to it.
constexpr float SILENT_LEVEL = 0.062992126f;
constexpr float HEARING_SCALE = 600.0f;
// Sounds nearer than this pan towards the centre.
constexpr float NEAR_PAN_DISTANCE = 100.0f;
constexpr float DOPPLER_SCALE = 0.005f;
// A closing speed at or beyond the speed of sound would give an infinite or negative rate.
constexpr float DOPPLER_MAX_FACTOR = 4.0f;
constexpr float MIN_FRAME_TIME = 0.00001f;
constexpr float MIN_DISTANCE = 0.00001f;

// Without a main camera the listener stands at the origin looking along the world axes.
const Camera NoCamera{};

const Camera& Listener()
{
    return MainCamera ? *MainCamera : NoCamera;
}

int RoundToInt(float x)
{
    return static_cast<int>(std::nearbyint(x));
}

bool IsSound3DSlot(const Sound3D* sound)
{
    std::less_equal<const Sound3D*> le;
    std::less<const Sound3D*> lt;
    return sound && le(Sound3DTable, sound) && lt(sound, Sound3DTable + SOUND_3D_COUNT);
}

// Whether the channel the sound took is still its own, not handed on to another sound.
bool OwnsChannel(const Sound3D* sound)
{
    return sound->Channel && sound->Channel->Generation == sound->ChannelGeneration;
}

void TakeChannel(Sound3D* sound, SoundChannel* ch, int loopCount)
{
    ClaimChannel(ch, sound->Sample, sound->Priority);
    PlatformSetVoiceLoopCount(ch->Handle, loopCount);
    PlatformSetVoiceVolume(ch->Handle, 0);
    PlatformStartVoice(ch->Handle);
    sound->Channel = ch;
    sound->ChannelGeneration = ch->Generation;
}

float DopplerOf(const Sound3D& s, const Camera& listener)
{
    Vector u = SubtractVectors(s.Position, listener.Position);
    float dist = std::sqrt(DotProduct(u, u));
    if (!(dist > MIN_DISTANCE))
    {
        return 0.0f;
    }
    Vector unit = {u.x / dist, u.y / dist, u.z / dist};
    return DOPPLER_SCALE * DotProduct(SubtractVectors(s.Velocity, listener.Velocity), unit);
}
} // namespace

void ComputeSound3D(int* volume, int* rate, int* pan, const Vector* position, float doppler,
                    float range)
{
    if (range == 0.0f || !position)
    {
        *pan = 64;
        return;
    }
    const Camera& listener = Listener();
    Vector world = SubtractVectors(*position, listener.Position);
    Vector v;
    InverseRotateVector(&listener.Orientation, &world, &v);
    float dist = std::sqrt(DotProduct(v, v));

    // At distance 0 the level is infinite and clamps to 1; NaN clamps to silence.
    float f = range * HEARING_SCALE / dist - SILENT_LEVEL;
    f = f > 0.0f ? (f > 1.0f ? 1.0f : f) : 0.0f;
    *volume = static_cast<int>(int64_t(RoundToInt(f * 256.0f)) * *volume / 256);

    // In the camera plane v.z is 0: the pan goes to its side's end, or to the centre when the
    // sound is on the centre line too.
    float t = dist / NEAR_PAN_DISTANCE < 1.0f ? dist / NEAR_PAN_DISTANCE : 1.0f;
    float p = (v.x * RenderSettings.Lens / std::fabs(v.z)) * t * 64.0f / 640.0f + 64.0f;
    if (std::isnan(p))
    {
        p = 64.0f;
    }
    p = p < 1.0f ? 1.0f : (p > 126.0f ? 126.0f : p);
    *pan = RoundToInt(p);

    if (*rate > 0)
    {
        float k = 1024.0f / (1024.0f + doppler);
        if (std::isnan(k))
        {
            k = 1.0f;
        }
        else if (k < 0.0f || k > DOPPLER_MAX_FACTOR)
        {
            k = DOPPLER_MAX_FACTOR;
        }
        *rate = static_cast<int>(int64_t(RoundToInt(k * 256.0f)) * *rate / 256);
    }
}

SoundChannel* PlaySample3D(int sample, int volume, int rate, const Vector* position, int priority)
{
    if (NoSound)
    {
        return nullptr;
    }
    int pan = 64;
    ComputeSound3D(&volume, &rate, &pan, position, 0.0f, 1.0f);
    return PlaySample(sample, volume, pan, rate, priority);
}

Sound3D* CreateSound3D(int sample, int volume, int rate, int looping, const Vector* position,
                       int priority)
{
    if (NoSound || !position || sample < 0 || sample >= SAMPLE_SLOT_COUNT)
    {
        return nullptr;
    }
    Sound3D* s = nullptr;
    for (Sound3D& slot : Sound3DTable)
    {
        if (!slot.Active)
        {
            s = &slot;
            break;
        }
    }
    if (!s)
    {
        return nullptr;
    }
    s->Sample = sample;
    s->Volume = volume;
    s->Rate = rate;
    s->Looping = looping;
    s->Priority = priority;
    s->Range = 1.0f;
    s->Channel = nullptr;
    s->Position = *position;
    s->LastPosition = *position;
    s->Velocity = {0, 0, 0};
    if (!looping)
    {
        if (!IsSampleLoaded(sample))
        {
            return nullptr;
        }
        SoundChannel* ch = AllocateChannel(priority);
        if (!ch)
        {
            return nullptr;
        }
        TakeChannel(s, ch, 1);
    }
    s->Active = 1;
    return s;
}

void FreeSound3D(Sound3D* sound)
{
    if (NoSound || !IsSound3DSlot(sound))
    {
        return;
    }
    // A channel handed on to another sound is left playing it.
    if (OwnsChannel(sound))
    {
        StopChannel(sound->Channel);
    }
    sound->Channel = nullptr;
    sound->Active = 0;
}

void ChangeSound3DSample(Sound3D* sound, int sample)
{
    if (NoSound || !IsSound3DSlot(sound))
    {
        return;
    }
    if (OwnsChannel(sound))
    {
        StopChannel(sound->Channel);
    }
    sound->Channel = nullptr;
    sound->Sample = sample;
}

void ResetSound3D()
{
    for (Sound3D& s : Sound3DTable)
    {
        s.Active = 0;
        s.Channel = nullptr;
    }
}

void UpdateSound3D()
{
    const Camera& listener = Listener();
    for (Sound3D& s : Sound3DTable)
    {
        if (!s.Active)
        {
            continue;
        }
        if (s.Channel && !OwnsChannel(&s))
        {
            s.Channel = nullptr;
        }
        if (!s.Looping)
        {
            if (s.Channel && ChannelStatus(s.Channel) == SOUND_STATUS_DONE)
            {
                s.Channel = nullptr;
            }
            if (!s.Channel)
            {
                continue; // finished; the owner frees the slot
            }
        }

        if (FrameTime > MIN_FRAME_TIME)
        {
            Vector moved = SubtractVectors(s.Position, s.LastPosition);
            s.Velocity = {moved.x / FrameTime, moved.y / FrameTime, moved.z / FrameTime};
        }
        else
        {
            s.Velocity = {0, 0, 0};
        }
        s.LastPosition = s.Position;

        int volume = s.Volume;
        int rate = s.Rate;
        int pan = 64;
        ComputeSound3D(&volume, &rate, &pan, &s.Position, DopplerOf(s, listener), s.Range);

        if (s.Looping && volume == 0)
        {
            if (s.Channel)
            {
                StopChannel(s.Channel);
                s.Channel = nullptr;
            }
            continue;
        }
        if (s.Looping && !s.Channel && IsSampleLoaded(s.Sample))
        {
            if (SoundChannel* ch = AllocateChannel(s.Priority))
            {
                // One new looping sound a frame; it gets its volume in the next one.
                TakeChannel(&s, ch, 0);
                return;
            }
            continue;
        }
        if (s.Channel)
        {
            PlatformSetVoiceVolume(s.Channel->Handle,
                                   static_cast<int>(int64_t(volume) * SfxVolume / 127));
            PlatformSetVoicePan(s.Channel->Handle, pan);
            if (rate > 0)
            {
                PlatformSetVoiceRate(s.Channel->Handle, rate);
            }
        }
    }
}
