// A test driver's hands on the default keys: it presses and lets go of them through the
// scripted input as a player reacting to the car does, so the car is driven through the game's
// own controls wherever the frame reads them (the drive fixture's steps or a whole race frame).
#pragma once
#include "../input/scripted_input.h"
#include "cars/car_info.h"
#include "frontend/name_codes.h"
#include "input/key_bindings.h"
#include "objects/objects.h"
#include "race/players.h"

#include <algorithm>
#include <cmath>
#include <iterator>

struct ScriptedKeys
{
    bool held[KEY_ACTION_COUNT] = {};

    static int Key(int action)
    {
        return GetBindingCode(GetDefaultBinding(action, 0));
    }

    // After the scripted input starts again: nothing is held.
    void Clear()
    {
        std::fill(std::begin(held), std::end(held), false);
    }

    // Presses or lets go of a key from the next frame on.
    void Hold(int action, bool down)
    {
        if (held[action] == down)
        {
            return;
        }
        held[action] = down;
        const ScriptedInputEvent e = down ? KeyDown(0, Key(action)) : KeyUp(0, Key(action));
        PlatformAppendScriptedInput(&e, 1);
    }

    static float ForwardSpeed(const Player* p)
    {
        const RigidBody& b = p->CarBody->Body;
        return DotProduct(b.Velocity, b.Rotation.look);
    }

    // The keys that aim a car at a point at a speed. The steering it wants turns the car on an
    // arc through the point, as far as the car's wheelbase and steering lock allow; the steering
    // key is held while the car's steering falls short of that, the throttle while the car is
    // slower than the speed and the brake while it is well over it. Backing up, the nose swings
    // the other way: it steers away from the point.
    void DriveTowards(const Player* p, const Vector& point, float speed, bool backing = false)
    {
        constexpr float STEER_SLACK = 0.05f;
        constexpr float BRAKE_SLACK = 150.0f;
        const RigidBody& b = p->CarBody->Body;
        const CarInfo& info = CarInfoTable[p->Car.Type];
        const Vector& look = b.Rotation.look;
        const float dx = point.x - b.Position.x, dz = point.z - b.Position.z;
        // Left of the nose is negative, as the steering is.
        const float angle = std::atan2(dx * look.z - dz * look.x, dx * look.x + dz * look.z);
        const float wheelbase = std::fabs(info.Wheel[0].Offset1.z - info.Wheel[2].Offset1.z);
        const float lock = std::fabs(info.Wheel[0].SteerRatio);
        const float reach = std::sqrt(dx * dx + dz * dz);
        float want = angle < 0.0f ? -1.0f : 1.0f;
        if (lock > 0.0f && reach > 0.0f && std::fabs(angle) < 1.5f)
        {
            want = std::atan(2.0f * wheelbase * std::sin(angle) / reach) / lock;
        }
        want = std::clamp(backing ? -want : want, -1.0f, 1.0f);
        Hold(KEY_LEFT, want < p->Car.Steering - STEER_SLACK);
        Hold(KEY_RIGHT, want > p->Car.Steering + STEER_SLACK);
        const float v = ForwardSpeed(p);
        Hold(KEY_FWD, v < speed);
        Hold(KEY_BACK, v > speed + BRAKE_SLACK);
    }
};
