/*
 * Builds the end-of-race display in the HUD draw list, frame by frame: the place number that
 * shrinks into position, the results box and the table of finishers. The three public functions
 * share HudState. UpdateResultsTable moves ResultsSlide, which AddResultsBox reads so that box and
 * rows travel together, and it stores the DisplayedPosition that UpdateFinishingPlace prints.
 * ResultsShown decides for both box and table whether they appear. FinishTable is read in the
 * order it already has, with no sorting here, so the local player's place is its order among the
 * usable entries.
 */
#include "race/race_results.h"

#include "frontend/menus.h"
#include "frontend/text_table.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/hud_list.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_hud.h"
#include "race/start_data.h"
#include "render/bitmap_font.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float ROW_HEIGHT = 16.0f;
constexpr float FIRST_ROW_Y = 190.0f;
constexpr float SLIDE_SPEED = 2500.0f;
// The rows that fit between the heading and the bottom-line message at y 448: a full grid
// of cars would run the table off the screen and under the message.
constexpr int32_t ROWS_SHOWN = 16;

// Outside a championship the results stay in state 0 until the race ends.
int32_t ResultsState()
{
    return CurrentGame.GameType == GAME_TYPE_CHAMPIONSHIP ? Championship.ResultsState
                                                          : RESULTS_RACING;
}

bool ResultsShown(const Player* local)
{
    int32_t state = ResultsState();
    return local->HasFinished != 0 && state != RESULTS_GAVE_UP && state != RESULTS_DONE;
}

// Bounds the count to the size of FinishTable, since the table loop indexes that array with it; a
// negative count becomes 0.
int32_t EntryCount()
{
    int32_t n = StartData.EntryCount;
    return n < 0 ? 0 : n > FINISH_TABLE_ENTRIES ? FINISH_TABLE_ENTRIES : n;
}

int32_t RowCount()
{
    return EntryCount() < ROWS_SHOWN ? EntryCount() : ROWS_SHOWN;
}

// The digits sit eight to a row in cells of 32 by 64 texels on a 256-texel page, from row 128
// down, inset by one texel. Digit 9 gives u = 33/256 and v = 193/256.
void AddDigit(int32_t d, float x, float s, uint32_t colour)
{
    float u = static_cast<float>((d % 8) * 32 + 1) / 256.0f;
    float v = static_cast<float>((d / 8) * 64 + 129) / 256.0f;
    AddHudQuad(&RaceHudList, FONT_PAGE, HUD_BLEND_ALPHA, x, 0, s, 2 * s, u, v, 15.0f / 128,
               31.0f / 128, colour);
}

// A modified car is marked in the results as in the best times.
void RowName(const Player* p, char* out)
{
    bool modified = p->Slot >= 0 && p->Slot < StartData.EntryCount &&
                    p->Slot < MAX_START_GRID_ENTRIES && StartData.Grid[p->Slot].ModifiedCar;
    constexpr size_t SHOWN = 12;
    size_t n = 0;
    if (modified)
    {
        std::memcpy(out, "Cht:", 4);
        n = 4;
    }
    size_t name = strnlen(p->Name, sizeof p->Name);
    // At most 12 characters are shown, so the caller's buffer needs 13 bytes with the terminator;
    // the "Cht:" mark leaves 8 for the name.
    name = name < SHOWN - n ? name : SHOWN - n;
    std::memcpy(out + n, p->Name, name);
    out[n + name] = 0;
}
} // namespace

void AddResultsBox(const Player* local)
{
    if (ResultsShown(local))
    {
        // With 16 rows the height is 16 * 16 + 38 = 294, so the box, once fully down, ends at 154
        // + 294 = 448.
        AddHudBox(&RaceHudList, 216, 154 + HudState.ResultsSlide, 208,
                  16.0f * static_cast<float>(RowCount()) + 38.0f);
    }
}

