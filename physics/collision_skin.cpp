#include "physics/collision_skin.h"

#include "physics/collision_polys.h"

int GetPolyCorners(const CollisionPoly* poly, Vector corners[4])
{
    int count = poly->Flags & COLLISION_POLY_QUAD ? 4 : 3;
    for (int k = 0; k < count; ++k)
    {
        if (!IntersectThreePlanes(&poly->FacePlane, &poly->EdgePlanes[k],
                                  &poly->EdgePlanes[(k + 1) % count], &corners[k]))
        {
            return 0;
        }
    }
    return count;
}
