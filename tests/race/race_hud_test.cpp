// What the in-race display shows for given race states, and how its timers run.
#include "frontend/menus.h"
#include "frontend/pause_menu.h"
#include "objects/weapons.h"
#include "race/centre_message.h"
#include "race/hud_list.h"
#include "race/player_fixture.h"
#include "race/race_clock.h"
#include "race/best_times.h"
#include "race/race_hud.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs the in-race display without a screen. The fixture makes a local player and a rival and puts
// the race globals into a known state. A test then sets fields through State, the players or the
// globals, calls BuildRaceHud, and looks up the resulting items in RaceHudList by exact position
// or text. Timers and fades advance by FrameTime on a build, so tests pass time by building
// repeatedly. The last two tests call UpdateRaceHud instead, which first takes its figures from
// the players, the race clock and the best times table.
class RaceHudTest : public PlayerTableTest
{
protected:
    Player* local = nullptr;
    Player* rival = nullptr;

    void SetUp() override
    {
        PlayerTableTest::SetUp();
        // Globals go to saved before anything below overwrites them. A test that changes a further
        // global has to keep it itself, as the speed test does with the car body.
        saved.Keep(CurrentGame);
        saved.Keep(HudCars);
        saved.Keep(HudState);
        saved.Keep(HudRecordTime);
        saved.Keep(HudGhostLapTime);
        saved.Keep(HudRaceClockMs);
        saved.Keep(HudTrackLength);
        saved.Keep(AllPlayersFinished);
        saved.Keep(CentreMessage);
        saved.Keep(FrameTime);
        saved.Keep(CountdownTime);
        saved.Keep(CurrentTicks);
        saved.Keep(TicksPerSecond);
        saved.Keep(SpeedUnits);
        saved.Keep(GlobalMenuState);
        saved.Keep(RaceHudList);
        saved.Keep(RegistrySettings);
        saved.Keep(ShowRing);
        saved.Keep(StarList);
        saved.Keep(BattleTagObject);
        ResetRaceHud();
        CentreMessage = {};
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.Laps = 3;
        CurrentGame.Pickups = 1;
        CurrentGame.Paused = 0;
        CurrentGame.Mirrored = 0;
        CurrentGame.Reversed = 0;
        CurrentGame.LevelIndex = 0;
        // Fifty builds make one second. The frame counts and per-frame steps expected below rest
        // on this value, except where a test sets its own.
        FrameTime = 0.02f;
        CountdownTime = 0;
        CurrentTicks = 0;
        TicksPerSecond = 1000;
        InitMenuState(&GlobalMenuState);
        ShowRing = 0;
        BattleTagObject = nullptr;
        RegistrySettings.ShowFPS = 0;
        local = Create(PLAYER_TYPE_LOCAL);
        rival = Create(PLAYER_TYPE_COMPUTER);
        // A failed assertion here also stops the test body from running, so the tests may use both
        // pointers unchecked.
        ASSERT_TRUE(local && rival);
        LocalPlayer = local;
        std::strcpy(local->Name, "Me");
        std::strcpy(rival->Name, "Rival");
    }

    // Returns a reference into HudCars, indexed by the player's slot, so assigning through it
    // changes what the next build reads.
    HudCarState& State(Player* p)
    {
        return HudCars[p->Slot];
    }

    // Tries the small font first, then the large one, so a test need not know which of them a text
    // uses. Nothing at the position gives an empty string, which is how tests assert that a text
    // is absent. The coordinates must match exactly.
    std::string TextAt(float x, float y)
    {
        const HudItem* item = FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, x, y);
        if (!item)
        {
            item = FindHudItemAt(&RaceHudList, HUD_TEXT_12X24, x, y);
        }
        return item ? item->Text : "";
    }

    bool Shows(const char* text)
    {
        return FindHudText(&RaceHudList, text) != nullptr;
    }

    // Counts rather than finds, because two quads can share a position, as the two icons of a
    // spinning roulette do.
    int QuadsAt(float x, float y)
    {
        int n = 0;
        for (int i = 0; i < RaceHudList.Count; ++i)
        {
            const HudItem& item = RaceHudList.Items[i];
            n += item.Kind == HUD_QUAD && item.X == x && item.Y == y;
        }
        return n;
    }

    // Places count from 0, so place 0 is the winner. The player's fields and the finish table are
    // set together to agree. An earlier entry for the same player is left in the table, so a test
    // that moves a player must clear it.
    void Finish(Player* p, uint32_t ms, int32_t place)
    {
        p->HasFinished = 1;
        p->FinishTime = ms;
        p->Place = place;
        FinishTable[place] = {ms, p};
    }
};

