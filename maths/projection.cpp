/*
 * Takes a point into view space, then divides by its depth to get screen position, depth-buffer
 * value and rhw. The three entry points differ in the depths they hand to Project, which accepts
 * one for the screen values and another for the depth buffer. Both are kept away from zero before
 * any division.
 */
#include "maths/projection.h"

#include <cmath>

namespace
{
float AwayFromEye(float depth)
{
    if (std::fabs(depth) >= PROJECTION_MIN_DEPTH)
    {
        return depth;
    }
    // A depth of exactly 0 counts as in front and becomes the positive minimum.
    return depth < 0.0f ? -PROJECTION_MIN_DEPTH : PROJECTION_MIN_DEPTH;
}

void Project(const ProjectionConstants* k, const Vector* q, float depth, float bufferDepth,
             ProjectedPoint* out)
{
    depth = AwayFromEye(depth);
    bufferDepth = AwayFromEye(bufferDepth);
    out->x = q->x / depth + k->centreX;
    out->y = q->y / depth + k->centreY;
    // With near 1 and far 5 this is 1.25 - 5 / (depth x 4): 0 at depth 1 and 1 at depth 5.
    out->z = k->farOverRange - k->nearTimesFar / (bufferDepth * k->farMinusNear);
    out->rhw = 1.0f / depth;
}

Vector ToView(const Matrix* view, const Vector* offset, const Vector* p)
{
    Vector q;
    TransformPoint(view, offset, p, &q);
    return q;
}
} // namespace

void ProjectVertex(const ProjectionConstants* k, const Matrix* view, const Vector* offset,
                   const Vector* p, ProjectedPoint* out)
{
    Vector q = ToView(view, offset, p);
    float depth = q.z < 1.0f ? 1.0f : q.z;
    Project(k, &q, depth, depth, out);
}

void ProjectVertexUnclamped(const ProjectionConstants* k, const Matrix* view, const Vector* offset,
                            const Vector* p, ProjectedPoint* out)
{
    Vector q = ToView(view, offset, p);
    Project(k, &q, q.z, q.z, out);
}

void ProjectVertexDepthBias(const ProjectionConstants* k, const Matrix* view, const Vector* offset,
                            const Vector* p, ProjectedPoint* out, float bias)
{
    Vector q = ToView(view, offset, p);
    float depth = q.z < 1.0f ? 1.0f : q.z;
    // The bias is added after the clamp and leaves x, y and rhw as ProjectVertex gives them.
    Project(k, &q, depth, depth + bias, out);
}
