// One frame's worth of textured triangles through the buckets and the sorted list: 8,000 opaque
// ones spread over the level pages, fog and clip states, and 2,000 translucent ones, submitted
// and flushed to the recorder and to the OpenGL device. The time reported is wall time per
// frame (the GL driver rasterises on threads of its own).
//
// Two kinds of translucent entries: adversarial ones change page or blend mode between most
// neighbours in depth order; coherent ones come in runs of one page and blend mode each, as the
// puffs of one smoke trail or the sparks of one hit do.
#include "platform/draw_recorder.h"
#include "platform/files.h"
#include "platform/window.h"
#include "render/bitmap_file.h"
#include "render/poly_buckets.h"
#include "shell/log.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int FRAME_TRIANGLES = 10000;
constexpr int TRANSLUCENT_TRIANGLES = 2000;
constexpr int PAGES = 10;
constexpr int SIZE = 256;
// Translucent entries of one effect in the coherent scene, all within a short depth range.
constexpr int EFFECT_RUN = 100;

enum SceneKind
{
    SCENE_ADVERSARIAL = 0,
    SCENE_COHERENT,
};

struct Triangle
{
    TLVertex v[3];
    int page;
    int semiMode;
};

// A fixed scene: small triangles scattered over the screen at many depths.
std::vector<Triangle> MakeScene(int kind)
{
    std::vector<Triangle> scene(FRAME_TRIANGLES);
    uint32_t seed = 12345;
    auto next = [&seed](float range)
    {
        seed = seed * 214013u + 2531011u;
        return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f * range;
    };
    const int effects = TRANSLUCENT_TRIANGLES / EFFECT_RUN;
    for (int n = 0; n < FRAME_TRIANGLES; ++n)
    {
        Triangle& t = scene[n];
        float x = next(SIZE - 8), y = next(SIZE - 8), depth = 40.0f + next(4000.0f);
        t.page = n % PAGES;
        t.semiMode = n % 3;
        if (kind == SCENE_COHERENT && n < TRANSLUCENT_TRIANGLES)
        {
            // Each effect keeps to its own slice of depth, so sorting keeps it together.
            int effect = n / EFFECT_RUN;
            float slice = 4000.0f / static_cast<float>(effects);
            depth = 40.0f + slice * static_cast<float>(effect) + next(slice * 0.9f);
            t.page = effect % PAGES;
            t.semiMode = effect % 3;
        }
        for (int i = 0; i < 3; ++i)
        {
            t.v[i] = TLVertex{x + (i == 1 ? 8.0f : 0.0f),
                              y + (i == 2 ? 8.0f : 0.0f),
                              DepthBufferZ(depth),
                              1.0f / depth,
                              0x80FFFFFF,
                              0xFF000000,
                              i == 1 ? 1.0f : 0.0f,
                              i == 2 ? 1.0f : 0.0f};
        }
    }
    return scene;
}

void SubmitAndFlush(const std::vector<Triangle>& scene)
{
    ResetRenderStates();
    ResetSortedPolys();
    for (int i = 0; i < FRAME_TRIANGLES; ++i)
    {
        const Triangle& t = scene[i];
        if (i < TRANSLUCENT_TRIANGLES)
        {
            SortedPoly* entry = AllocSortedPoly(POLY_FLAGS_CLIPPED, 3, t.page, 0, t.semiMode);
            if (entry)
            {
                for (int c = 0; c < 3; ++c)
                {
                    entry->vertices[c] = t.v[c];
                }
            }
            continue;
        }
        int page = t.page;
        int variant = (i / PAGES) % BUCKET_VARIANTS;
        TLVertex* v = ReservePolyBucket(&TexPolyBuckets[variant][page], page, variant >> 1, 3);
        for (int c = 0; c < 3; ++c)
        {
            v[c] = t.v[c];
        }
    }
    FlushPolyBuckets();
    DrawSortedPolys();
}

// Triangles a second, and per frame the device's draw calls and the GL calls they made.
void ReportCounts(benchmark::State& state, uint64_t glCalls)
{
    state.SetItemsProcessed(state.iterations() * FRAME_TRIANGLES);
    double frames = static_cast<double>(state.iterations());
    double draws =
        DrawCallCount(DRAW_CALL_DRAW_PRIMITIVE) + DrawCallCount(DRAW_CALL_DRAW_INDEXED_PRIMITIVE);
    state.counters["draws"] = draws / frames;
    if (glCalls > 0)
    {
        state.counters["gl_calls"] = static_cast<double>(glCalls) / frames;
    }
}

