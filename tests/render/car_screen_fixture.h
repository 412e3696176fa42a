// A race on a GL display with the car list of the data builder and a first run's settings, and
// what the car screen tests read from the frames it draws.
#pragma once
#include "../race/race_fixture.h"
#include "render/screen_projection.h"
#include "render/view_transform.h"
#include "support/png_writer.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

class CarScreenTest : public RaceTest
{
protected:
    int width = 0, height = 0;

    // The screen size is chosen before the race fixture opens the display.
    void SetUpScreen(int w, int h)
    {
        width = screenWidth = w;
        height = screenHeight = h;
        RaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        CarInfoTable = nullptr;
        CarInfoCount = 0;
        ASSERT_EQ(LoadAllCarInfo(), 1);
        saved.Then([] { FreeCarInfoTable(); });
        // A first run's settings, taken into the race as building its start data does:
        // shadows and skid marks on.
        SetDefaultFrontEndSettings();
        CopyRenderSwitches(1);
    }

    std::vector<uint32_t> Shot()
    {
        DrawRaceFrame();
        std::vector<uint32_t> screen(static_cast<size_t>(width) * height);
        EXPECT_EQ(DrawReadPixels(0, 0, width, height, screen.data()), DRAW_OK);
        return screen;
    }

    static std::filesystem::path ShotFolder()
    {
        const std::filesystem::path shots =
            std::filesystem::path(ZORVIC_TEST_DATA_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(shots);
        return shots;
    }

    void Save(const std::vector<uint32_t>& screen, const std::string& name) const
    {
        EXPECT_TRUE(WritePngFile((ShotFolder() / name).string(), screen.data(), width, height));
    }

    // The pixel of a world point in the last drawn view; false when off screen.
    bool Pixel(const Vector& p, int* x, int* y) const
    {
        if (CameraDepth(p) < RenderSettings.NearClip)
        {
            return false;
        }
        ProjectedPoint s;
        ProjectWorldPoint(&p, &s);
        *x = static_cast<int>(std::lround(s.x));
        *y = static_cast<int>(std::lround(s.y));
        return *x >= 0 && *y >= 0 && *x < width && *y < height;
    }

    uint32_t At(const std::vector<uint32_t>& s, int x, int y) const
    {
        return s[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }

    static int Brightness(uint32_t c)
    {
        return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    }
};
