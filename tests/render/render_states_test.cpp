/*
 * Checks the render state cache and the near, far and fog settings by what they send or store. The
 * cache tests share a fixture that opens a display on a recording backend, resets the states and
 * empties the log; a test then calls the setters, and LoggedStateCalls turns the log into an
 * ordered list to compare with the expected one. Cache and counters are globals, so the log is
 * cleared, and a counter zeroed where needed, just before the step being measured. The settings
 * tests open no display: they call SetNearFar first, then compare stored fields with worked
 * numbers.
 */
#include "render/render_states.h"

#include "platform/draw_recorder.h"
#include "render/display_device.h"
#include "render/model_drawing.h"
#include "render/render_settings.h"
#include "scene/world_drawing.h"
#include "shell/program_entry.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// One device state call as the recorder saw it.
struct StateCall
{
    int call;
    int state;
    uint32_t value;
    // Compares all three fields, so comparing two vectors of calls checks number, order and values
    // at once.
    bool operator==(const StateCall&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints calls by name instead of as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const StateCall& c)
{
    return out << DrawCallName(c.call) << "(" << c.state << ", " << c.value << ")";
}

StateCall RS(int state, uint32_t value)
{
    return StateCall{DRAW_CALL_SET_RENDER_STATE, state, value};
}

StateCall TSS0(int state, uint32_t value)
{
    return StateCall{DRAW_CALL_SET_STAGE_STATE, state, value};
}

// A texture bind has no state number, so that field is fixed at 0 to keep equality meaningful.
StateCall Texture(DrawTexture texture)
{
    return StateCall{DRAW_CALL_SET_TEXTURE, 0, texture};
}

// The state and texture calls logged since the log was last cleared.
std::vector<StateCall> LoggedStateCalls()
{
    // Keeps the order of the log and drops other kinds of call, so draws or display calls never
    // disturb a comparison.
    std::vector<StateCall> calls;
    for (const DrawRecord& r : DrawRecorderLog())
    {
        if (r.call == DRAW_CALL_SET_RENDER_STATE)
        {
            calls.push_back(RS(r.args[0], static_cast<uint32_t>(r.args[1])));
        }
        else if (r.call == DRAW_CALL_SET_STAGE_STATE)
        {
            // StateCall has no field for the stage, so a call on another stage has to fail here or
            // it would pass as a stage 0 call.
            EXPECT_EQ(r.args[0], 0) << "stage";
            calls.push_back(TSS0(r.args[1], static_cast<uint32_t>(r.args[2])));
        }
        else if (r.call == DRAW_CALL_SET_TEXTURE)
        {
            calls.push_back(Texture(static_cast<DrawTexture>(r.args[1])));
        }
    }
    return calls;
}

// Gives each test a display on the recorder, known reference and fog colour values, freshly reset
// states and an empty log.
class RenderStateCacheTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        // Kept before BackgroundColour is overwritten below.
        saved.Keep(DisplayState);
        DrawUseRecorder();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // display.
        ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
        DrawDisplayRequest request{640, 480, 32, 0, 0, 16};
        ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
        alphaRef = AlphaRef;
        // The reference and the background colour must be set before the reset, which sends both
        // to the device. The value 77 returns in the expected lists, where it shows that the
        // global was read.
        AlphaRef = 77;
        DisplayState.BackgroundColour = 0x00112233;
        ResetRenderStates();
        // Drops the calls made by the set-up, so a test sees only its own.
        DrawRecorderClearLog();
    }

    void TearDown() override
    {
        AlphaRef = alphaRef;
        DrawUseBackend(DRAW_BACKEND_GL);
    }

    int32_t alphaRef = 0;
};
} // namespace

