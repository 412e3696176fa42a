// The in-race display, the countdown, the message drum and the results table as the race frame
// draws them over a race of eight cars on the first level, at two screen sizes.
#include "race_fixture.h"
#include "frontend/text_table.h"
#include "objects/weapons.h"
#include "race/centre_message.h"
#include "race/message_drum.h"
#include "race/hud_list.h"
#include "race/race_hud.h"
#include "shell/program_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
struct ScreenSize
{
    int width, height;
};

struct Changes
{
    int inside, outside;
};

struct Box
{
    float x0, y0, x1, y1;
};

// The inked part of a text item's cells: glyphs keep a column and two rows clear round them.
Box InkOf(const HudItem& item)
{
    const float scale = item.Kind == HUD_TEXT_12X24 ? 1.5f : 1.0f;
    const float n = static_cast<float>(std::strlen(item.Text));
    return {item.X + scale, item.Y + 2 * scale, item.X + 8 * scale * n - scale,
            item.Y + 14 * scale};
}

bool Overlap(const Box& a, const Box& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

int Letters(const char* text)
{
    int n = 0;
    for (const char* c = text; *c; ++c)
    {
        n += *c != ' ';
    }
    return n;
}

// A text item with something to read.
bool IsVisibleText(const HudItem& item)
{
    return (item.Kind == HUD_TEXT_8X16 || item.Kind == HUD_TEXT_12X24) && Letters(item.Text) > 0;
}

class RaceHudPixelTest : public RaceTest, public ::testing::WithParamInterface<ScreenSize>
{
protected:
    int width = 0, height = 0;

    void SetUp() override
    {
        width = screenWidth = GetParam().width;
        height = screenHeight = GetParam().height;
        RaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        saved.Keep(ShowRing);
        saved.Keep(MessageDrumOn);
        saved.Keep(SpeedUnits);
        saved.Keep(AiDriveLocal);
        saved.Keep(ConsumerMode);
        UseBuilderCars();
        SetDefaultFrontEndSettings();
        CopyRenderSwitches(1);
        ShowRing = 1;
        MessageDrumOn = 0;
        SpeedUnits = 0;
        // The computer drives every car, the local one too, as it does with -tunbosaicar.
        AiDriveLocal = 1;
        ConsumerMode = 0;
    }

    void Save(const std::vector<uint32_t>& screen, const std::string& name) const
    {
        SaveScreenshot(screen, name + "_" + std::to_string(width) + "x" + std::to_string(height));
    }

    uint32_t At(const std::vector<uint32_t>& s, int x, int y) const
    {
        return s[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }

    // Pixels that differ between two shots inside a rectangle of the 640x480 layout and outside.
    Changes CountChanges(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x,
                         float y, float w, float h) const
    {
        const float sx = width / 640.0f, sy = height / 480.0f;
        Changes c{0, 0};
        for (int py = 0; py < height; ++py)
        {
            for (int px = 0; px < width; ++px)
            {
                uint32_t p = At(a, px, py), q = At(b, px, py);
                int d = 0;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    d = std::max(d, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                             static_cast<int>((q >> shift) & 0xFF)));
                }
                if (d <= 24)
                {
                    continue;
                }
                bool inside = px >= x * sx && px < (x + w) * sx && py >= y * sy && py < (y + h) * sy;
                ++(inside ? c.inside : c.outside);
            }
        }
        return c;
    }

    // Pixels of about the colour inside a rectangle of the 640x480 layout.
    int CountColour(const std::vector<uint32_t>& s, const Box& box, uint32_t colour) const
    {
        const float sx = width / 640.0f, sy = height / 480.0f;
        int n = 0;
        for (int py = static_cast<int>(box.y0 * sy); py < static_cast<int>(box.y1 * sy); ++py)
        {
            for (int px = static_cast<int>(box.x0 * sx); px < static_cast<int>(box.x1 * sx); ++px)
            {
                if (px < 0 || py < 0 || px >= width || py >= height)
                {
                    continue;
                }
                uint32_t p = At(s, px, py);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8)
                {
                    near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                            static_cast<int>((colour >> shift) & 0xFF)) <= 48;
                }
                n += near;
            }
        }
        return n;
    }

    // No text of the display runs into another or off the screen.
    static void ExpectTextsApartAndOnScreen()
    {
        const HudList& list = RaceHudList;
        EXPECT_EQ(list.Overflowed, 0);
        for (int i = 0; i < list.Count; ++i)
        {
            const HudItem& a = list.Items[i];
            if (!IsVisibleText(a))
            {
                continue;
            }
            const Box box = InkOf(a);
            EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= 640 && box.y1 <= 480) << a.Text;
            for (int j = i + 1; j < list.Count; ++j)
            {
                const HudItem& b = list.Items[j];
                if (IsVisibleText(b))
                {
                    EXPECT_FALSE(Overlap(box, InkOf(b)))
                        << "\"" << a.Text << "\" and \"" << b.Text << "\"";
                }
            }
        }
    }

    // Every opaque text shows in its own colour where the display puts it.
    void ExpectTextsShow(const std::vector<uint32_t>& screen) const
    {
        const HudList& list = RaceHudList;
        for (int i = 0; i < list.Count; ++i)
        {
            const HudItem& item = list.Items[i];
            if (!IsVisibleText(item) || (item.Colour >> 24) < 0xF0)
            {
                continue;
            }
            EXPECT_GE(CountColour(screen, InkOf(item), item.Colour), 4 * Letters(item.Text))
                << "\"" << item.Text << "\" at " << item.X << ", " << item.Y;
        }
    }

    // The bottom-left panel stands in a frame, its rim round the box.
    void ExpectPanelFramed(const std::vector<uint32_t>& screen) const
    {
        const uint32_t rim = 0x40A0FF;
        EXPECT_GT(CountColour(screen, {20, 423, 164, 427}, rim), 100) << "top";
        EXPECT_GT(CountColour(screen, {20, 469, 164, 473}, rim), 100) << "bottom";
        EXPECT_GT(CountColour(screen, {7, 436, 11, 460}, rim), 15) << "left";
    }

    // One row of the results table for each finisher, in order down the table.
    void ExpectResultRows(const std::vector<uint32_t>& screen) const
    {
        int finishers = 0;
        for (const FinishEntry& e : FinishTable)
        {
            finishers += e.FinishedPlayer != nullptr;
        }
        ASSERT_GE(finishers, 1);
        for (int k = 0; k < finishers; ++k)
        {
            char place[16];
            std::snprintf(place, sizeof place, "%02d", k + 1);
            const HudItem* row = FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 218, 190.0f + 16 * k);
            ASSERT_NE(row, nullptr) << k;
            EXPECT_STREQ(row->Text, place);
        }
        EXPECT_EQ(FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 218, 190.0f + 16 * finishers), nullptr);
        // The heading over the rows, in the label colour.
        EXPECT_GT(CountColour(screen, {218, 158, 306, 172}, 0x00FFFF), 40);
    }

    void StartEightCars()
    {
        SingleRaceStartData(0, 8, 0, 0);
        StartData.Laps = CurrentGame.Laps = 1;
        StartData.Pickups = CurrentGame.Pickups = 1;
        Start();
        ASSERT_NE(LocalPlayer, nullptr);
        ASSERT_NE(MainCamera, nullptr);
    }
};

