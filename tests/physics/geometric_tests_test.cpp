/*
 * Checks the sphere, point and line tests of the collision code against shapes simple enough to
 * work out by hand: a flat floor, a box of half size 40, a sphere and small worlds of a few
 * polygons. Most tests run a table of cases through one or two functions and compare hit, depth,
 * fraction and normal. y grows downwards, so a floor's normal is (0, -1, 0) and points above it
 * have negative y. Surfaces carry a thin skin, so something slightly outside still counts as
 * touching and gets a positive distance. The world tests must load their polygons before asking
 * about lines.
 */
#include "collision_fixture.h"
#include "physics/collision_skin.h"
#include "physics/rigid_body.h"
#include "tools/databuild/hull_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A floor quad over [0, 100] x [0, 100] at y = 0, facing up.
CollisionPoly Floor()
{
    return FloorQuad(0, 100, 0, 100, 0.0f);
}

// A box hull of half size 40 about the origin, built as the data builder builds it.
struct BoxHull
{
    // The hull points into this shape's plane array, so shape has to be declared first to be built
    // first. A copied BoxHull would still point at the planes of the one it came from.
    HullShape shape = MakeBoxHull({40, 40, 40});
    ConvexHull hull{static_cast<int16_t>(shape.planes.size()), shape.planes.data(),
                    {-40, 40, -40, 40, -40, 40}};
};

// Drops the plane's offset and keeps its direction.
Vector Normal(const Plane& p)
{
    return {p.a, p.b, p.c};
}
} // namespace

TEST(GeometricTests, SweptSphereAgainstPolygon)
{
    CollisionPoly floor = Floor();
    const float r = 10.0f;
    struct Case
    {
        const char* name;
        Vector from, to;
        bool contact;
        float depth, time;
        Vector normal;
    };
    const Vector up = {0, -1, 0};
    // Distance from the centre at (-5, -6) to the edge at x = 0, y = 0: the square root of 25 +
    // 36, about 7.81.
    const float edgeL = std::sqrt(61.0f);
    // Depth is the distance to the surface less the radius, negative when they overlap: at y =
    // -11.5 it is 11.5 - 10 = 1.5. Sweeping from -50 to -5, the sphere touches after 40 of 45
    // units and ends at 5 - 10 = -5. The corner case is only about 7.7 from the corner, less than
    // the radius, and still gives no contact.
    const Case cases[] = {
        {"resting within the skin", {50, -11.5f, 50}, {50, -11.5f, 50}, true, 1.5f, 0.0f, up},
        {"beyond the skin", {50, -12.5f, 50}, {50, -12.5f, 50}, false, 0, 0, up},
        {"sweeping down into the face", {50, -50, 50}, {50, -5, 50}, true, -5.0f, 40.0f / 45.0f, up},
        {"parallel to the face", {40, -8, 50}, {60, -8, 50}, true, -2.0f, 0.0f, up},
        {"starting inside", {50, 5, 50}, {50, 5, 50}, true, -15.0f, 0.0f, up},
        {"tunnelled through earlier", {50, 25, 50}, {50, 15, 50}, false, 0, 0, up},
        {"left behind by a short push-out", {50, 15, 50}, {50, 5, 50}, true, -15.0f, 1.0f, up},
        {"beside an edge", {-5, -6, 50}, {-5, -6, 50}, true, edgeL - r, 0.0f,
         {-5 / edgeL, -6 / edgeL, 0}},
        {"too far beside an edge", {-9, -8, 50}, {-9, -8, 50}, false, 0, 0, up},
        {"in a corner region", {-5, -3, -5}, {-5, -3, -5}, false, 0, 0, up},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SphereContact k;
        int hit = SphereHitsPoly(&c.from, &c.to, r, &floor, &k);
        // The tunnelled case is the one without contact where the quick test below must also
        // return 0: the sphere ends 15 under the floor, where a sweep from above could have
        // brought it.
        ASSERT_EQ(hit, c.contact ? 1 : 0);
        // The end point alone rules out only what no start could hit.
        EXPECT_EQ(SphereMissesPoly(&c.to, r, &floor), c.contact || c.from.y > c.to.y ? 0 : 1);
        if (!c.contact)
        {
            continue;
        }
        EXPECT_NEAR(k.Depth, c.depth, 1e-4f);
        EXPECT_NEAR(k.Time, c.time, 1e-4f);
        EXPECT_NEAR(k.ContactPlane.a, c.normal.x, 1e-4f);
        EXPECT_NEAR(k.ContactPlane.b, c.normal.y, 1e-4f);
        EXPECT_NEAR(k.ContactPlane.c, c.normal.z, 1e-4f);
        // The contact plane passes through the world point, and the point is the sphere's
        // surface towards the plane.
        EXPECT_NEAR(PlaneDistance(&k.ContactPlane, &k.WorldPoint), 0.0f, 1e-3f);
        // Point is measured from the sphere's centre, while WorldPoint is a place in the world.
        // For the floor's normal, y is -1 * -10 = 10, downwards to the face.
        Vector toSurface = ScaleVector(Normal(k.ContactPlane), -r);
        EXPECT_NEAR(k.Point.y, toSurface.y, 1e-4f);
    }
}

