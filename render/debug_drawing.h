// Small immediate drawers beside the main polygon paths: flat quads on the ground, world-space
// lines, debug views of collision polygons and boxes, and the screen-grab hook.
#pragma once
#include "maths/vector.h"
#include "render/sprites.h"

#include <cstdint>

struct CollisionPoly;

// A horizontal quad centred on point, spanning the descriptor's two sizes in x and z.
void DrawFlatQuad(const Vector* point, const SpriteDesc* sprite);
// A line clipped at view depth 1, its colours blended to the cut.
void DrawLine3D(const Vector* start, const Vector* end, uint32_t startColour, uint32_t endColour);
void DrawDebugCollPoly(const CollisionPoly* poly);
// Faces in the order x min, x max, y min, y max, z min, z max, one colour each.
void DrawDebugBox(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                  const uint32_t colours[6]);
// Writes nothing.
void SaveScreenGrab(const char* fileName);
