/*
 * Checks the table that turns each 15-bit colour into a sepia tone, and the background colour that
 * depends on it in old film mode. Channels and Index convert between a packed colour and its three
 * 5-bit parts, so tests can look up entries by colour and judge them by brightness. The BuiltTable
 * fixture builds the global table before each of its tests and frees it afterwards; the final test
 * works without the fixture and needs the table to be absent when it starts.
 */
#include "shell/colour_table.h"

#include "render/display_device.h"
#include "render/render_settings.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Rgb
{
    int r, g, b;
};

// Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4; bit 15 is dropped. 0x7FB7 splits into
// 31, 29, 23.
Rgb Channels(uint16_t c)
{
    return Rgb{c >> 10 & 0x1F, c >> 5 & 0x1F, c & 0x1F};
}

// The reverse of Channels. Parts must be 0 to 31, or they spill into their neighbour's bits.
uint16_t Index(int r, int g, int b)
{
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}

// Brightness of a 15-bit colour, 0 to 1.
float Brightness(Rgb c)
{
    // The weights add up to 1, so dividing by 31 makes white exactly the top of the range, apart
    // from rounding.
    return (0.299f * c.r + 0.587f * c.g + 0.114f * c.b) / 31.0f;
}

struct BuiltTable : ::testing::Test
{
    SavedGlobals saved;

    void SetUp() override
    {
        saved.Keep(RenderSettings);
        saved.Keep(DisplayState);
        BuildColourTable();
        // A fatal failure here keeps the test body from running and indexing a null table.
        ASSERT_NE(ColourTable, nullptr);
    }

    void TearDown() override
    {
        FreeColourTable();
    }
};
} // namespace

TEST_F(BuiltTable, ProbeColoursTakeTheSepiaOfTheirBrightness)
{
    // Only brightness picks the tone: {12, 20, 5} weighs 3.588 + 11.74 + 0.57 = 15.898, close
    // enough to the 16 of mid grey to share its entry.
    struct Probe
    {
        const char* name;
        Rgb colour;
        uint16_t expected;
    } probes[] = {
        {"black", {0, 0, 0}, 0x0820},
        {"white", {31, 31, 31}, 0x7FB7},
        {"dark grey", {8, 8, 8}, 0x3502},
        {"mid grey", {16, 16, 16}, 0x5607},
        {"light grey", {24, 24, 24}, 0x6EEE},
        {"a colour as bright as mid grey", {12, 20, 5}, 0x5607},
        {"red", {31, 0, 0}, 0x3943},
        {"green", {0, 31, 0}, 0x5E49},
        {"blue", {0, 0, 31}, 0x1C81},
        {"yellow", {31, 31, 0}, 0x7753},
        {"cyan", {0, 31, 31}, 0x6AAC},
        {"magenta", {31, 0, 31}, 0x49A5},
    };
    for (const Probe& p : probes)
    {
        EXPECT_EQ(ColourTable[Index(p.colour.r, p.colour.g, p.colour.b)], p.expected) << p.name;
    }
}

// Every entry is a warm tone (red over green over blue), about as bright as its colour, and a
// brighter colour never gets a darker tone.
TEST_F(BuiltTable, EveryColourBecomesASepiaToneOfItsBrightness)
{
    std::vector<int> order(COLOUR_TABLE_SIZE);
    for (int i = 0; i < COLOUR_TABLE_SIZE; ++i)
    {
        order[i] = i;
        Rgb in = Channels(static_cast<uint16_t>(i));
        Rgb out = Channels(ColourTable[i]);
        ASSERT_EQ(ColourTable[i] & 0x8000, 0) << i;
        ASSERT_TRUE(out.r >= out.g && out.g >= out.b) << i;
        // 0.08 is about two and a half steps of the 31. Black needs some of that, as its tone 2,
        // 1, 0 has a brightness of about 0.04.
        ASSERT_NEAR(Brightness(out), Brightness(in), 0.08f) << i;
    }
    auto weight = [](int i)
    {
        Rgb c = Channels(static_cast<uint16_t>(i));
        return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return weight(a) < weight(b); });
    // Comparing neighbours in brightness order is enough: if no channel falls from one entry to
    // the next, none falls between any two.
    for (int k = 1; k < COLOUR_TABLE_SIZE; ++k)
    {
        Rgb before = Channels(ColourTable[order[k - 1]]);
        Rgb after = Channels(ColourTable[order[k]]);
        ASSERT_TRUE(after.r >= before.r && after.g >= before.g && after.b >= before.b)
            << order[k - 1] << " then " << order[k];
    }
}

TEST_F(BuiltTable, OldFilmBackgroundTakesTheSepiaColour)
{
    // In this mode the colour goes through the table and each 5-bit part is shifted up by 3, so 29
    // becomes 0xE8 and the low three bits stay 0.
    RenderSettings.OldFilmMode = 1;
    SetBackgroundColour(0x00FFFFFF);
    EXPECT_EQ(DisplayState.BackgroundColour, 0x00F8E8B8u); // 31, 29, 23 widened
    SetBackgroundColour(0x00000000);
    EXPECT_EQ(DisplayState.BackgroundColour, 0x00100800u); // 2, 1, 0
    // With the mode off the table is bypassed, and white keeps all its bits.
    RenderSettings.OldFilmMode = 0;
    SetBackgroundColour(0x00FFFFFF);
    EXPECT_EQ(DisplayState.BackgroundColour, 0x00FFFFFFu);
    DisplayState.BackgroundColour = 0;
}

TEST(ColourTable, IsNoneUntilBuiltAndAfterFreeing)
{
    EXPECT_EQ(ColourTable, nullptr);
    BuildColourTable();
    ASSERT_NE(ColourTable, nullptr);
    uint16_t* first = ColourTable;
    BuildColourTable(); // a second build keeps the one table
    EXPECT_EQ(ColourTable, first);
    FreeColourTable();
    EXPECT_EQ(ColourTable, nullptr);
    // Freeing twice must be harmless and leave the pointer null.
    FreeColourTable();
    EXPECT_EQ(ColourTable, nullptr);
}