TEST_F(RenderStateCacheTest, CallsTheDeviceOnlyWhenAValueChanges)
{
    struct Case
    {
        const char* name;
        // Takes a single value so that one loop can drive all setters; the two blend rows hold the
        // other half of the pair at DRAW_BLEND_ONE.
        std::function<void(int)> set;
        int state;
        // The two values must differ, or the switch from first to second would send nothing.
        int first, second;
    };
    const Case cases[] = {
        {"z enable", SetZEnable, DRAW_RS_Z_ENABLE, 0, 1},
        {"z write", SetZWrite, DRAW_RS_Z_WRITE, 0, 1},
        {"z function", SetZFunc, DRAW_RS_Z_FUNC, DRAW_CMP_ALWAYS, DRAW_CMP_LESS},
        {"fog", SetFogEnable, DRAW_RS_FOG_ENABLE, 1, 0},
        {"source blend", [](int v) { SetBlendMode(v, DRAW_BLEND_ONE); }, DRAW_RS_SRC_BLEND,
         DRAW_BLEND_SRC_ALPHA, DRAW_BLEND_ZERO},
        {"destination blend", [](int v) { SetBlendMode(DRAW_BLEND_ONE, v); }, DRAW_RS_DEST_BLEND,
         DRAW_BLEND_INV_SRC_ALPHA, DRAW_BLEND_INV_SRC_COLOUR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetRenderStates();
        // The blend caches start stale, so the fixed partner of the pair is sent once too.
        c.set(c.first);
        // The cache now holds the first value. Log and counter start from zero here, so the repeat
        // below must add nothing.
        DrawRecorderClearLog();
        RenderStateChanges = 0;

        c.set(c.first);
        EXPECT_TRUE(LoggedStateCalls().empty());
        // Four calls in a row, first, second, second, first, contain only two changes after the
        // priming call, hence two logged calls and a counter of 2.
        c.set(c.second);
        c.set(c.second);
        c.set(c.first);
        std::vector<StateCall> expected = {RS(c.state, static_cast<uint32_t>(c.second)),
                                           RS(c.state, static_cast<uint32_t>(c.first))};
        EXPECT_EQ(LoggedStateCalls(), expected);
        EXPECT_EQ(RenderStateChanges, 2);
        // Reads the state back from the device layer, which must agree with the last value set.
        EXPECT_EQ(DrawGetRenderState(c.state), static_cast<uint32_t>(c.first));
    }
}

// Follows two counts: the log runs through the whole test and reaches 3, while TextureChanges is
// put back to 0 by the reset in the middle.
TEST_F(RenderStateCacheTest, BindsATexturePageOnceAndAgainAfterAReset)
{
    SetTexturePage(5);
    SetTexturePage(5);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_SET_TEXTURE), 1);
    EXPECT_EQ(TextureChanges, 1);
    SetTexturePage(TEXTURE_PAGE_NONE);
    SetTexturePage(TEXTURE_PAGE_NONE);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_SET_TEXTURE), 2);

    ResetRenderStates();
    EXPECT_EQ(TextureChanges, 0);
    // The same page was bound before the reset, yet it is sent again because the reset marks the
    // cached page stale. The reset itself binds nothing, so the logged count goes from 2 to 3.
    SetTexturePage(TEXTURE_PAGE_NONE);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_SET_TEXTURE), 3);
    EXPECT_EQ(TextureChanges, 1);
    // Pages hold no textures yet, so every bind unbinds.
    EXPECT_EQ(LoggedStateCalls().back(), Texture(0));
}

