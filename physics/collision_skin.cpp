#include "physics/collision_skin.h"

// Not yet built: no polygon yields corners.
int GetPolyCorners(const CollisionPoly*, Vector*)
{
    return 0;
}
