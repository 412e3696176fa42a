// The loading screen on the GL device while the main thread loads textures: pictures, race
// information, bar and file name, checked at probe pixels read back from the back buffer.
#include "shell/loading_screen.h"

#include "cars/car_info.h"
#include "platform/draw_device.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "race/start_data.h"
#include "render/bitmap_file.h"
#include "render/display_device.h"
#include "render/render_settings.h"
#include "render/texture_fixture.h"
#include "render/texture_pages.h"
#include "shell/main_window.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/game_process.h"
#include "support/pixel_checks.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
// 16-bit textures, filtering and dithering move colours by a few steps.
constexpr int TOLERANCE = 24;

testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    return PixelNear(actual, expected, TOLERANCE);
}

bool IsWhite(uint32_t c)
{
    PixelRgb p = SplitPixel(c);
    return p.r > 200 && p.g > 200 && p.b > 200;
}

bool IsCyan(uint32_t c)
{
    PixelRgb p = SplitPixel(c);
    return p.r < 60 && p.g > 200 && p.b > 200;
}

// The back buffer as the last finished frame left it.
struct Screen
{
    std::vector<uint32_t> pixels = std::vector<uint32_t>(WIDTH * HEIGHT);

    void Read()
    {
        // The device lock keeps the loading thread's frame whole while the pixels are read.
        DrawDeviceLock lock;
        ASSERT_EQ(DrawReadPixels(0, 0, WIDTH, HEIGHT, pixels.data()), DRAW_OK);
    }

    uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * WIDTH + x];
    }

    int Count(int x1, int y1, int x2, int y2, bool (*match)(uint32_t)) const
    {
        int n = 0;
        for (int y = y1; y < y2; ++y)
        {
            for (int x = x1; x < x2; ++x)
            {
                n += match(At(x, y)) ? 1 : 0;
            }
        }
        return n;
    }
};