// A sphere beside an edge touches it up to exactly its radius away, and not one float step
// further, near the edge and well off it.
TEST(GeometricTests, SphereBesideAnEdgeTouchesUpToItsRadius)
{
    CollisionPoly floor = Floor();
    const float r = 10.0f;
    const struct
    {
        // The centre lies in the plane itself, so this is the whole distance to the edge, with no
        // rounding from a square root in the expected value.
        float off; // from the edge at x = 0, in the floor's plane
        int touches;
    } cases[] = {
        {r, 1},
        {std::nextafter(r, 0.0f), 1},
        {std::nextafter(r, 20.0f), 0},
        {r * (1.0f + 0x1p-19f), 0},
        {2.0f * r, 0},
        {1000.0f, 0},
    };
    // A float step at 10 is about 0.00000095, and the factor 1 + 2^-19 adds about 0.00002. Both
    // must already miss, which a comparison with any slack would get wrong.
    for (const auto& c : cases)
    {
        const Vector at = {-c.off, 0.0f, 50.0f};
        SphereContact k;
        EXPECT_EQ(SphereHitsPoly(&at, &at, r, &floor, &k), c.touches) << c.off;
        // Nothing moves here, so the quick test and the full one must give exactly opposite
        // answers; if the quick test said miss at the radius itself, a real contact could be
        // skipped.
        EXPECT_EQ(SphereMissesPoly(&at, r, &floor), 1 - c.touches) << c.off;
    }
}

TEST(GeometricTests, SphereAgainstHull)
{
    BoxHull box;
    struct Case
    {
        Vector centre;
        bool contact;
        float depth;
        Vector normal;
    };
    // Depth is the centre's distance to the nearest face less the radius: at y = -51 that is 51 -
    // 40 - 10 = 1, within the skin, and at -55 it is 5, too far. From the middle each face is 40
    // away, giving -40 - 10 = -50.
    const Case cases[] = {
        {{0, -55, 0}, false, 0, {}},
        {{0, -51, 0}, true, 1.0f, {0, -1, 0}},
        {{0, -45, 0}, true, -5.0f, {0, -1, 0}},
        {{48, 0, 10}, true, -2.0f, {1, 0, 0}},
        {{0, 0, 0}, true, -50.0f, {}}, // deep inside: some face, 50 deep
    };
    for (const Case& c : cases)
    {
        Vector point;
        Plane plane;
        float depth;
        int hit = SphereHitsHull(&c.centre, 10.0f, &box.hull, &point, &plane, &depth);
        ASSERT_EQ(hit, c.contact ? 1 : 0) << c.centre.x << " " << c.centre.y;
        if (!c.contact)
        {
            continue;
        }
        EXPECT_NEAR(depth, c.depth, 1e-4f);
        // A zero normal marks the case where the six faces tie, so whichever one is picked is
        // accepted and only the depth counts.
        if (c.normal.x != 0 || c.normal.y != 0 || c.normal.z != 0)
        {
            EXPECT_NEAR(plane.a, c.normal.x, 1e-5f);
            EXPECT_NEAR(plane.b, c.normal.y, 1e-5f);
            // The point is in world space, on the sphere's surface towards the hull: for the
            // centre at y = -45 it is at -35, inside the box. SphereHitsPoly's Point differs in
            // being relative to the centre.
            Vector expected = SubtractVectors(c.centre, ScaleVector(c.normal, 10.0f));
            EXPECT_NEAR(point.x, expected.x, 1e-4f);
            EXPECT_NEAR(point.y, expected.y, 1e-4f);
        }
    }
}

