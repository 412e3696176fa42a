// Geometric tests on collision polygons.
#pragma once
#include "maths/vector.h"

struct CollisionPoly;

// The polygon's corners rebuilt from its planes; returns their count, 3 or 4.
int GetPolyCorners(const CollisionPoly* poly, Vector corners[4]);
