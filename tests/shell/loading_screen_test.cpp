#include "shell/loading_screen.h"

#include "platform/clock.h"
#include "platform/draw_recorder.h"
#include "platform/message_box.h"
#include "platform/threads.h"
#include "race/race_clock.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/texture_fixture.h"
#include "render/texture_pages.h"
#include "shell/log.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// 10 ms of the 10 MHz counter.
constexpr uint64_t FRAME_COUNTS = PLATFORM_COUNTER_FREQUENCY / 100;

// Drives the loading thread on the virtual clock: every frame the thread draws moves the clock
// on by 10 ms, the time the thread sleeps between frames.
class VirtualFrames
{
public:
    int advances = 0;
    float highest = 0.0f;

    // Paces frames until done() holds or limit frames have passed; false on the limit.
    template <typename Done> bool PaceUntil(Done done, int limit = 1000)
    {
        for (int start = advances; advances - start < limit;)
        {
            if (done())
            {
                return true;
            }
            int frame = LoadingFrameCount.load();
            if (frame != lastFrame)
            {
                lastFrame = frame;
                PlatformAdvanceVirtualClock(FRAME_COUNTS);
                ++advances;
            }
            highest = std::max(highest, LoadBarPercent.load());
            std::this_thread::yield();
        }
        return done();
    }

    // Stops the screen on another thread while this one keeps the clock moving; returns the
    // frames it took, or -1 when the stop did not finish within limit frames.
    int Stop(int limit = 1000)
    {
        std::atomic<bool> stopped{false};
        std::thread stopper(
            [&stopped]
            {
                StopLoadingScreen();
                stopped.store(true);
            });
        int start = advances;
        bool finished = PaceUntil([&] { return stopped.load(); }, limit);
        if (!finished)
        {
            // Let the thread finish so the test can end: real time from here on.
            PlatformUseVirtualClock(0);
        }
        stopper.join();
        return finished ? advances - start : -1;
    }

private:
    int lastFrame = 0;
};

class LoadingScreenThread : public ::testing::Test
{
protected:
    VirtualFrames frames;
    SavedGlobals saved;

    void SetUp() override
    {
        saved.Keep(RegistrySettings);
        saved.Keep(AlphaRef);
        saved.Keep(LoadingScreenSeen);
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        saved.Keep(RenderOptions);
        KeepTexturePages(&saved);
        saved.Then([] { DrawUseBackend(DRAW_BACKEND_GL); });
        // Every test starts as the first screen of a run.
        LoadingScreenSeen = 0;
        PlatformSetVirtualClock(0);
        PlatformUseVirtualClock(1);
        PlatformFailThreadStarts(0);
        RegistrySettings.DrawDevice = 0;
        DrawUseRecorder();
        EnumerateDrawDevices();
        ASSERT_EQ(InitDrawDevice(), 1);
        ASSERT_EQ(CreateDisplay(640, 480, 32, 0), 1);
        InitRenderStates();
        DrawRecorderClearLog();
    }

    void TearDown() override
    {
        if (IsLoadingScreenRunning())
        {
            frames.Stop();
        }
        PlatformUseVirtualClock(0);
        saved.Restore();
    }

    // The bar of every thread frame, in order: the untextured quads drawn. Read only once the
    // thread has ended.
    static std::vector<DrawRecord> Bars()
    {
        std::vector<DrawRecord> bars;
        for (const DrawRecord& r : DrawRecorderCalls(DRAW_CALL_DRAW_PRIMITIVE))
        {
            // The bar box's translucent fill is the other four-vertex colour draw.
            if (r.args[1] == DRAW_VERTEX_COLOUR && r.args[2] == 4 &&
                r.ColourVertices()[0].diffuse != 0xB0181818u)
            {
                bars.push_back(r);
            }
        }
        return bars;
    }

    // The background quads of the start: the quarters and the title, told apart by where they
    // sit; texture is the handle bound when each was drawn.
    struct BackgroundQuad
    {
        float x, y, width, height, bottomV;
        DrawTexture texture;
        uint32_t alphaRef;
    };

    static std::vector<BackgroundQuad> BackgroundQuads()
    {
        std::vector<BackgroundQuad> quads;
        DrawTexture bound = 0;
        uint32_t alphaRef = 0;
        for (const DrawRecord& r : DrawRecorderLog())
        {
            if (r.call == DRAW_CALL_SET_TEXTURE && r.args[0] == 0)
            {
                bound = static_cast<DrawTexture>(r.args[1]);
            }
            if (r.call == DRAW_CALL_SET_RENDER_STATE && r.args[0] == DRAW_RS_ALPHA_REF)
            {
                alphaRef = static_cast<uint32_t>(r.args[1]);
            }
            if (r.call != DRAW_CALL_DRAW_PRIMITIVE || r.args[1] != DRAW_VERTEX_TEXTURED ||
                r.args[2] != 4)
            {
                continue;
            }
            const DrawVertex* v = r.Vertices();
            BackgroundQuad q{v[0].x, v[0].y, v[2].x - v[0].x, v[2].y - v[0].y,
                             v[2].v, bound,  alphaRef};
            bool quarter = q.width == 304.0f && q.height == 200.0f;
            bool title = q.x == 128.0f && q.y == 32.0f;
            if (quarter || title)
            {
                quads.push_back(q);
            }
        }
        return quads;
    }

    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            StepLoadingScreen();
        }
    }
};
} // namespace

