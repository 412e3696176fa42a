// Projection of world points through the current camera view into screen vertices.
#pragma once
#include "maths/projection.h"

// The screen centre and depth constants of RenderSettings.
ProjectionConstants CurrentProjectionConstants();
// p x ViewMatrix + ViewPosition: scaled screen offsets and the view depth.
Vector ToViewSpace(const Vector* p);
// ProjectVertex with the current view; depths below 1 are projected as if at 1.
void ProjectWorldPoint(const Vector* p, ProjectedPoint* out);