TEST(GeometricTests, PointsAgainstHullsAndPolygons)
{
    BoxHull box;
    struct HullCase
    {
        Vector p;
        int inside;
        float distance;
    };
    // The distance is to the face the point is furthest out from, or least deep behind. At (41.5,
    // 41.5, 0) two faces are both 1.5 away and the point is still inside, as the skin is applied
    // to each face and not to the corner.
    const HullCase hullCases[] = {
        {{0, -41, 0}, 1, 1.0f}, {{0, -43, 0}, 0, 3.0f}, {{0, 0, 0}, 1, -40.0f}, {{41.5f, 41.5f, 0}, 1, 1.5f}};
    for (const HullCase& c : hullCases)
    {
        // Face and distance are filled in for points outside too, as in the case at y = -43, which
        // reports 3.
        const Plane* face = nullptr;
        float d;
        EXPECT_EQ(PointInHull(&c.p, &box.hull, &face, &d), c.inside) << c.p.x << " " << c.p.y;
        EXPECT_NEAR(d, c.distance, 1e-4f);
        EXPECT_NE(face, nullptr);
    }
    // No face can reject the point, so a plain loop over the faces would call it inside. The null
    // outputs also show that a caller may leave them out.
    ConvexHull empty = {0, nullptr, {}};
    Vector origin = {0, 0, 0};
    EXPECT_EQ(PointInHull(&origin, &empty, nullptr, nullptr), 0) << "a hull without faces holds nothing";

    CollisionPoly floor = Floor();
    // Its long edge runs along x + z = 100, so (60, 60) is about 14 outside although it lies
    // within the triangle's bounding square.
    CollisionPoly tri = Triangle({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, -1, 0});
    struct PolyCase
    {
        const CollisionPoly* poly;
        Vector p;
        int inside;
    };
    // The edges are widened by the skin: 2 outside still counts, 3 does not, and z = 101.9 is 1.9
    // past the far edge.
    const PolyCase polyCases[] = {
        {&floor, {50, 0, 50}, 1},  {&floor, {-2, 0, 50}, 1}, {&floor, {-3, 0, 50}, 0},
        {&floor, {50, 0, 101.9f}, 1}, {&tri, {60, 0, 60}, 0}, {&tri, {40, 0, 40}, 1},
        {&floor, {50, -500, 50}, 1}, // only the edges count, not the height
    };
    for (const PolyCase& c : polyCases)
    {
        EXPECT_EQ(PointInPoly(&c.p, c.poly), c.inside) << c.p.x << " " << c.p.z;
    }
}