TEST(LoadingScreenBar, TargetIsTheShareOfStepsDoneWithinTheBox)
{
    struct Case
    {
        int32_t count, expected;
        int stopping;
        int32_t target;
    };
    const Case cases[] = {
        {0, 20, 0, 0},
        {3, 20, 0, 15},
        {1, 3, 0, 33},
        {20, 20, 0, 100},
        // More steps than expected stay inside the box.
        {25, 20, 0, 100},
        {INT_MAX, 1, 0, 100},
        // An expected count of 0 or below counts as one step.
        {1, 0, 0, 100},
        {0, 0, 0, 0},
        {1, -5, 0, 100},
        {-3, 20, 0, 0},
        // Once the stop is asked for the bar heads for 100 whatever was counted.
        {3, 20, 1, 100},
        {0, 0, 1, 100},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LoadBarTarget(c.count, c.expected, c.stopping), c.target)
            << c.count << " of " << c.expected << (c.stopping ? ", stopping" : "");
    }
}

TEST(LoadingScreenBar, GrowsAtMostOnePercentPerTenMillisecondsAndNeverBack)
{
    struct Case
    {
        float percent;
        int32_t target;
        float frameTime;
        float grown;
    };
    const Case cases[] = {
        {0.0f, 50, 0.01f, 1.0f},    {10.0f, 100, 0.1f, 20.0f},  {49.5f, 50, 0.01f, 50.0f},
        {60.0f, 50, 0.1f, 60.0f},   {50.0f, 50, 0.1f, 50.0f},   {0.0f, 100, 0.0f, 0.0f},
        {20.0f, 100, -1.0f, 20.0f}, {99.9f, 100, 0.1f, 100.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(GrowLoadBar(c.percent, c.target, c.frameTime), c.grown)
            << c.percent << " towards " << c.target << " in " << c.frameTime;
    }
}

TEST(LoadingScreenBar, RightEndTurnsFromRedToGreen)
{
    struct Case
    {
        float percent;
        uint32_t colour;
    };
    const Case cases[] = {
        {0.0f, 0xFF0000},   {50.0f, 0x807F00}, {100.0f, 0x00FF00},
        {150.0f, 0x00FF00}, {-5.0f, 0xFF0000}, {1.0f, 0xFD0200},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LoadBarColour(c.percent), c.colour) << c.percent;
    }
}

TEST_F(LoadingScreenThread, StopWithFewerStepsThanExpectedFinishesAfterAboutASecond)
{
    StartLoadingScreen(20);
    ASSERT_TRUE(IsLoadingScreenRunning());
    Steps(3);
    ASSERT_TRUE(frames.PaceUntil([] { return LoadBarPercent.load() >= 15.0f; }));
    // The bar waits at the share counted so far.
    int before = frames.advances;
    frames.PaceUntil([&] { return frames.advances - before >= 20; });
    EXPECT_FLOAT_EQ(LoadBarPercent.load(), 15.0f);

    // 85 percent more at one percent per 10 ms frame. On a loaded machine the thread can read
    // the clock after two advances once in a while, growing the bar by two percent in a frame,
    // and the stop request can reach it a few frames late.
    int stopFrames = frames.Stop();
    ASSERT_GE(stopFrames, 0) << "the stop did not finish";
    EXPECT_GE(stopFrames, 80);
    EXPECT_LE(stopFrames, 100);
    EXPECT_FLOAT_EQ(LoadBarPercent.load(), 100.0f);
    EXPECT_EQ(LoadingStopRequest.load(), 0);
    EXPECT_FALSE(IsLoadingScreenRunning());

    // One bar per frame, never shrinking, the last one full: 608 units from x 16, blue on the
    // left and green on the right.
    std::vector<DrawRecord> bars = Bars();
    ASSERT_EQ(static_cast<int>(bars.size()), LoadingFrameCount.load());
    float previous = 16.0f;
    for (const DrawRecord& bar : bars)
    {
        const DrawColourVertex* v = bar.ColourVertices();
        EXPECT_GE(v[1].x, previous);
        previous = v[1].x;
    }
    const DrawColourVertex* last = bars.back().ColourVertices();
    EXPECT_FLOAT_EQ(last[0].x, 16.0f);
    EXPECT_FLOAT_EQ(last[1].x, 624.0f);
    EXPECT_FLOAT_EQ(last[0].y, 432.0f);
    EXPECT_FLOAT_EQ(last[2].y, 464.0f);
    EXPECT_EQ(last[0].diffuse, 0xFF0000FFu);
    EXPECT_EQ(last[3].diffuse, 0xFF0000FFu);
    EXPECT_EQ(last[1].diffuse, 0xFF00FF00u);
    EXPECT_EQ(last[2].diffuse, 0xFF00FF00u);
}

