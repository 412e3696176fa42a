// Draw devices, display modes and the display.
#pragma once
#include <cstdint>

struct DisplayMode
{
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate;
    char text[32];
};

void EnumerateDrawDevices();
int InitDrawDevice();
int CreateDisplay(int width, int height, int bitsPerPixel, int refresh);
void SetGamma(int brightness, int contrast);
void ReleaseD3DDevice();
void ReleaseDirectDraw();
// 1 while a draw device is open.
int IsDrawDeviceOpen();
void RestoreDisplayMode();
// The mode DrawDevice and DisplayModeIndex select; none when no device was listed.
const DisplayMode* GetSelectedDisplayMode();
// The message box for a failed display or input call: the result code and the failed step.
int ShowDisplayError(int32_t result, const char* text);
