// The built-in levels' collision files, as the data builder writes them, against the surfaces
// their world mesh draws.
#include "collision_fixture.h"
#include "level/level_list.h"
#include "level/triggers.h"
#include "physics/collision_skin.h"
#include "physics/surface_materials.h"
#include "support/builder_data.h"
#include "tools/databuild/level_collision_files.h"
#include "tools/databuild/level_design.h"
#include "tools/databuild/level_keyboard.h"
#include "tools/databuild/trigger_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace
{
CollisionFileResult ReadLevelCollision(int level)
{
    std::string dir = LevelInfoTable[level].Directory;
    std::ifstream in(BuilderDataRoot() / "levels" / dir / (dir + ".ncp"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    return ReadWorldCollision(bytes.data(), bytes.size());
}

class BuiltinLevelCollision : public WorldCollisionTest
{
protected:
    // Loads level i's .ncp from the builder's output and derives its drawn surfaces.
    void LoadLevel(int i)
    {
        ASSERT_EQ(ReadLevelCollision(i), COLLISION_FILE_OK) << LevelInfoTable[i].Directory;
        ASSERT_TRUE(BuildLevelGeometry(GetLevelDesign(i), &geometry));
        surfaces.clear();
        DeriveLevelSurfaces(geometry, 0, &surfaces);
        polys.clear();
        sources.clear();
        ASSERT_TRUE(DeriveLevelCollisionPolys(geometry, surfaces, &polys, &sources));
    }

    LevelGeometry geometry;
    std::vector<LevelSurface> surfaces;
    std::vector<CollisionPoly> polys;
    std::vector<int> sources;
};

bool Near(const Vector& a, const Vector& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// A floor polygon of the point's cell that the point lies on, within the skin.
bool OnFloorOfItsCell(const Vector& p)
{
    const GridCell* cell = GetGridCell(&p);
    if (!cell)
    {
        return false;
    }
    for (int i = 0; i < cell->PolyCount; ++i)
    {
        const CollisionPoly* poly = GetCellPoly(cell->Entries[i]);
        if (poly->FacePlane.b < -0.7f && PointInPoly(&p, poly) &&
            std::fabs(PlaneDistance(&poly->FacePlane, &p)) <= COLLISION_SKIN)
        {
            return true;
        }
    }
    return false;
}
} // namespace

TEST_F(BuiltinLevelCollision, PolygonsAreTheDrawnSurfaces)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        LoadLevel(level);
        ASSERT_EQ(WorldCollisionPolys.Count, static_cast<int>(polys.size()));
        std::set<uint32_t> rows;
        for (size_t i = 0; i < polys.size(); ++i)
        {
            const CollisionPoly& p = WorldCollisionPolys.Polys[i];
            const LevelSurface& s = surfaces[sources[i]];
            // A quad that is not quite flat is collided as the plane between its corners: the
            // rebuilt corners stay well inside the skin of the drawn ones.
            Vector corners[4];
            ASSERT_EQ(GetPolyCorners(&p, corners), s.cornerCount) << "polygon " << i;
            for (int c = 0; c < s.cornerCount; ++c)
            {
                bool found = false;
                for (int k = 0; k < s.cornerCount; ++k)
                {
                    found = found || Near(corners[c], s.corners[k], 0.25f);
                }
                ASSERT_TRUE(found) << "polygon " << i << " corner " << c;
            }
            // Faces towards the side that is seen, floors up; the material's row.
            Vector n = LevelSurfaceNormal(s);
            EXPECT_GT(p.FacePlane.a * n.x + p.FacePlane.b * n.y + p.FacePlane.c * n.z, 0.999f);
            if (s.flags & LEVEL_SURFACE_DRIVABLE)
            {
                EXPECT_LT(p.FacePlane.b, -0.7f) << "polygon " << i;
            }
            EXPECT_EQ(p.Surface, LevelSurfaceRow(geometry, s));
            rows.insert(p.Surface);
        }
        EXPECT_GE(rows.size(), 3u) << "a level collides as several materials";
    }
}

TEST_F(BuiltinLevelCollision, EveryRoadPointFindsItsFloorInItsCell)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        LoadLevel(level);
        int checked = 0;
        for (const LevelSurface& s : surfaces)
        {
            if ((s.kind != SURFACE_KIND_ROAD && s.kind != SURFACE_KIND_FLOOR) ||
                !(s.flags & LEVEL_SURFACE_SOLID))
            {
                continue;
            }
            // Corners, edge midpoints and the centre, each pulled in a hair so it lies on this
            // surface and not only on its neighbour's edge.
            Vector centre = {0, 0, 0};
            for (int c = 0; c < s.cornerCount; ++c)
            {
                centre = AddVectors(centre, ScaleVector(s.corners[c], 1.0f / s.cornerCount));
            }
            std::vector<Vector> points = {centre};
            for (int c = 0; c < s.cornerCount; ++c)
            {
                const Vector& a = s.corners[c];
                const Vector& b = s.corners[(c + 1) % s.cornerCount];
                points.push_back(a);
                points.push_back(ScaleVector(AddVectors(a, b), 0.5f));
            }
            for (const Vector& p : points)
            {
                ASSERT_TRUE(OnFloorOfItsCell(p)) << p.x << " " << p.y << " " << p.z;
                ++checked;
            }
        }
        EXPECT_GT(checked, 20);
    }
}