void UpdateFinishingPlace(const Player* local)
{
    HudStateRecord& s = HudState;
    if (!local->HasFinished)
    {
        s.FinishNumberSize = 300.0f;
        return;
    }
    s.FinishNumberSize -= FrameTime * 500.0f;
    s.FinishNumberSize = s.FinishNumberSize < 32.0f ? 32.0f : s.FinishNumberSize;
    float size = s.FinishNumberSize;
    // The number fades in as it shrinks: size 300 gives alpha 0 and size 200 gives 100. Below 44
    // the formula has reached its limit of 255, so plain opaque white takes over.
    int32_t alpha = static_cast<int32_t>(300.0f - size);
    alpha = alpha > 255 ? 255 : alpha < 0 ? 0 : alpha;
    uint32_t colour = size < 44.0f ? 0xFFFFFFFFu : (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu;
    // A grid holds up to 300 cars: a place of 100 or more takes a third cell rather than
    // showing a place the player did not finish in.
    int32_t n = s.DisplayedPosition;
    n = n < 0 ? 0 : n > 999 ? 999 : n;
    const int32_t cells = n > 99 ? 3 : n > 9 ? 2 : 1;
    float x = 320.0f - static_cast<float>(cells) * size / 2.0f;
    // Digits go from the left: place 12 has two cells, so unit 10 draws 1, then unit 1 draws 2.
    for (int32_t unit = cells == 3 ? 100 : cells == 2 ? 10 : 1; unit > 0; unit /= 10)
    {
        AddDigit(n / unit % 10, x, size, colour);
        x += size;
    }
    static const float suffixUV[4][2] = {{0.25f, 0.75f}, {0.25f, 0.875f}, {0.375f, 0.75f},
                                         {0.375f, 0.875f}};
    int32_t k = n >= 1 && n <= 3 ? n - 1 : 3;
    AddHudQuad(&RaceHudList, FONT_PAGE, HUD_BLEND_ALPHA, x, 0.16f * size, size, size,
               suffixUV[k][0], suffixUV[k][1], 0.125f, 0.125f, colour);
    // Clearing the pointer keeps the next call from freeing the same camera again.
    if (RearViewCamera)
    {
        FreeCamera(RearViewCamera);
        RearViewCamera = nullptr;
    }
    if (PipCamera && CurrentGame.GameType != GAME_TYPE_BATTLE_TAG)
    {
        FreeCamera(PipCamera);
        PipCamera = nullptr;
    }
}

void UpdateResultsTable(const Player* local)
{
    HudStateRecord& s = HudState;
    if (!ResultsShown(local))
    {
        s.ResultsSlide = -480.0f;
        return;
    }
    float y = std::floor(s.ResultsSlide) + FIRST_ROW_Y;
    int32_t k = 0;
    // The ticks are widened to 64 bits before the multiplication, which could overflow 32 bits; a
    // zero tick rate gives 0 instead of a division by zero.
    uint64_t ms = TicksPerSecond ? static_cast<uint64_t>(CurrentTicks) * 1000 / TicksPerSecond : 0;
    for (int32_t i = 0; i < EntryCount(); ++i)
    {
        const FinishEntry& e = FinishTable[i];
        // An entry without a time or a player takes no row: k stays put while i moves on.
        if (e.Time == 0 || !e.FinishedPlayer)
        {
            continue;
        }
        if (k == 0)
        {
            int id = CurrentGame.GameType == GAME_TYPE_BATTLE_TAG ? 321 : 322;
            AddHudText(&RaceHudList, HUD_TEXT_8X16, 218, y - 2 * ROW_HEIGHT, 0xFF00FFFFu,
                       TextTable[id] ? TextTable[id] : "");
        }
        uint32_t g = 255;
        if (e.FinishedPlayer == local)
        {
            // The local player's row pulses between 128 and 256, and 256 is cut to 255 because g
            // must fit one byte of the colours built from it.
            float pulse = 192.0f + 64.0f * std::sin(static_cast<float>(ms) / 200.0f);
            g = pulse > 255.0f ? 255u : static_cast<uint32_t>(pulse);
            s.DisplayedPosition = k + 1;
        }
        if (k >= ROWS_SHOWN)
        {
            // Counted on, for the finishing place of a player below the last row shown.
            ++k;
            continue;
        }
        float rowY = y + static_cast<float>(k) * ROW_HEIGHT;
        char text[32];
        PutHudNumber(text, static_cast<uint64_t>(i + 1), 2);
        AddHudText(&RaceHudList, HUD_TEXT_8X16, 218, rowY, g * 0x01010101u, text);
        PutHudTime(text, e.Time);
        AddHudText(&RaceHudList, HUD_TEXT_8X16, 346, rowY, g * 0x01010101u, text);
        RowName(e.FinishedPlayer, text);
        AddHudText(&RaceHudList, HUD_TEXT_8X16, 242, rowY, (g << 24) | g * 0x0101u, text);
        ++k;
    }
    // The slide moves after the rows are placed, so a change shows from the next call. Closing
    // does not hide the table outright; it rides back up to -480.
    if (IsMenuOpen(&GlobalMenuState) || ResultsState() == RESULTS_DIALOG || ResultsState() == RESULTS_COUNTING)
    {
        s.ResultsSlide -= FrameTime * SLIDE_SPEED;
        s.ResultsSlide = s.ResultsSlide < -480.0f ? -480.0f : s.ResultsSlide;
    }
    else
    {
        s.ResultsSlide += FrameTime * SLIDE_SPEED;
        s.ResultsSlide = s.ResultsSlide > 0.0f ? 0.0f : s.ResultsSlide;
    }
}
