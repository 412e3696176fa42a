/*
 * Lists, opens, creates, clears, presents and releases the display on a recording draw backend,
 * then checks the calls that reached it, the message boxes and the globals left behind. Tests
 * shape the setup member first, because Enumerate installs it as the recorder; Open then opens the
 * stored device and OpenDisplay creates the display on top. Installing the recorder starts an
 * empty log, so forced failures and log clearing come after that step. Settings, FullScreen and
 * DisplayState are globals shared with the program, which the fixture saves, sets to known values
 * and puts back. A virtual or scripted clock keeps the choice of clear method predictable.
 */
#include "render/display_device.h"

#include "platform/clock.h"
#include "platform/draw_recorder.h"
#include "platform/message_box.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "shell/colour_table.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Passing 0 for rgb makes a mode that the listing leaves out.
DrawModeInfo Mode(int width, int height, int bits, int rgb = 1)
{
    return DrawModeInfo{width, height, bits, 60, rgb};
}

DrawRecorderAdapter Adapter(const char* description, std::vector<DrawModeInfo> modes)
{
    return DrawRecorderAdapter{description, std::move(modes)};
}

class DisplayDeviceTest : public ::testing::Test
{
protected:
    // Changes here have no effect until the next DrawUseRecorder, which Enumerate, Open and
    // OpenDisplay all reach.
    DrawRecorderSetup setup = DrawRecorderDefaultSetup();
    std::string debugOutput;
    // Message box count taken just after the listing, so NewBoxes leaves out boxes shown by
    // earlier tests or by the listing itself.
    int boxes = 0;

    SavedGlobals saved;

    void SetUp() override
    {
        saved.Keep(RegistrySettings);
        saved.Keep(FullScreen);
        saved.Keep(NoGamma);
        saved.Keep(QuitRequested);
        saved.Keep(SurfaceRestorePending);
        saved.Keep(DisplayState);
        saved.Keep(RenderOptions);
        RegistrySettings.ScreenWidth = 640;
        RegistrySettings.ScreenHeight = 480;
        RegistrySettings.ScreenBpp = 32;
        RegistrySettings.DrawDevice = 0;
        // 256 is the neutral value: with both at 256 a ramp entry is its index times 256, so entry
        // 128 is 32768.
        RegistrySettings.Brightness = 256;
        RegistrySettings.Contrast = 256;
        RegistrySettings.Vsync = 0;
        FullScreen = 0;
        NoGamma = 0;
        QuitRequested = 0;
        SurfaceRestorePending = 0;
        // Both clear methods then take equally long, and the device clear is kept.
        PlatformUseVirtualClock(1);
        // The platform layer holds a pointer to this member, so TearDown must detach it before the
        // fixture is destroyed.
        PlatformCaptureDebugOutput(&debugOutput);
    }

    void TearDown() override
    {
        PlatformCaptureDebugOutput(nullptr);
        PlatformUseVirtualClock(0);
        // The backend is global too; later tests in the same process get the GL one back.
        DrawUseBackend(DRAW_BACKEND_GL);
        saved.Restore();
    }

    void Enumerate()
    {
        DrawUseRecorder(setup);
        EnumerateDrawDevices();
        boxes = PlatformMessageBoxCount();
    }

    int Open()
    {
        Enumerate();
        return InitDrawDevice();
    }

    int OpenDisplay(int width = 640, int height = 480, int bits = 32)
    {
        // A failed open stops here without trying to create anything, and the && turns any
        // non-zero result into the 1 that the tests compare with.
        return Open() && CreateDisplay(width, height, bits, 0);
    }

    int NewBoxes() const
    {
        return PlatformMessageBoxCount() - boxes;
    }

    // The logged calls of a kind made since the log was last cleared.
    static int Logged(int call)
    {
        return static_cast<int>(DrawRecorderCalls(call).size());
    }
};
} // namespace

