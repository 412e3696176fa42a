// Where a car is along a builder level's centreline, followed from cross-section to
// cross-section, so a test driver can aim ahead along the road.
#pragma once
#include "maths/vector.h"
#include "tools/databuild/level_design.h"

#include <cmath>

struct CentrelineTrack
{
    const LevelGeometry* geometry = nullptr;
    int ring = 0;
    float travelled = 0.0f; // along the loop since Start, backwards negative

    static float SquaredFlatDistance(const Vector& a, const Vector& b)
    {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz;
    }

    void Start(const LevelGeometry* g, const Vector& at)
    {
        geometry = g;
        travelled = 0.0f;
        ring = 0;
        const int n = static_cast<int>(g->rings.size());
        for (int i = 1; i < n; ++i)
        {
            if (SquaredFlatDistance(g->rings[i].centre, at) <
                SquaredFlatDistance(g->rings[ring].centre, at))
            {
                ring = i;
            }
        }
    }

    // Moves to the nearest cross-section a little behind or ahead of the last one.
    void Update(const Vector& at)
    {
        const int n = static_cast<int>(geometry->rings.size());
        int best = ring;
        for (int k = -4; k <= 12; ++k)
        {
            const int i = ((ring + k) % n + n) % n;
            if (SquaredFlatDistance(geometry->rings[i].centre, at) <
                SquaredFlatDistance(geometry->rings[best].centre, at))
            {
                best = i;
            }
        }
        float step = geometry->rings[best].distance - geometry->rings[ring].distance;
        if (step < -0.5f * geometry->length)
        {
            step += geometry->length;
        }
        else if (step > 0.5f * geometry->length)
        {
            step -= geometry->length;
        }
        travelled += step;
        ring = best;
    }

    float Distance() const
    {
        return geometry->rings[ring].distance;
    }

    // How far the point is off the road, beside it: 0 while on it.
    float BeyondEdge(const Vector& at) const
    {
        const LevelRing& r = geometry->rings[ring];
        const Vector d = SubtractVectors(at, r.centre);
        return std::fmax(0.0f, std::fabs(d.x * r.right.x + d.z * r.right.z) - r.halfWidth);
    }
};