// The lap shown is the laps done plus one, so 1 done of 3 reads "2/3". Texts on the right end at x
// 624: a nine-character time starts at 624 - 72 = 552. After the finish the running lap's block
// goes and the race time moves up from y 136 to 96.
TEST_F(RaceHudTest, LapsRaceTimeAndPositionFollowTheRace)
{
    struct Case
    {
        const char* name;
        int32_t lapsDone;
        bool finished;
        const char* laps;
        const char* lapTimeLabel; // "" none
        float raceTimeY;
    };
    const Case cases[] = {
        {"lap 2 of 3", 1, false, "2/3", "Lap", 136},
        {"last lap", 2, false, "3/3", "Lap", 136},
        {"finished", 3, true, "FINISHED", "", 96},
        {"finished, a lap counted past the race's", 4, true, "FINISHED", "", 96},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetRaceHud();
        local->HasFinished = 0;
        State(local).LapsDone = c.lapsDone;
        State(local).CurrentLapTime = 61234;
        State(rival).LapsDone = 2;
        State(rival).LapFraction = 0.5f;
        HudRaceClockMs = 125007;
        if (c.finished)
        {
            Finish(local, 190001, 0);
        }
        BuildRaceHud();
        EXPECT_EQ(TextAt(16, 16), "Lap");
        EXPECT_EQ(TextAt(16, 32), c.laps);
        EXPECT_EQ(TextAt(624 - 8 * 3, 96), c.lapTimeLabel);
        if (!c.finished)
        {
            EXPECT_EQ(TextAt(552, 112), "01:01:234");
            EXPECT_EQ(TextAt(552, 152), "02:05:007");
        }
        else
        {
            // The player's own finish time, 190001 ms, is shown here, not the race clock, which
            // still holds 125007.
            EXPECT_EQ(TextAt(552, 112), "03:10:001");
        }
        EXPECT_EQ(TextAt(624 - 8 * 4, c.raceTimeY), "Race");
    }
}

// LapFraction is the part of the lap still to go, so progress is LapsDone minus LapFraction: the
// rival has 2 - 0.5 = 1.5 and the third car 1 - 0.25 = 0.75.
TEST_F(RaceHudTest, ThePositionCountsTheCarsAheadAndNamesTheNearestOnEachSide)
{
    Player* third = Create(PLAYER_TYPE_COMPUTER);
    std::strcpy(third->Name, "Third");
    HudTrackLength = 2000.0f;
    // Progress: me 1.0, rival 1.5 (ahead), third 0.75 (behind).
    State(local).LapsDone = 1;
    State(rival).LapsDone = 2;
    State(rival).LapFraction = 0.5f;
    State(third).LapsDone = 1;
    State(third).LapFraction = 0.25f;
    BuildRaceHud();
    EXPECT_EQ(TextAt(16, 392), "2");
    EXPECT_EQ(TextAt(28, 392), "nd");
    // The rival leads by 0.5 lap of 2000 units, which is 1000 units or 5 m, so 200 units make a
    // metre. A car ahead gets a minus sign. The third car is 500 units behind, and its 2.5 m is
    // cut to 2.
    EXPECT_EQ(TextAt(16, 432), "-5m");
    EXPECT_EQ(TextAt(72, 432), "Rival");
    EXPECT_EQ(TextAt(16, 448), "+2m");
    EXPECT_EQ(TextAt(72, 448), "Third");
    EXPECT_EQ(AllPlayersFinished, 0);
}

TEST_F(RaceHudTest, PositionsPastNineMoveTheSuffixAndTakeTh)
{
    struct Case
    {
        int32_t place;
        const char* digits;
        float suffixX;
        const char* suffix;
    };
    // The suffix follows the digits, which are 12 wide: 16 + 12 = 28 for one digit, 40 for two and
    // 52 for three. Places are stored from 0 and shown from 1.
    const Case cases[] = {{0, "1", 28, "st"}, {1, "2", 28, "nd"}, {2, "3", 28, "rd"},
                          {3, "4", 28, "th"}, {10, "11", 40, "th"}, {11, "12", 40, "th"},
                          {148, "149", 52, "th"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.digits);
        ResetRaceHud();
        Finish(local, 1000, c.place);
        BuildRaceHud();
        EXPECT_EQ(TextAt(16, 392), c.digits);
        EXPECT_EQ(TextAt(c.suffixX, 392), c.suffix);
        // Empties the entry, since the next case finishes the same player in another place and
        // would otherwise leave him in the table twice.
        FinishTable[c.place] = {};
    }
}