TEST_F(LoadingScreenThread, MoreStepsThanExpectedFillTheBarButNoFurther)
{
    StartLoadingScreen(4);
    Steps(9);
    ASSERT_TRUE(frames.PaceUntil([] { return LoadBarPercent.load() >= 100.0f; }));
    int before = frames.advances;
    frames.PaceUntil([&] { return frames.advances - before >= 10; });
    EXPECT_LE(frames.highest, 100.0f);
    // Full already: the stop needs at most the frame in progress.
    int stopFrames = frames.Stop();
    EXPECT_GE(stopFrames, 0);
    EXPECT_LE(stopFrames, 2);
    EXPECT_FLOAT_EQ(LoadBarPercent.load(), 100.0f);
    for (const DrawRecord& bar : Bars())
    {
        EXPECT_LE(bar.ColourVertices()[1].x, 624.0f);
    }
}

TEST_F(LoadingScreenThread, StopRightAfterStartStillDrawsTheBarFull)
{
    StartLoadingScreen(0);
    EXPECT_EQ(LoadStepsExpected.load(), 1);
    int stopFrames = frames.Stop();
    EXPECT_GE(stopFrames, 100);
    EXPECT_LE(stopFrames, 103);
    EXPECT_FLOAT_EQ(LoadBarPercent.load(), 100.0f);
    EXPECT_LE(frames.highest, 100.0f);
}

TEST_F(LoadingScreenThread, EveryStartBeginsAfresh)
{
    StartLoadingScreen(5);
    Steps(5);
    ASSERT_GE(frames.Stop(), 0);
    SetCurrentFileName("levels\\street1\\street1.w");

    StartLoadingScreen(30);
    EXPECT_EQ(LoadStepsExpected.load(), 30);
    EXPECT_EQ(LoadStepCount.load(), 0);
    EXPECT_FLOAT_EQ(LoadBarPercent.load(), 0.0f);
    char name[FILE_NAME_LENGTH];
    CopyCurrentFileName(name, sizeof(name));
    // The background pictures are the only files opened since the start.
    EXPECT_EQ(strstr(name, "street1"), nullptr) << name;
    ASSERT_GE(frames.Stop(), 0);
}

TEST_F(LoadingScreenThread, WithoutAThreadLoadingGoesOnAndStopReturnsAtOnce)
{
    int boxes = PlatformMessageBoxCount();
    PlatformFailThreadStarts(1);
    StartLoadingScreen(10);
    EXPECT_FALSE(IsLoadingScreenRunning());
    EXPECT_EQ(PlatformMessageBoxCount(), boxes + 1);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "Can't create load thread");
    Steps(3);
    EXPECT_EQ(LoadStepCount.load(), 3);
    // No thread to wait for: returns on a clock that never moves.
    StopLoadingScreen();
    EXPECT_EQ(LoadingStopRequest.load(), 0);

    // The next screen gets its thread again.
    StartLoadingScreen(10);
    EXPECT_TRUE(IsLoadingScreenRunning());
    EXPECT_GE(frames.Stop(), 0);
}

TEST_F(LoadingScreenThread, LoadTimeDoesNotReachTheFirstFrame)
{
    for (int threadFails : {0, 1})
    {
        SCOPED_TRACE(threadFails ? "without a thread" : "with the thread");
        PlatformFailThreadStarts(threadFails);
        UpdateFrameTime();
        StartLoadingScreen(3);
        // A load of five seconds.
        PlatformAdvanceVirtualClock(5 * PLATFORM_COUNTER_FREQUENCY);
        Steps(3);
        if (threadFails)
        {
            // No thread draws frames, so nothing is paced: pacing would move the clock on by a
            // frame whenever the loading steps' frame count changed before the stop was seen.
            StopLoadingScreen();
        }
        else
        {
            ASSERT_GE(frames.Stop(), 0);
        }
        PlatformAdvanceVirtualClock(PLATFORM_COUNTER_FREQUENCY * 8 / 1000);
        UpdateFrameTime();
        EXPECT_NEAR(RealFrameTime, 0.008f, 0.0005f);
    }
}

