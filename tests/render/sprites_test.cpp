/*
 * Checks how sprites, textured quads placed by a centre in view space, become screen vertices and
 * reach either the sorted list or the device. Blend modes such as SEMI_ADD queue the quad in
 * SortedPolyList, where a test reads its vertices back, while SEMI_NOW draws at once and shows up
 * in the recorder's log. Plain, rotated and reflected sprites are covered, along with depth
 * limits, bias, fog and a full list. Tests that draw several cases reset the list between them,
 * because they look at its count or at its first or last entry.
 */
#include "render/sprites.h"

#include "effects_fixture.h"
#include "maths/rotation.h"
#include "scene/mirror_planes.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Extent
{
    float minX, maxX, minY, maxY;
};

// Bounding box of one quad on the screen. It reads exactly four vertices, so v must point at a
// whole quad, and it works for any corner order, which lets turned sprites be measured too.
Extent ExtentOf(const TLVertex* v)
{
    Extent e{v[0].x, v[0].x, v[0].y, v[0].y};
    for (int i = 1; i < 4; ++i)
    {
        e.minX = std::min(e.minX, v[i].x);
        e.maxX = std::max(e.maxX, v[i].x);
        e.minY = std::min(e.minY, v[i].y);
        e.maxY = std::max(e.maxY, v[i].y);
    }
    return e;
}

// The sprite most tests draw, with only its half sizes left open. Its texture rectangle starts at
// (0.5, 0) and spans 0.25 each way, so it ends at (0.75, 0.25). The page is 315, which the tests
// look for again after drawing.
SpriteDesc Glow(float halfWidth, float halfHeight)
{
    return SpriteDesc{halfWidth, halfHeight, 0.5f, 0.0f, 0.25f, 0.25f, 315, 0x80FF8040u};
}

// Gives null for an empty list, so a test can assert that something was queued before reading it.
// The pointer goes into the list itself and shows whatever the entry holds at the time of reading.
const SortedPoly* LastSorted()
{
    return SortedPolyList.count ? &SortedPolyList.entries[SortedPolyList.count - 1] : nullptr;
}

class SpritesTest : public EffectsTest
{
};
} // namespace

TEST_F(SpritesTest, SpriteSizeShrinksWithDepth)
{
    struct Case
    {
        int width, height;
        float depth;
        float halfWidth, halfHeight;
        float pixelsWide, pixelsHigh;
    };
    // Pixels are 2 x half size x scale / depth, where the scale is 512 on a 640x480 view and grows
    // with each side separately. Half width 8 at depth 1024 gives 16 x 512 / 1024 = 8 pixels. At
    // 1280x480 only the horizontal scale doubles, so a square sprite comes out 32 wide and 16
    // high.
    const Case cases[] = {
        {640, 480, 512, 8, 8, 16, 16},
        {640, 480, 1024, 8, 4, 8, 4},
        {1280, 960, 512, 8, 8, 32, 32},
        {1280, 480, 512, 8, 8, 32, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.depth);
        SetTestView(c.width, c.height);
        ResetSortedPolys();
        Vector p{0.0f, 0.0f, c.depth};
        SpriteDesc s = Glow(c.halfWidth, c.halfHeight);
        DrawSprite(&p, &s, SEMI_ADD, 0.0f);
        ASSERT_NE(LastSorted(), nullptr);
        Extent e = ExtentOf(LastSorted()->vertices);
        EXPECT_FLOAT_EQ(e.maxX - e.minX, c.pixelsWide);
        EXPECT_FLOAT_EQ(e.maxY - e.minY, c.pixelsHigh);
        EXPECT_FLOAT_EQ((e.minX + e.maxX) / 2, c.width / 2.0f);
    }
}

TEST_F(SpritesTest, SpriteCornersCarryTheTextureRectangleInOrder)
{
    Vector p{100.0f, -50.0f, 1000.0f};
    SpriteDesc s = Glow(10, 20);
    DrawSprite(&p, &s, SEMI_NOW, 0.0f);
    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 1u);
    const DrawVertex* v = draws[0].Vertices();
    // Projection by hand for the 640x480 view: the centre lands at 51.2 + 320 = 371.2 across and
    // -25.6 + 240 = 214.4 down, with half sizes of 5.12 and 10.24 pixels. The expected corners
    // then run clockwise from the top left.
    const float x = 100.0f * 512 / 1000 + 320, y = -50.0f * 512 / 1000 + 240;
    const float dx = 10.0f * 512 / 1000, dy = 20.0f * 512 / 1000;
    const float expected[4][4] = {{x - dx, y - dy, 0.5f, 0.0f},
                                  {x + dx, y - dy, 0.75f, 0.0f},
                                  {x + dx, y + dy, 0.75f, 0.25f},
                                  {x - dx, y + dy, 0.5f, 0.25f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f / 1000);
        EXPECT_FLOAT_EQ(v[i].z, DepthBufferZ(1000.0f));
        EXPECT_EQ(v[i].diffuse, s.colour);
    }
    EXPECT_EQ(draws[0].args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
    // An immediate sprite has to bind its own page, since no later pass over the sorted list will
    // do it.
    EXPECT_EQ(RenderStateCache.TexturePage, 315);
    EXPECT_EQ(SortedPolyList.count, 0);
}