// Comparing a lookup with a flag tests both directions: an element must appear in its own game
// types and be missing from the others. There is no reset between the cases, so a build must also
// drop the items of the build before it.
TEST_F(RaceHudTest, EachGameTypeShowsItsOwnElements)
{
    struct Case
    {
        int32_t type;
        bool laps, lastLap, raceTime, tagTime, position, panel;
    };
    const Case cases[] = {
        {GAME_TYPE_SINGLE_RACE, true, true, true, false, true, true},
        {GAME_TYPE_CHAMPIONSHIP, true, true, true, false, true, true},
        {GAME_TYPE_TIME_TRIAL, false, true, false, false, true, true},
        {GAME_TYPE_BATTLE_TAG, false, false, false, true, true, true},
        {GAME_TYPE_PRACTICE, false, false, false, false, false, false},
        {GAME_TYPE_STUNT_ARENA, false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CurrentGame.GameType = c.type;
        BuildRaceHud();
        EXPECT_EQ(TextAt(16, 16) == "Lap", c.laps);
        EXPECT_EQ(TextAt(624 - 8 * 8, 16) == "Last Lap", c.lastLap);
        EXPECT_EQ(TextAt(624 - 8 * 4, 136) == "Race", c.raceTime);
        EXPECT_EQ(TextAt(624 - 8 * 4, 16) == "time", c.tagTime);
        EXPECT_EQ(TextAt(16, 392) != "", c.position);
        EXPECT_EQ(FindHudItemAt(&RaceHudList, HUD_BOX, 12, 428) != nullptr, c.panel);
    }
}

TEST_F(RaceHudTest, WrongWayShowsOnlyAfterASecondAndBlinksUnlessPausedOrFinished)
{
    // Quarter-second frames are exact in floating point, so three builds give 0.75 s and the
    // fourth reaches the full second without rounding.
    FrameTime = 0.25f;
    State(local).WrongWay = 1;
    CurrentTicks = 256; // blink on
    for (int i = 0; i < 3; ++i)
    {
        BuildRaceHud();
    }
    EXPECT_EQ(HudState.WrongWayShown, 0) << "0.75 s";
    BuildRaceHud();
    EXPECT_EQ(HudState.WrongWayShown, 1);
    EXPECT_EQ(QuadsAt(288, 16), 1);

    struct Case
    {
        const char* name;
        uint32_t ticks;
        int32_t paused;
        uint32_t countdown;
        int shown;
    };
    // WrongWayShown stays set through these cases; what changes is whether the sign is drawn. The
    // blink follows bit 256 of the tick count, which is clear at 0 and set at both 256 and 768.
    const Case cases[] = {
        {"blink off", 0, 0, 0, 0},
        {"paused", 256, 1, 0, 0},
        {"countdown", 256, 0, 1500, 0},
        {"blink on", 256 + 512, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurrentTicks = c.ticks;
        CurrentGame.Paused = c.paused;
        CountdownTime = c.countdown;
        BuildRaceHud();
        EXPECT_EQ(QuadsAt(288, 16), c.shown);
    }
    // Turning round: the sign stays until the two have agreed for a second.
    State(local).WrongWay = 0;
    CurrentGame.Paused = 0;
    CountdownTime = 0;
    // This build comes 0.25 s after the car turned round, short of the second needed, so the
    // sign's state has not changed yet.
    BuildRaceHud();
    EXPECT_EQ(HudState.WrongWayShown, 1);
}

// The argument packs a sequence number in the high 16 bits and an icon in the low 16. A sign is
// accepted when its number equals the player's DirectionSignCounter, which then goes up by one.
// Signs met too early or a second time are therefore ignored.
TEST_F(RaceHudTest, DirectionSignsShowInOrderOncePerLapAndFadeOut)
{
    ShowDirectionSign(local, (1 << 16) | 4); // counter is 0: ignored
    EXPECT_EQ(State(local).SignTimer, 0);
    ShowDirectionSign(local, (0 << 16) | 4);
    EXPECT_EQ(local->DirectionSign, 4);
    EXPECT_EQ(State(local).SignTimer, 640);
    ShowDirectionSign(local, (0 << 16) | 5); // already counted
    EXPECT_EQ(local->DirectionSign, 4);
    ShowDirectionSign(local, (1 << 16) | 11); // counts, shows nothing new
    EXPECT_EQ(local->DirectionSignCounter, 2);
    EXPECT_EQ(local->DirectionSign, 4);

    BuildRaceHud();
    // The pointer leads into RaceHudList, which the next build refills, so the item is checked
    // before building again.
    const HudItem* sign = FindHudItemAt(&RaceHudList, HUD_QUAD, 288, 16);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->Colour >> 24, 0u) << "fades in from 640";
    EXPECT_EQ(State(local).SignTimer, 640 - 14);
    int frames = 1;
    // The count starts at 1 for the build above. At 14 a frame, 640 runs out in 46 frames, or 0.92
    // s, within the tolerance. The limit of 200 ends the loop if the timer should stop falling.
    while (State(local).SignTimer != 0 && frames < 200)
    {
        BuildRaceHud();
        ++frames;
    }
    EXPECT_NEAR(frames * FrameTime, 0.9f, 0.03f);
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(288, 16), 0);

    // An icon outside the table is skipped.
    local->DirectionSign = 40;
    State(local).SignTimer = 300;
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(288, 16), 0);
}