TEST_F(BuiltinLevelCollision, SurfaceRowsOfTheLevels)
{
    // Over all levels the sparking, corrugated, dusty and moving rows all appear.
    uint32_t flags = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        LoadLevel(level);
        for (int i = 0; i < WorldCollisionPolys.Count; ++i)
        {
            flags |= SurfaceMaterialTable[WorldCollisionPolys.Polys[i].Surface].Flags;
        }
    }
    for (uint32_t f : {SURFACE_SPARKS, SURFACE_SKIDS, SURFACE_CORRUGATED, SURFACE_DUSTY,
                       SURFACE_MOVING})
    {
        EXPECT_TRUE(flags & f) << f;
    }
}

TEST_F(BuiltinLevelCollision, RaysOverTheRoad)
{
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const LevelDesign* design = GetLevelDesign(level);
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        LoadLevel(level);
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            LevelStart start = GetLevelStart(geometry, reversed);
            // Straight down from above the start onto the road, at the road's height.
            Vector a = AddVectors(start.position, {0, -200, 0});
            Vector b = AddVectors(start.position, {0, 400, 0});
            float f;
            const Plane* plane;
            LineHitsWorld(&a, &b, &f, &plane);
            ASSERT_NE(plane, nullptr);
            EXPECT_NEAR(a.y + f * 600.0f, start.position.y + LEVEL_START_HEIGHT, 0.5f);
            EXPECT_LT(plane->b, -0.99f);
            EXPECT_EQ(IsLineClear(&a, &b), 0);
            if (design->kind != LEVEL_DESIGN_LOOP)
            {
                continue;
            }
            CentrelineSample road = SampleCentreline(geometry, 0.0f, reversed);
            Vector eye = AddVectors(road.position, {0, -30, 0});
            // Along the road over the flat start straight: nothing in the way.
            Vector ahead = AddVectors(eye, ScaleVector(road.direction, 900.0f));
            EXPECT_EQ(IsLineClear(&eye, &ahead), 1);
            LineHitsWorld(&eye, &ahead, &f, &plane);
            EXPECT_FLOAT_EQ(f, 1.0f);
            // Across it, a wall stops the ray beyond the road's edge on either side.
            for (float side : {1.0f, -1.0f})
            {
                Vector across = AddVectors(eye, ScaleVector(road.right, side * 4000.0f));
                EXPECT_EQ(IsLineClear(&eye, &across), 0) << side;
                LineHitsWorld(&eye, &across, &f, &plane);
                ASSERT_NE(plane, nullptr) << side;
                EXPECT_GE(f * 4000.0f, road.width / 2) << side;
                EXPECT_LT(f * 4000.0f, road.width / 2 + 600.0f) << side;
                EXPECT_LT(std::fabs(plane->b), 0.3f) << "a wall, not a floor";
            }
        }
    }
}

TEST_F(BuiltinLevelCollision, ThePianoKeysAreFloorAtTheirHeightWithNothingInTheWay)
{
    LoadLevel(PIANO_LEVEL);
    const float road = PIANO_Y + KEYBOARD_LIGHT_GAP;
    for (float x = PIANO_LEFT_X + 1.0f; x < PIANO_LEFT_X + PIANO_WIDTH; x += 37.0f)
    {
        for (float z = PIANO_FRONT_Z + 1.0f; z < PIANO_BACK_Z; z += 31.0f)
        {
            Vector a = {x, road - 200.0f, z}, b = {x, road + 400.0f, z};
            float f;
            const Plane* plane;
            LineHitsWorld(&a, &b, &f, &plane);
            ASSERT_NE(plane, nullptr) << x << " " << z;
            EXPECT_NEAR(a.y + f * 600.0f, road, 0.5f) << x << " " << z;
            EXPECT_LT(plane->b, -0.99f);
        }
    }
    // A wheel's height over the road, along the keys and on past both ends: no edge to catch.
    for (float z : {PIANO_FRONT_Z + 40.0f, PIANO_BLACK_FRONT_Z, PIANO_BACK_Z - 40.0f})
    {
        Vector a = {PIANO_LEFT_X - 300.0f, road - 15.0f, z};
        Vector b = {PIANO_LEFT_X + PIANO_WIDTH + 300.0f, road - 15.0f, z};
        EXPECT_EQ(IsLineClear(&a, &b), 1) << z;
    }
}