TEST_F(SpritesTest, SpritesOutsideTheDepthRangeAreNotDrawn)
{
    struct Case
    {
        float depth;
        bool plain;
        bool rotated;
    };
    // Near 30, far 10000; turned sprites reach 128 further out and in front of the eye.
    const Case cases[] = {
        {30.0f, true, true},           {29.9f, false, true},    {1.0f, false, true},
        {0.0f, false, false},          {-50.0f, false, false},  {9999.9f, true, true},
        {10000.0f, false, true},       {10127.9f, false, true}, {10128.0f, false, false},
        {std::nanf(""), false, false},
    };
    Matrix identity;
    SetIdentityMatrix(&identity);
    SpriteDesc s = Glow(8, 8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Vector p{0.0f, 0.0f, c.depth};
        ResetSortedPolys();
        DrawSprite(&p, &s, SEMI_ADD, 0.0f);
        EXPECT_EQ(SortedPolyList.count, c.plain ? 1 : 0);
        ResetSortedPolys();
        DrawRotatedSprite(&p, &identity, &s, SEMI_ADD, 0.0f);
        EXPECT_EQ(SortedPolyList.count, c.rotated ? 1 : 0);
    }
}

TEST_F(SpritesTest, DepthBiasMovesOnlyTheZValue)
{
    struct Case
    {
        float bias;
        float zDepth; // the depth the Z value stands for
    };
    // A bias that would pull it past the near plane stops there.
    const Case cases[] = {{0, 512}, {100, 612}, {-256, 256}, {-482, 30}, {-2000, 30}};
    Matrix identity;
    SetIdentityMatrix(&identity);
    SpriteDesc s = Glow(8, 8);
    // Straight ahead and unturned, the rotated sprite has all four corners at depth 512, so both
    // kinds of sprite can share one set of expected values.
    Vector p{0.0f, 0.0f, 512.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bias);
        ResetSortedPolys();
        DrawSprite(&p, &s, SEMI_ALPHA, c.bias);
        DrawRotatedSprite(&p, &identity, &s, SEMI_ALPHA, c.bias);
        // Entry 0 is the plain sprite and entry 1 the rotated one.
        ASSERT_EQ(SortedPolyList.count, 2);
        for (int e = 0; e < 2; ++e)
        {
            const SortedPoly& poly = SortedPolyList.entries[e];
            EXPECT_EQ(poly.depthBias, 0.0f) << "the sort sees the true depth";
            for (int i = 0; i < 4; ++i)
            {
                // The reciprocal depth stays at 1/512 whatever the bias, so texture perspective
                // follows the real position and only the depth test sees the shift. With a bias of
                // -256 the Z value is that of depth 256; with -2000 it stops at that of 30.
                EXPECT_FLOAT_EQ(poly.vertices[i].rhw, 1.0f / 512);
                EXPECT_NEAR(poly.vertices[i].z, DepthBufferZ(c.zDepth), 1e-6f);
            }
        }
    }
}

TEST_F(SpritesTest, QueuedSpritesAreFoggedAndImmediateOnesKeepTheFogState)
{
    SetFogParams(0.0f, 0.0f, 0.0f); // fog over the whole range
    SpriteDesc s = Glow(8, 8);
    Vector p{0.0f, 0.0f, 5000.0f};
    DrawSprite(&p, &s, SEMI_SUB, 0.0f);
    const SortedPoly* e = LastSorted();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fog, 1);
    EXPECT_EQ(e->semiMode, SEMI_SUB);
    EXPECT_EQ(e->texturePage, 315);
    EXPECT_EQ(e->vertexCount, 4);
    EXPECT_EQ(e->flags, DRAW_FLAG_NO_EXTENTS);
    EXPECT_EQ(e->vertices[0].specular, static_cast<uint32_t>(DistanceFogFactor(5000.0f)) << 24);
    // The line above compares with the same fog function the sprite may use, so this fixed number
    // guards the function as well. Depth 5000 is half of the far distance 10000, and the factor
    // comes out at 128, about half of 255.
    EXPECT_EQ(e->vertices[0].specular >> 24, 128u);
    EXPECT_TRUE(LoggedDraws().empty());

    SetFogEnable(0);
    // The log is emptied after fog is switched off, so the count of state changes below belongs to
    // the sprite alone. An immediate sprite must leave every render state as its caller set it.
    DrawRecorderClearLog();
    DrawSprite(&p, &s, SEMI_NOW, 0.0f);
    EXPECT_EQ(DrawRecorderCalls(DRAW_CALL_SET_RENDER_STATE).size(), 0u);
    EXPECT_EQ(LoggedDraws().size(), 1u);
}