TEST_F(RaceHudTest, RevLightsRiseFastFallSlowAndNeverDivideByZero)
{
    struct Case
    {
        float revs, topEnd;
        int32_t levels[7];
    };
    // With a top end of 1, light i takes the revs minus i, held between 0 and 1, times 1024. Revs
    // of 2.3 fill two lights and give the third 0.3 x 1024 = 307. Negative revs count by their
    // size, and a top end of 0 leaves the lights dark.
    const Case cases[] = {
        {2.3f, 1.0f, {1024, 1024, 307, 0, 0, 0, 0}},
        {-7.5f, 1.0f, {1024, 1024, 1024, 1024, 1024, 1024, 1024}},
        {5.0f, 0.0f, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.revs);
        ResetRaceHud();
        State(local).EngineRevs = c.revs;
        State(local).TopEnd = c.topEnd;
        // A full rise at 80 a frame takes 13 frames, so 200 leave the levels settled. They move in
        // whole steps and need not land on 307 exactly, hence the tolerance of 41.
        for (int i = 0; i < 200; ++i)
        {
            BuildRaceHud();
        }
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_NEAR(HudState.RevLightLevels[i], c.levels[i], 41) << i;
        }
    }
    // 4 x 20 up per frame, 20 down.
    State(local).EngineRevs = 1.0f;
    // The last case left the lights dark, so the first build starts from 0 and gives exactly 80.
    State(local).TopEnd = 1.0f;
    BuildRaceHud();
    EXPECT_EQ(HudState.RevLightLevels[0], 80);
    // Twenty more steps of 80 would pass 1024, so this also checks that the level stops there.
    for (int i = 0; i < 20; ++i)
    {
        BuildRaceHud();
    }
    EXPECT_EQ(HudState.RevLightLevels[0], 1024);
    State(local).EngineRevs = 0.0f;
    BuildRaceHud();
    EXPECT_EQ(HudState.RevLightLevels[0], 1024 - 20);
}

TEST_F(RaceHudTest, SpeedIsShownInTheChosenUnits)
{
    saved.Keep(*local->CarBody);
    local->CarBody->Body.Velocity = {0, 0, 900};
    struct Case
    {
        int32_t units;
        const char* value;
        const char* label;
        bool scaled;
    };
    // The value is padded to four characters. Scaled units multiply by ten before the fraction is
    // cut, so about 16.2 kph reads 16 and then 162, not 160. An unknown unit such as 9 is shown
    // like unit 0.
    const Case cases[] = {{0, "  10", "mph", false}, {1, " 100", "mph", true},
                          {2, "  91", "fpm", false}, {3, "  16", "kph", false},
                          {4, " 162", "kph", true},  {9, "  10", "mph", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.units);
        SpeedUnits = c.units;
        BuildRaceHud();
        EXPECT_EQ(TextAt(560, 448), c.value);
        EXPECT_EQ(TextAt(600, 448), c.label);
        EXPECT_EQ(Shows("SCALED"), c.scaled);
    }
}