TEST_F(LoadingScreenThread, FirstScreenShowsTheFrontPicturesLaterOnesTheLevelPicturesAndTitle)
{
    TextureDataFolder data(false);
    ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
    PickTextureFormats();
    // Race start and the front end load the title page before the screen.
    ASSERT_EQ(LoadTexture("gfx\\loading.bmp", TPAGE_LOADING, 256, 256, 0, 1, 0), 1);
    AlphaRef = 150;

    struct Case
    {
        const char* lastPicture;
        int titles;
    };
    const Case screens[] = {{"gfx\\loadfront4.bmp", 0}, {"gfx\\loadlevel4.bmp", 3}};
    for (const Case& c : screens)
    {
        SCOPED_TRACE(c.lastPicture);
        DrawRecorderClearLog();
        StartLoadingScreen(1);
        EXPECT_EQ(LoadingScreenSeen, 1);
        char name[FILE_NAME_LENGTH];
        CopyCurrentFileName(name, sizeof(name));
        EXPECT_STREQ(name, c.lastPicture);
        // The quarters are given back once drawn; the title page stays.
        for (int page = TPAGE_MISC; page < TPAGE_MISC + 4; ++page)
        {
            EXPECT_EQ(GetTexturePageTexture(page), 0u) << page;
        }
        EXPECT_NE(GetTexturePageTexture(TPAGE_LOADING), 0u);
        Steps(1);
        ASSERT_GE(frames.Stop(), 0);

        // Three passes, each the four quarters in order, then the title on later screens.
        std::vector<BackgroundQuad> quads = BackgroundQuads();
        ASSERT_EQ(static_cast<int>(quads.size()), 12 + c.titles);
        int quarter = 0, titles = 0;
        for (const BackgroundQuad& q : quads)
        {
            if (q.width == 304.0f)
            {
                EXPECT_EQ(q.x, (quarter & 1) * 304.0f + 16.0f);
                EXPECT_EQ(q.y, (quarter & 2) * 100.0f + 16.0f);
                EXPECT_EQ(q.bottomV, 1.0f);
                EXPECT_NE(q.texture, 0u);
                EXPECT_NE(q.texture, GetTexturePageTexture(TPAGE_LOADING));
                quarter = (quarter + 1) % 4;
                continue;
            }
            ++titles;
            EXPECT_EQ(quarter, 0) << "the title comes after the four quarters";
            EXPECT_EQ(q.width, 384.0f);
            EXPECT_EQ(q.height, 105.0f);
            EXPECT_FLOAT_EQ(q.bottomV, 0.2734375f);
            EXPECT_EQ(q.texture, GetTexturePageTexture(TPAGE_LOADING));
            EXPECT_EQ(q.alphaRef, 240u);
        }
        EXPECT_EQ(titles, c.titles);
        // The reference goes back to the game's own after the title.
        std::vector<DrawRecord> refs;
        for (const DrawRecord& r : DrawRecorderCalls(DRAW_CALL_SET_RENDER_STATE))
        {
            if (r.args[0] == DRAW_RS_ALPHA_REF)
            {
                refs.push_back(r);
            }
        }
        ASSERT_FALSE(refs.empty());
        EXPECT_EQ(refs.back().args[1], 150);
    }
}

TEST_F(LoadingScreenThread, MissingPicturesLeaveTheQuartersUntextured)
{
    TextureDataFolder data(true);
    ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
    PickTextureFormats();
    int boxes = PlatformMessageBoxCount();
    StartLoadingScreen(2);
    EXPECT_GE(PlatformMessageBoxCount(), boxes + 4);
    EXPECT_TRUE(IsLoadingScreenRunning());
    Steps(2);
    ASSERT_GE(frames.Stop(), 0);
    std::vector<BackgroundQuad> quads = BackgroundQuads();
    ASSERT_EQ(quads.size(), 12u);
    for (const BackgroundQuad& q : quads)
    {
        EXPECT_EQ(q.texture, 0u);
    }
}

TEST(LoadingScreenPictures, EveryQuarterIsAnOpaquePictureOfItsOwn)
{
    TextureDataFolder data(false);
    std::vector<BitmapImage> pictures;
    for (const char* row : {"gfx\\loadfront", "gfx\\loadlevel"})
    {
        for (int quarter = 1; quarter <= 4; ++quarter)
        {
            std::string file = row + std::to_string(quarter) + ".bmp";
            BitmapImage image;
            ASSERT_EQ(LoadBitmapFile(file.c_str(), 0, &image), 1) << file;
            EXPECT_EQ(image.width, 256) << file;
            EXPECT_EQ(image.height, 256) << file;
            // Black texels would turn transparent.
            for (uint32_t pixel : image.pixels)
            {
                ASSERT_NE(pixel & 0xFFFFFF, 0u) << file;
            }
            for (const BitmapImage& other : pictures)
            {
                EXPECT_NE(image.pixels, other.pixels) << file;
            }
            pictures.push_back(image);
        }
    }
}
