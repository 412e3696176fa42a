/*
 * Runs ParseCommandLine on made-up argument lists and checks the global switches it leaves behind.
 * The switches outlive a parse, so each table row goes through ResetSwitches, then Parse, then its
 * own check, in that order. The fixture keeps the globals' earlier values around the whole test,
 * while ResetSwitches gives every row the same known start.
 */
#include "shell/program_entry.h"

#include "frontend/name_codes.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Each value differs from the one its option sets, so a check cannot pass by accident. FullScreen
// and PolyVisiboxFlag therefore start at 1, because their options clear them, and AlphaRef starts
// at 128, which no row passes as a value.
void ResetSwitches()
{
    NoSound = 0;
    NoIntro = 0;
    FullScreen = 1;
    NoGamma = 0;
    PolyVisiboxFlag = 1;
    TextureMode = 0;
    AlphaRef = 128;
    NoUserLevels = 0;
    AiDriveLocal = 0;
    AiInfoFlag = 0;
    AiRouteDebug = 0;
    SlidesAfterRace = 0;
    ShowRing = 0;
    EditScale = 0;
    EditOffset[0] = EditOffset[1] = EditOffset[2] = 0;
    // Ending the string at its first character is enough to empty it.
    CarInfoFileName[0] = 0;
    for (int32_t& flag : CheatFlags)
    {
        flag = 0;
    }
}

// Takes the list by value, so putting the program name in front does not change the caller's row.
// Without that name the first option would be skipped.
void Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "zorvic");
    ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The switches the command line sets, as they were before the test.
struct CommandLine : ::testing::Test
{
    // Holds the earlier values of the globals listed in SetUp. A switch newly changed by a test
    // has to be added there, and to ResetSwitches if rows depend on its start value.
    SavedGlobals saved;

    void SetUp() override
    {
        saved.Keep(NoSound);
        saved.Keep(NoIntro);
        saved.Keep(FullScreen);
        saved.Keep(NoGamma);
        saved.Keep(PolyVisiboxFlag);
        saved.Keep(TextureMode);
        saved.Keep(AlphaRef);
        saved.Keep(NoUserLevels);
        saved.Keep(AiDriveLocal);
        saved.Keep(AiInfoFlag);
        saved.Keep(AiRouteDebug);
        saved.Keep(SlidesAfterRace);
        saved.Keep(ShowRing);
        saved.Keep(EditScale);
        saved.Keep(EditOffset);
        saved.Keep(CarInfoFileName);
        saved.Keep(CheatFlags);
        saved.Keep(ConsumerMode);
        saved.Keep(AppActive);
        saved.Keep(QuitRequested);
        saved.Keep(SurfaceRestorePending);
        saved.Keep(TicksPerSecond);
    }
};

struct OptionCase
{
    std::vector<const char*> args;
    // Called after the parse, so it reads the globals as the options left them.
    std::function<bool()> holds;
    const char* what;
};
} // namespace

TEST_F(CommandLine, EachOptionSetsItsSwitch)
{
    // Rows with a value also pin down how many arguments are consumed: "-carinfo" takes just one,
    // so the "-window" behind it still works, whereas "-alpharef" swallows a following "-window",
    // which gives 0 as a number and leaves FullScreen at 1. "-editoffset" with two values stores
    // neither of them. 2.5 has an exact binary form, so comparing the float with == is reliable.
    const OptionCase cases[] = {
        {{"-nosound"}, [] { return NoSound == 1; }, "nosound"},
        {{"-nointro"}, [] { return NoIntro == 1; }, "nointro"},
        {{"-window"}, [] { return FullScreen == 0; }, "window"},
        {{"-nogamma"}, [] { return NoGamma == 1; }, "nogamma"},
        {{"-cubevisi"}, [] { return PolyVisiboxFlag == 0; }, "cubevisi"},
        {{"-rgb"}, [] { return TextureMode == 1; }, "rgb"},
        {{"-mmx"}, [] { return TextureMode == 2; }, "mmx"},
        {{"-alpharef", "77"}, [] { return AlphaRef == 77; }, "alpharef"},
        {{"-nouser"}, [] { return NoUserLevels == 1; }, "nouser"},
        {{"-tunbosaicar"}, [] { return AiDriveLocal == 1 && AiInfoFlag == 1; }, "aicar"},
        {{"-tunbosaiinfo"}, [] { return AiDriveLocal == 0 && AiInfoFlag == 1; }, "aiinfo"},
        {{"-tunbosroute"}, [] { return AiRouteDebug == 1; }, "route"},
        {{"-gogodemo"}, [] { return SlidesAfterRace == 1; }, "gogodemo"},
        {{"-showring"}, [] { return ShowRing == 1; }, "showring"},
        {{"-editscale", "2.5"}, [] { return EditScale == 2.5f; }, "editscale"},
        {{"-editoffset", "1", "2", "3"},
         [] { return EditOffset[0] == 1 && EditOffset[1] == 2 && EditOffset[2] == 3; },
         "editoffset"},
        {{"-carinfo", "cars.txt", "-window"},
         [] { return std::string(CarInfoFileName) == "cars.txt" && FullScreen == 0; },
         "carinfo consumes one value"},
        {{"-dev"},
         []
         {
             // Every flag must be 1 except CHEAT_SMALL_CARS, which must still have the 0 from the
             // reset.
             for (int i = 0; i < CHEAT_FLAG_COUNT; ++i)
             {
                 if (CheatFlags[i] != (i == CHEAT_SMALL_CARS ? 0 : 1))
                 {
                     return false;
                 }
             }
             return true;
         },
         "dev sets all flags but the small-cars one"},
        // Options are matched exactly: other capitals, prefixes and unknown words do nothing.
        {{"-Window", "-NOSOUND", "-win", "window", "--window", "-nosoundx"},
         [] { return FullScreen == 1 && NoSound == 0; },
         "inexact"},
        // Values that are missing leave the option without effect.
        {{"-alpharef"}, [] { return AlphaRef == 128; }, "alpharef last"},
        {{"-editoffset", "1", "2"},
         [] { return EditOffset[0] == 0 && EditOffset[1] == 0; },
         "editoffset short"},
        {{"-editscale"}, [] { return EditScale == 0; }, "editscale last"},
        // A value is consumed even when it looks like an option.
        {{"-alpharef", "-window"},
         [] { return AlphaRef == 0 && FullScreen == 1; },
         "alpharef value"},
        {{"-nosound", "-window", "-alpharef", "200", "-nointro"},
         [] { return NoSound == 1 && FullScreen == 0 && AlphaRef == 200 && NoIntro == 1; },
         "several"},
    };
    for (const OptionCase& c : cases)
    {
        // Without this, the 0 that "-window" leaves in FullScreen would make the row of inexact
        // spellings fail.
        ResetSwitches();
        Parse(c.args);
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(CommandLine, TheProgramNameIsNotAnOption)
{
    ResetSwitches();
    // Calls the parser directly, as Parse would put a name in front. The only argument is at index
    // 0 and must be ignored even though it spells a valid option.
    const char* args[] = {"-window"};
    ParseCommandLine(1, args);
    EXPECT_EQ(FullScreen, 1);
}