TEST_F(SpritesTest, RotationTurnsTheQuadInTheViewPlane)
{
    SpriteDesc s = Glow(16, 8);
    Vector p{0.0f, 0.0f, 512.0f};
    struct Case
    {
        float revolutions;
        float wide, high;
    };
    // At depth 512 one unit is one pixel, so half sizes 16 and 8 give 32 by 16. A quarter turn
    // swaps the sides. A half turn gives the same box as none, so this test cannot tell those two
    // apart; the corner test further down can.
    const Case cases[] = {{0.0f, 32, 16}, {0.25f, 16, 32}, {0.5f, 32, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.revolutions);
        Matrix r;
        BuildRotationZ(&r, c.revolutions);
        ResetSortedPolys();
        DrawRotatedSprite(&p, &r, &s, SEMI_ADD, 0.0f);
        ASSERT_EQ(SortedPolyList.count, 1);
        Extent e = ExtentOf(SortedPolyList.entries[0].vertices);
        EXPECT_NEAR(e.maxX - e.minX, c.wide, 1e-3f);
        EXPECT_NEAR(e.maxY - e.minY, c.high, 1e-3f);
        EXPECT_NEAR((e.minX + e.maxX) / 2, 320.0f, 1e-3f);
        EXPECT_NEAR((e.minY + e.maxY) / 2, 240.0f, 1e-3f);
    }
    // An eighth of a turn stands the quad on a corner.
    Matrix r;
    BuildRotationZ(&r, 0.125f);
    ResetSortedPolys();
    DrawRotatedSprite(&p, &r, &s, SEMI_ADD, 0.0f);
    Extent e = ExtentOf(SortedPolyList.entries[0].vertices);
    // The box of the turned quad is 2 x (16 + 8) x sin 45 wide, which is 24 times the root of 2,
    // or about 33.94 pixels.
    EXPECT_NEAR(e.maxX - e.minX, 24.0f * std::sqrt(2.0f), 1e-3f);
}

TEST_F(SpritesTest, RotatedSpriteFacesTheCameraFromTheSide)
{
    // Looking along +z from the origin at a point off to the right: the quad turns toward the
    // eye, so it looks narrower than a flat-on quad at the same depth.
    SpriteDesc s = Glow(100, 100);
    // Equal x and z put the sprite 45 degrees off the view axis.
    Vector p{1000.0f, 0.0f, 1000.0f};
    Matrix identity;
    SetIdentityMatrix(&identity);
    DrawRotatedSprite(&p, &identity, &s, SEMI_ADD, 0.0f);
    ASSERT_EQ(SortedPolyList.count, 1);
    const SortedPoly& e = SortedPolyList.entries[0];
    // The vertices hold one over the depth, so inverting it gives back the depth of each corner:
    // here about 929.3 on one side and 1070.7 on the other.
    float d0 = 1.0f / e.vertices[0].rhw;
    float d1 = 1.0f / e.vertices[1].rhw;
    // The corners across the quad lie at different depths, 2 x 100 x sin 45 apart.
    EXPECT_NEAR(std::fabs(d1 - d0), 200.0f * std::sqrt(0.5f), 0.01f);
    // Fog is worked out for each corner from its own depth, not once from the sprite's centre.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(e.vertices[i].specular,
                  static_cast<uint32_t>(DistanceFogFactor(1.0f / e.vertices[i].rhw)) << 24);
    }
}

TEST_F(SpritesTest, FullSortedListDropsTheSprite)
{
    // Only the count is raised; the entries are not filled in. A full list must neither be written
    // past its end nor make the sprite fall back to drawing at once, which is why both the count
    // and the log are checked.
    SortedPolyList.count = SORTED_POLY_COUNT;
    SpriteDesc s = Glow(8, 8);
    Vector p{0.0f, 0.0f, 512.0f};
    Matrix identity;
    SetIdentityMatrix(&identity);
    DrawSprite(&p, &s, SEMI_ADD, 0.0f);
    DrawRotatedSprite(&p, &identity, &s, SEMI_ADD, 0.0f);
    DrawRotatedSpriteMirrored(&p, &identity, &s, SEMI_ADD, 0.0f);
    EXPECT_EQ(SortedPolyList.count, SORTED_POLY_COUNT);
    EXPECT_TRUE(LoggedDraws().empty());
}