TEST_P(RaceHudPixelTest, CountdownDisplayDrumAndResultsOfAnEightCarRace)
{
    StartEightCars();
    ASSERT_FALSE(HasFatalFailure());
    // Frames run headless; each screenshot draws one, as the race frame draws it. Under the
    // sanitizer every drawn frame costs the software driver about a second.
    RaceDrawingOn = 0;
    while (CountdownTime > 2700 && RaceFrameCounter < 600)
    {
        Frame();
    }
    ASSERT_GT(CountdownTime, 2000u);
    const std::vector<uint32_t> countdown = Shot();
    Save(countdown, "hud_countdown");
    // The same frame without the countdown: the "3" is all that differs, in the middle.
    RaceStarted = 0;
    const std::vector<uint32_t> noCountdown = Shot();
    RaceStarted = 1;
    const Changes three = CountChanges(countdown, noCountdown, 200, 40, 240, 240);
    EXPECT_GT(three.inside, width * height / 40) << "the 3 is large";
    EXPECT_EQ(three.outside, 0);

    while (RaceClockMs < 4000)
    {
        Frame();
    }
    LocalPlayer->HeldWeapon = WEAPON_FIREWORK_PACK;
    LocalPlayer->HeldWeaponCount = 3;
    ShowDirectionSign(LocalPlayer, LocalPlayer->DirectionSignCounter << 16 | 4);
    ShowCentreMessage("Lap record", " by Me", 0xFF8811, 0xFFFFFF, 1, 2.0f);
    for (int i = 0; i < 20; ++i)
    {
        Frame();
    }
    const std::vector<uint32_t> race = Shot();
    Save(race, "hud_race");
    ExpectTextsApartAndOnScreen();
    ExpectTextsShow(race);
    ExpectPanelFramed(race);

    // The drum writes a band every 1/66 of its 50 s turn, a quarter turn ahead of its front:
    // 20 s fill the front with text.
    MessageDrumOn = 1;
    for (int i = 0; i < 1200; ++i)
    {
        Frame();
    }
    const std::vector<uint32_t> drum = Shot();
    Save(drum, "hud_drum");
    MessageDrumOn = 0;
    const std::vector<uint32_t> noDrum = Shot();
    MessageDrumOn = 1;
    // Lines of text across the middle of the view, the middle band widest.
    const Changes lines = CountChanges(drum, noDrum, 30, 200, 580, 80);
    EXPECT_GT(lines.inside, width * height / 40);
    MessageDrumOn = 0;

    // A minute for the field to finish; a car still out on the track then crosses the line
    // after it, a second apart, the local car first.
    for (int i = 0; i < 60 * 60 && !AllPlayersFinished; ++i)
    {
        Frame();
    }
    uint32_t late = RaceClockMs;
    for (Player* p = ActivePlayerList; p; p = p->Next)
    {
        if (!p->HasFinished)
        {
            late += 1000;
            p->Timing.LapsCompleted = CurrentGame.Laps;
            p->Timing.LastLapTime = p->Timing.BestLapTime = static_cast<int32_t>(late);
            SetPlayerFinished(p, late);
        }
    }
    for (int i = 0; i < 30; ++i)
    {
        Frame();
    }
    const std::vector<uint32_t> results = Shot();
    Save(results, "hud_results");
    ExpectTextsApartAndOnScreen();
    ExpectResultRows(results);
}

INSTANTIATE_TEST_SUITE_P(TwoScreenSizes, RaceHudPixelTest,
                         ::testing::Values(ScreenSize{640, 480}, ScreenSize{1024, 768}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info)
                         {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });
} // namespace
