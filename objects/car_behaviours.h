// What objects and weapons do to whole cars: the ground pound's blow on every other car and the
// soft body's wobble.
#pragma once
#include <cstdint>

struct Car;

// A landing ground pound by the player in slot: bounces every other car.
void ApplyGroundPound(int32_t slot, float speed);
// Moves the wobble points of the soft-bodied car.
void UpdateCarBodyWobble(Car* car, float speed);

// Not yet built: the calls are recorded, so the car handlers can be tested until they exist.
struct CarBehaviourCallRecord
{
    int32_t GroundPoundCount;
    int32_t GroundPoundSlot;
    float GroundPoundSpeed;
    int32_t WobbleCount;
    Car* WobbleCar;
    float WobbleSpeed;
};
extern CarBehaviourCallRecord CarBehaviourCalls;
