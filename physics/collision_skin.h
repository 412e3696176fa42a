// Geometric tests on collision polygons.
#pragma once
#include "maths/vector.h"

struct CollisionPoly;

// The polygon's corners rebuilt from its planes; returns their count, 3 or 4 (0 when two edge
// planes are parallel and meet in no corner).
int GetPolyCorners(const CollisionPoly* poly, Vector corners[4]);
