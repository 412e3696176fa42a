/*
 * Puts the standings table, or the line for a failed try, into the race HUD list once a cup race
 * has ended. Boxes and texts are added by separate calls that make the same choice from the
 * results state and the local player's place. Both read ChampionshipSlide, which runs from -640 to
 * 0 to bring the display in, on to 640 to take it out, and back to -640 when neither part shows.
 * The two draw functions also move the slide, so they belong once in each frame.
 */
#include "race/championship_display.h"

#include "frontend/text_table.h"
#include "race/championship.h"
#include "race/hud_list.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/start_data.h"
#include "shell/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

float ChampionshipSlide = -640.0f;

namespace
{
// Units per second: the 640 from hidden to rest take about a quarter of a second.
constexpr float SLIDE_SPEED = 2500.0f;
constexpr float HIDDEN = -640.0f;
constexpr uint32_t HEADING_COLOUR = 0xFF00FFFFu;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t PLACE_COLOUR = 0xFF00FF00u;
constexpr uint32_t POINTS_COLOUR = 0xFFFFFF00u;
constexpr uint32_t ADDED_COLOUR = 0xFFFF0000u;
constexpr float COLUMN = 56.0f;

float Length(const char* text)
{
    return static_cast<float>(std::strlen(text));
}

void AddText(float x, float y, uint32_t colour, const char* text)
{
    AddHudText(&RaceHudList, HUD_TEXT_8X16, x, y, colour, text);
}

bool InChampionship()
{
    return CurrentGame.GameType == GAME_TYPE_CHAMPIONSHIP;
}

// The index of the cup race just run, kept inside the standings.
int32_t RaceJustRun()
{
    int32_t r = ChampionshipRaceIndex;
    // Held to 0 to 4, because the result indexes Places in a standings row.
    return r < 0 ? 0 : r >= CUP_MAX_RACES ? CUP_MAX_RACES - 1 : r;
}

bool LastRaceOfCup()
{
    int32_t cup = ChampionshipCup;
    // The cup is checked before it indexes CupTable. In a cup of 4 races, index 3 is the last one.
    return cup >= 1 && cup <= CUP_COUNT && RaceJustRun() + 1 == CupTable[cup].RaceCount;
}

int HeadingText(int line)
{
    return (LastRaceOfCup() ? 306 : 304) + line;
}

bool ShowsTable(const Player* local)
{
    int32_t state = Championship.ResultsState;
    return InChampionship() && (state == RESULTS_COUNTING || state == RESULTS_DONE) &&
           local->Place >= 0 && local->Place < 3;
}

// The driver has a place once finished or once the try was given up.
bool ShowsQualifyFailed(const Player* local)
{
    int32_t state = Championship.ResultsState;
    bool driverPlaced = PlayerTable && (PlayerTable[0].HasFinished ||
                                        PlayerTable[0].Place == CHAMPIONSHIP_GAVE_UP_PLACE);
    return InChampionship() && (state == RESULTS_DIALOG || state == RESULTS_DONE) &&
           local->Place >= 3 && driverPlaced;
}

// Towards the target, never past it.
void Slide(float target)
{
    // The slide only grows here, so a new entrance depends on UpdateChampionshipDisplay setting it
    // back to HIDDEN. A frame of 0.02 s moves it 50 units.
    float step = FrameTime * SLIDE_SPEED;
    if (ChampionshipSlide < target)
    {
        ChampionshipSlide = ChampionshipSlide + step > target ? target : ChampionshipSlide + step;
    }
}

float CentredLessSlide(const char* text)
{
    // Subtracting the slide makes the headings come in from the right while the table comes from
    // the left. A 20-character text starts at 888 with the slide at -640 and rests at 248.
    return (640.0f - 8.0f * Length(text)) / 2.0f - std::trunc(ChampionshipSlide) + 8.0f;
}

int32_t RowCount()
{
    int32_t n = StartData.EntryCount;
    return n < 0 ? 0 : n > CHAMPIONSHIP_FIELD_SIZE ? CHAMPIONSHIP_FIELD_SIZE : n;
}

const char* PlaceSuffix(int32_t place)
{
    return TextOrEmpty(place >= 0 && place <= 2 ? 300 + place : 303);
}
} // namespace

