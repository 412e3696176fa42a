// Probe-pixel checks for tests that draw through the OpenGL device.
#pragma once
#include "platform/draw_device.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdlib>

struct PixelRgb
{
    int r, g, b;
};

inline PixelRgb SplitPixel(uint32_t argb)
{
    return PixelRgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                    static_cast<int>(argb & 0xFF)};
}

// Each channel within tolerance of the expected 0xRRGGBB. The plain answer, for loops over whole
// screens (building a failure message a pixel is slow in the sanitizer build).
inline bool PixelWithin(uint32_t argb, uint32_t expected, int tolerance)
{
    PixelRgb a = SplitPixel(argb), e = SplitPixel(expected);
    return std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance &&
           std::abs(a.b - e.b) <= tolerance;
}

// The same as an assertion that says which colour it saw.
inline testing::AssertionResult PixelNear(uint32_t argb, uint32_t expected, int tolerance)
{
    PixelRgb a = SplitPixel(argb), e = SplitPixel(expected);
    if (PixelWithin(argb, expected, tolerance))
    {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "pixel (" << a.r << ", " << a.g << ", " << a.b << ") instead of (" << e.r << ", "
           << e.g << ", " << e.b << ")";
}

inline uint32_t ReadPixel(int x, int y)
{
    uint32_t argb = 0;
    EXPECT_EQ(DrawReadPixels(x, y, 1, 1, &argb), DRAW_OK);
    return argb;
}

// A window and a 32-bit display with a 24-bit Z buffer over it, drawn by OpenGL.
inline void OpenGlTestDisplay(const char* title, int width, int height)
{
    ASSERT_EQ(PlatformInit(), 1);
    ASSERT_EQ(PlatformCreateWindow(title, 0, width, height), 1);
    DrawUseBackend(DRAW_BACKEND_GL);
    ASSERT_EQ(DrawOpenAdapter(0), DRAW_OK);
    DrawDisplayRequest request{width, height, 32, 0, 0, 24};
    int step = 0;
    ASSERT_EQ(DrawCreateDisplay(request, nullptr, &step), DRAW_OK) << "step " << step;
}
