/*
 * Folds the state of the live objects into one 64-bit value by feeding the raw bytes of each
 * chosen field through a single running mixer.
 */
#include "physics/state_hash.h"

#include <cstring>

#include "objects/objects.h"

namespace
{
// Each byte is mixed into the result of those before it, so field order and list order count as
// much as values. Bytes are compared, not numbers: 0.0f and -0.0f hash differently.
void Mix(uint64_t* hash, const void* bytes, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
    {
        *hash = (*hash ^ p[i]) * 0x100000001b3ull;
    }
}
} // namespace

uint64_t HashBodyStates()
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const GameObject* o = ObjectList.Head; o; o = o->NextObject)
    {
        if (!ObjectLive(o))
        {
            continue;
        }
        const RigidBody& b = o->Body;
        Mix(&hash, &o->ObjectId, sizeof(o->ObjectId));
        Mix(&hash, &b.Position, sizeof(b.Position));
        Mix(&hash, &b.Velocity, sizeof(b.Velocity));
        Mix(&hash, &b.AngularVelocity, sizeof(b.AngularVelocity));
        Mix(&hash, &b.Orientation, sizeof(b.Orientation));
        Mix(&hash, &b.Impulse, sizeof(b.Impulse));
        Mix(&hash, &b.AngularImpulse, sizeof(b.AngularImpulse));
        Mix(&hash, &b.Shift, sizeof(b.Shift));
        Mix(&hash, &b.RestTimer, sizeof(b.RestTimer));
        Mix(&hash, &b.Sleeping, sizeof(b.Sleeping));
    }
    return hash;
}