// A held weapon shows when its count is above 0, whatever HeldWeapon says: with the count at 0 and
// the spin over, HeldWeapon is still 3 but no icon is drawn.
TEST_F(RaceHudTest, TheHeldWeaponShowsItsIconOrTheSpinningRoulette)
{
    local->HeldWeapon = 3;
    local->HeldWeaponCount = 2;
    BuildRaceHud();
    ASSERT_EQ(QuadsAt(32, 72), 1);
    EXPECT_EQ(FindHudItemAt(&RaceHudList, HUD_QUAD, 32, 72)->Colour, 0xFFFFFFFFu);

    local->HeldWeaponCount = 0;
    local->PickupSpinTime = 1.0f;
    local->SpinDisplayValue = 11.5f;
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(32, 72), 2) << "icon 11 and the next, icon 0";

    // With twelve icons, 50 wraps round to icon 2. It is a whole number, so one icon fills the
    // window, where 11.5 stood between two.
    local->SpinDisplayValue = 50.0f; // outside the table: taken round it
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(32, 72), 1);
    local->PickupSpinTime = 0.0f;
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(32, 72), 0);
    EXPECT_EQ(QuadsAt(16, 56), 1) << "the frame stays";

    // A weapon number outside the icon table draws no icon, even with a count of 1.
    local->HeldWeapon = 77;
    local->HeldWeaponCount = 1;
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(32, 72), 0);
    // Turning pickups off removes the frame too, not just the icon inside it.
    CurrentGame.Pickups = 0;
    BuildRaceHud();
    EXPECT_EQ(QuadsAt(16, 56), 0);
}

TEST_F(RaceHudTest, ACentreMessageOfLowerPriorityWaitsAndTheMessageFades)
{
    // Priority 10 outranks 1, so the second message leaves the first in place while that one is
    // running.
    ShowCentreMessage("Press Pause", " to continue", 0xFFFFFF, 0x00FF00, 10, 2.0f);
    ShowCentreMessage("1st", " Rival", 0xFF0000, 0xFF0000, 1, 2.0f);
    EXPECT_STREQ(CentreMessage.First, "Press Pause");
    BuildRaceHud();
    const HudItem* first = FindHudText(&RaceHudList, "Press Pause");
    ASSERT_NE(first, nullptr);
    // Both parts are centred as one line: 11 + 12 characters of 8 pixels are 184 wide, so the line
    // starts at 228 and the second part at 228 + 88 = 316.
    EXPECT_EQ(first->X, (640 - 8 * 23) / 2);
    EXPECT_EQ(first->Y, 448);
    // The alpha is 0.02 / 0.5 x 255 = 10.2, cut to 10, and the second part has the same 0x0A in
    // its top byte.
    EXPECT_EQ(first->Colour >> 24, 10u) << "0.02 s into the half-second fade";
    const HudItem* second = FindHudText(&RaceHudList, " to continue");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->X, first->X + 8 * 11);
    EXPECT_EQ(second->Colour, 0x0A00FF00u);
    for (int i = 0; i < 49; ++i)
    {
        BuildRaceHud();
    }
    EXPECT_EQ(FindHudText(&RaceHudList, "Press Pause")->Colour >> 24, 255u);
    // With the 50 builds before, these make 105, or 2.1 s. The extra tenth covers rounding in the
    // sum of the frame times, and the time left must stop at exactly 0.
    for (int i = 0; i < 55; ++i)
    {
        BuildRaceHud();
    }
    EXPECT_EQ(CentreMessage.TimeLeft, 0.0f);
    BuildRaceHud();
    EXPECT_FALSE(Shows("Press Pause"));
    // The same low-priority message is accepted now that the first has run out.
    ShowCentreMessage("1st", " Rival", 0xFF0000, 0xFF0000, 1, 2.0f);
    EXPECT_STREQ(CentreMessage.First, "1st");

    ClearCentreMessage();
    BuildRaceHud();
    EXPECT_FALSE(Shows("1st"));
    // Long and missing texts.
    ShowCentreMessage("0123456789012345678901234567890123456789", nullptr, 0, 0, 0, 1.0f);
    // The 40 characters are cut to 31, leaving room for the terminator in 32. A null second part
    // becomes an empty string.
    EXPECT_EQ(std::strlen(CentreMessage.First), 31u);
    EXPECT_STREQ(CentreMessage.Second, "");
}

