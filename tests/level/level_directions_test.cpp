// Each direction of every built-in level as the game reads it from the builder's output: the start
// in the information file and the start line and splits of the trigger file stand on the road of
// the collision file, face the way that direction is driven, and come in the order it is driven.
// The way driven is measured on the level's description alone: its road's rings in the normal
// direction.
#include "level/level_info.h"
#include "level/level_list.h"
#include "level/triggers.h"
#include "physics/collision_polys.h"
#include "physics/collision_skin.h"
#include "platform/files.h"
#include "scene/lights.h"
#include "shell/log.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"
#include "tools/databuild/level_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// How far above the nearest upward-facing collision polygon under p the point stands; -1 when
// there is none.
float HeightOverRoad(const Vector& p)
{
    float best = -1.0f;
    for (int i = 0; i < WorldCollisionPolys.Count; ++i)
    {
        const CollisionPoly& poly = WorldCollisionPolys.Polys[i];
        const Plane& f = poly.FacePlane;
        if (f.b > -0.5f || !PointInPoly(&p, &poly))
        {
            continue;
        }
        float y = -(f.a * p.x + f.c * p.z + f.d) / f.b;
        float gap = y - p.y;
        if (gap >= -1.0f && (best < 0.0f || gap < best))
        {
            best = gap < 0.0f ? 0.0f : gap;
        }
    }
    return best;
}

// The ring of the description nearest p.
const LevelRing& NearestRing(const LevelGeometry& g, const Vector& p)
{
    size_t best = 0;
    float bestDistance = 1e30f;
    for (size_t i = 0; i < g.rings.size(); ++i)
    {
        Vector d = SubtractVectors(p, g.rings[i].centre);
        float distance = DotProduct(d, d);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return g.rings[best];
}

Vector Facing(float revolutions)
{
    float a = revolutions * 6.2831853f;
    return {std::sin(a), 0.0f, std::cos(a)};
}

// A box's centre and its axis along the road, from its planes.
struct Gate
{
    Vector centre;
    Vector along;
    float halfHeight, halfAlong;
};

bool FindGate(int type, int parameter, Gate* out)
{
    for (int32_t i = 0; i < TriggerTable.Count; ++i)
    {
        const Trigger& t = TriggerTable.Triggers[i];
        if (t.Type != type || t.Parameter != parameter)
        {
            continue;
        }
        Vector c = {0, 0, 0};
        for (const Plane& p : t.Planes)
        {
            c = AddVectors(c, ScaleVector(Vector{p.a, p.b, p.c}, -p.d));
        }
        *out = {c, {t.Planes[2].a, t.Planes[2].b, t.Planes[2].c}, t.HalfSize[1], t.HalfSize[2]};
        return true;
    }
    return false;
}

// Distance driven from a to b round a loop of the given length.
float Driven(float a, float b, float length, int reversed)
{
    float d = reversed ? a - b : b - a;
    return std::fmod(d + 2.0f * length, length);
}
} // namespace

TEST(LevelDirections, StartsAndGatesStandOnTheRoadFacingAndOrderedTheWayDriven)
{
    SavedGlobals saved;
    saved.Keep(LevelSettings);
    saved.Keep(ShadowBoxLevel);
    saved.Keep(LogFileName);
    saved.KeepDataRoot();
    saved.Then(
        []
        {
            FreeTriggers();
            FreeWorldCollision();
        });
    LogFileName = nullptr;
    ASSERT_FALSE(BuilderDataRoot().empty());
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    PlatformClearPathCache();
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        const std::string dir = LevelInfoTable[level].Directory;
        SCOPED_TRACE(dir);
        const LevelDesign* design = GetLevelDesign(level);
        ASSERT_NE(design, nullptr);
        LevelGeometry geometry;
        ASSERT_EQ(BuildLevelGeometry(design, &geometry), 1);
        const bool loop = design->kind == LEVEL_DESIGN_LOOP;
        LoadLevelInfo(dir.c_str());
        const std::string ncp = "levels\\" + dir + "\\" + dir + ".ncp";
        ASSERT_EQ(LoadWorldCollisionFile(ncp.c_str()), COLLISION_FILE_OK);
        for (int reversed = 0; reversed < 2; ++reversed)
        {
            SCOPED_TRACE(reversed ? "reversed" : "normal");
            const Vector start = reversed ? LevelSettings.StartPosRev : LevelSettings.StartPos;
            const Vector facing = Facing(reversed ? LevelSettings.StartRotRev : LevelSettings.StartRot);
            // The grid stands just above the road or the floor.
            EXPECT_NEAR(HeightOverRoad(start), LEVEL_START_HEIGHT, 2.0f);
            if (!loop)
            {
                // An arena is driven from one place, turned round for the other direction.
                const Vector other = reversed ? LevelSettings.StartPos : LevelSettings.StartPosRev;
                const Vector otherFacing =
                    Facing(reversed ? LevelSettings.StartRot : LevelSettings.StartRotRev);
                EXPECT_NEAR(other.x, start.x, 1.0f);
                EXPECT_NEAR(other.z, start.z, 1.0f);
                EXPECT_NEAR(DotProduct(facing, otherFacing), -1.0f, 1e-3f);
                continue;
            }
            const float way = reversed ? -1.0f : 1.0f;
            EXPECT_GT(DotProduct(facing, NearestRing(geometry, start).forward) * way, 0.99f);
            const std::string tri = "levels\\" + dir + "\\" + (reversed ? "reversed\\" : "") + dir + ".tri";
            ASSERT_EQ(LoadTriggers(tri.c_str()), 1);
            Gate line;
            ASSERT_TRUE(FindGate(TRIGGER_POINT, 0, &line));
            // The grid starts on the start line, which lies across the road, with the road
            // going on behind it for the rows of the grid.
            const Vector toStart = SubtractVectors(start, line.centre);
            EXPECT_LE(std::fabs(DotProduct(toStart, line.along)), line.halfAlong);
            EXPECT_GT(std::fabs(DotProduct(line.along, facing)), 0.99f);
            EXPECT_NEAR(HeightOverRoad(AddVectors(start, ScaleVector(facing, -900.0f))), LEVEL_START_HEIGHT, 2.0f);
            const float lineAt = NearestRing(geometry, line.centre).distance;
            float last = 0.0f;
            for (int split = 0; split < 3; ++split)
            {
                SCOPED_TRACE("split " + std::to_string(split));
                Gate g;
                ASSERT_TRUE(FindGate(TRIGGER_SPLIT_TIME, split, &g));
                const LevelRing& ring = NearestRing(geometry, g.centre);
                // On the road, within the box's height, across it.
                const float over = HeightOverRoad(g.centre);
                EXPECT_GE(over, 0.0f);
                EXPECT_LE(over, g.halfHeight);
                EXPECT_GT(std::fabs(DotProduct(g.along, ring.forward)), 0.99f);
                // Met in their order after the start line, before the line comes round again.
                const float driven = Driven(lineAt, ring.distance, geometry.length, reversed);
                EXPECT_GT(driven, last);
                last = driven;
            }
            EXPECT_LT(last, geometry.length);
            EXPECT_GE(HeightOverRoad(line.centre), 0.0f);
            EXPECT_LE(HeightOverRoad(line.centre), line.halfHeight);
        }
        FreeTriggers();
        FreeWorldCollision();
    }
}