TEST_F(SpritesTest, DebugAxesTipEachLineWithItsLetter)
{
    Matrix m;
    SetIdentityMatrix(&m);
    Vector o{0.0f, 0.0f, 1000.0f};
    DrawDebugAxes(&m, &o);
    std::vector<DrawRecord> draws = LoggedDraws();
    ASSERT_EQ(draws.size(), 6u);
    // The letters sit side by side on their page, each 0.03125 wide, so the left edge moves on by
    // that much for each axis. The lines are red for x, green for y and blue for z.
    const float letterU[3] = {0.71875f, 0.75f, 0.78125f};
    const uint32_t colours[3] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Each axis makes two draws, first the letter and then its line, so the x, y and z lines
        // are draws 1, 3 and 5.
        const DrawRecord& sprite = draws[2 * axis];
        const DrawRecord& line = draws[2 * axis + 1];
        EXPECT_EQ(sprite.args[DRAW_ARG_TYPE], DRAW_PRIM_TRIANGLE_FAN);
        EXPECT_FLOAT_EQ(sprite.Vertices()[0].u, letterU[axis]);
        EXPECT_FLOAT_EQ(sprite.Vertices()[0].v, 0.0625f);
        EXPECT_FLOAT_EQ(sprite.Vertices()[2].u, letterU[axis] + 0.03125f);
        EXPECT_EQ(line.args[DRAW_ARG_TYPE], DRAW_PRIM_LINE_LIST);
        EXPECT_EQ(line.Vertices()[0].diffuse, colours[axis]);
        EXPECT_EQ(line.Vertices()[1].diffuse, colours[axis]);
        // The line ends at the sprite's centre.
        Extent e = ExtentOf(sprite.Vertices());
        EXPECT_NEAR(line.Vertices()[1].x, (e.minX + e.maxX) / 2, 1e-3f);
        EXPECT_NEAR(line.Vertices()[1].y, (e.minY + e.maxY) / 2, 1e-3f);
    }
    // 64 units along x at depth 1000.
    EXPECT_NEAR(draws[1].Vertices()[1].x, 320.0f + 64.0f * 512 / 1000, 1e-3f);
    // The z axis points away from the viewer, so its line ends at depth 1000 + 64.
    EXPECT_NEAR(1.0f / draws[5].Vertices()[1].rhw, 1064.0f, 1e-2f);
}

