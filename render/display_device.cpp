/*
 * Finds the graphics adapters and their modes, opens the selected one, creates the display on it,
 * and then presents, clears and restores it. The steps build on each other: EnumerateDrawDevices
 * fills the device table, InitDrawDevice opens the adapter by its table description, CreateDisplay
 * sets up the surfaces and records their properties in DisplayState, and InitRenderStates reads
 * the capabilities stored there. The chosen device comes from RegistrySettings and is corrected in
 * place when out of range. Failures are shown in a message box, and the set-up calls report them
 * by returning 0.
 */
#include "render/display_device.h"

#include "race/race_clock.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/texture_pages.h"
#include "shell/colour_table.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

float ScreenScaleX = 1.0f;
float ScreenScaleY = 1.0f;

DrawDeviceInfo DrawDeviceTable[DRAW_DEVICE_TABLE_SIZE];
int32_t DrawDeviceCount;
// An index into the selected device's modes. It may be out of range; GetSelectedDisplayMode then
// uses the device's default mode.
int32_t DisplayModeIndex;
// -1 until InitDrawDevice first runs, which then stores the selected index here before it checks
// that the adapter opened.
int32_t OpenDrawDevice = -1;
DisplayStateRecord DisplayState;
RenderOptionsRecord RenderOptions;

// ChooseClearMethod reads the time through this pointer, so another clock can be put in its place.
uint32_t (*ClearTimingClock)() = ReadTimerTicks;

