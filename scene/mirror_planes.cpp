#include "scene/mirror_planes.h"

MirrorParamsRecord MirrorParams = {0, 0xBF000000u, 256.0f, 256.0f, 0.0f};
float MirrorHeight;

// Not yet built: no level has mirror zones.
int FindMirrorPlane(const Vector*)
{
    return 0;
}
