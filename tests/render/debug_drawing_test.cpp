/*
 * Checks lines, flat quads, boxes and collision polygons by the draw calls they leave in a
 * recorder's log, not by pixels. Each test makes a drawing call, takes the log through LoggedDraws
 * and compares vertices with a projection worked out by hand: screen centre (320, 240), scale 512,
 * depth along +z from the origin. Only the flat quad test sets another view matrix. Draws pile up
 * in the log, so a test that counts the draws of a later call clears it first, while the tests for
 * refused lines need it to stay empty throughout.
 */
#include "render/debug_drawing.h"

#include "effects_fixture.h"
#include "physics/collision_polys.h"
#include "tools/databuild/collision_files.h"

#include <cmath>

#include <limits>

namespace
{
// Adds nothing to EffectsTest but a suite name of its own.
class DebugDrawingTest : public EffectsTest
{
};
} // namespace

TEST_F(DebugDrawingTest, LineWhollyBehindTheNearDepthDrawsNothing)
{
    struct Case
    {
        Vector a, b;
    };
    // Both ends lie nearer than depth 1: the first pair in front of the eye, the second behind it.
    const Case cases[] = {{{0, 0, 0.5f}, {10, 0, 0.9f}}, {{0, 0, -100}, {10, 0, -5}}};
    for (const Case& c : cases)
    {
        DrawLine3D(&c.a, &c.b, 0xFFFFFFFF, 0xFFFFFFFF);
    }
    EXPECT_TRUE(LoggedDraws().empty());
}

TEST_F(DebugDrawingTest, LineIsProjectedWithThePlainWhiteSpot)
{
    Vector a{-100, 0, 500};
    Vector b{100, 50, 1000};
    DrawLine3D(&a, &b, 0x11223344, 0x55667788);
    std::vector<DrawRecord> draws = LoggedDraws();
    // Fatal on failure, because the lines below index the first draw.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[DRAW_ARG_TYPE], DRAW_PRIM_LINE_LIST);
    EXPECT_EQ(draws[0].args[DRAW_ARG_VERTICES], 2);
    EXPECT_EQ(RenderStateCache.TexturePage, 315);
    const DrawVertex* v = draws[0].Vertices();
    // x is 320 + x * 512 / depth: -100 at depth 500 lands at 217.6, and 100 at depth 1000 at
    // 371.2.
    EXPECT_FLOAT_EQ(v[0].x, 320 - 100.0f * 512 / 500);
    EXPECT_FLOAT_EQ(v[0].y, 240.0f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f / 500);
    EXPECT_FLOAT_EQ(v[0].z, DepthBufferZ(500));
    EXPECT_FLOAT_EQ(v[1].x, 320 + 100.0f * 512 / 1000);
    EXPECT_FLOAT_EQ(v[1].y, 240 + 50.0f * 512 / 1000);
    EXPECT_EQ(v[0].diffuse, 0x11223344u);
    EXPECT_EQ(v[1].diffuse, 0x55667788u);
    EXPECT_FLOAT_EQ(v[0].u, 0.859375f);
    EXPECT_FLOAT_EQ(v[0].v, 0.609375f);
    EXPECT_FLOAT_EQ(v[1].u, 0.890625f);
    EXPECT_FLOAT_EQ(v[1].v, 0.6113281f);
}