// Covers the six changes between the three modes and two repeats. Blending is on in both BLEND and
// MODULATE, so moving between those leaves it alone; only MODULATE uses the modulating alpha
// operation and a reference of 0.
TEST_F(RenderStateCacheTest, AlphaModeTransitionsSendWhatTheModesNeed)
{
    const uint32_t ref = 77;
    struct Case
    {
        int from, to;
        std::vector<StateCall> expected;
    };
    const Case cases[] = {
        {ALPHA_MODE_OFF, ALPHA_MODE_BLEND, {RS(DRAW_RS_ALPHA_BLEND, 1)}},
        {ALPHA_MODE_OFF,
         ALPHA_MODE_MODULATE,
         {RS(DRAW_RS_ALPHA_BLEND, 1), TSS0(DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE),
          RS(DRAW_RS_ALPHA_REF, 0)}},
        {ALPHA_MODE_BLEND, ALPHA_MODE_OFF, {RS(DRAW_RS_ALPHA_BLEND, 0)}},
        {ALPHA_MODE_BLEND,
         ALPHA_MODE_MODULATE,
         {TSS0(DRAW_TSS_ALPHA_OP, DRAW_TOP_MODULATE), RS(DRAW_RS_ALPHA_REF, 0)}},
        {ALPHA_MODE_MODULATE,
         ALPHA_MODE_OFF,
         {RS(DRAW_RS_ALPHA_BLEND, 0), TSS0(DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG1),
          RS(DRAW_RS_ALPHA_REF, ref)}},
        {ALPHA_MODE_MODULATE,
         ALPHA_MODE_BLEND,
         {TSS0(DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG1), RS(DRAW_RS_ALPHA_REF, ref)}},
        {ALPHA_MODE_BLEND, ALPHA_MODE_BLEND, {}},
        {ALPHA_MODE_MODULATE, ALPHA_MODE_MODULATE, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // Writes the cached mode directly, so the calls expected next depend on that mode alone
        // and not on how it was reached.
        RenderStateCache.AlphaMode = static_cast<int16_t>(c.from);
        RenderStateChanges = 0;
        DrawRecorderClearLog();
        SetAlphaMode(c.to);
        EXPECT_EQ(LoggedStateCalls(), c.expected);
        // Stage state calls count as render state changes too: OFF to MODULATE sends two render
        // states and one stage state, and the counter shows 3.
        EXPECT_EQ(RenderStateChanges, static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(RenderStateCache.AlphaMode, c.to);
    }
}

// Moves several states away from their defaults, then resets twice: once from the changed states
// and once from states that are already reset. Both must send the same eight calls, so the reset
// does not skip values the cache already holds.
TEST_F(RenderStateCacheTest, ResetSendsTheFullSequenceAndClearsTheCounters)
{
    SetZFunc(DRAW_CMP_ALWAYS);
    SetTexturePage(3);
    SetAlphaMode(ALPHA_MODE_BLEND);
    SetBlendMode(DRAW_BLEND_ONE, DRAW_BLEND_ONE);
    const std::vector<StateCall> sequence = {
        RS(DRAW_RS_ALPHA_BLEND, 0),
        TSS0(DRAW_TSS_ALPHA_OP, DRAW_TOP_SELECT_ARG1),
        RS(DRAW_RS_ALPHA_REF, 77),
        RS(DRAW_RS_FOG_ENABLE, 0),
        RS(DRAW_RS_FOG_COLOUR, 0x00112233),
        RS(DRAW_RS_Z_ENABLE, 1),
        RS(DRAW_RS_Z_WRITE, 1),
        RS(DRAW_RS_Z_FUNC, DRAW_CMP_LESS_EQUAL),
    };
    // The same sequence whatever the states were before, so a pass starts from known states.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        DrawRecorderClearLog();
        ResetRenderStates();
        EXPECT_EQ(LoggedStateCalls(), sequence);
        // The eight calls of the reset are not counted; counting starts after it.
        EXPECT_EQ(RenderStateChanges, 0);
        EXPECT_EQ(TextureChanges, 0);
        EXPECT_EQ(RenderStateCache.TexturePage, TEXTURE_PAGE_STALE);
        EXPECT_EQ(RenderStateCache.AlphaMode, ALPHA_MODE_OFF);
        // No blend factors are in the sequence, so -1 marks both as unknown and the next
        // SetBlendMode sends the pair whatever it asks for.
        EXPECT_EQ(RenderStateCache.SrcBlend, -1);
        EXPECT_EQ(RenderStateCache.DestBlend, -1);
    }
}

// With ConsumerMode set the two polygon counts survive a reset; with it at 0 they are cleared.
// Both counts are refilled in each pass so that an earlier clear cannot hide a missing one.
TEST_F(RenderStateCacheTest, ResetClearsThePolygonCountsOnlyOutsideTheConsumerBuild)
{
    const int32_t consumerMode = ConsumerMode;
    for (int consumer : {1, 0})
    {
        SCOPED_TRACE(consumer);
        ConsumerMode = consumer;
        WorldTriangleCount = 1234;
        ModelDrawState.ModelPolyCount = 567;
        ResetRenderStates();
        EXPECT_EQ(WorldTriangleCount, consumer ? 1234 : 0);
        EXPECT_EQ(ModelDrawState.ModelPolyCount, consumer ? 567 : 0);
    }
    // The fixture keeps only DisplayState, so these globals are put back by hand.
    ConsumerMode = consumerMode;
    WorldTriangleCount = 0;
    ModelDrawState.ModelPolyCount = 0;
}

// Depth runs from 0 at the near plane to 1 at the far plane, but not evenly: with planes at 30 and
// 4096, a distance of 60 already gives 0.5 x 4096 / 4066, about 0.504.
TEST(RenderSettings, DepthFollowsTheNearAndFarPlanes)
{
    SavedGlobals saved;
    saved.Keep(RenderSettings);
    ASSERT_EQ(SetNearFar(30.0f, 4096.0f), 1);
    const float n = 30.0f, f = 4096.0f;
    for (float d : {30.0f, 31.0f, 60.0f, 512.0f, 2000.0f, 4096.0f})
    {
        SCOPED_TRACE(d);
        // The same mapping written another way: (1 - near / d) scaled to reach 1 at far.
        float expected = (1.0f - n / d) * f / (f - n);
        EXPECT_NEAR(DepthBufferZ(d), expected, 1e-6f);
    }
    EXPECT_NEAR(DepthBufferZ(30.0f), 0.0f, 1e-7f);
    EXPECT_NEAR(DepthBufferZ(4096.0f), 1.0f, 1e-7f);
    // Derived once by SetNearFar: 4096 - 30 and 30 x 4096.
    EXPECT_FLOAT_EQ(RenderSettings.FarMinusNear, 4066.0f);
    EXPECT_FLOAT_EQ(RenderSettings.NearTimesFar, 122880.0f);
}

TEST(RenderSettings, ImpossibleNearAndFarAreRefusedAndChangeNothing)
{
    SavedGlobals saved;
    saved.Keep(RenderSettings);
    ASSERT_EQ(SetNearFar(30.0f, 8000.0f), 1);
    // Copied after a valid call, so each refused pair is compared with real settings.
    const RenderSettingsRecord before = RenderSettings;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Far must be finite and beyond near, and near must be above 0. NaN needs its own rows because
    // ordered comparisons with it are false, so a plain test for far <= near would let it through.
    const float cases[][2] = {{30, 30},  {30, 10}, {30, -100}, {30, nan},
                              {30, inf}, {0, 100}, {-5, 100},  {nan, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        EXPECT_EQ(SetNearFar(c[0], c[1]), 0);
        EXPECT_EQ(RenderSettings.NearClip, before.NearClip);
        EXPECT_EQ(RenderSettings.FarClip, before.FarClip);
        EXPECT_EQ(RenderSettings.FarMinusNear, before.FarMinusNear);
        EXPECT_EQ(RenderSettings.FarOverFarMinusNear, before.FarOverFarMinusNear);
        EXPECT_EQ(RenderSettings.NearTimesFar, before.NearTimesFar);
    }
}

// The distance scale spreads 256 levels from the start to the far plane: 256 / (4096 - 2048) =
// 0.125. A start at or beyond far is moved out by 65535, past any visible depth. A vertical range
// sets its own scale, 256 / (612 - 100) = 0.5, and moves the distance start to 0; an empty range
// leaves the vertical scale at 0.
TEST(RenderSettings, FogParametersFollowTheirRules)
{
    SavedGlobals saved;
    saved.Keep(RenderSettings);
    struct Case
    {
        float start, vStart, vEnd;
        float fogStart, fogScale, vertScale;
    };
    const Case cases[] = {
        {2048, 0, 0, 2048, 0.125f, 0},
        {4096, 0, 0, 4096 + 65535.0f, 256, 0}, // start at far
        {5000, 0, 0, 5000 + 65535.0f, 256, 0}, // beyond far
        {1024, 100, 612, 0, 256.0f / 3072.0f, 0.5f},
        {1024, 300, 300, 1024, 256.0f / 3072.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.vStart << " " << c.vEnd);
        // Set again for each case because the fog scale is worked out from the far plane.
        ASSERT_EQ(SetNearFar(30.0f, 4096.0f), 1);
        SetFogParams(c.start, c.vStart, c.vEnd);
        EXPECT_FLOAT_EQ(RenderSettings.FogStart, c.fogStart);
        EXPECT_FLOAT_EQ(RenderSettings.FogScale, c.fogScale);
        EXPECT_FLOAT_EQ(RenderSettings.VertFogScale, c.vertScale);
        EXPECT_FLOAT_EQ(RenderSettings.VertFogStart, c.vStart);
        EXPECT_FLOAT_EQ(RenderSettings.VertFogEnd, c.vEnd);
    }
}

// The factor is 256 less 0.125 for each unit beyond 2048, rounded and held within 0 to 255, so 255
// means no fog. Depth 4084 gives 1.5, which rounds to 2, and 4092 gives 0.5, which rounds to 0:
// halves go to the even neighbour.
TEST(RenderSettings, DistanceFogFactorIsClampedAndRoundedToEven)
{
    SavedGlobals saved;
    saved.Keep(RenderSettings);
    ASSERT_EQ(SetNearFar(30.0f, 4096.0f), 1);
    SetFogParams(2048.0f, 0.0f, 0.0f);
    const struct
    {
        float depth;
        int32_t factor;
    } cases[] = {
        {100, 255}, {2048, 255}, {2056, 255}, {3072, 128}, {4084, 2},
        {4092, 0},  {4088, 1},   {4096, 0},   {5000, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(DistanceFogFactor(c.depth), c.factor);
    }
}