namespace
{
// Enough to tell the methods apart; every pass presents a frame, which a software driver or a
// sanitizer build makes slow, and each display creation pays for them.
constexpr int CLEAR_TIMING_PASSES = 8;
// Slightly negative, which leans toward the sharper mip levels.
constexpr float LOD_BIAS = -0.02f;

// Shows a text through the debugger channel and an untitled box, as the start-up checks do.
void ShowPlainError(const char* text)
{
    ShowDebugMessage(nullptr, text);
    ShowMessageBox(nullptr, text, MB_OK_STYLE);
}

// The DrawDevice setting brought inside the table; a stored index out of range means device 0.
int SelectedDrawDevice()
{
    // A reference, so the correction is written back to the settings. With an empty table the
    // result is still 0, which names no filled entry, so callers must check DrawDeviceCount before
    // using the record.
    int32_t& device = RegistrySettings.DrawDevice;
    if (device < 0 || device >= DrawDeviceCount)
    {
        device = 0;
    }
    return device;
}

int HighestLevel(int32_t mask)
{
    // Masks 7 and 4 give 2, mask 3 gives 1; masks 1 and 0 both give 0.
    for (int level = 2; level > 0; --level)
    {
        if (mask & (1 << level))
        {
            return level;
        }
    }
    return 0;
}

// The failure text of one part of the display.
const char* DisplayStepText(int step)
{
    switch (step)
    {
    case DRAW_STEP_Z_BUFFER:
        return "Can't create Z buffer";
    case DRAW_STEP_SURFACES:
        return FullScreen ? "Can't create draw surfaces!" : "Can't create back buffer!";
    default:
        return "Can't create a 3D device!";
    }
}

// Sends the base states every display starts with.
void SendBaseStates()
{
    SendRenderState(DRAW_RS_CULL_MODE, DRAW_CULL_NONE);
    SendRenderState(DRAW_RS_SPECULAR, 0);
    for (int stage = 0; stage < 2; ++stage)
    {
        SendStageState(stage, DRAW_TSS_ADDRESS, DRAW_ADDRESS_CLAMP);
    }
    for (int stage = 0; stage < 2; ++stage)
    {
        // This state goes straight to the draw layer, so the change is counted by hand.
        DrawSetStageStateFloat(stage, DRAW_TSS_LOD_BIAS, LOD_BIAS);
        ++RenderStateChanges;
    }
}

// Times a few presents and clears with each clear method; the quad wins only when faster.
// The presents do not wait for the vertical blank, whatever the setting: the refresh rate
// would round both methods to the same count of blanks and decide nothing.
void ChooseClearMethod()
{
    uint32_t elapsed[2];
    for (int method = 0; method < 2; ++method)
    {
        // The method number doubles as the flag: pass 0 times the plain clear, pass 1 the quad.
        DisplayState.ClearByQuad = method;
        uint32_t start = ClearTimingClock();
        for (int i = 0; i < CLEAR_TIMING_PASSES; ++i)
        {
            DrawPresent(0);
            ClearViewport();
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ticks.
        elapsed[method] = ClearTimingClock() - start;
    }
    DisplayState.ClearByQuad = elapsed[1] < elapsed[0] ? 1 : 0;
}
} // namespace

int EnumDisplayModeCallback(const DrawModeInfo& mode, void* context)
{
    DrawDeviceInfo* device = static_cast<DrawDeviceInfo*>(context);
    // Returning 0 ends the enumeration once the table is full, and 1 asks for the next mode.
    if (device->modeCount >= DISPLAY_MODE_TABLE_SIZE)
    {
        return 0;
    }
    // Palette modes and those below 16 bits are left out, but the enumeration goes on.
    if (!mode.rgb || mode.bitsPerPixel < 16)
    {
        return 1;
    }
    DisplayMode& m = device->modes[device->modeCount];
    m.width = mode.width;
    m.height = mode.height;
    m.bitsPerPixel = mode.bitsPerPixel;
    m.refreshRate = mode.refreshRate;
    snprintf(m.text, sizeof(m.text), "%dx%dx%d", m.width, m.height, m.bitsPerPixel);
    // Unsigned, so a stored size that went negative accepts every mode.
    if (static_cast<uint32_t>(m.width) <= static_cast<uint32_t>(RegistrySettings.ScreenWidth) &&
        static_cast<uint32_t>(m.height) <= static_cast<uint32_t>(RegistrySettings.ScreenHeight) &&
        static_cast<uint32_t>(m.bitsPerPixel) <= static_cast<uint32_t>(RegistrySettings.ScreenBpp))
    {
        // The last mode that fits wins, so the result depends on the listing order. With
        // 800x600x16 stored and 640x480, 800x600 and 1024x768 listed at 16 bits, the default is
        // index 1. If none fits it stays 0.
        device->defaultMode = device->modeCount;
    }
    ++device->modeCount;
    return 1;
}

int EnumDrawDeviceCallback(const DrawAdapterInfo& adapter, void*)
{
    if (DrawDeviceCount >= DRAW_DEVICE_TABLE_SIZE)
    {
        return 0;
    }
    // The adapter is opened only for as long as its modes are being listed, and closed again
    // below.
    uint32_t result = DrawOpenAdapter(adapter.index);
    if (result == DRAW_ERR_CREATE_FAILED)
    {
        ShowPlainError("Can't create draw device");
        // A failure ends the whole enumeration: devices already listed stay, and later adapters
        // are not tried.
        return 0;
    }
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't init draw device");
        return 0;
    }
    DrawDeviceInfo& device = DrawDeviceTable[DrawDeviceCount];
    snprintf(device.description, sizeof(device.description), "%s", adapter.description);
    // The table entries are reused by each enumeration, so the old count must go before modes are
    // appended.
    device.modeCount = 0;
    device.defaultMode = 0;
    DrawEnumerateModes(EnumDisplayModeCallback, &device);
    // Counted only once the record is complete, so a failed adapter leaves no entry behind.
    ++DrawDeviceCount;
    DrawCloseAdapter();
    return 1;
}

void EnumerateDrawDevices()
{
    DrawDeviceCount = 0;
    DrawEnumerateAdapters(EnumDrawDeviceCallback, nullptr);
    // Must follow the enumeration, because the range check uses the new device count.
    int device = SelectedDrawDevice();
    DisplayModeIndex = DrawDeviceCount > 0 ? DrawDeviceTable[device].defaultMode : 0;
}