TEST_F(DebugDrawingTest, LineCrossingTheNearDepthStartsThereWithABlendedColour)
{
    struct Case
    {
        Vector a, b;
        uint32_t colourA, colourB;
        int clipped; // which end moved
        uint32_t expected;
    };
    // The cut is at depth 1, so k is 256 times the moved end's share of the way there: from -1 to
    // 3 it is 2/4, from 0 to 4 it is 1/4. Red, green and blue blend by k and round down: 255 * 128
    // / 256 gives 0x7F, 255 * 64 / 256 gives 0x3F. Alpha is not blended but stays that of the
    // moved end, 0xAA and 0x40.
    const Case cases[] = {
        // Halfway: k = 128.
        {{0, 0, -1}, {0, 0, 3}, 0xAA0000FF, 0x00FF0000, 0, 0xAA7F007F},
        // The end moves a quarter of the way to the other: k = 64.
        {{8, 0, 4}, {0, 0, 0}, 0x00FFFFFF, 0x40000000, 1, 0x403F3F3F},
    };
    for (const Case& c : cases)
    {
        // Leaves one draw per case, and after the loop the second case's draw for the last check.
        DrawRecorderClearLog();
        DrawLine3D(&c.a, &c.b, c.colourA, c.colourB);
        std::vector<DrawRecord> draws = LoggedDraws();
        ASSERT_EQ(draws.size(), 1u);
        const DrawVertex& cut = draws[0].Vertices()[c.clipped];
        EXPECT_FLOAT_EQ(cut.rhw, 1.0f);
        EXPECT_FLOAT_EQ(cut.z, DepthBufferZ(1.0f));
        EXPECT_EQ(cut.diffuse, c.expected);
    }
    // The moved end lies on the line: from (8, 0, 4) to (0, 0, 0) it is (2, 0, 1).
    EXPECT_FLOAT_EQ(LoggedDraws()[0].Vertices()[1].x, 320 + 2.0f * 512);
}

TEST_F(DebugDrawingTest, FlatQuadLiesOnTheGroundAroundThePoint)
{
    // Looking down from above: the camera's look axis is +y (down), its up row +z.
    ViewMatrix = Matrix{{512, 0, 0}, {0, 0, 1}, {0, 512, 0}};
    // The sizes are full extents and the texture values a corner plus a span, so u runs from 0.25
    // to 0.25 + 0.125 = 0.375.
    SpriteDesc s{40, 20, 0.25f, 0.5f, 0.125f, 0.0625f, 316, 0xFF336699};
    Vector p{0, 1000, 0};
    DrawFlatQuad(&p, &s);
    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
    EXPECT_EQ(RenderStateCache.TexturePage, 316);
    const DrawVertex* v = draws[0].Vertices();
    // Full sizes: 40 across x and 20 across z, at depth 1000.
    const float scale = 512.0f / 1000;
    // Offsets in world x and z. With this matrix +z goes down the screen, so the first corner,
    // (-20, 10), lands at (309.76, 245.12).
    const float corners[4][2] = {{-20, 10}, {20, 10}, {20, -10}, {-20, -10}};
    const float uv[4][2] = {{0.25f, 0.5f}, {0.375f, 0.5f}, {0.375f, 0.5625f}, {0.25f, 0.5625f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, 320 + corners[i][0] * scale);
        EXPECT_FLOAT_EQ(v[i].y, 240 + corners[i][1] * scale);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f / 1000);
        EXPECT_FLOAT_EQ(v[i].u, uv[i][0]);
        EXPECT_FLOAT_EQ(v[i].v, uv[i][1]);
        EXPECT_EQ(v[i].diffuse, 0xFF336699u);
        EXPECT_EQ(v[i].specular >> 24, 255u) << "no fog";
    }
}

