/*
 * Checks which text the loading screen shows for each kind of game and how its values are written,
 * without drawing anything. The text tests start from a ready-filled LoadingInfoSource, change the
 * fields under test and pass it through SelectLoadingScreenText, then compare the labels in order
 * or look a value up by its label. The last test covers the step before that, in which
 * GatherLoadingInfo fills such a source from the game's globals. It overwrites those globals, so
 * it saves them first.
 */
#include "shell/loading_screen_text.h"

#include "cars/car_info.h"
#include "race/championship.h"
#include "race/start_data.h"
#include "shell/loading_screen.h"
#include "shell/settings.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Expected strings further down derive from these numbers: 412.7 is shown as "412m", 54321 ms as
// "00:54:321" and, for the reversed track, 61234 ms as "01:01:234". Changing one here means
// changing them there.
const LevelInfo RaceTrack = {"Street1", "Quiet Street 1", 412.7f, 0x01,
                             1,         LEVEL_TYPE_RACE,  54321,  61234};

// A source in which every row has something to show, so a test sets only the fields it is about.
// The level is RaceTrack whatever levelIndex says, so rows that differ between two indices of one
// game type differ because of the index alone.
LoadingInfoSource Source(int gameType, int levelIndex = 0)
{
    // Value-initialised, so reversed, mirrored, progress and creditsRunning start at zero: the
    // normal track direction with nothing won or found yet.
    LoadingInfoSource s{};
    s.gameType = gameType;
    s.levelIndex = levelIndex;
    s.level = &RaceTrack;
    s.laps = 3;
    s.screenSeen = 1;
    s.cup = 2;
    // Counted from zero: race 1 of 4 is shown as "2 / 4".
    s.cupRace = 1;
    s.cupRaceCount = 4;
    s.carName = "Flea";
    s.starsCollected = 3;
    s.starTotal = 10;
    return s;
}

LoadingScreenText Select(const LoadingInfoSource& s)
{
    LoadingScreenText text;
    SelectLoadingScreenText(s, &text);
    return text;
}

// Keeps the row order and stops at rowCount, so one vector comparison covers the number of rows,
// their order and their wording.
std::vector<std::string> Labels(const LoadingScreenText& text)
{
    std::vector<std::string> labels;
    for (int i = 0; i < text.rowCount; ++i)
    {
        labels.push_back(text.rows[i].label);
    }
    return labels;
}

// The value of the row with that label; "<none>" when there is no such row.
std::string Value(const LoadingScreenText& text, const std::string& label)
{
    for (int i = 0; i < text.rowCount; ++i)
    {
        // With a std::string on the left this compares characters, not addresses. The value also
        // leaves as a std::string of its own, so callers can pass the temporary that Select
        // returns.
        if (label == text.rows[i].label)
        {
            return text.rows[i].value;
        }
    }
    return "<none>";
}
} // namespace

TEST(LoadingScreenText, FrontEndAndCreditsShowOneCentredLineOrNothing)
{
    // A null centred means the case expects no centred line, and the pointer is then left
    // unchecked.
    struct Case
    {
        int gameType;
        int seen;
        int credits;
        int kind;
        const char* centred;
    };
    const Case cases[] = {
        {GAME_TYPE_FRONTEND, 0, 0, LOADING_TEXT_NONE, nullptr},
        {GAME_TYPE_FRONTEND, 1, 0, LOADING_TEXT_CENTRED, "LOADINGFRONTEND"},
        // The front end decides before the credits do.
        {GAME_TYPE_FRONTEND, 0, 1, LOADING_TEXT_NONE, nullptr},
        {GAME_TYPE_FRONTEND, 1, 1, LOADING_TEXT_CENTRED, "LOADINGFRONTEND"},
        {GAME_TYPE_DEMO, 0, 1, LOADING_TEXT_CENTRED, "LOADINGCREDITS"},
        {GAME_TYPE_DEMO, 1, 0, LOADING_TEXT_ROWS, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.gameType << " seen " << c.seen << " credits " << c.credits);
        LoadingInfoSource s = Source(c.gameType);
        s.screenSeen = c.seen;
        s.creditsRunning = c.credits;
        LoadingScreenText text = Select(s);
        EXPECT_EQ(text.kind, c.kind);
        if (c.centred)
        {
            // ASSERT leaves the whole test at the first failure, so the cases after it are not
            // run.
            ASSERT_NE(text.centred, nullptr);
            EXPECT_STREQ(text.centred, c.centred);
        }
        if (c.kind != LOADING_TEXT_ROWS)
        {
            EXPECT_EQ(text.rowCount, 0);
        }
    }
}