int FindDrawDeviceCallback(const DrawAdapterInfo& adapter, void*)
{
    // The adapter is recognised by its description, not its index. If two share the same text, the
    // first one listed is opened.
    const char* wanted = DrawDeviceTable[SelectedDrawDevice()].description;
    if (strcmp(adapter.description, wanted) != 0)
    {
        return 1;
    }
    uint32_t result = DrawOpenAdapter(adapter.index);
    char text[DRAW_DESCRIPTION_SIZE + 40];
    if (result == DRAW_ERR_CREATE_FAILED)
    {
        snprintf(text, sizeof(text), "Can't create draw device '%s'", adapter.description);
        ShowPlainError(text);
    }
    else if (result != DRAW_OK)
    {
        snprintf(text, sizeof(text), "Can't init draw device '%s'", adapter.description);
        ShowDisplayError(result, text);
    }
    // The search stops at the match even when opening it failed; InitDrawDevice notices that from
    // the adapter not being open.
    return 0;
}

int InitDrawDevice()
{
    ReleaseDirectDraw();
    // The callback reads the selected table entry, so it must not run with an empty table.
    if (DrawDeviceCount > 0)
    {
        DrawEnumerateAdapters(FindDrawDeviceCallback, nullptr);
    }
    OpenDrawDevice = RegistrySettings.DrawDevice;
    // One test covers an empty table, a description that no longer matches, and an adapter that
    // would not open.
    if (!DrawIsAdapterOpen())
    {
        return 0;
    }
    uint32_t result = DrawGetAdapterCaps(&DisplayState.DisplayCaps);
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't get DD device caps");
        return 0;
    }
    // Done before the cooperation level is set, since that call takes the FullScreen value this
    // may change.
    if (!FullScreen && !DisplayState.DisplayCaps.canRenderWindowed)
    {
        ShowPlainError("Cannot run in windowed mode.  Switching to fullscreen.");
        FullScreen = 1;
    }
    result = DrawSetCooperation(FullScreen);
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't set coop level");
        return 0;
    }
    return 1;
}

int ZBufferFormatCallback(const DrawZFormat& format, void* context)
{
    DrawZFormat* kept = static_cast<DrawZFormat*>(context);
    // Formats with any flag besides plain depth are passed over.
    if (format.flags != DRAW_ZFORMAT_DEPTH)
    {
        return 1;
    }
    // The first plain depth format is kept as a fallback, and a later 16-bit one replaces it and
    // ends the search. The list 24, 32, 16 gives 16, while 24, 32 gives 24.
    if (kept->depthBits == 0)
    {
        *kept = format;
        return 1;
    }
    if (format.depthBits == 16)
    {
        *kept = format;
        return 0;
    }
    return 1;
}