// A mode fits when its width, height and bits are all within the stored ones. The last fit wins,
// whatever its size, and mode 0 is used when none fits.
TEST_F(DisplayDeviceTest, DefaultModeIsTheLastThatFitsTheStoredScreen)
{
    struct Case
    {
        const char* name;
        int width, height, bits;
        std::vector<DrawModeInfo> modes;
        int count, defaultMode;
    };
    // In "exact fit" mode 2 is 800 wide, over the stored 640, so mode 1 is the last that fits.
    // Skipped modes take no index: in the third case the only survivor, third in the adapter's
    // list, becomes mode 0. A width of -1 sets no limit, as in an unsigned comparison, so the 1024
    // wide mode fits as well.
    const Case cases[] = {
        {"exact fit",
         640,
         480,
         32,
         {Mode(640, 480, 16), Mode(640, 480, 32), Mode(800, 600, 16)},
         3,
         1},
        {"nothing fits", 320, 200, 16, {Mode(640, 480, 16), Mode(800, 600, 32)}, 2, 0},
        {"non-RGB and 8-bit skipped",
         640,
         480,
         16,
         {Mode(640, 480, 8), Mode(512, 384, 16, 0), Mode(640, 480, 16)},
         1,
         0},
        {"negative width fits all", -1, 480, 32, {Mode(640, 480, 16), Mode(1024, 480, 16)}, 2, 1},
        {"larger setting",
         1024,
         768,
         32,
         {Mode(640, 480, 32), Mode(1024, 768, 32), Mode(1280, 1024, 32)},
         3,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RegistrySettings.ScreenWidth = c.width;
        RegistrySettings.ScreenHeight = c.height;
        RegistrySettings.ScreenBpp = c.bits;
        setup.adapters = {Adapter("only", c.modes)};
        Enumerate();
        ASSERT_EQ(DrawDeviceCount, 1);
        EXPECT_EQ(DrawDeviceTable[0].modeCount, c.count);
        EXPECT_EQ(DrawDeviceTable[0].defaultMode, c.defaultMode);
        EXPECT_EQ(DisplayModeIndex, c.defaultMode);
    }
    // Reads the table left by the last case: a mode too large for the setting is still listed, it
    // just is not the default.
    EXPECT_STREQ(DrawDeviceTable[0].modes[2].text, "1280x1024x32");
}

// The device table holds 3 devices and each device 64 modes; what the adapters offer beyond that
// is dropped from the end.
TEST_F(DisplayDeviceTest, ListsAtMostThreeDevicesOfSixtyFourModes)
{
    std::vector<DrawModeInfo> many;
    for (int i = 0; i < 70; ++i)
    {
        // The width carries the index, so mode 63 must be 640 + 63 = 703 wide if the first 64 are
        // kept in order.
        many.push_back(Mode(640 + i, 480, 16));
    }
    setup.adapters = {Adapter("first", many), Adapter("second", {Mode(640, 480, 16)}),
                      Adapter("third", {Mode(640, 480, 32)}),
                      Adapter("fourth", {Mode(800, 600, 32)})};
    Enumerate();
    EXPECT_EQ(DrawDeviceCount, 3);
    EXPECT_EQ(DrawDeviceTable[0].modeCount, 64);
    EXPECT_EQ(DrawDeviceTable[0].modes[63].width, 703);
    EXPECT_STREQ(DrawDeviceTable[2].description, "third");
    // The fourth adapter is not even opened, and the listing closes the ones it did open.
    EXPECT_EQ(Logged(DRAW_CALL_OPEN_ADAPTER), 3);
    EXPECT_EQ(DrawIsAdapterOpen(), 0);
}

TEST_F(DisplayDeviceTest, StoredDeviceOutOfRangeFallsBackToTheFirst)
{
    struct Case
    {
        int stored, devices, expected;
    };
    // Valid indexes run from 0 to devices - 1, so 2 of 3 is kept while 3 of 3 falls back to 0.
    // With no device at all the setting stays 0.
    const Case cases[] = {{1, 1, 0}, {2, 3, 2}, {3, 3, 0}, {-1, 2, 0}, {7, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " of " << c.devices);
        setup.adapters.clear();
        for (int i = 0; i < c.devices; ++i)
        {
            // Device i defaults to its mode i, so the chosen mode shows which device it is.
            std::vector<DrawModeInfo> modes(static_cast<size_t>(i) + 1, Mode(640, 480, 16));
            // All modes of a device are the same and fit, so the last one is its default: device 2
            // has three modes and defaults to mode 2.
            setup.adapters.push_back(Adapter(i == 0 ? "a" : i == 1 ? "b" : "c", modes));
        }
        RegistrySettings.DrawDevice = c.stored;
        Enumerate();
        // The fallback is written into the setting itself, not just used for this run of the
        // listing.
        EXPECT_EQ(RegistrySettings.DrawDevice, c.expected);
        EXPECT_EQ(DisplayModeIndex, c.devices ? c.expected : 0);
    }
}

TEST_F(DisplayDeviceTest, SelectedModeFallsBackToTheDefaultWhenItsIndexIsOutOfRange)
{
    setup.adapters = {
        Adapter("only", {Mode(640, 480, 16), Mode(640, 480, 32), Mode(800, 600, 32)})};
    Enumerate();
    // The count is 3, so 3 is the first index past the end; 64 and 1000 lie beyond the table's
    // capacity as well. The default is mode 1, since 800x600 does not fit the stored 640x480.
    for (int index : {-1, 3, 64, 1000})
    {
        DisplayModeIndex = index;
        ASSERT_NE(GetSelectedDisplayMode(), nullptr);
        EXPECT_STREQ(GetSelectedDisplayMode()->text, "640x480x32") << index;
    }
    // An index in range is taken as it is, even when the mode is larger than the stored screen.
    DisplayModeIndex = 2;
    EXPECT_STREQ(GetSelectedDisplayMode()->text, "800x600x32");

    setup.adapters = {Adapter("empty", {})};
    Enumerate();
    // A device without modes has no default to fall back to, so callers must be ready for null.
    EXPECT_EQ(GetSelectedDisplayMode(), nullptr);
}

TEST_F(DisplayDeviceTest, OpeningFindsTheSelectedDeviceByDescription)
{
    setup.adapters = {Adapter("alpha", {Mode(640, 480, 16)}),
                      Adapter("beta", {Mode(640, 480, 16)})};
    RegistrySettings.DrawDevice = 1;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(OpenDrawDevice, 1);
    // The listing has already opened both adapters, so the last record is the one made by
    // InitDrawDevice.
    std::vector<DrawRecord> opens = DrawRecorderCalls(DRAW_CALL_OPEN_ADAPTER);
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.back().args[0], 1);
    EXPECT_EQ(IsDrawDeviceOpen(), 1);
    EXPECT_EQ(NewBoxes(), 0);
    ReleaseDirectDraw();
    EXPECT_EQ(IsDrawDeviceOpen(), 0);
}