// Waits in real time for the loading thread; a thread that never gets there fails the test
// long before the test's own time limit.
void WaitFor(const std::function<bool()>& done)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
    {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the loading thread stalled";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class LoadingScreenOnScreen : public ::testing::Test
{
protected:
    std::unique_ptr<TextureDataFolder> data;
    int displayWidth = WIDTH;
    int displayHeight = HEIGHT;
    CarInfo cars[2] = {};
    SavedGlobals saved;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        strcpy(cars[0].Name, "Buggy");
        strcpy(cars[1].Name, "Flea");
        saved.Keep(FullScreen);
        saved.Keep(RegistrySettings);
        saved.Keep(CarInfoTable);
        saved.Keep(CarInfoCount);
        saved.Keep(StartData);
        saved.Keep(CurrentGame);
        saved.Keep(LoadingScreenSeen);
        saved.Keep(DisplayState);
        saved.Keep(RenderSettings);
        saved.Keep(RenderOptions);
        KeepTexturePages(&saved);
        LoadingScreenSeen = 0;
        FullScreen = 0;
        RegistrySettings.ScreenWidth = displayWidth;
        RegistrySettings.ScreenHeight = displayHeight;
        RegistrySettings.ScreenBpp = 32;
        RegistrySettings.DrawDevice = 0;
        RegistrySettings.Vsync = 0;
        ASSERT_EQ(PlatformInit(), 1);
        ASSERT_EQ(CreateMainWindow(), 1);
        EnumerateDrawDevices();
        ASSERT_EQ(InitDrawDevice(), 1);
        ASSERT_EQ(CreateDisplay(displayWidth, displayHeight, 32, 0), 1);
        InitRenderStates();
        ASSERT_EQ(AllocTexturePages(TEXTURE_PAGE_COUNT), 1);
        PickTextureFormats();
        data = std::make_unique<TextureDataFolder>(false);
        // What race start loads before the screen.
        ASSERT_EQ(LoadTexture("gfx\\font.bmp", TPAGE_FONT, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\loading.bmp", TPAGE_LOADING, 256, 256, 0, 1, 0), 1);
        ASSERT_EQ(LoadTexture("gfx\\spru.bmp", TPAGE_SPRITES, 256, 256, 0, 1, 0), 1);

        CarInfoTable = cars;
        CarInfoCount = 2;
        StartData.EntryCount = 1;
        StartData.LocalEntry = 0;
        StartData.Grid[0].CarType = 1;
        CurrentGame.LevelIndex = 0;
        CurrentGame.Laps = 3;
    }

    void TearDown() override
    {
        if (IsLoadingScreenRunning())
        {
            StopLoadingScreen();
        }
        CarInfoTable = nullptr;
        CarInfoCount = 0;
        FreeAllTextures();
        FreeTexturePages();
        data.reset();
        ReleaseD3DDevice();
        ReleaseDirectDraw();
        PlatformShutdown();
        saved.Restore();
    }

    // The texel of a builder picture under a screen point of a rectangle drawn with it.
    static uint32_t PictureAt(const char* file, int sx, int sy, float x, float y, float width,
                              float height, float bottomV = 1.0f)
    {
        BitmapImage image;
        EXPECT_EQ(LoadBitmapFile(file, 0, &image), 1) << file;
        if (image.width == 0)
        {
            return 0;
        }
        float u = (sx + 0.5f - x) / width, v = (sy + 0.5f - y) / height * bottomV;
        return image.Pixel(static_cast<int>(u * image.width), static_cast<int>(v * image.height));
    }
};

class LoadingScreenOnLargeScreen : public LoadingScreenOnScreen
{
protected:
    LoadingScreenOnLargeScreen()
    {
        displayWidth = 1024;
        displayHeight = 768;
    }
};
} // namespace

TEST_F(LoadingScreenOnScreen, ShowsPicturesRowsBarAndFileNameWhileTexturesLoad)
{
    struct Case
    {
        int seen;
        int gameType;
        const char* pictures; // file name without its quarter number
        int rows;
    };
    const Case cases[] = {
        {0, GAME_TYPE_SINGLE_RACE, "gfx\\loadfront", 6},
        {1, GAME_TYPE_STUNT_ARENA, "gfx\\loadlevel", 3},
    };
    // Probes inside each quarter clear of the title, the text and the ring.
    const int probes[4][2] = {{40, 150}, {600, 150}, {40, 390}, {600, 390}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pictures);
        LoadingScreenSeen = c.seen;
        CurrentGame.GameType = c.gameType;
        StartLoadingScreen(4);
        ASSERT_TRUE(IsLoadingScreenRunning());
        Screen screen;
        screen.Read();

        for (int j = 0; j < 4; ++j)
        {
            std::string file = std::string(c.pictures) + std::to_string(j + 1) + ".bmp";
            float x = (j & 1) * 304.0f + 16.0f, y = (j & 2) * 100.0f + 16.0f;
            int px = probes[j][0], py = probes[j][1];
            EXPECT_TRUE(
                Near(screen.At(px, py), PictureAt(file.c_str(), px, py, x, y, 304.0f, 200.0f)))
                << file << " at " << px << ", " << py;
        }
        // The title over the first two quarters on later screens only.
        uint32_t title = PictureAt("gfx\\loading.bmp", 300, 60, 128, 32, 384, 105, 0.2734375f);
        uint32_t quarter =
            PictureAt((std::string(c.pictures) + "1.bmp").c_str(), 300, 60, 16, 16, 304, 200);
        EXPECT_TRUE(Near(screen.At(300, 60), c.seen ? title : quarter));

        // Each row: a white label before x 312 and a cyan value from x 328.
        for (int row = 0; row < 7; ++row)
        {
            SCOPED_TRACE(testing::Message() << "row " << row);
            int y = 160 + 32 * row;
            int labels = screen.Count(200, y, 312, y + 16, IsWhite);
            int values = screen.Count(328, y, 400, y + 16, IsCyan);
            if (row < c.rows)
            {
                // A value may be one narrow glyph ("3").
                EXPECT_GT(labels, 15);
                EXPECT_GT(values, 3);
            }
            else
            {
                EXPECT_EQ(labels, 0);
                EXPECT_EQ(values, 0);
            }
            EXPECT_EQ(screen.Count(200, y, 312, y + 16, IsCyan), 0);
        }

        // The main thread loads while the thread draws, the second time over a loaded page; half
        // the steps are counted.
        ASSERT_EQ(LoadTexture("levels\\street1\\street1a.bmp", 0, 256, 256, 0, 1, 0), 1);
        StepLoadingScreen();
        ASSERT_EQ(LoadTexture("levels\\street1\\street1b.bmp", 0, 256, 256, 0, 1, 0), 1);
        StepLoadingScreen();
        WaitFor([] { return LoadBarPercent.load() >= 50.0f; });
        int frame = LoadingFrameCount.load();
        WaitFor([frame] { return LoadingFrameCount.load() >= frame + 2; });
        screen.Read();
        // Half a bar: 304 units from x 16, blue at its left end.
        EXPECT_TRUE(Near(screen.At(18, 436), 0x0000FF));
        EXPECT_FALSE(Near(screen.At(314, 436), 0x000000));
        EXPECT_TRUE(Near(screen.At(326, 436), 0x000000));
        // The last file opened, white and centred over the bar.
        int nameWidth = 8 * static_cast<int>(strlen("levels\\street1\\street1b.bmp"));
        int nameX = (640 - nameWidth) / 2;
        EXPECT_GT(screen.Count(nameX, 440, nameX + nameWidth, 456, IsWhite), 40);
        EXPECT_EQ(screen.Count(0, 440, nameX - 1, 456, IsWhite), 0);
        EXPECT_EQ(screen.Count(nameX + nameWidth + 1, 440, WIDTH, 456, IsWhite), 0);

        // Stopped with two of four steps: the bar is drawn full before the stop returns.
        StopLoadingScreen();
        EXPECT_FALSE(IsLoadingScreenRunning());
        screen.Read();
        EXPECT_TRUE(Near(screen.At(18, 436), 0x0000FF));
        EXPECT_TRUE(Near(screen.At(621, 436), 0x00FF00));
        EXPECT_TRUE(Near(screen.At(320, 436), 0x008080));
        // Nothing past the bar's box, and the pictures above the strip are left as they were.
        EXPECT_TRUE(Near(screen.At(630, 436), 0x000000));
        std::string first = std::string(c.pictures) + "1.bmp";
        EXPECT_TRUE(Near(screen.At(40, 150), PictureAt(first.c_str(), 40, 150, 16, 16, 304, 200)));
        FreeTexture(0);
    }
}

