// Draw devices, display modes and the display: listing the devices at start-up, opening one,
// creating the display, presenting, clearing, restoring lost surfaces and the base states.
#pragma once
#include "platform/draw_device.h"

#include <cstdint>

constexpr int DRAW_DEVICE_TABLE_SIZE = 3;
constexpr int DISPLAY_MODE_TABLE_SIZE = 64;

struct DisplayMode
{
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate;
    char text[32]; // "%dx%dx%d"
};

struct DrawDeviceInfo
{
    char description[DRAW_DESCRIPTION_SIZE];
    int32_t modeCount;
    int32_t defaultMode;
    DisplayMode modes[DISPLAY_MODE_TABLE_SIZE];
};

extern DrawDeviceInfo DrawDeviceTable[DRAW_DEVICE_TABLE_SIZE];
extern int32_t DrawDeviceCount;
// The chosen mode of the DrawDevice setting's device.
extern int32_t DisplayModeIndex;
// The device whose adapter is open now, -1 before the first open.
extern int32_t OpenDrawDevice;

struct DisplayStateRecord
{
    // 0: brightness and contrast cannot be changed; 1: the gamma ramp is in use.
    int32_t GammaMode;
    uint32_t ScreenWidth;
    uint32_t ScreenHeight;
    uint32_t ScreenBpp;
    uint32_t RefreshRate;
    DrawAdapterCaps DisplayCaps;
    DrawDeviceCaps DeviceDesc;
    // The chosen Z format; once the display exists its depth is what the Z buffer really has.
    DrawZFormat ZBufferFormat;
    // 0: clear through the device; 1: clear by drawing a quad.
    int32_t ClearByQuad;
    // ARGB of the clear and of the fog.
    uint32_t BackgroundColour;
    DrawRect ViewportClearRect;
};

extern DisplayStateRecord DisplayState;

// Device options as pairs of an availability and a value.
struct RenderOptionsRecord
{
    int32_t FillModeAvailable;
    int32_t FillMode;
    int32_t TextureFilterMask;  // bit 0 point, 1 bilinear, 2 anisotropic
    int32_t TextureFilterLevel; // 0 point, 1 bilinear, 2 anisotropic
    int32_t MipFilterMask;
    int32_t MipFilterLevel; // sent as level + 1: none, point, linear
    int32_t FogAvailable;
    int32_t FogOn; // the drawers use distance fog only while set
    int32_t DitherAvailable;
    int32_t DitherOn;
    int32_t ColourKeyAvailable;
    int32_t ColourKeyOn; // texture loading keys black while set
    int32_t AntialiasAvailable;
    int32_t AntialiasOn;
};

extern RenderOptionsRecord RenderOptions;

// Fills DrawDeviceTable, clamps the DrawDevice setting to it and picks that device's default
// mode.
// The display size over 640 and 480: every 640x480 layout is scaled by them.
extern float ScreenScaleX;
extern float ScreenScaleY;

void EnumerateDrawDevices();
int EnumDrawDeviceCallback(const DrawAdapterInfo& adapter, void* context);
int FindDrawDeviceCallback(const DrawAdapterInfo& adapter, void* context);
int EnumDisplayModeCallback(const DrawModeInfo& mode, void* context);
int ZBufferFormatCallback(const DrawZFormat& format, void* context);

// The tick clock CreateDisplay times the two clear methods with; tests set one that runs as
// they choose.
extern uint32_t (*ClearTimingClock)();

// Opens the selected device; 1 on success, 0 with the message already shown.
int InitDrawDevice();
// Creates the whole display; 1 on success, 0 with the message already shown.
int CreateDisplay(int width, int height, int bitsPerPixel, int refresh);
// CreateDisplay in the selected mode (the stored screen size when no mode is listed), as the
// start states make it.
int CreateSelectedDisplay();
void SetGamma(int brightness, int contrast);
// Once per frame before presenting: repairs what a loss took, when a re-activation asked for it.
void RestoreLostSurfaces();
void FlipDisplay();
void ClearViewport();
void SetBackgroundColour(uint32_t colour);
void ReleaseD3DDevice();
void ReleaseDirectDraw();
// The message box of a failed device call; returns the button.
int ShowDisplayError(uint32_t result, const char* text);
void InitRenderStates();

// 1 while a draw device is open.
int IsDrawDeviceOpen();
void RestoreDisplayMode();
// The mode DrawDevice and DisplayModeIndex select (the device's default when the index is out
// of range); none when the device has no modes.
const DisplayMode* GetSelectedDisplayMode();