// Pages 0-9 get a picture each, written to a scratch data folder, so every bind names a real
// texture.
struct ScratchPages
{
    std::filesystem::path root;

    bool Load()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zorvic-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()) || !AllocTexturePages(TEXTURE_PAGE_COUNT))
        {
            return false;
        }
        root = pattern;
        LogFileName = nullptr;
        PlatformSetDataRoot(root.c_str());
        PickTextureFormats();
        ClearTexturePages();
        for (int page = 0; page < PAGES; ++page)
        {
            BitmapImage image;
            image.width = image.height = SIZE;
            for (int i = 0; i < SIZE * SIZE; ++i)
            {
                image.pixels.push_back(((i / SIZE + i) % 32 < 16 ? 0x204080u : 0xC0A060u) + page);
            }
            std::vector<uint8_t> bytes = EncodeBitmap(image, 24, 0);
            std::string name = "page" + std::to_string(page) + ".bmp";
            int written = PlatformWriteFileAtomic(name.c_str(), bytes.data(), bytes.size());
            PlatformClearPathCache();
            if (!written || !LoadTexture(name.c_str(), page, SIZE, SIZE, 0, 1, 0))
            {
                return false;
            }
        }
        InitPolyBuckets();
        return true;
    }

    ~ScratchPages()
    {
        FreeAllTextures();
        FreeTexturePages();
        DrawCloseAdapter();
        PlatformSetDataRoot(".");
        std::error_code ec;
        if (!root.empty())
        {
            std::filesystem::remove_all(root, ec);
        }
    }
};

void BM_BucketsToRecorder(benchmark::State& state)
{
    DrawUseRecorder();
    DrawDisplayRequest request{SIZE, SIZE, 32, 0, 0, 16};
    ScratchPages pages;
    if (DrawOpenAdapter(0) != DRAW_OK || DrawCreateDisplay(request, nullptr, nullptr) != DRAW_OK ||
        !pages.Load())
    {
        state.SkipWithError("the recorder device did not open");
        return;
    }
    std::vector<Triangle> scene = MakeScene(static_cast<int>(state.range(0)));
    DrawResetCallCounts();
    for (auto _ : state)
    {
        SubmitAndFlush(scene);
        state.PauseTiming();
        DrawRecorderClearLog(); // the log keeps copies of every vertex
        state.ResumeTiming();
    }
    ReportCounts(state, 0);
}
BENCHMARK(BM_BucketsToRecorder)
    ->ArgName("coherent")
    ->Arg(SCENE_ADVERSARIAL)
    ->Arg(SCENE_COHERENT)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void RunOnGl(benchmark::State& state);

void BM_BucketsToGl(benchmark::State& state)
{
    if (!getenv("DISPLAY"))
    {
        state.SkipWithError("needs a display");
        return;
    }
    DrawDisplayRequest request{SIZE, SIZE, 32, 0, 0, 24};
    if (!PlatformInit() || !PlatformCreateWindow("Zorvic bucket benchmark", 0, SIZE, SIZE))
    {
        state.SkipWithError("no window");
        return;
    }
    DrawUseBackend(DRAW_BACKEND_GL);
    {
        ScratchPages pages;
        if (DrawOpenAdapter(0) != DRAW_OK ||
            DrawCreateDisplay(request, nullptr, nullptr) != DRAW_OK || !pages.Load())
        {
            state.SkipWithError("the OpenGL device did not open");
        }
        else
        {
            RunOnGl(state);
        }
    }
    PlatformShutdown();
}

void RunOnGl(benchmark::State& state)
{
    DrawSetRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
    std::vector<Triangle> scene = MakeScene(static_cast<int>(state.range(0)));
    DrawRect all{0, 0, SIZE, SIZE};
    DrawResetCallCounts();
    uint64_t glCalls = DrawGlCallCount();
    for (auto _ : state)
    {
        DrawBeginScene();
        DrawClear(&all, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, 0, 1.0f);
        SubmitAndFlush(scene);
        DrawEndScene();
        DrawPresent(0);
    }
    ReportCounts(state, DrawGlCallCount() - glCalls);
}
BENCHMARK(BM_BucketsToGl)
    ->ArgName("coherent")
    ->Arg(SCENE_ADVERSARIAL)
    ->Arg(SCENE_COHERENT)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
} // namespace
