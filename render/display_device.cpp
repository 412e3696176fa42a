#include "render/display_device.h"

// Not yet built.
void EnumerateDrawDevices()
{
}

int InitDrawDevice()
{
    return 1;
}

int CreateDisplay(int, int, int, int)
{
    return 1;
}

void SetGamma(int, int)
{
}

void ReleaseD3DDevice()
{
}

void ReleaseDirectDraw()
{
}

int IsDrawDeviceOpen()
{
    return 0;
}

void RestoreDisplayMode()
{
}

const DisplayMode* GetSelectedDisplayMode()
{
    return nullptr;
}

int ShowDisplayError(int32_t, const char*)
{
    return 1;
}