// Lack of windowed rendering is not an error: the user is told, FullScreen is changed and the open
// still succeeds.
TEST_F(DisplayDeviceTest, WindowedWithoutWindowedRenderingSwitchesToFullScreenFirst)
{
    setup.adapterCaps.canRenderWindowed = 0;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(FullScreen, 1);
    EXPECT_STREQ(PlatformLastMessageBoxText(),
                 "Cannot run in windowed mode.  Switching to fullscreen.");
    EXPECT_NE(debugOutput.find("Cannot run in windowed mode."), std::string::npos);
    std::vector<DrawRecord> coop = DrawRecorderCalls(DRAW_CALL_SET_COOPERATION);
    // One call, already asking for full screen, shows that the switch happens before the
    // cooperation level is set.
    ASSERT_EQ(coop.size(), 1u);
    EXPECT_EQ(coop[0].args[0], 1);
}

TEST_F(DisplayDeviceTest, DeviceFailuresShowTheirMessages)
{
    struct Case
    {
        const char* name;
        int call;
        uint32_t result;
        // Matching calls to let through before the failure. The listing makes the first
        // OPEN_ADAPTER call and InitDrawDevice the second, so 0 fails the listing and 1 fails the
        // opening.
        int skip;
        const char* text;
        int listed; // devices listed by the enumeration
        // Whether the box title carries the error name and code. A create failure leaves the title
        // empty.
        bool titled;
    };
    const Case cases[] = {
        {"create at listing", DRAW_CALL_OPEN_ADAPTER, DRAW_ERR_CREATE_FAILED, 0,
         "Can't create draw device", 0, false},
        {"init at listing", DRAW_CALL_OPEN_ADAPTER, DRAW_ERR_FAILED, 0, "Can't init draw device", 0,
         true},
        {"create at open", DRAW_CALL_OPEN_ADAPTER, DRAW_ERR_CREATE_FAILED, 1,
         "Can't create draw device 'Recorder display adapter'", 1, false},
        {"init at open", DRAW_CALL_OPEN_ADAPTER, DRAW_ERR_FAILED, 1,
         "Can't init draw device 'Recorder display adapter'", 1, true},
        {"caps", DRAW_CALL_GET_ADAPTER_CAPS, DRAW_ERR_FAILED, 0, "Can't get DD device caps", 1,
         true},
        {"cooperation", DRAW_CALL_SET_COOPERATION, DRAW_ERR_FAILED, 0, "Can't set coop level", 1,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Installed directly and not through Enumerate, because the failure has to be set between
        // installing the recorder and listing.
        DrawUseRecorder(setup);
        DrawRecorderFail(c.call, c.result, c.skip);
        EnumerateDrawDevices();
        EXPECT_EQ(DrawDeviceCount, c.listed);
        // When the listing itself failed there is no device to open, and the box checked below is
        // the one it showed.
        if (c.listed)
        {
            EXPECT_EQ(InitDrawDevice(), 0);
        }
        EXPECT_STREQ(PlatformLastMessageBoxText(), c.text);
        EXPECT_STREQ(PlatformLastMessageBoxTitle(),
                     c.titled ? "ErrorNameGoesHere (HR=0x8A770001)" : "");
    }
}

TEST_F(DisplayDeviceTest, ZFormatIsTheFirstPlainOneUnlessA16BitOneFollows)
{
    const uint32_t Z = DRAW_ZFORMAT_DEPTH;
    const uint32_t ZS = DRAW_ZFORMAT_DEPTH | DRAW_ZFORMAT_STENCIL;
    struct Case
    {
        std::vector<DrawZFormat> offered;
        int chosen;
    };
    // With 24, 16, 32 on offer, 24 is taken first, 16 replaces it and 32 changes nothing. A
    // greater depth does not win by itself: 24 stays ahead of a later 32. Formats with stencil
    // bits are passed over, even at 16 bits.
    const Case cases[] = {
        {{{Z, 24, 0}, {Z, 32, 0}}, 24},
        {{{Z, 32, 0}, {Z, 16, 0}}, 16},
        {{{Z, 24, 0}, {Z, 16, 0}, {Z, 32, 0}}, 16},
        {{{Z, 16, 0}, {Z, 24, 0}}, 16},
        {{{ZS, 24, 8}, {Z, 32, 0}}, 32},
        {{{ZS, 16, 1}, {Z, 24, 0}, {ZS, 16, 1}}, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        setup.zFormats = c.offered;
        ASSERT_EQ(OpenDisplay(), 1);
        EXPECT_EQ(DisplayState.ZBufferFormat.depthBits, c.chosen);
        std::vector<DrawRecord> made = DrawRecorderCalls(DRAW_CALL_CREATE_DISPLAY);
        ASSERT_EQ(made.size(), 1u);
        // The chosen depth must also reach the backend, not just DisplayState.
        EXPECT_EQ(made[0].args[5], c.chosen);
    }
}

// The device opens without trouble; the Z format is looked for when the display is created, and
// the attempt ends before the backend is asked for one.
TEST_F(DisplayDeviceTest, NoPlainZFormatMeansNoDisplay)
{
    setup.zFormats = {{DRAW_ZFORMAT_DEPTH | DRAW_ZFORMAT_STENCIL, 16, 8}};
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(CreateDisplay(640, 480, 32, 0), 0);
    EXPECT_STREQ(PlatformLastMessageBoxText(), "No Zbuffer available!");
    EXPECT_EQ(Logged(DRAW_CALL_CREATE_DISPLAY), 0);
}

TEST_F(DisplayDeviceTest, DisplayFailuresShowTheTextOfThePartThatFailed)
{
    struct Case
    {
        const char* name;
        int fullScreen;
        int call;
        // The part of CREATE_DISPLAY that fails; 0 for the calls that have no parts. A surface
        // failure has two texts, about the draw surfaces in full screen and about the back buffer
        // in a window.
        int step;
        const char* text;
    };
    const Case cases[] = {
        {"mode", 1, DRAW_CALL_CREATE_DISPLAY, DRAW_STEP_DISPLAY_MODE,
         "Can't set display mode 800x600x16"},
        {"z buffer", 0, DRAW_CALL_CREATE_DISPLAY, DRAW_STEP_Z_BUFFER, "Can't create Z buffer"},
        {"flip chain", 1, DRAW_CALL_CREATE_DISPLAY, DRAW_STEP_SURFACES,
         "Can't create draw surfaces!"},
        {"back buffer", 0, DRAW_CALL_CREATE_DISPLAY, DRAW_STEP_SURFACES,
         "Can't create back buffer!"},
        {"device", 0, DRAW_CALL_CREATE_DISPLAY, DRAW_STEP_DEVICE, "Can't create a 3D device!"},
        {"device caps", 0, DRAW_CALL_GET_DEVICE_CAPS, 0, "Can't get D3D device caps"},
        {"viewport", 0, DRAW_CALL_SET_VIEWPORT, 0, "Can't set viewport"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before Open, since opening the device sets the cooperation level from it.
        FullScreen = static_cast<uint8_t>(c.fullScreen);
        ASSERT_EQ(Open(), 1);
        // Set after Open, which installs the recorder anew.
        DrawRecorderFail(c.call, DRAW_ERR_FAILED, 0, c.step);
        EXPECT_EQ(CreateDisplay(800, 600, 16, 0), 0);
        EXPECT_STREQ(PlatformLastMessageBoxText(), c.text);
        EXPECT_STREQ(PlatformLastMessageBoxTitle(), "ErrorNameGoesHere (HR=0x8A770001)");
    }
}

TEST_F(DisplayDeviceTest, CreatingTheDisplayTimesTheClearsAndSendsTheBaseStates)
{
    setup.depthBits = 24; // the Z buffer has more bits than the format asked for
    ASSERT_EQ(Open(), 1);
    DrawRecorderClearLog();
    RenderStateChanges = 0;
    ASSERT_EQ(CreateDisplay(800, 600, 16, 0), 1);
    EXPECT_EQ(NewBoxes(), 0);

    EXPECT_EQ(DisplayState.ScreenWidth, 800u);
    EXPECT_EQ(DisplayState.ScreenHeight, 600u);
    EXPECT_EQ(DisplayState.ScreenBpp, 16u);
    // DisplayState takes the depth the Z buffer really got. The quad clear works out its depth
    // value from this number.
    EXPECT_EQ(DisplayState.ZBufferFormat.depthBits, 24);
    EXPECT_EQ(DisplayState.BackgroundColour, 0u);
    EXPECT_EQ(DisplayState.ViewportClearRect.x2, 800);
    EXPECT_EQ(DisplayState.ViewportClearRect.y2, 600);
    std::vector<DrawRecord> viewports = DrawRecorderCalls(DRAW_CALL_SET_VIEWPORT);
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].args[2], 800);
    EXPECT_EQ(viewports[0].args[3], 600);

    // 8 presents and clears with each method; on a tie the device clear stays.
    EXPECT_EQ(Logged(DRAW_CALL_PRESENT), 16);
    EXPECT_EQ(Logged(DRAW_CALL_CLEAR), 8);
    EXPECT_EQ(Logged(DRAW_CALL_DRAW_PRIMITIVE), 8);
    EXPECT_EQ(DisplayState.ClearByQuad, 0);

    // The base states are the last thing creation sends, so they are read from the end of the log,
    // behind the calls made while timing the clears. The pointers refer into the log itself and
    // hold just as long as no further draw call is recorded.
    const DrawRecord* base[6];
    const std::vector<DrawRecord>& log = DrawRecorderLog();
    ASSERT_GE(log.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        base[i] = &log[log.size() - 6 + static_cast<size_t>(i)];
    }
    EXPECT_EQ(base[0]->call, DRAW_CALL_SET_RENDER_STATE);
    EXPECT_EQ(base[0]->args[0], DRAW_RS_CULL_MODE);
    EXPECT_EQ(base[0]->args[1], DRAW_CULL_NONE);
    EXPECT_EQ(base[1]->args[0], DRAW_RS_SPECULAR);
    EXPECT_EQ(base[1]->args[1], 0);
    // Grouped by state and not by stage: the address mode for stages 0 and 1, then the LOD bias
    // for stages 0 and 1.
    for (int stage = 0; stage < 2; ++stage)
    {
        EXPECT_EQ(base[2 + stage]->call, DRAW_CALL_SET_STAGE_STATE);
        EXPECT_EQ(base[2 + stage]->args[0], stage);
        EXPECT_EQ(base[2 + stage]->args[1], DRAW_TSS_ADDRESS);
        EXPECT_EQ(base[2 + stage]->args[2], DRAW_ADDRESS_CLAMP);
        EXPECT_EQ(base[4 + stage]->args[0], stage);
        EXPECT_EQ(base[4 + stage]->args[1], DRAW_TSS_LOD_BIAS);
        // The bias is a float, so it is recorded in value and not in the integer arguments.
        EXPECT_FLOAT_EQ(base[4 + stage]->value, -0.02f);
    }
    // The quad clears ran through the cache, which counts its own calls too.
    EXPECT_GE(RenderStateChanges, 6);
}

TEST_F(DisplayDeviceTest, GammaRampFollowsBrightnessAndContrastAndClamps)
{
    ASSERT_EQ(OpenDisplay(), 1);
    ASSERT_EQ(DisplayState.GammaMode, 1);
    struct Case
    {
        int brightness, contrast;
        int index;
        uint16_t value;
    };
    // The entries follow ((index - 128) * contrast + 32768) * brightness / 256, held to 0..65535.
    // For 128/128 at index 0 that is (-16384 + 32768) / 2 = 8192. For 256/512 at index 200 it is
    // 36864 + 32768 = 69632, which is cut to 65535. Contrast therefore pivots on entry 128 while
    // brightness scales from black, and a negative brightness gives 0.
    const Case cases[] = {
        {256, 256, 0, 0},       {256, 256, 128, 32768}, {256, 256, 255, 65280}, {128, 128, 0, 8192},
        {128, 128, 255, 24512}, {512, 256, 0, 0},       {512, 256, 128, 65535}, {256, 512, 64, 0},
        {256, 512, 200, 65535}, {256, 512, 130, 33792}, {-10, 256, 200, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.brightness << "/" << c.contrast << "[" << c.index << "]");
        DrawRecorderClearLog();
        SetGamma(c.brightness, c.contrast);
        std::vector<DrawRecord> ramps = DrawRecorderCalls(DRAW_CALL_SET_GAMMA_RAMP);
        ASSERT_EQ(ramps.size(), 1u);
        // Three channels of 256 entries, one after another, all with the same curve.
        ASSERT_EQ(ramps[0].indices.size(), 768u);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_EQ(ramps[0].indices[static_cast<size_t>(channel * 256 + c.index)], c.value);
        }
    }
}

