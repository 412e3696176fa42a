// Cutting level surfaces into convex pieces: along a line of x or z (the piano keys cut from the
// road) or at the edges of texture tiles. The device clamps texture coordinates, so every
// polygon written must map into one tile of its page: a tiled face is cut where its u or v
// crosses a whole number, and each piece is moved into the tile 0..1.
#pragma once
#include "tools/databuild/level_design.h"

#include <vector>

struct CutCorner
{
    Vector p;
    float u, v;
};

typedef std::vector<CutCorner> CutPolygon;

enum CutAxis
{
    CUT_ALONG_X,
    CUT_ALONG_Z,
    CUT_ALONG_U,
    CUT_ALONG_V,
};

CutPolygon CutPolygonOf(const LevelSurface& s);

// The part of a polygon where side * (its axis value - at) <= 0.
CutPolygon ClipPolygon(const CutPolygon& in, int axis, float side, float at);

// A convex piece as a fan of quads and a last triangle, each with the surface's other fields;
// slivers along a cut are left out.
void EmitCutPiece(const LevelSurface& from, const CutPolygon& piece,
                  std::vector<LevelSurface>* out);

// Appends the surface cut at every whole u and v it crosses, each piece's coordinates inside
// 0..1. A surface already inside one tile is appended as it is.
void SplitSurfaceAtTiles(const LevelSurface& s, std::vector<LevelSurface>* out);

