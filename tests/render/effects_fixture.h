// A recorder device with a display and a camera at the origin looking along +z, for the tests
// of the effect drawers.
#pragma once
#include "platform/draw_recorder.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/poly_buckets.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/view_transform.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <vector>

// Lens 512 over a viewport of the whole display; near 30, far 10000, no distance fog.
inline void SetTestView(int width, int height)
{
    RenderSettingsRecord& r = RenderSettings;
    r.Lens = 512.0f;
    r.ScreenCentreX = width / 2.0f;
    r.ScreenCentreY = height / 2.0f;
    r.ViewScaleX = width / 640.0f;
    r.ViewScaleY = height / 480.0f;
    r.ProjectionScaleX = r.Lens * r.ViewScaleX;
    r.ProjectionScaleY = r.Lens * r.ViewScaleY;
    SetNearFar(30.0f, 10000.0f);
    SetFogParams(10000.0f, 0.0f, 0.0f);
    ViewMatrix = Matrix{
        {r.ProjectionScaleX, 0.0f, 0.0f}, {0.0f, r.ProjectionScaleY, 0.0f}, {0.0f, 0.0f, 1.0f}};
    ViewPosition = Vector{0.0f, 0.0f, 0.0f};
    CameraWorldPosition = Vector{0.0f, 0.0f, 0.0f};
    CameraOrientation = Matrix{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    ViewportLeft = 0.0f;
    ViewportTop = 0.0f;
}

inline void OpenTestDisplay(int width, int height)
{
    DrawUseRecorder();
    ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
    DrawDisplayRequest request{width, height, 32, 0, 0, 16};
    ASSERT_EQ(DrawCreateDisplay(request, nullptr, nullptr), DRAW_OK);
    DisplayState.ScreenWidth = static_cast<uint32_t>(width);
    DisplayState.ScreenHeight = static_cast<uint32_t>(height);
    SetTestView(width, height);
    ResetRenderStates();
    ResetSortedPolys();
    DrawRecorderClearLog();
}

class EffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The display size, view and generators the drawers use are put back.
        kept.Keep(DisplayState);
        kept.Keep(RenderSettings);
        kept.Keep(ViewMatrix);
        kept.Keep(ViewPosition);
        kept.Keep(CameraWorldPosition);
        kept.Keep(CameraOrientation);
        kept.Keep(ViewportLeft);
        kept.Keep(ViewportTop);
        kept.KeepRandomStates();
        OpenTestDisplay(640, 480);
    }

    // Later tests draw on the real device.
    void TearDown() override
    {
        DrawUseBackend(DRAW_BACKEND_GL);
        kept.Restore();
    }

private:
    SavedGlobals kept;
};

// The plain and indexed draw calls in the order they were made.
inline std::vector<DrawRecord> LoggedDraws()
{
    std::vector<DrawRecord> draws;
    for (const DrawRecord& r : DrawRecorderLog())
    {
        if (r.call == DRAW_CALL_DRAW_PRIMITIVE || r.call == DRAW_CALL_DRAW_INDEXED_PRIMITIVE)
        {
            draws.push_back(r);
        }
    }
    return draws;
}

// Draw record arguments: type, format, vertex count, index count, flags.
enum DrawArg
{
    DRAW_ARG_TYPE = 0,
    DRAW_ARG_FORMAT,
    DRAW_ARG_VERTICES,
    DRAW_ARG_INDICES,
    DRAW_ARG_FLAGS,
};