TEST_F(DisplayDeviceTest, GammaIsUsedOnlyWhereTheDisplayHasItAndItIsNotSwitchedOff)
{
    struct Case
    {
        int caps, noGamma, mode;
    };
    // The mode doubles as the expected number of ramps: creating the display sends one when gamma
    // is in use, and SetGamma sends nothing when it is not.
    const Case cases[] = {{1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.caps << " " << c.noGamma);
        setup.adapterCaps.primaryGamma = c.caps;
        NoGamma = static_cast<uint8_t>(c.noGamma);
        ASSERT_EQ(OpenDisplay(), 1);
        EXPECT_EQ(DisplayState.GammaMode, c.mode);
        EXPECT_EQ(Logged(DRAW_CALL_SET_GAMMA_RAMP), c.mode);
        DrawRecorderClearLog();
        SetGamma(300, 300);
        EXPECT_EQ(Logged(DRAW_CALL_SET_GAMMA_RAMP), c.mode);
    }
}

TEST_F(DisplayDeviceTest, QuadClearDrawsTheClearRectangleBehindEverything)
{
    struct Case
    {
        int depthBits;
        float z;
    };
    // One depth step short of the far plane: 1 - 1/65536 for 16 bits and 1 - 1/16777216 for 24. A
    // fixed value would not suit both depths.
    const Case cases[] = {{16, 0.9999847412109375f}, {24, 1.0f - 1.0f / 16777216.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depthBits);
        setup.zFormats = {{DRAW_ZFORMAT_DEPTH, c.depthBits, 0}};
        ASSERT_EQ(OpenDisplay(), 1);
        // Gives the state cache a known start, so the counts of state and texture calls below do
        // not depend on what creation left in it.
        ResetRenderStates();
        // Has to follow OpenDisplay, because creation times both methods and overwrites the
        // choice.
        DisplayState.ClearByQuad = 1;
        DisplayState.ViewportClearRect = DrawRect{10, 20, 300, 200};
        DisplayState.BackgroundColour = 0x00405060;
        DrawRecorderClearLog();
        ClearViewport();

        std::vector<DrawRecord> draws = DrawRecorderCalls(DRAW_CALL_DRAW_PRIMITIVE);
        ASSERT_EQ(draws.size(), 1u);
        const DrawRecord& d = draws[0];
        EXPECT_EQ(d.args[0], DRAW_PRIM_TRIANGLE_FAN);
        EXPECT_EQ(d.args[1], DRAW_VERTEX_COLOUR);
        EXPECT_EQ(d.args[2], 4);
        EXPECT_EQ(d.args[4], DRAW_FLAG_NO_EXTENTS | DRAW_FLAG_NO_CLIP);
        ASSERT_EQ(d.data.size(), 4 * sizeof(TLColourVertex));
        // Clockwise from the top left, the order a four-vertex fan needs to cover the rectangle.
        // The rectangle touches no screen edge, so a clear of the full screen would show up.
        const float corners[4][2] = {{10, 20}, {300, 20}, {300, 200}, {10, 200}};
        for (int i = 0; i < 4; ++i)
        {
            const TLColourVertex& v = d.ColourVertices()[i];
            EXPECT_EQ(v.x, corners[i][0]);
            EXPECT_EQ(v.y, corners[i][1]);
            EXPECT_EQ(v.z, c.z);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.diffuse, 0x00405060u);
        }
        // Untextured, drawn whatever the Z buffer holds, then the Z test is put back.
        std::vector<DrawRecord> states = DrawRecorderCalls(DRAW_CALL_SET_RENDER_STATE);
        // Two changes and no more: the comparison is opened for the quad and closed after it. Left
        // at ALWAYS, later drawing would ignore depth.
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0].args[1], DRAW_CMP_ALWAYS);
        EXPECT_EQ(states[1].args[1], DRAW_CMP_LESS_EQUAL);
        EXPECT_EQ(Logged(DRAW_CALL_SET_TEXTURE), 1);
        EXPECT_EQ(DrawGetTexture(0), 0u);
    }
}