void AddChampionshipBoxes(const Player* local)
{
    if (ShowsTable(local))
    {
        float r = static_cast<float>(RaceJustRun());
        // Each further race adds a 56-wide column, and the box grows 28 to either side: the first
        // race gives x 196 and width 260, the third x 140 and width 372. The table's texts start 4
        // units inside it.
        AddHudBox(&RaceHudList, (400.0f - COLUMN * r) / 2.0f - 4.0f + ChampionshipSlide, 172,
                  COLUMN * r + 260.0f, 168);
        float n =
            std::fmax(Length(TextOrEmpty(HeadingText(0))), Length(TextOrEmpty(HeadingText(1))));
        AddHudBox(&RaceHudList, (640.0f - 8.0f * n) / 2.0f + 4.0f - ChampionshipSlide, 96,
                  8.0f * n + 8.0f, 40);
    }
    else if (ShowsQualifyFailed(local))
    {
        float n = Length(TextOrEmpty(308));
        AddHudBox(&RaceHudList, (640.0f - 8.0f * n) / 2.0f + 4.0f - ChampionshipSlide, 96,
                  8.0f * n + 8.0f, 24);
    }
}

void UpdateChampionshipDisplay(const Player* local)
{
    if (ShowsTable(local))
    {
        DrawChampionshipTable();
    }
    else if (ShowsQualifyFailed(local))
    {
        DrawQualifyFailed();
    }
    else
    {
        ChampionshipSlide = HIDDEN;
    }
}

void DrawChampionshipTable()
{
    int32_t r = RaceJustRun();
    float left = static_cast<float>((400 - 56 * r) / 2 + static_cast<int32_t>(ChampionshipSlide));
    float points = left + 56.0f * static_cast<float>(r + 1);
    char text[32];
    AddText(left, 176, HEADING_COLOUR, TextOrEmpty(290));
    for (int32_t i = 0; i <= r; ++i)
    {
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(i + 1));
        AddText(left + 152.0f + COLUMN * static_cast<float>(i), 176, HEADING_COLOUR, text);
    }
    // Four units per letter is half its width, which centres the word at points + 156.
    AddText(points + 128.0f + 28.0f - 4.0f * Length(TextOrEmpty(310)), 176, HEADING_COLOUR,
            TextOrEmpty(310));

    for (int32_t s = 0; s < RowCount(); ++s)
    {
        const ChampionshipStanding& row = SortedStandings[s];
        float y = 208.0f + 16.0f * static_cast<float>(s);
        // A row whose player index fits no record still shows its points, with an empty name.
        const Player* p = PlayerTable && row.PlayerIndex >= 0 && row.PlayerIndex < PLAYER_TABLE_SIZE
                              ? &PlayerTable[row.PlayerIndex]
                              : nullptr;
        std::snprintf(text, sizeof text, "%.15s", p ? p->Name : "");
        AddText(left, y, WHITE, text);
        for (int32_t u = 0; u <= r; ++u)
        {
            std::snprintf(text, sizeof text, "%ld%s", static_cast<long>(row.Places[u] + 1),
                          PlaceSuffix(row.Places[u]));
            AddText(left + 144.0f + COLUMN * static_cast<float>(u), y, PLACE_COLOUR, text);
        }
        // At least two digits: 7 points show as 07.
        std::snprintf(text, sizeof text, "%2.2ld", static_cast<long>(row.Points));
        AddText(points + 148.0f, y, POINTS_COLOUR, text);
        // The figure for the points still to add vanishes once they reach 0.
        if (row.PointsToAdd != 0)
        {
            std::snprintf(text, sizeof text, "+%ld", static_cast<long>(row.PointsToAdd));
            AddText(points + 172.0f, y, ADDED_COLOUR, text);
        }
    }
    for (int line = 0; line < 2; ++line)
    {
        const char* heading = TextOrEmpty(HeadingText(line));
        AddText(CentredLessSlide(heading), 100.0f + 16.0f * static_cast<float>(line), WHITE,
                heading);
    }
    // Moved only after the texts are placed, so boxes already added for this frame share their
    // offset.
    Slide(Championship.ResultsState == RESULTS_COUNTING ? 0.0f : 640.0f);
}

void DrawQualifyFailed()
{
    const char* text = TextOrEmpty(308);
    AddText(CentredLessSlide(text), 100, WHITE, text);
    Slide(Championship.ResultsState == RESULTS_DIALOG ? 0.0f : 640.0f);
}
