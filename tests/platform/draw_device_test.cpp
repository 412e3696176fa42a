/*
 * Tests the Draw functions through a recorder that logs calls with their arguments, data and
 * results, so the checks are made on what was passed and not on pixels. The fixture selects the
 * recorder, opens adapter 0 and then a display, and a test body starts from there. The device is
 * state shared by free functions, so a test that counts log entries clears the log first, and
 * opening another display is what resets states and drops textures.
 */
#include "platform/draw_device.h"

#include "platform/draw_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
class DrawDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Chosen first, so that the adapter and the display are opened on the recorder and not on
        // whatever backend was in use before.
        DrawUseRecorder();
        ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
        OpenDisplay();
    }

    // Later tests draw on the real device.
    void TearDown() override
    {
        DrawUseBackend(DRAW_BACKEND_GL);
    }

    // Also called from test bodies to replace the open display. A failed ASSERT returns only from
    // this function: Google Test skips the body when it fails under SetUp, but a test that calls
    // this directly runs on.
    static void OpenDisplay()
    {
        // The viewport cases are measured against 320 by 240. The last field is the Z depth, and 0
        // there is refused.
        DrawDisplayRequest request{320, 240, 16, 0, 0, 16};
        ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
    }
};

DrawVertex Vertex(float x, float y)
{
    return DrawVertex{x, y, 0.5f, 1.0f, 0xFF808080, 0xFF000000, 0.25f, 0.75f};
}
} // namespace

TEST_F(DrawDeviceTest, LogsEachDrawWithCopiesOfItsVerticesAndIndices)
{
    DrawVertex quad[4] = {Vertex(1, 2), Vertex(3, 4), Vertex(5, 6), Vertex(7, 8)};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // SetUp has already made calls on the device, so both are reset here and the draw alone must
    // account for the single entry and the count of 1.
    DrawRecorderClearLog();
    DrawResetCallCounts();
    ASSERT_EQ(DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, quad, 4, indices,
                                   6, DRAW_FLAG_NO_EXTENTS),
              DRAW_OK);
    // The caller's arrays are scratch space: the log keeps what they held at the call.
    quad[0].x = 99;
    indices[0] = 3;

    ASSERT_EQ(DrawRecorderLog().size(), 1u);
    const DrawRecord& r = DrawRecorderLog()[0];
    EXPECT_EQ(r.call, DRAW_CALL_DRAW_INDEXED_PRIMITIVE);
    // args holds the plain arguments in call order without the two pointers, so the vertex count
    // is at 2, the index count at 3 and the flags at 4.
    EXPECT_EQ(r.args[0], DRAW_PRIM_TRIANGLE_LIST);
    EXPECT_EQ(r.args[2], 4);
    EXPECT_EQ(r.args[3], 6);
    EXPECT_EQ(r.args[4], DRAW_FLAG_NO_EXTENTS);
    // An ASSERT, because reading the fourth vertex below needs all four to be there.
    ASSERT_EQ(r.data.size(), 4 * sizeof(DrawVertex));
    EXPECT_EQ(r.Vertices()[0].x, 1.0f);
    EXPECT_EQ(r.Vertices()[3].v, 0.75f);
    EXPECT_EQ(r.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE), 1);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE), 0);
}