// Laid out in 640x480 units, the screen is scaled to fill a larger display: each quarter picture
// shows at its scaled place, right out to the far corner.
TEST_F(LoadingScreenOnLargeScreen, FillsTheDisplayAt1024x768)
{
    LoadingScreenSeen = 0;
    CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
    StartLoadingScreen(4);
    ASSERT_TRUE(IsLoadingScreenRunning());
    int frame = LoadingFrameCount.load();
    WaitFor([frame] { return LoadingFrameCount.load() >= frame + 2; });
    std::vector<uint32_t> pixels(1024 * 768);
    {
        DrawDeviceLock lock;
        ASSERT_EQ(DrawReadPixels(0, 0, 1024, 768, pixels.data()), DRAW_OK);
    }
    const int probes[4][2] = {{40, 150}, {600, 150}, {40, 390}, {600, 390}};
    for (int j = 0; j < 4; ++j)
    {
        std::string file = "gfx\\loadfront" + std::to_string(j + 1) + ".bmp";
        float x = (j & 1) * 304.0f + 16.0f, y = (j & 2) * 100.0f + 16.0f;
        int px = probes[j][0], py = probes[j][1];
        // The display pixel over the middle of the 640x480 unit probed.
        int dx = static_cast<int>((px + 0.5f) * 1.6f), dy = static_cast<int>((py + 0.5f) * 1.6f);
        EXPECT_TRUE(Near(pixels[static_cast<size_t>(dy) * 1024 + dx],
                         PictureAt(file.c_str(), px, py, x, y, 304.0f, 200.0f)))
            << file << " at " << dx << ", " << dy;
    }
    StopLoadingScreen();
}