TEST_F(DisplayDeviceTest, DeviceClearClearsColourAndZOfTheClearRectangle)
{
    ASSERT_EQ(OpenDisplay(), 1);
    // The lower half of the screen, so that using the whole display instead would give 0 and not
    // 240 as the top edge.
    DisplayState.ViewportClearRect = DrawRect{0, 240, 640, 480};
    SetBackgroundColour(0x00123456);
    DrawRecorderClearLog();
    ClearViewport();
    std::vector<DrawRecord> clears = DrawRecorderCalls(DRAW_CALL_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    const DrawRecord& c = clears[0];
    EXPECT_EQ(c.args[0], 1);
    EXPECT_EQ(c.args[1], DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER);
    EXPECT_EQ(static_cast<uint32_t>(c.args[2]), 0x00123456u);
    EXPECT_EQ(c.args[4], 240);
    EXPECT_EQ(c.args[6], 480);
    // The device clear can use exactly 1.0, where the quad stays one step below it.
    EXPECT_EQ(c.value, 1.0f);
}

TEST_F(DisplayDeviceTest, OldFilmBackgroundGoesThroughTheColourTable)
{
    std::vector<uint16_t> table(COLOUR_TABLE_SIZE);
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Swap red and blue, so the lookup's index and expansion orders both show.
        uint16_t r = static_cast<uint16_t>((i >> 10) & 0x1F), b = static_cast<uint16_t>(i & 0x1F);
        table[i] = static_cast<uint16_t>((b << 10) | (i & 0x3E0) | r);
    }
    // Points into a local vector, so it must be null again before the test returns. The checks up
    // to that point are EXPECTs, which do not leave early.
    ColourTable = table.data();
    struct Case
    {
        int oldFilm;
        uint32_t colour, expected;
    };
    // The colour is cut to five bits a channel to index the table, and the entry is widened again
    // by shifting. 0x00FF0000 gives index 0x7C00, whose entry is 0x001F, and that becomes
    // 0x000000F8. 0x07 is below one step of 8, so 0x00070707 turns black.
    const Case cases[] = {
        {0, 0xFF123456, 0xFF123456}, {1, 0x00FF0000, 0x000000F8}, {1, 0x0000FF00, 0x0000F800},
        {1, 0xFF0000FF, 0x00F80000}, {1, 0x00FFFFFF, 0x00F8F8F8}, {1, 0x00070707, 0x00000000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        RenderSettings.OldFilmMode = c.oldFilm;
        SetBackgroundColour(c.colour);
        EXPECT_EQ(DisplayState.BackgroundColour, c.expected);
        if (c.oldFilm)
        {
            // A colour from the table has a zero top byte and the low three bits of each channel
            // clear, whatever went in.
            EXPECT_EQ(DisplayState.BackgroundColour & 0xFF070707, 0u);
        }
    }
    // Without a table the colour is kept as it is.
    ColourTable = nullptr;
    RenderSettings.OldFilmMode = 1;
    SetBackgroundColour(0x00123456);
    EXPECT_EQ(DisplayState.BackgroundColour, 0x00123456u);
    // The fixture does not keep RenderSettings, so the mode is set to 0 here for the tests that
    // follow.
    RenderSettings.OldFilmMode = 0;
}

// SurfaceRestorePending is the request. Without it the surfaces are not even asked about, so a
// loss on its own changes nothing; with it they are checked once and the request is dropped.
TEST_F(DisplayDeviceTest, LostSurfacesAreRestoredOnceAfterActivation)
{
    ASSERT_EQ(OpenDisplay(), 1);
    DrawSimulateSurfaceLoss();
    DrawRecorderClearLog();
    RestoreLostSurfaces();
    EXPECT_EQ(Logged(DRAW_CALL_IS_SURFACE_LOST), 0) << "nothing asked for a restore";

    SurfaceRestorePending = 1;
    RestoreLostSurfaces();
    EXPECT_EQ(SurfaceRestorePending, 0);
    EXPECT_EQ(Logged(DRAW_CALL_RESTORE_SURFACE), 2);
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_PRIMARY), 0);
    EXPECT_EQ(DrawIsSurfaceLost(DRAW_SURFACE_ZBUFFER), 0);

    // A surface that was not lost is left alone.
    SurfaceRestorePending = 1;
    RestoreLostSurfaces();
    // The log was not cleared in between, so a total still at 2 means the second request restored
    // nothing.
    EXPECT_EQ(Logged(DRAW_CALL_RESTORE_SURFACE), 2);
    EXPECT_EQ(QuitRequested, 0);
    EXPECT_EQ(NewBoxes(), 0);
}