TEST_F(DrawDeviceTest, RefusesBadArgumentsBeforeTheBackendSeesThem)
{
    // Four vertices allow indices 0 to 3, so the 4 in past is the first value out of range. fine
    // serves the case where only the count is wrong.
    DrawVertex v[4] = {Vertex(0, 0), Vertex(1, 0), Vertex(1, 1), Vertex(0, 1)};
    const uint16_t past[3] = {0, 1, 4};
    const uint16_t fine[3] = {0, 1, 2};
    DrawTexture texture = 0;
    // A live texture with two levels, so the upload cases fail on pitch or level and not on the
    // handle. A row is 8 texels of 2 bytes, 16 bytes in all: a pitch of 14 is too short, 17 is
    // long enough but not a whole number of texels, and level 2 is one past the last.
    ASSERT_EQ(DrawCreateTexture(8, 8, 2, DRAW_TEXTURE_1555, &texture), DRAW_OK);
    std::vector<uint16_t> texels(64);
    struct Case
    {
        const char* name;
        // The lambdas capture the locals above by reference, which holds because they run in the
        // loop below, inside the same body.
        std::function<uint32_t()> call;
    };
    // On the 320 wide display, a viewport from 300 with width 21 ends at 321, one too far.
    // 2147483600 + 100 does not fit a signed 32-bit integer, so a plain sum could wrap to a
    // negative number and slip under the right edge.
    const Case cases[] = {
        {"index past the vertices",
         [&] {
             return DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, v, 4, past,
                                         3, 0);
         }},
        {"indices missing",
         [&]
         {
             return DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, v, 4,
                                         nullptr, 3, 0);
         }},
        {"negative index count",
         [&] {
             return DrawIndexedPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, v, 4, fine,
                                         -3, 0);
         }},
        {"negative vertex count",
         [&] { return DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, v, -1, 0); }},
        {"vertices missing", [&]
         { return DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_TEXTURED, nullptr, 3, 0); }},
        {"too many vertices",
         [&] {
             // v holds only four vertices, so the count has to be refused before the data is
             // copied, or the copy would read past the array.
             return DrawPrimitive(DRAW_PRIM_POINT_LIST, DRAW_VERTEX_TEXTURED, v,
                                  DRAW_MAX_VERTICES + 1, 0);
         }},
        {"unknown primitive", [&] { return DrawPrimitive(9, DRAW_VERTEX_TEXTURED, v, 3, 0); }},
        {"unknown format", [&] { return DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, 5, v, 3, 0); }},
        {"render state value", [] { return DrawSetRenderState(DRAW_RS_Z_FUNC, 0); }},
        {"render state", [] { return DrawSetRenderState(DRAW_RENDER_STATE_COUNT, 1); }},
        {"stage", [] { return DrawSetStageState(2, DRAW_TSS_ADDRESS, DRAW_ADDRESS_CLAMP); }},
        {"stage state value", [] { return DrawSetStageState(0, DRAW_TSS_MIP_FILTER, 4); }},
        {"LOD bias not finite",
         [] {
             return DrawSetStageStateFloat(0, DRAW_TSS_LOD_BIAS,
                                           std::numeric_limits<float>::infinity());
         }},
        {"viewport past the right edge", [] { return DrawSetViewport(300, 0, 21, 240); }},
        {"viewport overflow", [] { return DrawSetViewport(2147483600, 0, 100, 10); }},
        {"empty viewport", [] { return DrawSetViewport(0, 0, 0, 10); }},
        {"clear flags", [] { return DrawClear(nullptr, 0, 4, 0, 1.0f); }},
        {"upload pitch", [&] { return DrawUploadTexture(texture, 0, texels.data(), 14); }},
        {"upload odd pitch", [&] { return DrawUploadTexture(texture, 0, texels.data(), 17); }},
        {"upload level", [&] { return DrawUploadTexture(texture, 2, texels.data(), 16); }},
        {"three levels",
         []
         {
             DrawTexture t;
             return DrawCreateTexture(8, 8, 3, DRAW_TEXTURE_8888, &t);
         }},
        {"zero width",
         []
         {
             DrawTexture t;
             return DrawCreateTexture(0, 8, 1, DRAW_TEXTURE_8888, &t);
         }},
        {"display without Z",
         []
         {
             DrawDisplayRequest request{320, 240, 16, 0, 0, 0};
             return DrawCreateDisplay(request, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the one entry found is the refused call itself: refusals are
        // logged too, with their result.
        DrawRecorderClearLog();
        EXPECT_EQ(c.call(), DRAW_ERR_BAD_ARGUMENT);
        ASSERT_EQ(DrawRecorderLog().size(), 1u);
        EXPECT_EQ(DrawRecorderLog()[0].result, DRAW_ERR_BAD_ARGUMENT);
    }
    // Refused values leave the state as it was.
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_Z_FUNC), static_cast<uint32_t>(DRAW_CMP_LESS_EQUAL));
    EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_MIP_FILTER), static_cast<uint32_t>(DRAW_MIP_NONE));
    // The refused request for a display without Z must not have closed the one that SetUp opened.
    EXPECT_EQ(DrawIsDisplayOpen(), 1);
}