TEST_F(RaceHudTest, TheSplitDifferenceHasItsSignAndRunsDown)
{
    struct Case
    {
        int32_t difference;
        const char* text;
    };
    // Zero takes the minus sign; of these differences just the positive one gets a plus. The ten
    // characters are 80 pixels wide, so x 280 centres them on the 640-pixel screen.
    const Case cases[] = {{0, "-00:00:000"}, {-1500, "-00:01:500"}, {61001, "+01:01:001"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        local->SplitDifference = c.difference;
        local->SplitTimer = 2.0f;
        BuildRaceHud();
        EXPECT_EQ(TextAt(280, 144), c.text);
        EXPECT_FLOAT_EQ(local->SplitTimer, 1.98f);
    }
}

TEST_F(RaceHudTest, TheTimeTrialShowsTheRecordOnlyWhenThereIsOne)
{
    CurrentGame.GameType = GAME_TYPE_TIME_TRIAL;
    BuildRaceHud();
    EXPECT_FALSE(Shows("RECORD"));
    // A record time of 0 means there is none, so setting any other value brings up both the label
    // and the time.
    HudRecordTime = 83456;
    BuildRaceHud();
    EXPECT_EQ(TextAt(624 - 8 * 6, 136), "RECORD");
    EXPECT_EQ(TextAt(552, 152), "01:23:456");
    EXPECT_EQ(TextAt(16, 16), "") << "no laps in a time trial";
}

TEST_F(RaceHudTest, BattleTagShowsTheHoldersNameAndTimes)
{
    CurrentGame.GameType = GAME_TYPE_BATTLE_TAG;
    local->TagTime = 90000;
    rival->TagTime = 30500;
    // The holder lives on this test's stack, so BattleTagObject may point to it only until the
    // test ends.
    GameObject holder = {};
    holder.Owner = rival;
    BattleTagObject = &holder;
    BuildRaceHud();
    // TagTime is the time left of 120 s, so less left means longer held and a better position. The
    // rival's 30.5 s left means 89.5 s held, and the lead of 59.5 s is cut to 59.
    EXPECT_EQ(TextAt(552, 32), "01:30:000");
    EXPECT_EQ(TextAt(16, 16), "Rival");
    EXPECT_EQ(FindHudItemAt(&RaceHudList, HUD_TEXT_8X16, 16, 16)->Colour, 0xFFFF0000u);
    EXPECT_EQ(TextAt(16, 32), "00:30:500");
    // Held 89.5 s against my 30 s: the rival is ahead by 59 s.
    EXPECT_EQ(TextAt(16, 432), "-59s");
    EXPECT_EQ(TextAt(16, 392), "2");
}
TEST_F(RaceHudTest, TheResultsTableListsTheFinishersInOrderAndMarksModifiedCars)
{
    StartData.EntryCount = 8;
    std::vector<Player*> others;
    for (int i = 0; i < 5; ++i)
    {
        Player* p = Create(PLAYER_TYPE_COMPUTER);
        ASSERT_NE(p, nullptr);
        std::snprintf(p->Name, sizeof p->Name, "Car%d", i);
        others.push_back(p);
    }
    // Places 0-4 and 6 finished, 5 not yet; the local player is sixth on the table.
    Finish(others[0], 60000, 0);
    Finish(others[1], 61000, 1);
    Finish(rival, 62000, 2);
    Finish(others[2], 63000, 3);
    Finish(others[3], 64000, 4);
    Finish(local, 65432, 6);
    StartData.Grid[rival->Slot].ModifiedCar = 1;
    BuildRaceHud();
    EXPECT_EQ(HudState.ResultsSlide, -480.0f + 0.02f * 2500) << "drops in";
    // The table drops 50 pixels a frame. From -430 it needs nine more frames, and the tenth checks
    // that it stops at 0 instead of running past.
    for (int i = 0; i < 10; ++i)
    {
        BuildRaceHud();
    }
    EXPECT_EQ(HudState.ResultsSlide, 0.0f);
    EXPECT_EQ(TextAt(218, 190 - 32), "Race  Results");
    struct Row
    {
        const char* place;
        const char* name;
        const char* time;
    };
    const Row rows[] = {{"01", "Car0", "01:00:000"},     {"02", "Car1", "01:01:000"},
                        {"03", "Cht:Rival", "01:02:000"}, {"04", "Car2", "01:03:000"},
                        {"05", "Car3", "01:04:000"},      {"07", "Me", "01:05:432"}};
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(k);
        float y = 190.0f + 16.0f * static_cast<float>(k);
        EXPECT_EQ(TextAt(218, y), rows[k].place);
        EXPECT_EQ(TextAt(242, y), rows[k].name);
        EXPECT_EQ(TextAt(346, y), rows[k].time);
    }
    // Place 5 is still empty, so the local player's "07" moves up into the sixth row and nothing
    // follows it.
    EXPECT_EQ(TextAt(218, 190 + 16 * 6), "");
    EXPECT_EQ(HudState.DisplayedPosition, 6) << "the row, not the place";
    const HudItem* box = FindHudItemAt(&RaceHudList, HUD_BOX, 216, 154);
    ASSERT_NE(box, nullptr);
    // The height allows for the 8 entries of the race, not the 6 finishers listed so far: 16 x 8 +
    // 38 = 166.
    EXPECT_EQ(box->H, 16 * 8 + 38);
    // A menu sends the table up; closing it brings the table back.
    GlobalMenuState.NextPage = &PausePage;
    BuildRaceHud();
    EXPECT_EQ(HudState.ResultsSlide, -50.0f);
    InitMenuState(&GlobalMenuState);
    BuildRaceHud();
    EXPECT_EQ(HudState.ResultsSlide, 0.0f);
    // In battle tag the heading changes.
    CurrentGame.GameType = GAME_TYPE_BATTLE_TAG;
    BuildRaceHud();
    EXPECT_EQ(TextAt(218, 190 - 32), "Game  Results");
}