int CreateDisplay(int width, int height, int bitsPerPixel, int refresh)
{
    // The previous display goes first, so this can be called again to change the mode.
    ReleaseD3DDevice();
    DisplayState.ScreenWidth = static_cast<uint32_t>(width);
    DisplayState.ScreenHeight = static_cast<uint32_t>(height);
    DisplayState.ScreenBpp = static_cast<uint32_t>(bitsPerPixel);
    DisplayState.RefreshRate = static_cast<uint32_t>(refresh);

    // Blanked because the callback takes a depth of 0 to mean that nothing is kept yet; a format
    // left from an earlier display would count as a find.
    DisplayState.ZBufferFormat = DrawZFormat{};
    DrawEnumerateZFormats(ZBufferFormatCallback, &DisplayState.ZBufferFormat);
    if (DisplayState.ZBufferFormat.depthBits == 0)
    {
        ShowPlainError("No Zbuffer available!");
        return 0;
    }

    DrawDisplayRequest request{width,
                               height,
                               bitsPerPixel,
                               refresh,
                               FullScreen ? 1 : 0,
                               DisplayState.ZBufferFormat.depthBits};
    DrawDisplayInfo info{};
    int step = DRAW_STEP_NONE;
    uint32_t result = DrawCreateDisplay(request, &info, &step);
    if (result != DRAW_OK)
    {
        char text[64];
        if (step == DRAW_STEP_DISPLAY_MODE)
        {
            snprintf(text, sizeof(text), "Can't set display mode %dx%dx%d", width, height,
                     bitsPerPixel);
        }
        else
        {
            snprintf(text, sizeof(text), "%s", DisplayStepText(step));
        }
        ShowDisplayError(result, text);
        return 0;
    }
    // The depth actually obtained replaces the one requested, as ClearViewport works out its far
    // value from it.
    DisplayState.ZBufferFormat.depthBits = info.depthBits;

    result = DrawGetDeviceCaps(&DisplayState.DeviceDesc);
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't get D3D device caps");
        return 0;
    }
    result = DrawSetViewport(0, 0, width, height);
    if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't set viewport");
        return 0;
    }

    if (DisplayState.DisplayCaps.primaryGamma && !NoGamma)
    {
        // Set before the call, because SetGamma does nothing while the mode is 0.
        DisplayState.GammaMode = 1;
        SetGamma(RegistrySettings.Brightness, RegistrySettings.Contrast);
    }
    else
    {
        DisplayState.GammaMode = 0;
    }

    DisplayState.BackgroundColour = 0;
    // The clear rectangle, background colour and depth format must be in place before
    // ChooseClearMethod, which runs real clears with them.
    DisplayState.ViewportClearRect = DrawRect{0, 0, width, height};
    ChooseClearMethod();
    SendBaseStates();
    return 1;
}

int CreateSelectedDisplay()
{
    const DisplayMode* mode = GetSelectedDisplayMode();
    // Without a listed device or mode, the stored screen size is tried as it stands.
    if (!mode)
    {
        return CreateDisplay(RegistrySettings.ScreenWidth, RegistrySettings.ScreenHeight,
                             RegistrySettings.ScreenBpp, 0);
    }
    return CreateDisplay(mode->width, mode->height, mode->bitsPerPixel, 0);
}

void SetGamma(int brightness, int contrast)
{
    if (DisplayState.GammaMode == 0)
    {
        return;
    }
    // The ramp is a line through the base value at entry 128, with f as its slope. Brightness and
    // contrast of 256 give slope 256 and base 32768, so entry 0 is 0 and entry 255 is 65280.
    // Brightness also scales the slope, so 0 makes the whole ramp black.
    float f = static_cast<float>(brightness) * static_cast<float>(contrast) / 256.0f;
    float base = static_cast<float>(brightness) * 128.0f;
    uint16_t ramp[256];
    for (int i = 0; i < 256; ++i)
    {
        float value = base + f * static_cast<float>(i - 128);
        // The comparisons also catch a NaN from absurd stored values.
        if (!(value > 0.0f))
        {
            value = 0.0f;
        }
        if (value > 65535.0f)
        {
            value = 65535.0f;
        }
        // The clamps above keep the value within 16 bits, which this conversion needs to be well
        // defined.
        ramp[i] = static_cast<uint16_t>(value);
    }
    DrawSetGammaRamp(ramp, ramp, ramp);
}

void RestoreLostSurfaces()
{
    if (!SurfaceRestorePending)
    {
        return;
    }
    // Cleared before the attempt, so a failed restore is not repeated on the next call unless the
    // flag is raised again.
    SurfaceRestorePending = 0;
    const struct
    {
        int surface;
        const char* failure;
    } surfaces[] = {
        {DRAW_SURFACE_PRIMARY, "Can't restore primary display"},
        {DRAW_SURFACE_ZBUFFER, "Can't restore zed buffer"},
    };
    for (const auto& s : surfaces)
    {
        if (DrawIsSurfaceLost(s.surface))
        {
            uint32_t result = DrawRestoreSurface(s.surface);
            if (result != DRAW_OK)
            {
                ShowDisplayError(result, s.failure);
                // A surface that cannot be restored ends the program, and the texture pages are
                // then not reloaded.
                QuitRequested = 1;
                return;
            }
        }
    }
    // Comes last, once the surfaces are back.
    ReloadLostTexturePages();
}