TEST_F(DrawDeviceTest, ReleasedTexturesAreNeverReachedThroughOldHandles)
{
    DrawTexture first = 0, second = 0;
    ASSERT_EQ(DrawCreateTexture(16, 16, 1, DRAW_TEXTURE_8888, &first), DRAW_OK);
    ASSERT_EQ(DrawSetTexture(0, first), DRAW_OK);
    ASSERT_EQ(DrawReleaseTexture(first), DRAW_OK);
    EXPECT_EQ(DrawGetTexture(0), 0u) << "a released texture is unbound";
    // The slot is taken again, but the old handle stays dead.
    ASSERT_EQ(DrawCreateTexture(16, 16, 1, DRAW_TEXTURE_8888, &second), DRAW_OK);
    EXPECT_NE(first, second);
    // If a handle were no more than a slot number, these calls would act on the second texture.
    EXPECT_EQ(DrawReleaseTexture(first), DRAW_ERR_BAD_HANDLE);
    EXPECT_EQ(DrawSetTexture(0, first), DRAW_ERR_BAD_HANDLE);
    EXPECT_EQ(DrawSetTextureColourKey(first, 1), DRAW_ERR_BAD_HANDLE);
    EXPECT_EQ(DrawSetTexture(0, 0x7FFF1234u), DRAW_ERR_BAD_HANDLE);

    // A new display releases every texture of the old one.
    ASSERT_EQ(DrawSetTexture(0, second), DRAW_OK);
    // The display is replaced while second is alive and bound, so both the binding and the handle
    // have to go.
    OpenDisplay();
    EXPECT_EQ(DrawGetTexture(0), 0u);
    EXPECT_EQ(DrawSetTexture(0, second), DRAW_ERR_BAD_HANDLE);
}

TEST_F(DrawDeviceTest, TheTextureTableHasAFixedSize)
{
    std::vector<DrawTexture> made;
    // Filling the whole table works only if no texture is alive at the start, so the display from
    // SetUp has to begin with an empty one.
    for (int i = 0; i < DRAW_MAX_TEXTURES; ++i)
    {
        DrawTexture t = 0;
        ASSERT_EQ(DrawCreateTexture(4, 4, 1, DRAW_TEXTURE_1555, &t), DRAW_OK) << i;
        made.push_back(t);
    }
    // Starts non-zero so that the check for 0 shows the failed call wrote to it.
    DrawTexture extra = 123;
    EXPECT_EQ(DrawCreateTexture(4, 4, 1, DRAW_TEXTURE_1555, &extra), DRAW_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(extra, 0u);
    // One slot freed in the middle of the table is enough for the next create to succeed.
    ASSERT_EQ(DrawReleaseTexture(made[500]), DRAW_OK);
    EXPECT_EQ(DrawCreateTexture(4, 4, 1, DRAW_TEXTURE_1555, &extra), DRAW_OK);
}

TEST_F(DrawDeviceTest, SimulatedLossMarksTheDisplayAndEveryTextureLost)
{
    DrawTexture texture = 0;
    ASSERT_EQ(DrawCreateTexture(4, 4, 1, DRAW_TEXTURE_1555, &texture), DRAW_OK);
    EXPECT_EQ(DrawIsTextureLost(texture), 0);
    DrawSimulateSurfaceLoss();
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_PRIMARY), 1);
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_ZBUFFER), 1);
    EXPECT_EQ(DrawIsTextureLost(texture), 1);
    EXPECT_EQ(DrawPresent(0), DRAW_ERR_SURFACE_LOST);

    // Surfaces are restored one at a time: the Z buffer stays lost, yet presenting works again
    // with the primary alone.
    EXPECT_EQ(DrawRestoreSurface(DRAW_SURFACE_PRIMARY), DRAW_OK);
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_PRIMARY), 0);
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_ZBUFFER), 1);
    EXPECT_EQ(DrawPresent(0), DRAW_OK);
    // A lost texture comes back only by being made again.
    ASSERT_EQ(DrawReleaseTexture(texture), DRAW_OK);
    ASSERT_EQ(DrawCreateTexture(4, 4, 1, DRAW_TEXTURE_1555, &texture), DRAW_OK);
    EXPECT_EQ(DrawIsTextureLost(texture), 0);
}

