// DrawModel of a built-in model through the vertex transforms and the submitters into the
// buckets, on the recorder device: the time of one model draw by flag set. Buckets are emptied
// between draws (full ones are drawn early to the recorder, as in a frame).
#include "platform/draw_recorder.h"
#include "render/model_drawing.h"
#include "render/render_settings.h"
#include "render/view_transform.h"
#include "scene/mirror_planes.h"
#include "scene/models.h"
#include "tools/databuild/model_files.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Draws one ball over and over from a fixed camera, with the draw flags as the benchmark's
// argument. The recorder display is opened first, then SetView fills the global view and render
// settings that the drawing reads, and the buckets are emptied before the first draw. Only
// DrawModel is on the clock.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

void SetView()
{
    RenderSettingsRecord& r = RenderSettings;
    r.Lens = 512.0f;
    r.ScreenCentreX = WIDTH / 2.0f;
    r.ScreenCentreY = HEIGHT / 2.0f;
    r.ProjectionScaleX = r.Lens;
    r.ProjectionScaleY = r.Lens;
    r.ClipLeft = 0.0f;
    r.ClipRight = WIDTH - 1.0f;
    r.ClipTop = 0.0f;
    r.ClipBottom = HEIGHT - 1.0f;
    r.EnvFlag = 1;
    r.FogScale = 0.05f;
    SetNearFar(30.0f, 10000.0f);
    // The lens is part of the matrix: x and y come out 512 times as large and z is unchanged, so x
    // = 25 at z = 400 becomes 12800, and 12800 / 400 is 32 pixels from the centre. The mirror view
    // differs only in the sign of y.
    ViewMatrix = Matrix{{r.Lens, 0, 0}, {0, r.Lens, 0}, {0, 0, 1}};
    MirrorViewMatrix = Matrix{{r.Lens, 0, 0}, {0, -r.Lens, 0}, {0, 0, 1}};
    ViewPosition = {0, 0, 0};
    SetIdentityMatrix(&DepthViewMatrix);
    DepthViewPosition = {0, 0, 0};
    SetIdentityMatrix(&CameraOrientation);
    CameraWorldPosition = {0, 0, 0};
    MirrorHeight = 200.0f;
    MirrorParams = {0, 0xBF000000u, 64.0f, 256.0f, 0.5f};
}

void BM_DrawModel(benchmark::State& state)
{
    DrawUseRecorder();
    DrawDisplayRequest request{WIDTH, HEIGHT, 32, 0, 0, 16};
    if (DrawOpenAdapter(0) != DRAW_OK || DrawCreateDisplay(request, nullptr, nullptr) != DRAW_OK)
    {
        state.SkipWithError("the recorder device did not open");
        return;
    }
    SetView();
    InitPolyBuckets();
    std::vector<uint8_t> bytes = EncodeModelFile(BuiltInMesh("models/ball.m"));
    Model model = {};
    if (LoadModelFromMemory(bytes.data(), bytes.size(), "ball.m", &model, 0, 1, 0, 100) != 1)
    {
        state.SkipWithError("the ball model did not load");
        return;
    }
    const uint16_t flags = static_cast<uint16_t>(state.range(0));
    Matrix m;
    SetIdentityMatrix(&m);
    // Straight ahead of the camera and between the near and far distances of 30 and 10000.
    Vector at = {0, 0, 400};
    SetEnvMap(&at, &m, 0xFF808080, 0, 0, 1);
    int64_t draws = 0;
    for (auto _ : state)
    {
        DrawModel(&model, &m, &at, flags);
        // Emptied off the clock, so that no draw pays for polygons left by the one before. The
        // recorder's log is cleared only every 256 draws, which keeps it from piling up.
        state.PauseTiming();
        InitPolyBuckets();
        ResetSortedPolys();
        if (++draws % 256 == 0)
        {
            DrawRecorderClearLog();
        }
        state.ResumeTiming();
    }
    state.counters["polygons"] = model.polyCount;
    FreeModel(&model, 1);
    DrawReleaseDisplay();
    DrawCloseAdapter();
}
BENCHMARK(BM_DrawModel)
    ->ArgName("flags")
    ->Arg(0)
    ->Arg(MODEL_DRAW_INSIDE)
    ->Arg(MODEL_DRAW_FOG | MODEL_DRAW_ENV | MODEL_DRAW_LIT)
    ->Arg(MODEL_DRAW_NEAR)
    ->Arg(MODEL_DRAW_FOG | MODEL_DRAW_MIRROR)
    ->Unit(benchmark::kMicrosecond);
} // namespace