TEST_F(RaceHudTest, AFullGridsResultsStopAboveTheBottomLineMessage)
{
    // Uncapped, 150 entries would make a box 2438 high. From y 154 down to 448 there are 294
    // pixels, and less the 38 around the rows that leaves 256, room for exactly 16 rows.
    StartData.EntryCount = 150;
    // Twenty finishers, the local player the eighteenth.
    for (int i = 0; i < 20; ++i)
    {
        Player* p = i == 17 ? local : Create(PLAYER_TYPE_COMPUTER);
        ASSERT_NE(p, nullptr);
        Finish(p, 60000 + 1000 * i, i);
    }
    // Puts the table in its resting position at once, so a single build is enough to read the
    // rows.
    HudState.ResultsSlide = 0.0f;
    BuildRaceHud();
    EXPECT_EQ(TextAt(218, 190 + 16 * 15), "16");
    EXPECT_EQ(TextAt(218, 190 + 16 * 16), "") << "a row under the message's line";
    EXPECT_EQ(HudState.DisplayedPosition, 18) << "the place still counts the rows not shown";
    const HudItem* box = FindHudItemAt(&RaceHudList, HUD_BOX, 216, 154);
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box->Y + box->H, 448.0f);
}

TEST_F(RaceHudTest, AResultsRowWidensForLongPlacesAndTimesAndCutsLongNames)
{
    StartData.EntryCount = 200;
    struct Case
    {
        int32_t place;
        uint32_t ms;
        bool modified;
        const char* name;
        const char* shownPlace;
        const char* shownName;
        const char* shownTime;
    };
    // Names are cut to 12 characters, and the "Cht:" mark counts towards them, leaving 8 for the
    // name. Minutes do not roll over into hours: the largest 32-bit time, 4294967295 ms, reads as
    // 71582 minutes, 47 seconds and 295 ms.
    const Case cases[] = {
        {0, 1, false, "A", "01", "A", "00:00:001"},
        {9, 59999, false, "ABCDEFGHIJKLMNO", "10", "ABCDEFGHIJKL", "00:59:999"},
        {122, 6000001, true, "ABCDEFGHIJKLMNO", "123", "Cht:ABCDEFGH", "100:00:001"},
        {199, 4294967295u, true, "", "200", "Cht:", "71582:47:295"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shownPlace);
        // Clearing the table leaves the local player as its one entry, so his row is the first at
        // y 190 whatever his place. The columns keep their x positions however long the texts are.
        std::memset(FinishTable, 0, sizeof FinishTable);
        std::snprintf(local->Name, sizeof local->Name, "%s", c.name);
        StartData.Grid[local->Slot].ModifiedCar = c.modified;
        Finish(local, c.ms, c.place);
        HudState.ResultsSlide = 0.0f;
        BuildRaceHud();
        EXPECT_EQ(TextAt(218, 190), c.shownPlace);
        EXPECT_EQ(TextAt(242, 190), c.shownName);
        EXPECT_EQ(TextAt(346, 190), c.shownTime);
    }
}