void FlipDisplay()
{
    uint32_t result = DrawPresent(RegistrySettings.Vsync);
    // In a window the result of the present is ignored, so a failure there shows no message.
    if (!FullScreen)
    {
        return;
    }
    if (result == DRAW_ERR_SURFACE_LOST)
    {
        // Only the primary surface is restored here; the frame that was lost is not presented
        // again.
        result = DrawRestoreSurface(DRAW_SURFACE_PRIMARY);
        if (result != DRAW_OK)
        {
            ShowDisplayError(result, "Can't restore front buffer");
        }
    }
    else if (result != DRAW_OK)
    {
        ShowDisplayError(result, "Can't flip display buffers");
    }
}

void ClearViewport()
{
    const DrawRect& r = DisplayState.ViewportClearRect;
    if (!DisplayState.ClearByQuad)
    {
        DrawClear(&r, 1, DRAW_CLEAR_TARGET | DRAW_CLEAR_ZBUFFER, DisplayState.BackgroundColour,
                  1.0f);
        return;
    }
    // The farthest value the Z buffer holds below 1: (2^n - 1) / 2^n.
    double steps = std::ldexp(1.0, DisplayState.ZBufferFormat.depthBits);
    // Worked out in double before narrowing. A 16-bit buffer gives 65535 / 65536, about 0.99998.
    float z = static_cast<float>((steps - 1.0) / steps);
    const float corners[4][2] = {{static_cast<float>(r.x1), static_cast<float>(r.y1)},
                                 {static_cast<float>(r.x2), static_cast<float>(r.y1)},
                                 {static_cast<float>(r.x2), static_cast<float>(r.y2)},
                                 {static_cast<float>(r.x1), static_cast<float>(r.y2)}};
    for (int i = 0; i < 4; ++i)
    {
        TLColourVertex& v = ColourVerts[i];
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.z = z;
        v.rhw = 1.0f;
        v.diffuse = DisplayState.BackgroundColour;
    }
    SetTexturePage(TEXTURE_PAGE_NONE);
    // The quad must overwrite whatever depth is stored, so the comparison is switched off for it
    // and the less-or-equal test put back afterwards.
    SetZFunc(DRAW_CMP_ALWAYS);
    DrawPrimitive(DRAW_PRIM_TRIANGLE_FAN, DRAW_VERTEX_COLOUR, ColourVerts, 4,
                  DRAW_FLAG_NO_EXTENTS | DRAW_FLAG_NO_CLIP);
    SetZFunc(DRAW_CMP_LESS_EQUAL);
}

void SetBackgroundColour(uint32_t colour)
{
    if (!RenderSettings.OldFilmMode || !ColourTable)
    {
        DisplayState.BackgroundColour = colour;
        return;
    }
    // Packs the top five bits of red, green and blue into a 15-bit index: 0xFF8040 becomes 0x7C00
    // + 0x200 + 8 = 0x7E08.
    uint32_t index = ((colour & 0xF80000) >> 9) | ((colour & 0xF800) >> 6) | ((colour & 0xF8) >> 3);
    uint32_t e = ColourTable[index & 0x7FFF];
    // Spreads the 5-bit channels of the table entry back to 8 bits. The low three bits stay 0, so
    // full white comes out as 0xF8F8F8.
    DisplayState.BackgroundColour = ((e & 0x7C00) << 9) | ((e & 0x3E0) << 6) | ((e & 0x1F) << 3);
}

void ReleaseD3DDevice()
{
    // The check lets CreateDisplay call this when no display exists yet.
    if (DrawIsDisplayOpen())
    {
        DrawReleaseDisplay();
    }
}

