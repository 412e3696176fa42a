/*
 * Counts the calls of both functions and keeps the arguments of the last ones in
 * CarBehaviourCalls; no car is changed.
 */
#include "objects/car_behaviours.h"

CarBehaviourCallRecord CarBehaviourCalls;

// Not yet built.
void ApplyGroundPound(int32_t slot, float speed)
{
    ++CarBehaviourCalls.GroundPoundCount;
    CarBehaviourCalls.GroundPoundSlot = slot;
    CarBehaviourCalls.GroundPoundSpeed = speed;
}

void UpdateCarBodyWobble(Car* car, float speed)
{
    ++CarBehaviourCalls.WobbleCount;
    CarBehaviourCalls.WobbleCar = car;
    CarBehaviourCalls.WobbleSpeed = speed;
}