TEST_F(RaceHudTest, TheFinishingPlaceZoomsDownToItsSizeWithACellPerDigit)
{
    struct Case
    {
        int32_t place;
        int digits;
        float suffixU, suffixV;
    };
    // Places 0, 1 and 2 have suffix cells of their own. The others here share one cell, including
    // place 20, shown as 21.
    const Case cases[] = {{0, 1, 0.25f, 0.75f},   {1, 1, 0.25f, 0.875f}, {2, 1, 0.375f, 0.75f},
                          {11, 2, 0.375f, 0.875f}, {20, 2, 0.375f, 0.875f}, {150, 3, 0.375f, 0.875f}};
    StartData.EntryCount = 0; // no table: the place is the finish place
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.place);
        ResetRaceHud();
        // The fields are set directly instead of through Finish, because with no entries there is
        // no results table to fill.
        local->HasFinished = 1;
        local->Place = c.place;
        BuildRaceHud(); // the position first shows the place
        // Thirty builds, 0.6 s, are enough for the number to shrink from 300 to its final 32.
        for (int i = 0; i < 30; ++i)
        {
            BuildRaceHud();
        }
        EXPECT_EQ(HudState.FinishNumberSize, 32.0f);
        std::vector<const HudItem*> cells;
        for (int i = 0; i < RaceHudList.Count; ++i)
        {
            const HudItem& item = RaceHudList.Items[i];
            if (item.Kind == HUD_QUAD && item.Page == 310)
            {
                cells.push_back(&item);
            }
        }
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.digits + 1));
        // Only the digits, each 32 wide, are centred; the suffix cell comes after them. Three
        // digits start at 320 - 48 = 272.
        EXPECT_EQ(cells[0]->X, 320 - 16 * c.digits) << "centred on the screen";
        EXPECT_EQ(cells[0]->H, 64);
        EXPECT_EQ(cells.back()->U, c.suffixU);
        EXPECT_EQ(cells.back()->V, c.suffixV);
        EXPECT_EQ(cells.back()->Colour, 0xFFFFFFFFu);
        if (c.place == 150)
        {
            // "151", never a clamped "99": the digits' cells of the font page's first row.
            const float u[3] = {33.0f / 256, 161.0f / 256, 33.0f / 256};
            // Digit d has its left edge at texel 1 + 32 x d of the 256-wide page, so 1 lies at 33
            // and 5 at 161.
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_FLOAT_EQ(cells[i]->U, u[i]) << i;
                EXPECT_FLOAT_EQ(cells[i]->V, 129.0f / 256) << i;
                EXPECT_EQ(cells[i]->X, 320 - 48 + 32 * i) << i;
            }
        }
    }
    // Once the player counts as racing again, the size returns to 300, ready for the next finish
    // to zoom from the start.
    local->HasFinished = 0;
    BuildRaceHud();
    EXPECT_EQ(HudState.FinishNumberSize, 300.0f);
}
// The values go into the players and the clock rather than through State, so this checks that
// UpdateRaceHud carries them to the display before it builds. The rival has 3 - 0.5 = 2.5 laps
// behind it against the local player's 2.
TEST_F(RaceHudTest, TheDisplayReadsTheLapsClockAndProgressOfThePlayers)
{
    saved.Keep(RaceClockMs);
    local->Timing.LapsCompleted = 2;
    local->Timing.LastLapTime = 45678;
    local->Car.EngineRevs = 3.0f;
    local->Car.TopEnd = 1.0f;
    rival->Timing.LapsCompleted = 3;
    rival->Ai.LapFraction = 0.5f;
    RaceClockMs = 99001;
    UpdateRaceHud();
    EXPECT_EQ(TextAt(16, 32), "3/3");
    EXPECT_EQ(TextAt(552, 32), "00:45:678");
    EXPECT_EQ(TextAt(552, 152), "01:39:001");
    EXPECT_EQ(TextAt(16, 392), "2") << "the rival, on its last lap, is ahead";
    EXPECT_GT(HudState.RevLightLevels[0], 0);
}

TEST_F(RaceHudTest, ATimeTrialShowsTheTracksBestTimeOnlyWhenTheTableHasOne)
{
    saved.Keep(BestTimesTable);
    CurrentGame.GameType = GAME_TYPE_TIME_TRIAL;
    // Clearing gives the table the state that counts as having no record, whatever an earlier test
    // left in it.
    ClearBestTimesTable(&BestTimesTable);
    UpdateRaceHud();
    EXPECT_EQ(FindHudText(&RaceHudList, "RECORD"), nullptr) << "an empty table has no record";
    BestTimesTable.Records[0].Time = 61234;
    UpdateRaceHud();
    EXPECT_NE(FindHudText(&RaceHudList, "RECORD"), nullptr);
    EXPECT_EQ(TextAt(552, 152), "01:01:234");
}
} // namespace