TEST(LoadingScreenText, EachGameTypeShowsItsRowsInOrder)
{
    using L = std::vector<std::string>;
    struct Case
    {
        int gameType;
        int levelIndex;
        L labels;
    };
    // user is the first index past the built-in levels: the "Won Race:" row disappears there,
    // while "Found Star:" stays.
    const int user = BUILTIN_LEVEL_COUNT, battle = 17;
    // Levels 13 and 14 sit on either side of a limit: a time trial has its challenge row at 13 and
    // loses it at 14.
    const Case cases[] = {
        {GAME_TYPE_NONE, 0, {"Game Mode:", "Track:", "Length", "Car"}},
        {GAME_TYPE_TIME_TRIAL, 0, {"Game Mode:", "Track:", "Length", "Car", "Challenge Time:"}},
        {GAME_TYPE_TIME_TRIAL, 13, {"Game Mode:", "Track:", "Length", "Car", "Challenge Time:"}},
        {GAME_TYPE_TIME_TRIAL, 14, {"Game Mode:", "Track:", "Length", "Car"}},
        {GAME_TYPE_SINGLE_RACE, 3, {"Game Mode:", "Track:", "Length", "Laps", "Car", "Won Race:"}},
        {GAME_TYPE_SINGLE_RACE, user, {"Game Mode:", "Track:", "Length", "Laps", "Car"}},
        {GAME_TYPE_CLOCKWORK, 0, {"Game Mode:", "Track:", "Length", "Laps", "Car"}},
        {GAME_TYPE_MULTIPLAYER, 0, {"Game Mode:", "Track:", "Length", "Laps", "Car"}},
        {GAME_TYPE_REPLAY, 0, {"Game Mode:", "Track:", "Length", "Car"}},
        {GAME_TYPE_BATTLE_TAG, battle, {"Game Mode:", "Track:", "Car"}},
        {GAME_TYPE_CHAMPIONSHIP, 0, {"Game Mode:", "Stage:", "Track:", "Length", "Laps", "Car"}},
        {GAME_TYPE_PRACTICE, 0, {"Game Mode:", "Track:", "Length", "Car", "Found Star:"}},
        {GAME_TYPE_PRACTICE, user, {"Game Mode:", "Track:", "Length", "Car", "Found Star:"}},
        {GAME_TYPE_STUNT_ARENA, STUNT_ARENA_LEVEL, {"Game Mode:", "Car", "Stars Collected:"}},
        {GAME_TYPE_DEMO, 0, {"Game Mode:", "Track:", "Length"}},
        {GAME_TYPE_CALIBRATION, 0, {"Game Mode:", "Track:", "Length", "Car"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.gameType << " level " << c.levelIndex);
        LoadingScreenText text = Select(Source(c.gameType, c.levelIndex));
        EXPECT_EQ(text.kind, LOADING_TEXT_ROWS);
        EXPECT_EQ(Labels(text), c.labels);
    }
}

TEST(LoadingScreenText, GameModeNamesTheTypeOrTheCup)
{
    struct Case
    {
        int gameType;
        int cup;
        const char* value;
    };
    const Case cases[] = {
        {GAME_TYPE_NONE, 0, ""},
        {GAME_TYPE_TIME_TRIAL, 0, "Time Trial"},
        {GAME_TYPE_SINGLE_RACE, 0, "Single Race"},
        {GAME_TYPE_CLOCKWORK, 0, "Diderevav Uderove2"},
        {GAME_TYPE_MULTIPLAYER, 0, "Multiplayer"},
        {GAME_TYPE_REPLAY, 0, "REPLAY"},
        {GAME_TYPE_BATTLE_TAG, 0, "Battle Tag"},
        {GAME_TYPE_PRACTICE, 0, "Practice"},
        {GAME_TYPE_STUNT_ARENA, 0, "Stunt Arena2"},
        {GAME_TYPE_DEMO, 0, "DEMO"},
        {11, 0, ""},
        {GAME_TYPE_CALIBRATION, 0, ""},
        {GAME_TYPE_CHAMPIONSHIP, 1, "Bronze Cup"},
        {GAME_TYPE_CHAMPIONSHIP, 4, "Platinum Cup"},
        // A cup or a game type outside the tables names nothing rather than reading past them.
        {GAME_TYPE_CHAMPIONSHIP, 0, ""},
        {GAME_TYPE_CHAMPIONSHIP, 5, ""},
        {16, 0, ""},
        {-1, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.gameType << " cup " << c.cup);
        LoadingInfoSource s = Source(c.gameType);
        s.cup = c.cup;
        EXPECT_EQ(Value(Select(s), "Game Mode:"), c.value);
    }
}

TEST(LoadingScreenText, ValuesAreFormattedFromTheGame)
{
    LoadingInfoSource s = Source(GAME_TYPE_CHAMPIONSHIP);
    s.laps = 5;
    LoadingScreenText text = Select(s);
    EXPECT_EQ(Value(text, "Stage:"), "2 / 4");
    // The space between the name and the direction letters is there even when no letter follows,
    // which is also why a missing level gives " " below.
    EXPECT_EQ(Value(text, "Track:"), "Quiet Street 1 ");
    // The fraction is cut off, not rounded: 412.7 would otherwise give 413.
    EXPECT_EQ(Value(text, "Length"), "412m");
    EXPECT_EQ(Value(text, "Laps"), "5");
    EXPECT_EQ(Value(text, "Car"), "Flea");

    s = Source(GAME_TYPE_STUNT_ARENA, STUNT_ARENA_LEVEL);
    EXPECT_EQ(Value(Select(s), "Stars Collected:"), "3 of 10");

    // No level, no car and a length that is not a number still give well-formed rows.
    s = Source(GAME_TYPE_SINGLE_RACE, 99);
    s.level = nullptr;
    s.carName = nullptr;
    text = Select(s);
    EXPECT_EQ(Value(text, "Track:"), " ");
    EXPECT_EQ(Value(text, "Length"), "0m");
    EXPECT_EQ(Value(text, "Car"), "");
    // A copy, because RaceTrack is const and shared by the other tests. s points at the copy,
    // which therefore has to outlive each Select call.
    LevelInfo broken = RaceTrack;
    // 1.0e30 is finite and positive but far too large for an int, and C++ leaves such a conversion
    // undefined. A check for NaN, infinity and sign alone would let it through.
    for (float length : {NAN, INFINITY, -5.0f, 1.0e30f})
    {
        broken.Length = length;
        s.level = &broken;
        EXPECT_EQ(Value(Select(s), "Length"), "0m") << length;
    }
}

TEST(LoadingScreenText, TrackShowsTheDirection)
{
    struct Case
    {
        int reversed, mirrored;
        const char* value;
    };
    // With both flags set the order is fixed, R before M.
    const Case cases[] = {
        {0, 0, "Quiet Street 1 "},
        {1, 0, "Quiet Street 1 R"},
        {0, 1, "Quiet Street 1 M"},
        {1, 1, "Quiet Street 1 RM"},
    };
    for (const Case& c : cases)
    {
        LoadingInfoSource s = Source(GAME_TYPE_SINGLE_RACE);
        s.reversed = c.reversed;
        s.mirrored = c.mirrored;
        EXPECT_EQ(Value(Select(s), "Track:"), c.value);
    }
}

TEST(LoadingScreenText, ProgressRowsReadTheirOwnBits)
{
    struct Case
    {
        int gameType;
        uint32_t progress;
        const char* label;
        const char* value;
    };
    // Sets the low six bits. The "No" cases remove only the row's own bit from it, so a row that
    // read a neighbouring bit would answer "Yes" and fail.
    const uint32_t all = 0x3F;
    const Case cases[] = {
        {GAME_TYPE_SINGLE_RACE, PROGRESS_RACE_WON, "Won Race:", "Yes"},
        {GAME_TYPE_SINGLE_RACE, all & ~PROGRESS_RACE_WON, "Won Race:", "No"},
        {GAME_TYPE_PRACTICE, PROGRESS_STAR_FOUND, "Found Star:", "Yes"},
        {GAME_TYPE_PRACTICE, all & ~PROGRESS_STAR_FOUND, "Found Star:", "No"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LoadingInfoSource s = Source(c.gameType);
        s.progress = c.progress;
        EXPECT_EQ(Value(Select(s), c.label), c.value);
    }
}

TEST(LoadingScreenText, ChallengeTimeOfEachTrackVariant)
{
    struct Case
    {
        int reversed, mirrored;
        uint32_t progress;
        const char* value;
    };
    const Case cases[] = {
        {0, 0, 0, "00:54:321"},
        {0, 0, PROGRESS_CHALLENGE_NORMAL, "Beaten"},
        {0, 0, PROGRESS_CHALLENGE_REVERSED | PROGRESS_CHALLENGE_MIRRORED, "00:54:321"},
        {1, 0, 0, "01:01:234"},
        {1, 0, PROGRESS_CHALLENGE_REVERSED, "Beaten"},
        {1, 0, PROGRESS_CHALLENGE_NORMAL, "01:01:234"},
        // Mirrored keeps the normal time but has a bit of its own.
        {0, 1, 0, "00:54:321"},
        {0, 1, PROGRESS_CHALLENGE_MIRRORED, "Beaten"},
        {0, 1, PROGRESS_CHALLENGE_NORMAL, "00:54:321"},
        // No bit records the reversed mirrored variant, so it has no challenge row.
        {1, 1, 0, "<none>"},
        {1, 1, 0x3F, "<none>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "reversed " << c.reversed << " mirrored " << c.mirrored
                                        << " progress " << c.progress);
        LoadingInfoSource s = Source(GAME_TYPE_TIME_TRIAL);
        s.reversed = c.reversed;
        s.mirrored = c.mirrored;
        s.progress = c.progress;
        EXPECT_EQ(Value(Select(s), "Challenge Time:"), c.value);
    }

    LevelInfo slow = RaceTrack;
    // 3907009 ms. Minutes run past 59 instead of carrying into hours, and the padding shows in 07
    // and 009.
    slow.ChallengeTime = 65 * 60000 + 7 * 1000 + 9;
    LoadingInfoSource s = Source(GAME_TYPE_TIME_TRIAL);
    s.level = &slow;
    EXPECT_EQ(Value(Select(s), "Challenge Time:"), "65:07:009");
    // s.level already points at slow, so the new time is seen without setting s again. A negative
    // time is shown as zero.
    slow.ChallengeTime = -20;
    EXPECT_EQ(Value(Select(s), "Challenge Time:"), "00:00:000");
}

TEST(LoadingScreenText, LabelsEndAtTheirColumn)
{
    LoadingScreenText text = Select(Source(GAME_TYPE_SINGLE_RACE));
    struct Case
    {
        const char* label;
        float x;
    };
    // Each character takes 8 units, so a label starts at its column minus 8 times its length:
    // "Game Mode:" has 10 characters and starts at 312 - 80 = 232. Labels with a colon end at 312
    // and those without at 304, which lines up the last letters and leaves the colon sticking out.
    const Case cases[] = {{"Game Mode:", 312 - 80}, {"Length", 304 - 48}, {"Car", 304 - 24}};
    for (const Case& c : cases)
    {
        // Without this flag a label that is missing from the rows would skip the position check
        // and the case would pass.
        bool found = false;
        for (int i = 0; i < text.rowCount; ++i)
        {
            if (std::string(text.rows[i].label) == c.label)
            {
                EXPECT_FLOAT_EQ(LoadingLabelX(text.rows[i]), c.x) << c.label;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.label;
    }
}

TEST(LoadingScreenText, GatherReadsTheCurrentGame)
{
    SavedGlobals saved;
    saved.Keep(CarInfoTable);
    saved.Keep(CarInfoCount);
    saved.Keep(CurrentGame);
    saved.Keep(LevelSecrets);
    saved.Keep(StarList);
    saved.Keep(ChampionshipCup);
    saved.Keep(ChampionshipRaceIndex);
    saved.Keep(CupTable);
    saved.Keep(StartData);
    CarInfo cars[2] = {};
    strcpy(cars[0].Name, "Buggy");
    strcpy(cars[1].Name, "Flea");
    // The table now points at an array local to this test, so the pointer kept above has to be
    // back in place before other code reads the table.
    CarInfoTable = cars;
    CarInfoCount = 2;
    CurrentGame.GameType = GAME_TYPE_CHAMPIONSHIP;
    CurrentGame.LevelIndex = 4;
    CurrentGame.Laps = 4;
    CurrentGame.Reversed = 1;
    LevelSecrets.LevelProgress[4] = PROGRESS_RACE_WON;
    StarList.StarsCollected = 7;
    StarList.StarTotal = 20;
    // Selects the CupTable entry whose RaceCount is set below, so cupRaceCount has to come out as
    // 5.
    ChampionshipCup = 2;
    ChampionshipRaceIndex = 3;
    CupTable[2].RaceCount = 5;
    StartData.EntryCount = 3;
    // The car name is reached in steps: local entry 2 leads to Grid[2], its CarType 1 leads to
    // cars[1], and that is "Flea".
    StartData.LocalEntry = 2;
    StartData.Grid[2].CarType = 1;

    LoadingInfoSource s;
    GatherLoadingInfo(&s);
    EXPECT_EQ(s.gameType, GAME_TYPE_CHAMPIONSHIP);
    EXPECT_EQ(s.level, GetLevelInfo(4));
    EXPECT_EQ(s.laps, 4);
    EXPECT_EQ(s.reversed, 1);
    EXPECT_EQ(s.progress, static_cast<uint32_t>(PROGRESS_RACE_WON));
    EXPECT_EQ(s.cup, 2);
    EXPECT_EQ(s.cupRace, 3);
    EXPECT_EQ(s.cupRaceCount, 5);
    EXPECT_EQ(s.starsCollected, 7);
    EXPECT_EQ(s.starTotal, 20);
    ASSERT_NE(s.carName, nullptr);
    EXPECT_STREQ(s.carName, "Flea");

    // Indices the start data or the level carries are checked before they are used.
    struct Case
    {
        int entryCount, localEntry, carType, levelIndex;
    };
    // The first three cases spoil the local entry while Grid[2] still holds a valid car: one equal
    // to the count, one negative, and 350, which is below its count of 400 and must be refused all
    // the same. The last two keep entry 2 and spoil the car type, with 2 being the first past
    // CarInfoCount.
    const Case broken[] = {
        {3, 3, 1, 4}, {3, -1, 1, 4}, {400, 350, 1, 4}, {3, 2, 2, 4}, {3, 2, -1, 4},
    };
    for (const Case& c : broken)
    {
        SCOPED_TRACE(testing::Message() << "entries " << c.entryCount << " local " << c.localEntry
                                        << " car " << c.carType);
        StartData.EntryCount = c.entryCount;
        StartData.LocalEntry = c.localEntry;
        StartData.Grid[2].CarType = c.carType;
        // s is reused and still holds "Flea" from the first call, so the null expected next shows
        // that the name is cleared and not just left alone.
        GatherLoadingInfo(&s);
        EXPECT_EQ(s.carName, nullptr);
    }
    // Progress is still that of level 4 when this loop starts, so zero has to be written for an
    // index outside the tracks. RACE_TRACK_COUNT itself is already outside.
    for (int level : {-1, RACE_TRACK_COUNT, 300})
    {
        CurrentGame.LevelIndex = level;
        GatherLoadingInfo(&s);
        EXPECT_EQ(s.progress, 0u) << level;
    }
}
