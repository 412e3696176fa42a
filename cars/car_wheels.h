// Wheels on their one-dimensional suspension along the body's up row, and the spring law the
// contact forces share.
#pragma once
#include "cars/car.h"

void BuildWheelFromInfo(Wheel* wheel, const WheelInfo* info);
void SetCarSpring(CarSpring* spring, const SpringInfo* info);
// Puts the wheel at rest on the body where it stands.
void ResetWheel(Car* car, int i);
// One step of a present wheel, after the body has been integrated.
void UpdateWheel(Car* car, int i, float dt);
// -(stiffness x) - damping v, and 0 when that would push the way of the displacement.
float ComputeSpringForce(const CarSpring* spring, float x, float v);
