#include "tools/databuild/surface_cuts.h"

#include <cmath>

namespace
{
// Pieces of a cut surface smaller than this (square units) are slivers along a cut.
constexpr float MIN_PIECE_AREA = 1.0f;
// Coordinates this close to a tile edge count as on it: a face that only touches the next tile
// by rounding is not cut, and is clamped onto its own tile instead.
constexpr float TILE_SLACK = 1.0f / 1024.0f;

float AxisValue(const CutCorner& c, int axis)
{
    switch (axis)
    {
    case CUT_ALONG_X:
        return c.p.x;
    case CUT_ALONG_Z:
        return c.p.z;
    case CUT_ALONG_U:
        return c.u;
    default:
        return c.v;
    }
}

// Twice the area of the piece in 3D (Newell's normal), so walls count as well as floors.
float Area(const CutPolygon& p)
{
    Vector n = {0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector& a = p[i].p;
        const Vector& b = p[(i + 1) % p.size()].p;
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) * 0.5f;
}

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Cuts a piece at every whole value of the axis it crosses; hands each strip to next.
template <typename Next>
void CutAtWholes(const CutPolygon& piece, int axis, Next next)
{
    float lo = 1e30f, hi = -1e30f;
    for (const CutCorner& c : piece)
    {
        lo = std::fmin(lo, AxisValue(c, axis));
        hi = std::fmax(hi, AxisValue(c, axis));
    }
    float first = std::floor(lo + TILE_SLACK);
    CutPolygon rest = piece;
    for (float edge = first + 1.0f; edge < hi - TILE_SLACK && rest.size() >= 3; edge += 1.0f)
    {
        next(ClipPolygon(rest, axis, 1.0f, edge), edge - 1.0f);
        rest = ClipPolygon(rest, axis, -1.0f, edge);
    }
    float tile = first;
    if (hi - TILE_SLACK > first + 1.0f)
    {
        tile = std::floor(hi - TILE_SLACK);
    }
    next(rest, tile);
}
} // namespace

CutPolygon CutPolygonOf(const LevelSurface& s)
{
    CutPolygon p;
    for (int i = 0; i < s.cornerCount; ++i)
    {
        p.push_back({s.corners[i], s.u[i], s.v[i]});
    }
    return p;
}

CutPolygon ClipPolygon(const CutPolygon& in, int axis, float side, float at)
{
    CutPolygon out;
    size_t n = in.size();
    for (size_t i = 0; i < n; ++i)
    {
        const CutCorner& a = in[i];
        const CutCorner& b = in[(i + 1) % n];
        float da = side * (AxisValue(a, axis) - at);
        float db = side * (AxisValue(b, axis) - at);
        if (da <= 0.0f)
        {
            out.push_back(a);
        }
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
        {
            float t = da / (da - db);
            CutCorner c;
            c.p = AddVectors(a.p, ScaleVector(SubtractVectors(b.p, a.p), t));
            c.u = a.u + (b.u - a.u) * t;
            c.v = a.v + (b.v - a.v) * t;
            // The cut lies exactly on the edge, whatever the rounding of t.
            if (axis == CUT_ALONG_U)
            {
                c.u = at;
            }
            else if (axis == CUT_ALONG_V)
            {
                c.v = at;
            }
            out.push_back(c);
        }
    }
    return out;
}

void EmitCutPiece(const LevelSurface& from, const CutPolygon& piece,
                  std::vector<LevelSurface>* out)
{
    if (piece.size() < 3 || Area(piece) < MIN_PIECE_AREA)
    {
        return;
    }
    for (size_t start = 1; start + 1 < piece.size(); start += 2)
    {
        LevelSurface s = from;
        size_t corners[4] = {0, start, start + 1, start + 2};
        s.cornerCount = start + 2 < piece.size() ? 4 : 3;
        for (int i = 0; i < s.cornerCount; ++i)
        {
            s.corners[i] = piece[corners[i]].p;
            s.u[i] = piece[corners[i]].u;
            s.v[i] = piece[corners[i]].v;
        }
        out->push_back(s);
    }
}

void SplitSurfaceAtTiles(const LevelSurface& s, std::vector<LevelSurface>* out)
{
    CutAtWholes(CutPolygonOf(s), CUT_ALONG_U,
                [&](const CutPolygon& column, float tileU)
                {
                    CutAtWholes(column, CUT_ALONG_V,
                                [&](const CutPolygon& piece, float tileV)
                                {
                                    CutPolygon moved = piece;
                                    for (CutCorner& c : moved)
                                    {
                                        c.u = Clamp01(c.u - tileU);
                                        c.v = Clamp01(c.v - tileV);
                                    }
                                    EmitCutPiece(s, moved, out);
                                });
                });
}