TEST_F(DisplayDeviceTest, AFailedRestoreEndsTheProgram)
{
    struct Case
    {
        int skip;
        const char* text;
        int restores;
    };
    // The primary surface comes first. Its failure ends the attempt after one call; skip 1 lets it
    // succeed and fails the Z buffer, the second call.
    const Case cases[] = {{0, "Can't restore primary display", 1},
                          {1, "Can't restore zed buffer", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The previous case left this at 1, which would hide a missing request to quit.
        QuitRequested = 0;
        ASSERT_EQ(OpenDisplay(), 1);
        DrawSimulateSurfaceLoss();
        // Set after OpenDisplay, because that installs the recorder anew.
        DrawRecorderFail(DRAW_CALL_RESTORE_SURFACE, DRAW_ERR_FAILED, c.skip);
        DrawRecorderClearLog();
        SurfaceRestorePending = 1;
        RestoreLostSurfaces();
        EXPECT_EQ(QuitRequested, 1);
        EXPECT_STREQ(PlatformLastMessageBoxText(), c.text);
        EXPECT_EQ(Logged(DRAW_CALL_RESTORE_SURFACE), c.restores);
    }
}

TEST_F(DisplayDeviceTest, PresentingReportsButGoesOn)
{
    struct Case
    {
        const char* name;
        int fullScreen;
        bool lost;
        uint32_t presentFailure;
        uint32_t restoreFailure;
        const char* text; // null: no box
        int restores;
    };
    // A lost front buffer is restored in full screen only; the windowed case loses it too and
    // expects no restore. In all five cases one present is made, even when the restore failed.
    const Case cases[] = {
        {"full screen", 1, false, 0, 0, nullptr, 0},
        {"lost, restored", 1, true, 0, 0, nullptr, 1},
        {"lost, not restored", 1, true, 0, DRAW_ERR_FAILED, "Can't restore front buffer", 1},
        {"flip fails", 1, false, DRAW_ERR_FAILED, 0, "Can't flip display buffers", 0},
        {"windowed ignores the result", 0, true, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FullScreen = static_cast<uint8_t>(c.fullScreen);
        ASSERT_EQ(OpenDisplay(), 1);
        if (c.lost)
        {
            DrawSimulateSurfaceLoss();
        }
        if (c.presentFailure)
        {
            DrawRecorderFail(DRAW_CALL_PRESENT, c.presentFailure);
        }
        if (c.restoreFailure)
        {
            DrawRecorderFail(DRAW_CALL_RESTORE_SURFACE, c.restoreFailure);
        }
        DrawRecorderClearLog();
        // Taken after the display is made, so the box counted belongs to FlipDisplay.
        int before = PlatformMessageBoxCount();
        FlipDisplay();
        EXPECT_EQ(Logged(DRAW_CALL_PRESENT), 1);
        EXPECT_EQ(Logged(DRAW_CALL_RESTORE_SURFACE), c.restores);
        EXPECT_EQ(PlatformMessageBoxCount() - before, c.text ? 1 : 0);
        if (c.text)
        {
            EXPECT_STREQ(PlatformLastMessageBoxText(), c.text);
        }
        // Unlike a failed RestoreLostSurfaces, trouble while presenting does not end the program.
        EXPECT_EQ(QuitRequested, 0);
    }
}

namespace
{
// Ticks the clear timing reads: each method's start and end in turn.
std::vector<uint32_t> ClearTicks;
// Next tick to hand out, which also tells how many were read.
size_t ClearTickRead;

// Stands in for ReadTimerTicks through ClearTimingClock, which takes a function without arguments,
// so the script lives in globals. Past its end it returns 0 and the position stays put.
uint32_t ScriptedClearClock()
{
    return ClearTickRead < ClearTicks.size() ? ClearTicks[ClearTickRead++] : 0;
}
} // namespace

TEST_F(DisplayDeviceTest, TheQuadClearIsChosenOnlyWhenItIsFaster)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> ticks; // device clear start, end, quad start, end
        int byQuad;
    };
    // In the first case the device clear takes 400 - 100 = 300 ticks and the quad 700 - 500 = 200,
    // so the quad wins. Across the wrap, 0x50 - 0xFFFFFFF0 is 0x60, or 96 ticks, in unsigned
    // arithmetic, which still beats 200. Equal times keep the device clear.
    const Case cases[] = {
        {"quad faster", {100, 400, 500, 700}, 1},
        {"quad slower", {100, 300, 500, 800}, 0},
        {"tie", {100, 300, 500, 700}, 0},
        {"faster across the tick counter's wrap", {100, 300, 0xFFFFFFF0u, 0x50}, 1},
    };
    // With vsync on, the timing still does not wait for the blank.
    RegistrySettings.Vsync = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Open(), 1);
        ClearTicks = c.ticks;
        ClearTickRead = 0;
        ClearTimingClock = ScriptedClearClock;
        DrawRecorderClearLog();
        // The result is held until the real clock is back, so a failed ASSERT cannot leave the
        // scripted clock in place for other tests.
        int created = CreateDisplay(640, 480, 16, 0);
        ClearTimingClock = ReadTimerTicks;
        ASSERT_EQ(created, 1);
        EXPECT_EQ(ClearTickRead, 4u);
        EXPECT_EQ(DisplayState.ClearByQuad, c.byQuad);
        for (const DrawRecord& present : DrawRecorderCalls(DRAW_CALL_PRESENT))
        {
            // Waiting for the blank would measure the monitor and not the clear.
            EXPECT_EQ(present.args[0], 0);
        }
    }
}