TEST_F(SpritesTest, TextureTopLeftLandsOnItsScreenCorner)
{
    // The rotated sprite's frame looks back at the camera, so its right axis runs to the
    // viewer's left: unturned, the texture's top-left lands at the top right, where the plain
    // sprite has it at the top left. A turn moves it on clockwise, as seen on the screen.
    SpriteDesc s = Glow(16, 16);
    Vector p{0.0f, 0.0f, 512.0f};
    struct Case
    {
        const char* name;
        float revolutions; // negative: the plain sprite
        bool right, bottom;
    };
    // The corner moves from top right to bottom right, bottom left and top left as the turn grows.
    // Only at three quarters of a turn does it match the plain sprite.
    const Case cases[] = {{"plain", -1.0f, false, false},
                          {"unturned", 0.0f, true, false},
                          {"quarter turn", 0.25f, true, true},
                          {"half turn", 0.5f, false, true},
                          {"three quarters", 0.75f, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetSortedPolys();
        if (c.revolutions < 0.0f)
        {
            DrawSprite(&p, &s, SEMI_ADD, 0.0f);
        }
        else
        {
            Matrix r;
            BuildRotationZ(&r, c.revolutions);
            DrawRotatedSprite(&p, &r, &s, SEMI_ADD, 0.0f);
        }
        ASSERT_EQ(SortedPolyList.count, 1);
        const TLVertex* v = SortedPolyList.entries[0].vertices;
        // Vertex 0 carries the texture's top-left in each case, so where it lands on the screen
        // tells the orientation. Half size 16 at depth 512 puts the sides at 304 and 336 and the
        // top and bottom at 224 and 256.
        EXPECT_FLOAT_EQ(v[0].u, s.u);
        EXPECT_FLOAT_EQ(v[0].v, s.v);
        EXPECT_NEAR(v[0].x, c.right ? 336.0f : 304.0f, 1e-3f);
        EXPECT_NEAR(v[0].y, c.bottom ? 256.0f : 224.0f, 1e-3f);
    }
}

TEST_F(SpritesTest, ReflectionSkipsWhatTheMirrorCannotShowAndFadesWithHeight)
{
    // The loop overwrites the fade settings and the camera height, which are globals, so their old
    // values are kept to be put back at the end.
    const MirrorParamsRecord savedParams = MirrorParams;
    const Vector savedCamera = CameraWorldPosition;
    SpriteDesc s = Glow(8, 4);
    Matrix identity;
    SetIdentityMatrix(&identity);
    struct Case
    {
        const char* name;
        float cameraY, plane, spriteY;
        float slope, base;
        int fog; // -1: no reflection
    };
    // y grows downwards: a camera above the plane has the smaller y. Without distance fog
    // the factor starts at 255 and the fade k = height above the plane x slope + base comes
    // off it.
    const Case cases[] = {
        {"camera level with the plane", 100, 100, 50, 0, 0, -1},
        {"camera under the plane", 150, 100, 50, 0, 0, -1},
        {"sprite 2 units under the plane", 0, 100, 102, 0, 0, -1},
        {"sprite further under", 0, 100, 140, 0, 0, -1},
        {"sprite just within 2 units under", 0, 100, 101.5f, 2, 10, 248},
        {"sprite on the plane", 0, 100, 100, 0, 20, 235},
        {"sprite 60 above", 0, 100, 40, 2, 10, 125},
        {"fade below zero counts as none", 0, 100, 40, 1, -200, 255},
        {"fade beyond the fog", 0, 100, 40, 4, 100, 0},
    };
    // Worked fades: 60 above with slope 2 and base 10 gives k = 130 and 255 - 130 = 125. At 1.5
    // under, k = -3 + 10 = 7, which leaves 248. Slope 1 with base -200 gives -140, taken as 0, so
    // 255 stays. Slope 4 with base 100 gives 340, more than there is, so the result stops at 0.
    // Exactly 2 under is already too deep to be reflected.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CameraWorldPosition.y = c.cameraY;
        MirrorParams.FadeSlope = c.slope;
        MirrorParams.IntensityBase = c.base;
        Vector p{0.0f, c.spriteY, 512.0f};
        ResetSortedPolys();
        DrawRotatedSpriteReflection(&p, &identity, &s, SEMI_ADD, 0.0f, c.plane);
        if (c.fog < 0)
        {
            EXPECT_EQ(SortedPolyList.count, 0);
            continue;
        }
        ASSERT_EQ(SortedPolyList.count, 1);
        const TLVertex* v = SortedPolyList.entries[0].vertices;
        // Centred on the reflected point, with the up row flipped: the texture's top edge
        // lies at the bottom of the quad.
        Extent e = ExtentOf(v);
        // Reflecting about the plane gives 2 x plane - y: a sprite at 40 over a plane at 100
        // appears at 160. At depth 512 a unit is a pixel, so its centre is expected at 240 + 160 =
        // 400 down the screen.
        float mirroredY = 2.0f * c.plane - c.spriteY;
        // The frame faces the camera from the sprite, so the reflection is tilted a little.
        EXPECT_NEAR((e.minY + e.maxY) / 2, 240.0f + mirroredY, 0.5f);
        EXPECT_NEAR(e.maxY - e.minY, 8.0f, 0.5f);
        EXPECT_FLOAT_EQ(v[0].v, s.v);
        // Vertex 0 has the texture's top edge and must be lowest on the screen, and vertex 3 must
        // be highest. The extent alone would not show a missing flip.
        EXPECT_NEAR(v[0].y, e.maxY, 1e-3f);
        EXPECT_NEAR(v[3].y, e.minY, 1e-3f);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(v[i].specular >> 24, static_cast<uint32_t>(c.fog)) << i;
            EXPECT_EQ(v[i].specular & 0xFFFFFFu, 0u);
        }
    }
    // Drawn now, the reflection binds its page and draws at once.
    CameraWorldPosition.y = 0.0f;
    // At 60 above the plane, with the camera above it too, this sprite passes the checks that skip
    // a reflection. The loop only queued its sprites, so the one logged draw is this one.
    Vector p{0.0f, 40.0f, 512.0f};
    DrawRotatedSpriteReflection(&p, &identity, &s, SEMI_NOW, 0.0f, 100.0f);
    ASSERT_EQ(LoggedDraws().size(), 1u);
    EXPECT_EQ(RenderStateCache.TexturePage, 315);
    MirrorParams = savedParams;
    CameraWorldPosition = savedCamera;
}
