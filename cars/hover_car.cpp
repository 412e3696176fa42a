// The hovering car: thrust along its look row, lift while it is upright and not climbing, side
// grip, steering by turning about its up row and a push back upright, then the usual car step.
#include <cmath>

#include "objects/objects.h"
#include "physics/force_fields.h"
#include "physics/object_control.h"
#include "physics/rigid_body.h"
#include "race/players.h"
#include "race/race_clock.h"

namespace
{
constexpr float HOVER_SIDE_GRIP = 5.0f;
constexpr float HOVER_THRUST = 2000.0f;
constexpr float HOVER_LIFT_SHARE = 0.8f;
constexpr float HOVER_STEER_TORQUE = 15000.0f;
constexpr float HOVER_RIGHTING_TORQUE = 20000.0f;
} // namespace

void HoverCarAi(GameObject* object)
{
    Player* p = object->Owner;
    if (p && p->Car.UpsideDownContacts == 0)
    {
        RigidBody& b = object->Body;
        const float dt = FrameTime;
        const Vector& r = b.Rotation.right;
        const Vector& u = b.Rotation.up;
        const Vector& l = b.Rotation.look;
        const float side = -HOVER_SIDE_GRIP * DotProduct(r, b.Velocity) * dt;
        const float thrust = p->Car.EngineVoltage * HOVER_THRUST * dt * std::fabs(u.y);
        const float lift =
            (b.Velocity.y >= 0.0f && u.y > 0.0f) ? HOVER_LIFT_SHARE * GravityStrength * dt * b.Mass : 0.0f;
        Vector impulse = AddVectors(SubtractVectors(ScaleVector(l, thrust), ScaleVector(u, lift)),
                                    ScaleVector(r, side));
        AddLinearImpulse(&b, &impulse);
        b.AngularImpulse =
            AddVectors(b.AngularImpulse, ScaleVector(u, p->Car.Steering * HOVER_STEER_TORQUE * dt));
        const Vector worldUp = {0.0f, 1.0f, 0.0f};
        b.AngularImpulse =
            AddVectors(b.AngularImpulse, ScaleVector(CrossProduct(u, worldUp), HOVER_RIGHTING_TORQUE * dt));
    }
    CarAi(object);
}
