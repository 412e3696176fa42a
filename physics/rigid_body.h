// Point masses and rigid bodies.
#pragma once
#include <cstdint>

#include "maths/matrix.h"
#include "maths/quaternion.h"
#include "maths/vector.h"
#include "physics/collision_skin.h"

// Only the fields the controls and the collision tests read and write yet.
struct RigidBody
{
    Vector Position;
    Vector Velocity;
    Quaternion Orientation;
    Matrix Rotation; // rows right, up, look
    Vector AngularVelocity;
    int32_t ContactCount;
    float AirborneTime;
    int32_t Sleeping;
    float ImpactStrength;
    CollisionSkin Skin;
    int32_t Shape; // BodyShapeType
};
