// The display as the game makes it at start-up, on the GL device.
#include "render/display_device.h"

#include "frontend/front_end_flow.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/render_settings.h"
#include "render/screen_fades.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/game_process.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Fixture that goes through start-up in the order the calls depend on: platform, window, device
// list, then the opened device. The display itself is left to the tests, which make it through a
// start state or CreateSelectedDisplay.
class GameDisplayTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        // A skip ends SetUp here and the test body is not run, but gtest still calls TearDown, so
        // its releases must cope with nothing having been opened.
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        saved.Keep(FullScreen);
        saved.Keep(QuitRequested);
        saved.Keep(RegistrySettings);
        saved.Keep(DisplayState);
        saved.Keep(RenderOptions);
        saved.Keep(RenderSettings);
        FullScreen = 0;
        QuitRequested = 0;
        // A limit rather than the size wanted: the default is the last listed mode that fits, and
        // the intro test gets 640x480 from this 1024x480.
        RegistrySettings.ScreenWidth = 1024;
        RegistrySettings.ScreenHeight = 480;
        RegistrySettings.ScreenBpp = 16;
        RegistrySettings.DrawDevice = 0;
        ASSERT_EQ(PlatformInit(), 1);
        ASSERT_EQ(CreateMainWindow(), 1);
        EnumerateDrawDevices();
        ASSERT_EQ(InitDrawDevice(), 1);
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the display goes before the device it was made on, and both
        // before the platform layer.
        ReleaseD3DDevice();
        ReleaseDirectDraw();
        PlatformShutdown();
    }

    // The clears of a frame, by whichever method the display chose.
    static int Clears()
    {
        // ClearByQuad is read at the moment of counting, so it must not change between
        // DrawResetCallCounts and this call.
        return DrawCallCount(DisplayState.ClearByQuad ? DRAW_CALL_DRAW_PRIMITIVE : DRAW_CALL_CLEAR);
    }
};
} // namespace

TEST_F(GameDisplayTest, IntroCreatesTheStoredModeAndClearsEveryFrame)
{
    // The intro ends after two seconds; a loaded machine must not end it between these frames.
    PlatformUseVirtualClock(1);
    // Handed to saved instead of called at the end, since a failed ASSERT leaves the body early.
    saved.Then([] { PlatformUseVirtualClock(0); });
    SelectStartState();
    ASSERT_EQ(MainLoopFunction, InitIntroSlides);
    MainLoopFunction();
    ASSERT_EQ(QuitRequested, 0);
    ASSERT_EQ(MainLoopFunction, ProcessIntroSlides);

    DrawDisplayInfo info = DrawGetDisplayInfo();
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.bitsPerPixel, 16);
    EXPECT_EQ(info.fullScreen, 0);
    EXPECT_EQ(DisplayState.ZBufferFormat.depthBits, info.depthBits);
    EXPECT_GE(info.depthBits, 16);

    // Whichever clear the display chose, both fill the whole back buffer every frame.
    const struct
    {
        int byQuad;
        // Red and blue swap between the two colours, 0x33 against 0x99, far beyond the tolerance
        // of 6, so pixels left over from the first method would fail the second pass.
        uint32_t colour;
    } methods[] = {{0, 0x00336699}, {1, 0x00996633}};
    for (const auto& m : methods)
    {
        SCOPED_TRACE(m.byQuad);
        // Overrides the method that was picked by timing when the display was created.
        DisplayState.ClearByQuad = m.byQuad;
        SetBackgroundColour(m.colour);
        DrawResetCallCounts();
        for (int frame = 0; frame < 3; ++frame)
        {
            MainLoopFunction();
        }
        EXPECT_EQ(DrawCallCount(DRAW_CALL_PRESENT), 3);
        EXPECT_EQ(Clears(), 3);
        const int probes[][2] = {{0, 0}, {639, 0}, {320, 240}, {0, 479}, {639, 479}};
        for (const auto& probe : probes)
        {
            uint32_t p = 0;
            ASSERT_EQ(DrawReadPixels(probe[0], probe[1], 1, 1, &p), DRAW_OK);
            // Five and six bits a channel.
            for (int shift : {16, 8, 0})
            {
                // A five-bit channel moves in steps of about 8, so 0x33 (51) can read back as 48
                // or 49.
                EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF),
                            static_cast<int>((m.colour >> shift) & 0xFF), 6)
                    << probe[0] << ", " << probe[1];
            }
        }
    }
}

TEST_F(GameDisplayTest, EveryWayToTheFirstDisplayPlacesTheFadeOverIt)
{
    TLColourVertex savedQuad[4];
    std::copy(FadeQuad, FadeQuad + 4, savedQuad);
    int32_t savedConsumerMode = ConsumerMode;
    // The intro slides make the display in their own state; without them the start state does.
    for (int consumer : {1, 0})
    {
        SCOPED_TRACE(consumer);
        // Zeroed before each pass, so corners left by the first pass cannot satisfy the second.
        std::fill(FadeQuad, FadeQuad + 4, TLColourVertex{});
        ConsumerMode = consumer;
        SelectStartState();
        if (MainLoopFunction == InitIntroSlides)
        {
            MainLoopFunction();
        }
        ASSERT_EQ(QuitRequested, 0);
        const float corners[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(FadeQuad[i].x, corners[i][0]) << i;
            EXPECT_EQ(FadeQuad[i].y, corners[i][1]) << i;
            EXPECT_EQ(FadeQuad[i].rhw, 1.0f);
        }
    }
    ConsumerMode = savedConsumerMode;
    std::copy(savedQuad, savedQuad + 4, FadeQuad);
}

TEST_F(GameDisplayTest, ALostDisplayIsRestoredOnceWhenTheWindowIsActivatedAgain)
{
    SelectStartState();
    MainLoopFunction();
    ASSERT_EQ(MainLoopFunction, ProcessIntroSlides);
    MainLoopFunction();

    DrawSimulateSurfaceLoss();
    MainWindowProc(WindowMessage{WINDOW_MSG_ACTIVATEAPP, 0, 0});
    MainWindowProc(WindowMessage{WINDOW_MSG_ACTIVATEAPP, 1, 0});
    // Reset after the two activation messages, so the restores counted are those made by the
    // frames. Two in three frames means that one frame did the work and the others found nothing
    // to do.
    DrawResetCallCounts();
    for (int frame = 0; frame < 3; ++frame)
    {
        MainLoopFunction();
    }
    EXPECT_EQ(DrawCallCount(DRAW_CALL_RESTORE_SURFACE), 2); // the front buffer and the Z buffer
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_PRIMARY), 0);
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_ZBUFFER), 0);
    EXPECT_EQ(DrawCallCount(DRAW_CALL_PRESENT), 3);
    EXPECT_EQ(Clears(), 3);
    EXPECT_EQ(QuitRequested, 0);
}

TEST_F(GameDisplayTest, ASmallStoredModeIsOfferedAndCreated)
{
    // Tests that start the game store it, so that making the display stays quick.
    RegistrySettings.ScreenWidth = 320;
    RegistrySettings.ScreenHeight = 240;
    // SetUp listed the devices for 1024x480, so the default mode has to be worked out again for
    // the smaller size.
    EnumerateDrawDevices();
    const DisplayMode* mode = GetSelectedDisplayMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode->text, "320x240x16");
    ASSERT_EQ(InitDrawDevice(), 1); // listing the devices closed the one open
    ASSERT_EQ(CreateSelectedDisplay(), 1);
    DrawDisplayInfo info = DrawGetDisplayInfo();
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
}
