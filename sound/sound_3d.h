// Sounds placed in the world, heard from the main camera: they fade with distance, pan by their
// place on the screen and change pitch with their closing speed.
#pragma once
#include <cstdint>

#include "maths/matrix.h"
#include "sound/sound.h"

constexpr int SOUND_3D_COUNT = 64;

struct Sound3D
{
    int32_t Active;
    int32_t Sample;
    int32_t Volume; // 0-127 before distance and the effects volume
    int32_t Rate;   // Hz before Doppler
    int32_t Looping;
    int32_t Priority;
    float Range; // distance scale; 0 makes the sound non-positional
    SoundChannel* Channel;
    uint32_t ChannelGeneration; // the channel's generation when this sound took it
    Vector Position;            // written by the owner every frame
    Vector LastPosition;
    Vector Velocity;
};

extern Sound3D Sound3DTable[SOUND_3D_COUNT];

SoundChannel* PlaySample3D(int sample, int volume, int rate, const Vector* position, int priority);
// A positional sound owned by the caller until FreeSound3D; looping ones get their channel from
// UpdateSound.
Sound3D* CreateSound3D(int sample, int volume, int rate, int looping, const Vector* position,
                       int priority);
void FreeSound3D(Sound3D* sound);
void ChangeSound3DSample(Sound3D* sound, int sample);
// Volume, rate and pan of a sound at a world position as heard from the main camera.
void ComputeSound3D(int* volume, int* rate, int* pan, const Vector* position, float doppler,
                    float range);
