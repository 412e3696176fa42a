/*
 * Sorts a bounding sphere into outside, partly inside or inside, testing the depth range first and
 * then the side planes, whose distances are positive outside the view.
 */
#include "render/view_test.h"

#include "render/render_settings.h"
#include "render/view_transform.h"

int32_t TestSphereInView(const Vector* centre, float radius, float* depth)
{
    const float d = CameraDepth(*centre);
    *depth = d;
    const float nearClip = RenderSettings.NearClip, farClip = RenderSettings.FarClip;
    if (nearClip > d + radius || farClip <= d - radius)
    {
        return SPHERE_OUTSIDE;
    }
    bool crossing = false;
    for (const Plane& p : FrustumPlanes)
    {
        float s = p.a * centre->x + p.b * centre->y + p.c * centre->z + p.d;
        // Touching a side counts as outside.
        if (radius <= s)
        {
            return SPHERE_OUTSIDE;
        }
        // The centre is within radius of this plane; the loop goes on, since a later plane may
        // still reject the sphere.
        crossing = crossing || s > -radius;
    }
    if (crossing || nearClip > d - radius)
    {
        return SPHERE_PARTLY_INSIDE;
    }
    return farClip > d + radius ? SPHERE_INSIDE : SPHERE_PARTLY_INSIDE;
}