TEST_F(DrawDeviceTest, ANewDisplayStartsFromTheDefaultStates)
{
    // These four move states away from their defaults, so that reading the defaults back below
    // proves a reset.
    DrawSetRenderState(DRAW_RS_Z_FUNC, DRAW_CMP_ALWAYS);
    DrawSetRenderState(DRAW_RS_ALPHA_BLEND, 1);
    DrawSetStageState(0, DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE);
    DrawSetStageStateFloat(1, DRAW_TSS_LOD_BIAS, -0.5f);
    OpenDisplay();
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_Z_FUNC), static_cast<uint32_t>(DRAW_CMP_LESS_EQUAL));
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_BLEND), 0u);
    // Not changed above, like the alpha function and the colour operation of stage 1: these check
    // the default values themselves.
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_TEST), 1u);
    EXPECT_EQ(DrawGetRenderState(DRAW_RS_ALPHA_FUNC),
              static_cast<uint32_t>(DRAW_CMP_GREATER_EQUAL));
    EXPECT_EQ(DrawGetStageState(0, DRAW_TSS_ALPHA_OP), static_cast<uint32_t>(DRAW_TOP_SELECT_ARG1));
    EXPECT_EQ(DrawGetStageState(1, DRAW_TSS_COLOUR_OP), static_cast<uint32_t>(DRAW_TOP_DISABLE));
    EXPECT_EQ(DrawGetStageStateFloat(1, DRAW_TSS_LOD_BIAS), 0.0f);
}

TEST_F(DrawDeviceTest, NothingIsDrawnWithoutADisplay)
{
    // Only the display goes at first. The adapter stays open, so the calls below must report the
    // missing display, and the missing adapter only after DrawCloseAdapter.
    DrawReleaseDisplay();
    DrawVertex v[3] = {Vertex(0, 0), Vertex(1, 0), Vertex(0, 1)};
    EXPECT_EQ(DrawPrimitive(DRAW_PRIM_TRIANGLE_LIST, DRAW_VERTEX_TEXTURED, v, 3, 0),
              DRAW_ERR_NO_DISPLAY);
    EXPECT_EQ(DrawSetRenderState(DRAW_RS_Z_ENABLE, 0), DRAW_ERR_NO_DISPLAY);
    EXPECT_EQ(DrawPresent(1), DRAW_ERR_NO_DISPLAY);
    DrawCloseAdapter();
    EXPECT_EQ(DrawEnumerateModes([](const DrawModeInfo&, void*) { return 1; }, nullptr),
              DRAW_ERR_NO_ADAPTER);
    // The same request that OpenDisplay makes with success, so the closed adapter is the only
    // reason left to refuse it.
    DrawDisplayRequest request{320, 240, 16, 0, 0, 16};
    EXPECT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_ERR_NO_ADAPTER);
}
