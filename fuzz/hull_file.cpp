// Arbitrary bytes as a .hul file: the readers stay inside them, and what they keep is finite and
// usable by a skin.
// Seeds: models *.hul
#include "physics/collision_skin.h"
#include "shell/byte_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader r(data, size);
    int16_t hullCount, sphereCount;
    ConvexHull* hulls = LoadHulls(&r, &hullCount);
    CollisionSphere* spheres = LoadSpheres(&r, &sphereCount);
    if ((hulls == nullptr) != (hullCount == 0) || (spheres == nullptr) != (sphereCount == 0))
    {
        __builtin_trap();
    }
    CollisionSkin skin{};
    skin.ModelHulls = hulls;
    skin.HullCount = hullCount;
    skin.ModelSpheres = spheres;
    skin.SphereCount = sphereCount;
    SetSkinBounds(&skin);
    if (CopyCollisionSkin(&skin))
    {
        Matrix m;
        SetIdentityMatrix(&m);
        Vector at = {10, 20, 30};
        PlaceCollisionSkin(&skin, &at, &m);
        for (int i = 0; i < hullCount; ++i)
        {
            Vector p = {0, 0, 0};
            float d = 0, f = 0;
            PointInHull(&p, &skin.WorldHulls[i], nullptr, &d);
            Vector b = {100, 0, 0};
            LineHitsHull(&p, &b, &skin.WorldHulls[i], &d, &f);
        }
        FreeCollisionSkin(&skin);
    }
    FreeHulls(hulls, hullCount);
    FreeSpheres(spheres);
    return 0;
}
