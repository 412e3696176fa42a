// The contacts a car's wheels make with the world, other bodies and other cars, and the two
// body forces of every step.
#pragma once
#include "cars/car.h"

struct CollisionPoly;
struct RigidBody;

void CollideCarWithWorld(Car* car);
// The number of contacts made.
int CollideCars(Car* a, Car* b);
int CollideCarWithBody(Car* car, RigidBody* body);
int CollideWheelsWithBody(Car* car, RigidBody* body);
int CollideWheelsWithWheels(Car* a, Car* b);
// Through the one or two simple spheres of each car, without turning them.
int CollideCarsSimple(Car* a, Car* b);
int CollideWheelWithPoly(Car* car, int i, const CollisionPoly* poly);
int CollideWheelWithHullBody(Car* car, int i, RigidBody* body);
int CollideWheelWithSphereBody(Car* car, int i, RigidBody* body);
int CollideWheelWithPolyBody(Car* car, int i, RigidBody* body);

// Keeps a car on two wheels of one side from sliding along on them.
void ApplySideRightingForce(Car* car);
// A car in the air turns more freely.
void UpdateCarAngularResistance(Car* car);
