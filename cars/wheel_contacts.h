// Wheel contacts of one physics step turned into forces on the car body, and the skid marks they
// lay.
#pragma once
#include "cars/car.h"

struct WheelContact;

// Counted since program start (tests may clear them).
struct WheelContactCountRecord
{
    int32_t Added;
    int32_t Removed;
    int32_t ZeroFrictionGuards;
};
extern WheelContactCountRecord WheelContactCounts;

void AddWheelContact(Car* car, WheelContact* contact);
void RemoveWheelContact(Car* car, WheelContact* contact);
// Oil, duplicate contacts, and push-out through the suspension.
void ProcessWheelContacts(Car* car);
void ApplyWheelContactForces(Car* car);
void ComputeWheelContactForce(Car* car, WheelContact* c, Vector* force);
void UpdateCarSkids(Car* car);