void ReleaseDirectDraw()
{
    // Does nothing without an open adapter, so InitDrawDevice can call it on its first run.
    if (DrawIsAdapterOpen())
    {
        DrawCloseAdapter();
    }
}

int ShowDisplayError(uint32_t result, const char* text)
{
    char caption[512];
    // The caption carries the result code in hex, while the box itself shows the caller's text.
    snprintf(caption, sizeof(caption), "ErrorNameGoesHere (HR=0x%08X)", result);
    return ShowMessageBox(caption, text, MB_OK_STYLE);
}

void InitRenderStates()
{
    RenderOptionsRecord& o = RenderOptions;
    o.FillModeAvailable = 1;
    o.FillMode = DRAW_FILL_SOLID;
    SendRenderState(DRAW_RS_FILL_MODE, DRAW_FILL_SOLID);

    // One bit per filter level, so 7 offers all three and HighestLevel picks 2, the anisotropic
    // entry of the table below.
    o.TextureFilterMask = 7;
    o.TextureFilterLevel = HighestLevel(o.TextureFilterMask);
    const uint32_t filters[3] = {DRAW_FILTER_POINT, DRAW_FILTER_LINEAR, DRAW_FILTER_ANISOTROPIC};
    for (int stage = 0; stage < 2; ++stage)
    {
        SendStageState(stage, DRAW_TSS_MIN_FILTER, filters[o.TextureFilterLevel]);
        SendStageState(stage, DRAW_TSS_MAG_FILTER, filters[o.TextureFilterLevel]);
    }

    o.MipFilterMask = 7;
    o.MipFilterLevel = HighestLevel(o.MipFilterMask);
    for (int stage = 0; stage < 2; ++stage)
    {
        // The value sent is one above the level: level 2 sends 3.
        SendStageState(stage, DRAW_TSS_MIP_FILTER, static_cast<uint32_t>(o.MipFilterLevel + 1));
    }

    o.FogAvailable = 1;
    o.FogOn = 1;
    // Fog is marked as switched on in the options, yet the state itself starts disabled.
    SetFogEnable(0);

    o.DitherAvailable = 1;
    o.DitherOn = 1;
    SendRenderState(DRAW_RS_DITHER, 1);

    // These capabilities are filled by CreateDisplay, so it has to succeed before this runs.
    const DrawDeviceCaps& caps = DisplayState.DeviceDesc;
    o.ColourKeyAvailable = o.ColourKeyOn = caps.triangleCaps && caps.colourKeyTransparent;
    SendRenderState(DRAW_RS_COLOUR_KEY, static_cast<uint32_t>(o.ColourKeyOn));

    o.AntialiasAvailable = caps.triangleCaps && caps.sortIndependentAntialias;
    // Antialiasing starts off even where the device offers it.
    o.AntialiasOn = 0;
    SendRenderState(DRAW_RS_ANTIALIAS, 0);
}

int IsDrawDeviceOpen()
{
    return DrawIsAdapterOpen();
}

void RestoreDisplayMode()
{
    if (DrawIsAdapterOpen())
    {
        DrawRestoreDisplayMode();
    }
}

const DisplayMode* GetSelectedDisplayMode()
{
    // Checked first, because the device index is meaningless while the table is empty.
    if (DrawDeviceCount <= 0)
    {
        return nullptr;
    }
    const DrawDeviceInfo& device = DrawDeviceTable[SelectedDrawDevice()];
    if (device.modeCount <= 0)
    {
        return nullptr;
    }
    int index = DisplayModeIndex;
    if (index < 0 || index >= device.modeCount)
    {
        // Only the local copy is corrected; DisplayModeIndex keeps its stored value.
        index = device.defaultMode;
    }
    // Points into DrawDeviceTable, so the next enumeration may overwrite what the caller holds.
    return &device.modes[index];
}