TEST_F(DisplayDeviceTest, PresentWaitsForTheVerticalBlankOnlyWithVsync)
{
    ASSERT_EQ(OpenDisplay(), 1);
    for (int vsync : {0, 1})
    {
        // Changed with the display already open: the setting is read at each present, so no new
        // display is needed.
        RegistrySettings.Vsync = vsync;
        DrawRecorderClearLog();
        FlipDisplay();
        std::vector<DrawRecord> presents = DrawRecorderCalls(DRAW_CALL_PRESENT);
        ASSERT_EQ(presents.size(), 1u);
        EXPECT_EQ(presents[0].args[0], vsync);
    }
}

TEST_F(DisplayDeviceTest, BaseRenderStatesFollowTheDeviceCapabilities)
{
    struct Case
    {
        int triangles, keyed, antialias;
        int keyOn, antialiasAvailable;
    };
    // Without triangle capabilities the colour key and antialiasing count as missing, even if the
    // device reports them, as in the third case.
    const Case cases[] = {{1, 1, 1, 1, 1}, {1, 0, 0, 0, 0}, {0, 1, 1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.triangles << c.keyed << c.antialias);
        setup.deviceCaps.triangleCaps = c.triangles;
        setup.deviceCaps.colourKeyTransparent = c.keyed;
        setup.deviceCaps.sortIndependentAntialias = c.antialias;
        ASSERT_EQ(OpenDisplay(), 1);
        // No fog call is among the ten expected below, so the cached fog state is given a known
        // value first.
        RenderStateCache.FogEnable = 0;
        DrawRecorderClearLog();
        RenderStateChanges = 0;
        InitRenderStates();

        struct Sent
        {
            // The stage is -1 for render states, which do not belong to a texture stage.
            int call, stage, state;
            uint32_t value;
        };
        const Sent expected[] = {
            {DRAW_CALL_SET_RENDER_STATE, -1, DRAW_RS_FILL_MODE, DRAW_FILL_SOLID},
            {DRAW_CALL_SET_STAGE_STATE, 0, DRAW_TSS_MIN_FILTER, DRAW_FILTER_ANISOTROPIC},
            {DRAW_CALL_SET_STAGE_STATE, 0, DRAW_TSS_MAG_FILTER, DRAW_FILTER_ANISOTROPIC},
            {DRAW_CALL_SET_STAGE_STATE, 1, DRAW_TSS_MIN_FILTER, DRAW_FILTER_ANISOTROPIC},
            {DRAW_CALL_SET_STAGE_STATE, 1, DRAW_TSS_MAG_FILTER, DRAW_FILTER_ANISOTROPIC},
            {DRAW_CALL_SET_STAGE_STATE, 0, DRAW_TSS_MIP_FILTER, DRAW_MIP_LINEAR},
            {DRAW_CALL_SET_STAGE_STATE, 1, DRAW_TSS_MIP_FILTER, DRAW_MIP_LINEAR},
            {DRAW_CALL_SET_RENDER_STATE, -1, DRAW_RS_DITHER, 1},
            {DRAW_CALL_SET_RENDER_STATE, -1, DRAW_RS_COLOUR_KEY, static_cast<uint32_t>(c.keyOn)},
            {DRAW_CALL_SET_RENDER_STATE, -1, DRAW_RS_ANTIALIAS, 0},
        };
        const std::vector<DrawRecord>& log = DrawRecorderLog();
        // Length and order are both fixed, so an added or moved state in InitRenderStates has to
        // be entered in the table too.
        ASSERT_EQ(log.size(), std::size(expected)) << DrawRecorderDump();
        for (size_t i = 0; i < log.size(); ++i)
        {
            const Sent& e = expected[i];
            const DrawRecord& r = log[i];
            EXPECT_EQ(r.call, e.call) << i;
            bool stage = e.call == DRAW_CALL_SET_STAGE_STATE;
            EXPECT_EQ(r.args[0], stage ? e.stage : e.state) << i;
            // A stage state is recorded as stage, state, value and a render state as state, value,
            // so the value sits in argument 2 or 1.
            EXPECT_EQ(static_cast<uint32_t>(r.args[stage ? 2 : 1]), e.value) << i;
            if (stage)
            {
                EXPECT_EQ(r.args[1], e.state) << i;
            }
        }
        // The counter must agree with the ten calls in the log.
        EXPECT_EQ(RenderStateChanges, 10);
        EXPECT_EQ(RenderOptions.TextureFilterLevel, 2);
        EXPECT_EQ(RenderOptions.MipFilterLevel, 2);
        EXPECT_EQ(RenderOptions.FogOn, 1);
        EXPECT_EQ(RenderOptions.ColourKeyOn, c.keyOn);
        EXPECT_EQ(RenderOptions.ColourKeyAvailable, c.keyOn);
        EXPECT_EQ(RenderOptions.AntialiasAvailable, c.antialiasAvailable);
        // Antialiasing is left off even where it is available, while the colour key is switched on
        // whenever it can be.
        EXPECT_EQ(RenderOptions.AntialiasOn, 0);
    }
}

TEST_F(DisplayDeviceTest, ReleasingForgetsTheDisplayAndTheDevice)
{
    ASSERT_EQ(OpenDisplay(), 1);
    // The display can go while the device stays open, so another display can be made on it;
    // ReleaseDirectDraw then closes the device.
    ReleaseD3DDevice();
    EXPECT_EQ(DrawIsDisplayOpen(), 0);
    EXPECT_EQ(IsDrawDeviceOpen(), 1);
    DrawRecorderClearLog();
    ReleaseD3DDevice();
    // The log was cleared after the first release, so 0 shows that a second one does nothing.
    EXPECT_EQ(Logged(DRAW_CALL_RELEASE_DISPLAY), 0);
    ReleaseDirectDraw();
    EXPECT_EQ(IsDrawDeviceOpen(), 0);
    ReleaseDirectDraw();
    // Two calls to ReleaseDirectDraw, one adapter closed: repeating it is harmless, which lets
    // teardown code call it without checking.
    EXPECT_EQ(Logged(DRAW_CALL_CLOSE_ADAPTER), 1);
}
