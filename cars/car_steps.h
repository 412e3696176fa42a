// The car's steps in the physics passes beyond its handlers: putting a car whose step came out
// non-finite back where it last was sound, and the ray test against cars and bodies.
#pragma once
#include "cars/car.h"

struct GameObject;

// Logged and counted since program start (tests may clear it).
extern int32_t CarStateRestoreCount;
// Back at its last finite pose, at rest; 1 when the car needed it.
int RestoreCarIfNotFinite(Car* car);
// 1 when nothing is hit; 0 with the smallest fraction of a hit on a wheel or body.
int LineHitsObjects(const Vector* a, const Vector* b, float* fraction, const GameObject* excluded);