namespace
{
// Every race level's world collision, read from the builder's file, for the cell-copy checks.
class RaceLevelCells : public WorldCollisionTest
{
protected:
    bool Read(int level)
    {
        return ReadLevelCollision(level) == COLLISION_FILE_OK && CollisionGrid.CellCount > 0;
    }

    // A point over the grid, in the height band the level's polygons span.
    Vector RandomPoint()
    {
        const float size = CollisionGrid.CellSize;
        std::uniform_real_distribution<float> x(CollisionGrid.XOrigin,
                                                CollisionGrid.XOrigin + CollisionGrid.Columns * size);
        std::uniform_real_distribution<float> z(CollisionGrid.ZOrigin,
                                                CollisionGrid.ZOrigin + CollisionGrid.Rows * size);
        std::uniform_real_distribution<float> y(Top(), Bottom());
        return {x(random), y(random), z(random)};
    }

    float Top() const
    {
        float top = 0.0f;
        for (int i = 0; i < WorldCollisionPolys.Count; ++i)
        {
            top = std::fmin(top, WorldCollisionPolys.Polys[i].Bounds[2]);
        }
        return top;
    }

    float Bottom() const
    {
        float bottom = 0.0f;
        for (int i = 0; i < WorldCollisionPolys.Count; ++i)
        {
            bottom = std::fmax(bottom, WorldCollisionPolys.Polys[i].Bounds[3]);
        }
        return bottom;
    }

    std::mt19937 random{20261227};
};
} // namespace

// The copies the walks read first give the same sight lines as the polygons alone.
TEST_F(RaceLevelCells, SightLinesAreTheSameWithoutTheCellCopies)
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        ASSERT_TRUE(Read(level));
        std::vector<Plane*> planes(CollisionGrid.CellCount);
        int blocked = 0, lines = 0;
        std::uniform_real_distribution<float> reach(-600.0f, 600.0f);
        for (int k = 0; k < 2000; ++k)
        {
            const Vector a = RandomPoint();
            // Mostly camera-length lines, some across the level.
            const Vector b = k % 8 ? AddVectors(a, {reach(random), reach(random) / 4, reach(random)})
                                   : RandomPoint();
            const int clear = IsLineClear(&a, &b);
            for (int c = 0; c < CollisionGrid.CellCount; ++c)
            {
                std::swap(planes[c], CollisionGrid.Cells[c].Planes);
            }
            EXPECT_EQ(IsLineClear(&a, &b), clear) << a.x << " " << a.y << " " << a.z;
            for (int c = 0; c < CollisionGrid.CellCount; ++c)
            {
                std::swap(planes[c], CollisionGrid.Cells[c].Planes);
            }
            blocked += !clear;
            ++lines;
        }
        // Both answers came up often enough to mean something.
        EXPECT_GT(blocked, lines / 20);
        EXPECT_LT(blocked, lines - lines / 20);
    }
}

// The packed bands find the same entry ranges as the polygons' own bounds.
TEST_F(RaceLevelCells, HeightRangesAreTheSameWithoutTheBands)
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        SCOPED_TRACE(LevelInfoTable[level].Directory);
        ASSERT_TRUE(Read(level));
        const float top = Top(), bottom = Bottom();
        std::uniform_real_distribution<float> y(top - 100.0f, bottom + 100.0f);
        std::uniform_real_distribution<float> depth(0.0f, 300.0f);
        int searched = 0;
        for (int c = 0; c < CollisionGrid.CellCount; ++c)
        {
            const GridCell* cell = &CollisionGrid.Cells[c];
            if (cell->PolyCount <= 4)
            {
                continue;
            }
            ASSERT_NE(cell->Bands, nullptr);
            const GridCell byHand = {cell->PolyCount, cell->WorldPolyCount, nullptr, cell->Entries,
                                     nullptr,         nullptr,             nullptr, nullptr};
            for (int k = 0; k < 40; ++k)
            {
                const float t = y(random), b = t + depth(random);
                int first = -1, end = -1, handFirst = -2, handEnd = -2;
                FindCellPolyRange(cell, t, b, &first, &end);
                FindCellPolyRange(&byHand, t, b, &handFirst, &handEnd);
                ASSERT_EQ(first, handFirst) << c << ": " << t << " " << b;
                ASSERT_EQ(end, handEnd) << c << ": " << t << " " << b;
            }
            ++searched;
        }
        EXPECT_GT(searched, 0);
    }
}