TEST(GeometricTests, SegmentAgainstPlane)
{
    const Plane floor = {0, -1, 0, 0}; // distance = -y
    struct Case
    {
        float ya, yb; // distances are -y
        int crosses;
        float fraction;
    };
    // The fraction is da / (da - db) from the ends' distances: -2 and 5 give 2 / (2 + 5) = 2 / 7,
    // and distances 1 and 3 give 1 / (1 - 3) = -0.5, behind the start. An end within the skin can
    // count without a change of side, so the fraction may lie outside 0 to 1. The nearly level
    // pair at 0.5 and 0.2 reports 0.
    const Case cases[] = {
        {-3, -3, 0, 0},    {-1, -3, 1, -0.5f}, {3, 3, 0, 0},   {-10, 10, 1, 0.5f},
        {-0.5f, -0.2f, 1, 0}, {-2, 5, 1, 2.0f / 7.0f}, {1, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        // The shift in x and z must not matter, since this plane measures y alone.
        Vector a = {0, c.ya, 0}, b = {7, c.yb, 3};
        // Values no case expects, so an output that was never written shows up in the checks
        // below.
        float t = -99, db = -99;
        EXPECT_EQ(LineCrossesPlane(&a, &b, &floor, &t, &db), c.crosses) << c.ya << " " << c.yb;
        if (c.crosses)
        {
            EXPECT_NEAR(t, c.fraction, 1e-5f) << c.ya << " " << c.yb;
            EXPECT_FLOAT_EQ(db, -c.yb);
        }
    }
}

TEST(GeometricTests, SegmentAgainstHull)
{
    BoxHull box;
    struct Case
    {
        const char* name;
        Vector a, b;
        bool hit;
        float fraction, distance;
        Vector normal;
    };
    // Distance is that of the end b to the face, and the fraction is where the line meets it: from
    // y = -100 to 0 the top at -40 is reached after 60 of 100, with b 40 deep. With both ends
    // inside the fraction is 0 and the face is the one nearest b, 30 away. Ending in the skin at
    // -41 stops before the face, so the fraction passes 1.
    const Case cases[] = {
        {"down through the top", {0, -100, 0}, {0, 0, 0}, true, 0.6f, -40.0f, {0, -1, 0}},
        {"sideways in", {-140, 10, 0}, {-20, 10, 0}, true, 100.0f / 120.0f, -20.0f, {-1, 0, 0}},
        {"ends outside", {0, -100, 0}, {0, -100, 200}, false, 0, 0, {}},
        {"passes beside", {-100, -60, 0}, {100, -60, 0}, false, 0, 0, {}},
        {"both ends inside", {0, 0, 0}, {10, 0, 0}, true, 0.0f, -30.0f, {1, 0, 0}},
        {"ends within the skin", {0, -100, 0}, {0, -41, 0}, true, 60.0f / 59.0f, 1.0f, {0, -1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float distance = -99, fraction = -99;
        // The returned face belongs to the hull's own plane array; null means no hit, and the
        // outputs are then not checked.
        const Plane* face = LineHitsHull(&c.a, &c.b, &box.hull, &distance, &fraction);
        ASSERT_EQ(face != nullptr, c.hit);
        if (!c.hit)
        {
            continue;
        }
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);
        EXPECT_NEAR(distance, c.distance, 1e-4f);
        EXPECT_NEAR(face->a, c.normal.x, 1e-5f);
        EXPECT_NEAR(face->b, c.normal.y, 1e-5f);
    }
}

TEST(GeometricTests, SegmentAgainstSphereAndBodies)
{
    const Vector centre = {0, 0, 0};
    struct Case
    {
        Vector a, b;
        LineHitResult result;
        float fraction;
    };
    const Case cases[] = {
        {{-20, 0, 0}, {20, 0, 0}, LineHitResult::LINE_HIT, 0.25f},
        {{-20, 15, 0}, {20, 15, 0}, LineHitResult::LINE_MISS, 1.0f},
        {{5, 0, 0}, {40, 0, 0}, LineHitResult::LINE_HIT, 5.0f / 35.0f}, // from inside: the way out
        {{0, 0, 0}, {40, 0, 0}, LineHitResult::LINE_HIT, -0.25f},       // at the centre: behind a
        {{-50, 0, 0}, {-30, 0, 0}, LineHitResult::LINE_HIT, 2.0f},      // not limited to 0..1
        {{-20, 0, 0}, {-20, 0, 0}, LineHitResult::LINE_MISS, 1.0f},     // no length
    };
    for (const Case& c : cases)
    {
        float f = -99;
        EXPECT_EQ(LineHitsSphere(&centre, 10.0f, &c.a, &c.b, &f), c.result) << c.a.x << " " << c.b.x;
        EXPECT_NEAR(f, c.fraction, 1e-5f) << c.a.x << " " << c.b.x;
    }

    // A hull body, a sphere body and a polygon body at (500, 0, 0), the box's covering spheres
    // giving the broad box.
    HullShape shape = MakeBoxHull({40, 40, 40});
    std::vector<CollisionSphere> spheres = CoveringSpheres(shape);
    ConvexHull hull = {static_cast<int16_t>(shape.planes.size()), shape.planes.data(),
                       {-40, 40, -40, 40, -40, 40}};
    // Everything starts at zero, so the body has no polygons and the polygon case finds nothing to
    // hit.
    RigidBody body{};
    body.Position = {500, 0, 0};
    // The skin refers to the local hull and spheres here, so they have to live as long as the skin
    // uses them.
    body.Skin.ModelHulls = &hull;
    body.Skin.HullCount = 1;
    body.Skin.ModelSpheres = spheres.data();
    body.Skin.SphereCount = static_cast<int16_t>(spheres.size());
    // The bounds start empty, so leftover zeros can't count as a point of the box.
    SetEmptyBounds(body.Skin.ModelBounds);
    ASSERT_TRUE(CopyCollisionSkin(&body.Skin));
    Matrix m;
    SetIdentityMatrix(&m);
    // Moves the copied skin to the body at x = 500. It has to follow the copy, and the lines
    // below, placed around 500, would miss without it.
    PlaceCollisionSkin(&body.Skin, &body.Position, &m);
    struct BodyCase
    {
        int32_t shape;
        Vector a, b;
        LineHitResult result;
        float fraction;
    };
    const float sphereR = spheres[0].Radius;
    // The hull's faces are 40 from its centre, so both hull hits come after 160 of 400 units, at
    // 0.4. The sphere is met one radius before its centre at y = 0. A miss reports 1, the far end
    // of the line.
    const BodyCase bodyCases[] = {
        {BODY_SHAPE_HULL, {500, -200, 0}, {500, 200, 0}, LineHitResult::LINE_HIT, 0.4f},
        {BODY_SHAPE_HULL, {300, -10, 0}, {700, -10, 0}, LineHitResult::LINE_HIT, 0.4f},
        {BODY_SHAPE_HULL, {300, -200, 0}, {700, -200, 0}, LineHitResult::LINE_MISS, 1.0f},
        {BODY_SHAPE_HULL, {500, -200, 0}, {500, -200, 0}, LineHitResult::LINE_MISS, 1.0f},
        {BODY_SHAPE_SPHERE, {500, -200, 0}, {500, 200, 0}, LineHitResult::LINE_HIT,
         (200 - sphereR) / 400},
        {BODY_SHAPE_POLY, {500, -200, 0}, {500, 200, 0}, LineHitResult::LINE_MISS, 1.0f},
    };
    for (const BodyCase& c : bodyCases)
    {
        // One body goes through the shapes in turn; the skin holds data for hull and sphere
        // together, and Shape decides which is tested.
        body.Shape = c.shape;
        float f = -99;
        EXPECT_EQ(LineHitsBody(&body, &c.a, &c.b, &f), c.result) << c.shape << " " << c.a.x;
        EXPECT_NEAR(f, c.fraction, 1e-4f) << c.shape << " " << c.a.x;
    }
    // Releases what CopyCollisionSkin allocated.
    FreeCollisionSkin(&body.Skin);
}

TEST_F(WorldCollisionTest, LinesThroughTheGrid)
{
    // A floor over 4 x 2 cells of 512 at y = 0, a wall across x = 1500 facing -x, a camera-see-
    // through screen at x = 700, and a ledge above the floor in the last column.
    std::vector<CollisionPoly> polys;
    // The order of adding sets the indices used below: floors 0 to 3, the wall 4, the screen 5 and
    // the ledge 6.
    for (int i = 0; i < 4; ++i)
    {
        polys.push_back(FloorQuad(512.0f * i, 512.0f * (i + 1), 0, 1024, 0.0f));
    }
    Vector wall[4] = {{1500, 0, 0}, {1500, -300, 0}, {1500, -300, 1024}, {1500, 0, 1024}};
    Vector screen[4] = {{700, 0, 0}, {700, -300, 0}, {700, -300, 1024}, {700, 0, 1024}};
    Vector west = {-1, 0, 0};
    CollisionPoly p;
    // Takes the wanted facing as a vector, so the order of the corners above doesn't decide which
    // side is the front.
    ASSERT_TRUE(MakeFacingCollisionPoly(wall, 4, &west, 0, 0, &p));
    polys.push_back(p);
    ASSERT_TRUE(MakeFacingCollisionPoly(screen, 4, &west, COLLISION_POLY_NO_CAMERA, 0, &p));
    polys.push_back(p);
    polys.push_back(FloorQuad(1600, 2048, 0, 1024, -100.0f));
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    ASSERT_EQ(CollisionGrid.CellCount, 8);
    // Taken after loading, because LineHitsWorld returns pointers into the loaded world and not
    // into the local list. Another load would make them stale.
    const Plane* floorPlane = &WorldCollisionPolys.Polys[0].FacePlane;
    const Plane* wallPlane = &WorldCollisionPolys.Polys[4].FacePlane;
    const Plane* screenPlane = &WorldCollisionPolys.Polys[5].FacePlane;
    const Plane* ledgePlane = &WorldCollisionPolys.Polys[6].FacePlane;

    struct Case
    {
        const char* name;
        Vector a, b;
        int clear;
        float fraction;
        const Plane* plane;
    };
    // IsLineClear and LineHitsWorld differ on purpose in two cases. The screen is a hit at (700 -
    // 100) / 1800 but does not block the view. From behind, the wall blocks the view, yet
    // LineHitsWorld reports no hit, as the line leaves through the back of the face. On the
    // diagonal the ledge at y = -100 comes after 300 of 600 units, ahead of the floor at 400.
    const Case cases[] = {
        {"down onto the floor", {100, -200, 100}, {100, 200, 100}, 0, 0.5f, floorPlane},
        // The screen (one cell) and the wall (another) both lie on the way: the nearer counts,
        // and the screen does not block the camera, but the wall does.
        {"along the floor through the screen into the wall", {100, -50, 500}, {1900, -50, 500},
         0, 600.0f / 1800.0f, screenPlane},
        {"back out from behind the wall", {1900, -50, 500}, {100, -50, 500}, 0, 1.0f, nullptr},
        {"along the floor short of the screen", {100, -50, 500}, {650, -50, 600}, 1, 1.0f, nullptr},
        {"into the wall", {1000, -50, 500}, {1900, -50, 500}, 0, 500.0f / 900.0f, wallPlane},
        {"diagonal across cells onto the ledge", {1700, -400, 100}, {1900, 200, 900}, 0,
         300.0f / 600.0f, ledgePlane},
        {"outside the grid", {-5000, -50, 500}, {-4000, 50, 500}, 1, 1.0f, nullptr},
        {"no length", {100, -50, 100}, {100, -50, 100}, 1, 1.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsLineClear(&c.a, &c.b), c.clear);
        // The fraction starts at a value no case expects, so a line without a hit must still write
        // 1.
        float fraction = -1;
        const Plane* plane = nullptr;
        LineHitsWorld(&c.a, &c.b, &fraction, &plane);
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);
        EXPECT_EQ(plane, c.plane);
    }
}

TEST_F(WorldCollisionTest, GridWalkAlwaysEnds)
{
    std::vector<CollisionPoly> polys;
    for (int i = 0; i < 8; ++i)
    {
        polys.push_back(FloorQuad(512.0f * i, 512.0f * (i + 1), 0, 4096, 0.0f));
    }
    ASSERT_EQ(LoadWorld(polys), COLLISION_FILE_OK);
    // Lines that give the walk no sensible next cell: along a cell line, to a far or
    // non-finite end, and back and forth across the skin of a boundary.
    struct Case
    {
        Vector a, b;
    };
    const Case cases[] = {
        {{512, -50, 100}, {512, -50, 4000}},
        {{100, -50, 100}, {1e30f, -50, 1e30f}},
        {{100, -50, 100}, {NAN, -50, 200}},
        {{100, -50, 100}, {INFINITY, -50, -INFINITY}},
        {{511, -50, 1023}, {513, -50, 1025}},
        {{4095, -50, 4095}, {1, -50, 1}},
    };
    for (const Case& c : cases)
    {
        // The answer isn't checked; for these lines the test is that the call returns at all.
        IsLineClear(&c.a, &c.b);
        float f;
        LineHitsWorld(&c.a, &c.b, &f, nullptr);
        // Written as a comparison inside EXPECT_TRUE because it is false for NaN, so a fraction
        // spoiled by the non-finite ends fails too.
        EXPECT_TRUE(f <= 1.0f) << c.b.x;
    }
}

TEST_F(WorldCollisionTest, LinesWithoutAGrid)
{
    std::vector<CollisionPoly> polys = {FloorQuad(0, 100, 0, 100, 0.0f)};
    // The null stands for the missing grid. The reader reports that with its own result, and the
    // polygons are still loaded and can be hit.
    std::vector<uint8_t> bytes = EncodeCollisionFile(polys, nullptr);
    ASSERT_EQ(ReadWorldCollision(bytes.data(), bytes.size()), COLLISION_FILE_NO_GRID);
    Vector a = {50, -100, 50}, b = {50, 100, 50};
    // Without a grid the line from -100 to 100 must still find the floor halfway, at 0.5.
    EXPECT_EQ(IsLineClear(&a, &b), 0);
    float f;
    LineHitsWorld(&a, &b, &f, nullptr);
    EXPECT_NEAR(f, 0.5f, 1e-5f);
    // A broken grid leaves nothing to hit.
    FreeCollisionGrid();
    EXPECT_EQ(IsLineClear(&a, &b), 1);
    LineHitsWorld(&a, &b, &f, nullptr);
    // With nothing to hit, the fraction goes back to 1, so the 0.5 left in f by the earlier call
    // has to be overwritten.
    EXPECT_FLOAT_EQ(f, 1.0f);
}