TEST_F(DebugDrawingTest, DebugBoxDrawsItsSixFacesInTheirColours)
{
    // Six different colours, so that swapped faces show up.
    const uint32_t colours[6] = {0x33FF0000, 0x3300FF00, 0x330000FF,
                                 0x33FFFF00, 0x3300FFFF, 0x33FF00FF};
    // Sets a real page first, so the check below proves that the box call itself switches
    // texturing off.
    SetTexturePage(315);
    DrawDebugBox(-50, 50, -20, 20, 500, 600, colours);
    EXPECT_EQ(RenderStateCache.TexturePage, TEXTURE_PAGE_NONE);
    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 6u);
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const DrawRecord& d = draws[face];
        EXPECT_EQ(d.args[DRAW_ARG_FORMAT], DRAW_VERTEX_COLOUR);
        ASSERT_EQ(d.args[DRAW_ARG_VERTICES], 4);
        // Every corner of the face lies on the face's side of the box.
        int axis = face / 2;
        // Faces come in pairs, low side then high side, along x, y and z: face 3 has axis 1 and
        // lies at y = 20.
        for (int i = 0; i < 4; ++i)
        {
            const DrawColourVertex& v = d.ColourVertices()[i];
            EXPECT_EQ(v.diffuse, colours[face]);
            float depth = 1.0f / v.rhw;
            if (axis == 2)
            {
                EXPECT_NEAR(depth, face == 4 ? 500.0f : 600.0f, 0.01f);
            }
            else
            {
                // Undoes the projection: the x = -50 side at depth 500 is drawn at 268.8, and
                // (268.8 - 320) * 500 / 512 gives -50 again.
                float world = ((axis == 0 ? v.x - 320 : v.y - 240) * depth) / 512;
                float expected =
                    axis == 0 ? (face == 0 ? -50.0f : 50.0f) : (face == 2 ? -20.0f : 20.0f);
                EXPECT_NEAR(world, expected, 0.01f);
            }
        }
    }
}

TEST_F(DebugDrawingTest, LineWithAnEndThatIsNotAFinitePointIsRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite itself, but times 512 it overflows to infinity. In the last case the near cut falls
    // 11/510 of the way along, and that share of it times 512 still overflows.
    const float huge = std::numeric_limits<float>::max();
    struct Case
    {
        const char* name;
        Vector a, b;
    };
    // The last two are finite in the world but not once the view's scale is applied.
    const Case cases[] = {
        {"start x infinite", {inf, 0, 500}, {0, 0, 500}},
        {"end y infinite", {0, 0, 500}, {0, -inf, 500}},
        {"end depth infinite", {0, 0, 500}, {0, 0, inf}},
        {"start not a number", {nan, 0, 500}, {0, 0, 500}},
        {"end depth not a number", {0, 0, 500}, {0, 0, nan}},
        {"start beyond the float range after the view", {huge, 0, 500}, {0, 0, 500}},
        {"end beyond it, start behind the eye", {0, 0, -10}, {0, huge, 500}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DrawLine3D(&c.a, &c.b, 0xFFFFFFFF, 0xFFFFFFFF);
        // The swapped order puts each bad point through the handling of both the start and the
        // end.
        DrawLine3D(&c.b, &c.a, 0xFFFFFFFF, 0xFFFFFFFF);
        EXPECT_TRUE(LoggedDraws().empty());
    }
}

TEST_F(DebugDrawingTest, CollisionPolygonIsDrawnAtItsCorners)
{
    // A wall quad 1000 units ahead, facing the camera, as the data builder makes it.
    Vector corners[4] = {{-100, -50, 1000}, {100, -50, 1000}, {100, 50, 1000}, {-100, 50, 1000}};
    Vector towards = {0, 0, -1};
    CollisionPoly poly;
    ASSERT_TRUE(MakeFacingCollisionPoly(corners, 4, &towards, 0, 0, &poly));
    DrawDebugCollPoly(&poly);
    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].args[DRAW_ARG_VERTICES], 4);
    // Every corner of the quad is drawn, each at its projection.
    for (const Vector& c : corners)
    {
        // Corners are matched in any order, as the winding is not under test.
        bool found = false;
        for (int i = 0; i < 4; ++i)
        {
            const DrawColourVertex& v = draws[0].ColourVertices()[i];
            found = found || (std::fabs(v.x - (320 + c.x * 512 / 1000)) < 0.01f &&
                              std::fabs(v.y - (240 + c.y * 512 / 1000)) < 0.01f);
        }
        EXPECT_TRUE(found) << c.x << " " << c.y;
    }
    // A triangle's three corners.
    CollisionPoly tri;
    // Takes only the first three of the four corners.
    ASSERT_TRUE(MakeFacingCollisionPoly(corners, 3, &towards, 0, 0, &tri));
    // Without this the quad's draw would still be in the log and the count would be two.
    DrawRecorderClearLog();
    DrawDebugCollPoly(&tri);
    draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[DRAW_ARG_VERTICES], 3);
}
