// Perspective projection of single points through a view transform V, T: p x V + T gives the
// screen-scaled x and y and the true view depth.
#pragma once
#include "maths/matrix.h"

// The renderer's screen centre and depth-buffer constants, passed in by the caller.
struct ProjectionConstants
{
    float centreX;
    float centreY;
    float farOverRange; // far / (far - near)
    float nearTimesFar;
    float farMinusNear;
};

// The leading four floats of a screen vertex.
struct ProjectedPoint
{
    float x;
    float y;
    float z; // depth-buffer value: 0 at the near distance, 1 at the far distance
    float rhw;
};

// Depths closer to the eye than this are projected as if at this depth (keeping their side),
// so a point at the eye still gives finite screen values.
constexpr float PROJECTION_MIN_DEPTH = 0.001f;

// Depths below 1 are projected as if at 1.
void ProjectVertex(const ProjectionConstants* k, const Matrix* view, const Vector* offset,
                   const Vector* p, ProjectedPoint* out);
void ProjectVertexUnclamped(const ProjectionConstants* k, const Matrix* view, const Vector* offset,
                            const Vector* p, ProjectedPoint* out);
// As ProjectVertex, with bias added to the depth of the depth-buffer value only.
void ProjectVertexDepthBias(const ProjectionConstants* k, const Matrix* view, const Vector* offset,
                            const Vector* p, ProjectedPoint* out, float bias);
