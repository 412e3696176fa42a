// The race frame: fixed 8 ms steps with the carried remainder, pausing, the end-of-race actions
// that wait for the fade, and whole races started, restarted and left on the builder's levels,
// drawn and headless.
#include "frontend/menus.h"
#include "physics/force_fields.h"
#include "race_fixture.h"

#include <cmath>
#include <vector>

namespace
{
// Scripts hold this key to drive; the first race test reads it back as a throttle of -127.
constexpr int KEY_UP = 200;

// Checks the step arithmetic by itself, with no display, level or car. Each case writes the clock
// globals directly, so they are kept here and restored afterwards.
class PhysicsStepTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        saved.Keep(TicksPerSecond);
        saved.Keep(FrameTicks);
        saved.Keep(FrameTime);
        saved.Keep(RaceTime);
        saved.Keep(StepRemainderTicks);
        saved.Keep(PhysicsStepCount);
        saved.Keep(GravityDirection);
        saved.Keep(LevelSettings);
        saved.Keep(ActivePlayerList);
        // With no players and no rocking of the level, the steps can run without a race having
        // been started.
        ActivePlayerList = nullptr;
        LevelSettings.RockX = 0.0f;
        LevelSettings.RockZ = 0.0f;
    }

    void TearDown() override
    {
        saved.Restore();
    }
};

// A step is 8 ms: 8 ticks at 1000 a second, 1250 at 156250. Live steps past the cap of ten are
// dropped but still count as race time; a replay keeps them for later frames, because it must run
// every recorded step.
TEST_F(PhysicsStepTest, EachFrameRunsTheStepsDueUpToTenAndCarriesTheRest)
{
    // Ticks in and carried go in; steps run, milliseconds gained and ticks left come out. At
    // 156250, 2604 ticks are two steps of 1250 with 104 left. In the 64-bit case 10000000 * 1000
    // does not fit in 32 bits; 8000 steps are due, ten run, and the clock gains 64000 ms.
    struct Case
    {
        const char* what;
        uint32_t ticksPerSecond, frameTicks, carried;
        bool replay;
        uint32_t steps, raceTimeGained, carriedAfter;
    } cases[] = {
        {"a tenth of a second: 12 due, 10 run", 1000, 100, 0, false, 10, 96, 4},
        {"two steps and a part", 1000, 20, 0, false, 2, 16, 4},
        {"the part carried makes a step", 1000, 4, 4, false, 1, 8, 0},
        {"less than a step", 1000, 7, 0, false, 0, 0, 7},
        {"a sixtieth at the game's rate", 156250, 2604, 0, false, 2, 16, 104},
        {"a minute's ticks in 64 bits", 156250, 10000000, 0, false, 10, 64000, 0},
        {"a watched replay carries what it could not run", 1000, 100, 0, true, 10, 80, 20},
        {"and runs it in the next frame", 1000, 0, 20, true, 2, 16, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TicksPerSecond = c.ticksPerSecond;
        FrameTicks = c.frameTicks;
        StepRemainderTicks = c.carried;
        RaceTime = 1000;
        FrameTime = 0.25f;
        // The two replay rows form a pair: 100 ticks run ten steps and carry 20, then a frame of
        // no ticks runs two more and carries 4. Together they gain 96 ms, the same as the live
        // frame in the first row.
        if (c.replay)
        {
            RunReplaySteps();
        }
        else
        {
            RunPhysicsSteps();
        }
        EXPECT_EQ(PhysicsStepCount, c.steps);
        EXPECT_EQ(RaceTime, 1000 + c.raceTimeGained);
        EXPECT_EQ(StepRemainderTicks, c.carriedAfter);
        // The steps must hand back the frame's own length, since code after them in the frame
        // still reads it.
        EXPECT_EQ(FrameTime, 0.25f);
    }
}

TEST(RenderSettingsTest, TheInRaceVideoSettingsTakeEffectAtOnceButLeaveTheInstancesAlone)
{
    SavedGlobals saved;
    saved.Keep(FrontEndSettings);
    saved.Keep(RegistrySettings);
    saved.Keep(RenderSettings);
    saved.Keep(LevelSettings);
    // Neighbouring switches get opposite values, so one copied into the wrong flag shows up in the
    // checks at the end.
    FrontEndSettings.Shininess = 0;
    FrontEndSettings.Lights = 1;
    FrontEndSettings.Reflections = 0;
    FrontEndSettings.Shadows = 1;
    FrontEndSettings.SkidMarks = 0;
    FrontEndSettings.InstanceModels = 0;
    // Set against InstanceModels, which is 0 above. Both flags must still be 1 after
    // ApplyRenderSettings.
    RegistrySettings.InstanceFlag = RenderSettings.InstanceFlag = 1;
    LevelSettings.FarClip = 10000.0f;
    LevelSettings.FogStart = 5000.0f;
    // Distance 1 gives 0.4 of the level's far clip and fog start: 4000 of 10000 and 2000 of 5000.
    // Distance 4 gives the level's own values, and 9 goes no further than they do.
    struct Case
    {
        int32_t drawDist;
        float farClip, fogStart;
    } cases[] = {{1, 4000.0f, 2000.0f}, {4, 10000.0f, 5000.0f}, {9, 10000.0f, 5000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.drawDist);
        RegistrySettings.DrawDist = c.drawDist;
        ApplyRenderSettings();
        EXPECT_FLOAT_EQ(RenderSettings.FarClip, c.farClip);
        EXPECT_FLOAT_EQ(RenderSettings.NearClip, LEVEL_NEAR_CLIP);
        EXPECT_FLOAT_EQ(RenderSettings.FogStart, c.fogStart);
    }
    EXPECT_EQ(RenderSettings.EnvFlag, 0);
    EXPECT_EQ(RegistrySettings.LightFlag, 1);
    EXPECT_EQ(RenderSettings.MirrorFlag, 0);
    EXPECT_EQ(RegistrySettings.ShadowFlag, 1);
    EXPECT_EQ(RenderSettings.SkidFlag, 0);
    EXPECT_EQ(RenderSettings.InstanceFlag, 1);
    EXPECT_EQ(RegistrySettings.InstanceFlag, 1);
}

// Frames until the action is carried out (RaceEndAction back at 0 or the state replaced).
int FramesUntilActionDone(int limit)
{
    // The action must be set before the call, or the first frame already counts as done. Frames
    // are counted from 1, and -1 means the limit passed with the action still waiting. A restart
    // ends by clearing the action, leaving the race by installing another state.
    for (int frame = 1; frame <= limit; ++frame)
    {
        RaceTest::Frame();
        if (RaceEndAction == RACE_END_NONE || MainLoopFunction != ProcessRaceFrame)
        {
            return frame;
        }
    }
    return -1;
}

void ExpectLeftClean()
{
    // The front end is installed but has not run yet, so the checks below see what leaving the
    // race itself released.
    EXPECT_EQ(MainLoopFunction, InitFrontEnd);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);
    EXPECT_EQ(PlayerCount, 0);
    EXPECT_EQ(ActivePlayerList, nullptr);
    EXPECT_EQ(LocalPlayer, nullptr);
    EXPECT_EQ(ObjectPool, nullptr);
    EXPECT_EQ(QuitRequested, 0);
}

TEST_F(RaceTest, OneLocalCarStartsBehindTheLoadingScreenAndTakesScriptedInput)
{
    SingleRaceStartData(0, 1, 0, 0);
    Script({KeyDown(5, KEY_UP)});
    Start();
    ASSERT_EQ(QuitRequested, 0);
    ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_RACE);
    EXPECT_EQ(CurrentGame.LevelIndex, 0);
    ASSERT_EQ(PlayerCount, 1);
    ASSERT_NE(LocalPlayer, nullptr);
    EXPECT_EQ(LocalPlayer->Type, PLAYER_TYPE_LOCAL);
    EXPECT_STREQ(LocalPlayer->Name, "Me");
    EXPECT_EQ(RaceStarted, 1);
    EXPECT_EQ(RaceEndAction, RACE_END_NONE);
    EXPECT_EQ(GetFadeType(), FADE_IN);
    EXPECT_NE(MainCamera, nullptr);
    EXPECT_FLOAT_EQ(ScreenScaleX, 1.0f);

    // Taken after Start, so the loading frame's own time is left out of the comparison below.
    uint32_t raceTime = RaceTime;
    uint32_t steps = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        Frame();
        steps += PhysicsStepCount;
    }
    // A second of frames is 125 steps, less the part carried; the first frame's share of the
    // loading time is cut at a tenth of a second.
    EXPECT_GE(steps, 124u);
    EXPECT_LE(steps, 136u);
    // Holds while no frame has more than ten steps due; beyond that the race clock gains more than
    // the steps that ran, as the first row of the step table shows.
    EXPECT_EQ(RaceTime - raceTime, steps * PHYSICS_STEP_MS);
    EXPECT_EQ(GetFadeType(), FADE_IN_DONE);
    // The last step's controls: the Up key read as full throttle forward.
    EXPECT_EQ(LocalPlayer->Controls.PreviousThrottle, -127);
}

TEST_F(RaceTest, APausedRaceRunsNoStepsButItsFrameGoesOn)
{
    SingleRaceStartData(0, 1, 0, 0);
    Script({});
    Start();
    ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
    Frame();
    CurrentGame.Paused = 1;
    uint32_t raceTime = RaceTime;
    uint32_t frames = RaceFrameCounter;
    for (int frame = 0; frame < 10; ++frame)
    {
        // A marker no real frame can leave, as at most ten steps run. Finding it unchanged shows
        // that a paused frame neither steps nor resets the count, so code that sums
        // PhysicsStepCount must not do so while paused.
        PhysicsStepCount = 77;
        Frame();
        EXPECT_EQ(PhysicsStepCount, 77u);
    }
    EXPECT_EQ(RaceTime, raceTime);
    // Frames are still counted under a pause; the race clock alone stands still.
    EXPECT_EQ(RaceFrameCounter, frames + 10);
    CurrentGame.Paused = 0;
    // A sixtieth of a second holds two whole steps, so a single frame is enough to see the clock
    // move again.
    Frame();
    EXPECT_GT(RaceTime, raceTime);
}

TEST_F(RaceTest, EscapeOpensTheInRaceMenuAndPausesTheRaceUntilEscapeClosesIt)
{
    constexpr int KEY_ESCAPE = 1;
    SingleRaceStartData(0, 1, 0, 0);
    // Four presses: open, close, open, close. The first is held for four frames to show that a
    // held key does not toggle the menu again.
    Script({KeyDown(10, KEY_ESCAPE), KeyUp(14, KEY_ESCAPE), KeyDown(30, KEY_ESCAPE),
            KeyUp(31, KEY_ESCAPE), KeyDown(50, KEY_ESCAPE), KeyUp(51, KEY_ESCAPE),
            KeyDown(60, KEY_ESCAPE), KeyUp(61, KEY_ESCAPE)});
    Start();
    ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
    // Each row is the state after that many frames since Start. The pause outlasts the closing
    // press, because the menu counts as open until its box has gone.
    struct Expected
    {
        int frame;
        int32_t paused;
    } expected[] = {
        {9, 0},
        {10, 1},  // the key goes down
        {14, 1},  // held, then let go: the pause holds
        {29, 1},
        {30, 1},  // the second press sends the menu box away
        {31, 1},  // and the race waits while it slides out
        {45, 0},  // then goes on: the closing press did not pause it again
        {50, 1},  // a third press pauses it again
        {75, 0},
    };
    uint32_t pausedRaceTime = 0;
    // Carries on from row to row and begins at 1, since Start used up frame 0 of the script.
    int frame = 1;
    for (const Expected& e : expected)
    {
        for (; frame <= e.frame; ++frame)
        {
            Frame();
        }
        SCOPED_TRACE(e.frame);
        EXPECT_EQ(CurrentGame.Paused, e.paused);
        EXPECT_EQ(IsMenuOpen(&GlobalMenuState) != 0, e.paused != 0);
        if (e.frame == 29)
        {
            EXPECT_EQ(GlobalMenuState.CurrentPage, &PausePage);
        }
        // The clock is noted on the frame that pauses and compared 19 frames later, just before
        // the closing press.
        if (e.frame == 10)
        {
            pausedRaceTime = RaceTime;
        }
        if (e.frame == 29)
        {
            EXPECT_EQ(RaceTime, pausedRaceTime);
        }
    }
    // The last press has closed the menu by now, so the race clock must have passed the value
    // noted at the first pause.
    Frame();
    EXPECT_GT(RaceTime, pausedRaceTime);
}

TEST_F(RaceTest, AnActionWaitsForTheFadeOutThenRestartsOrReturnsToTheFrontEnd)
{
    SingleRaceStartData(0, 2, 0, 0);
    Script({});
    Start();
    ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame();
    }
    // The fade-in has to be over, so that the fade the action waits for is the one the test asks
    // for.
    ASSERT_EQ(GetFadeType(), FADE_IN_DONE);
    RaceEndAction = RACE_END_RESTART;
    // Restarting reuses the player records, so the head of the list must be the same pointer
    // afterwards.
    Player* first = ActivePlayerList;
    // Setting the action alone changes nothing: 30 frames pass and it is still pending. Code that
    // ends a race has to start the fade-out as well.
    EXPECT_EQ(FramesUntilActionDone(30), -1) << "no fade-out was asked for";
    EXPECT_EQ(RaceEndAction, RACE_END_RESTART);

    SetFadeType(FADE_OUT);
    int frames = FramesUntilActionDone(60);
    // 0.3 s of fade at a sixtieth a frame, then the frame that finds it done.
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 21);
    EXPECT_EQ(MainLoopFunction, ProcessRaceFrame);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_RACE);
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(ActivePlayerList, first);
    EXPECT_EQ(GetFadeType(), FADE_IN);
    EXPECT_EQ(QuitRequested, 0);
    Frame();

    // The restarted race must be able to leave in its turn, through the same wait for a fade.
    RaceEndAction = RACE_END_FRONTEND;
    SetFadeType(FADE_OUT);
    EXPECT_GT(FramesUntilActionDone(60), 0);
    ExpectLeftClean();
}

TEST_F(RaceTest, AnUnknownLevelOrGameTypeEndsTheStartWithItsMessage)
{
    SingleRaceStartData(0, 1, 0, 0);
    // The name matches no level, so the start stops before loading: the state stays StartRace and
    // the load state stays at none.
    strcpy(StartData.LevelDirectory, "NoSuchPlace");
    Script({});
    Start();
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_EQ(MainLoopFunction, StartRace);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);

    // Cleared by hand, or the second start could not be told from the first one's failure.
    QuitRequested = 0;
    SingleRaceStartData(0, 1, 0, 0);
    // Changed in CurrentGame alone. This start fails later than the first, with the level already
    // loaded, so LoadState is at race and TearDown has a race to end.
    CurrentGame.GameType = GAME_TYPE_CLOCKWORK;
    Start();
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_NE(MainLoopFunction, ProcessRaceFrame);
    EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_RACE);
}

TEST_F(RaceTest, TheDemoEndsOnAKeyForTheFrontEndAndOnItsTimeLimitForTheSlides)
{
    // A limit of 0 means no time limit, or the key case would time out first. Half a second is
    // about 30 frames, well inside the 60 the loop allows.
    struct Case
    {
        const char* what;
        std::vector<ScriptedInputEvent> script;
        float limit;
        int32_t action;
    } cases[] = {
        {"a key", {KeyDown(10, 57)}, 0.0f, RACE_END_FRONTEND},
        {"the time limit", {}, 0.5f, RACE_END_DEMO_TIMEOUT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SingleRaceStartData(0, 2, 0, 0);
        CurrentGame.GameType = StartData.GameType = GAME_TYPE_DEMO;
        DemoState.TimeLimit = c.limit;
        Script(c.script);
        Start();
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        int frame = 0;
        // Stops on the frame that sets the action, before the fade has run; FramesUntilActionDone
        // then carries the race out through it.
        while (RaceEndAction == RACE_END_NONE && frame < 60)
        {
            Frame();
            ++frame;
        }
        EXPECT_EQ(RaceEndAction, c.action);
        EXPECT_EQ(GetFadeType(), FADE_OUT);
        EXPECT_GT(FramesUntilActionDone(60), 0);
        EXPECT_EQ(CurrentGame.LoadState, LEVEL_LOAD_NONE);
        // A key leads to the front end, a timeout to the slides.
        EXPECT_EQ(MainLoopFunction, c.action == RACE_END_FRONTEND ? InitFrontEnd : InitIntroSlides);
    }
}

// Runs an 8-car race on level 0 for frames, the race hash after each hundredth step.
std::vector<uint64_t> RunRace(int frames)
{
    // The reset comes before the start, because the start already draws on the generator and the
    // clock. RaceDrawingOn is left as the caller set it, that being the one difference between the
    // two runs.
    RaceTest::ResetForRepeatableRace();
    RaceTest::SingleRaceStartData(0, 8, 0, 0);
    RaceTest::Script({KeyDown(3, KEY_UP), KeyDown(40, 203), KeyUp(90, 203), KeyUp(150, KEY_UP),
                      KeyDown(160, 208)});
    RaceTest::Start();
    EXPECT_EQ(MainLoopFunction, ProcessRaceFrame);
    // The loading screen's last frames are not the race's: both runs start their clock here.
    UpdateFrameTime();
    std::vector<uint64_t> hashes;
    uint32_t steps = 0;
    for (int frame = 0; frame < frames; ++frame)
    {
        RaceTest::Frame();
        uint32_t before = steps;
        steps += PhysicsStepCount;
        // True when the count passes a multiple of 100: from 99 to 101 the quotient goes from 0 to
        // 1. A frame runs at most ten steps, so no hundred is skipped. 200 frames are about 416
        // steps and give four hashes.
        if (steps / 100 != before / 100)
        {
            hashes.push_back(RaceTest::RaceHash());
        }
    }
    // The race is ended before its level is unloaded, as in TearDown, so the next run starts with
    // nothing loaded.
    EndLevelRace();
    UnloadLevel();
    return hashes;
}

TEST_F(RaceTest, AHeadlessRaceTakesTheSameCourseAsADrawnOne)
{
    RaceDrawingOn = 1;
    std::vector<uint64_t> drawn = RunRace(200);
    RaceDrawingOn = 0;
    std::vector<uint64_t> headless = RunRace(200);
    // Two empty lists would compare equal, so this makes sure that there were hashes to compare.
    EXPECT_GE(drawn.size(), 4u);
    EXPECT_EQ(drawn, headless);
}

// The parameter is the level's index in LevelInfoTable.
class EveryRaceLevelTest : public RaceTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(EveryRaceLevelTest, EightCarsStartRestartAndLeaveCleanInEveryDirection)
{
    // Headless, as tests race; the drawn frame is held to it by the headless and drawn test.
    RaceDrawingOn = 0;
    const int level = GetParam();
    // Plain, reversed and mirrored, all in one test, so each variant also starts on what the one
    // before it left behind.
    struct Variant
    {
        int reversed, mirrored;
    } variants[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const Variant& v : variants)
    {
        SCOPED_TRACE(std::string(LevelInfoTable[level].Directory) + (v.reversed ? " reversed" : "") +
                     (v.mirrored ? " mirrored" : ""));
        SingleRaceStartData(level, 8, v.reversed, v.mirrored);
        Script({KeyDown(2, KEY_UP)});
        Start();
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        // Eight again for the second and third variants: players left over from the race before
        // would show here.
        ASSERT_EQ(PlayerCount, 8);
        EXPECT_EQ(LocalPlayer, ActivePlayerList);
        EXPECT_EQ(CurrentGame.LevelIndex, level);
        for (int frame = 0; frame < 20; ++frame)
        {
            Frame();
        }
        // The action and the fade-out are set together, as FramesUntilActionDone needs both to
        // finish.
        RaceEndAction = RACE_END_RESTART;
        SetFadeType(FADE_OUT);
        EXPECT_GT(FramesUntilActionDone(60), 0);
        ASSERT_EQ(MainLoopFunction, ProcessRaceFrame);
        EXPECT_EQ(PlayerCount, 8);
        // The restarted race runs for a while before it is left, so leaving is tried on a race
        // that has moved.
        for (int frame = 0; frame < 20; ++frame)
        {
            Frame();
        }
        RaceEndAction = RACE_END_FRONTEND;
        SetFadeType(FADE_OUT);
        EXPECT_GT(FramesUntilActionDone(60), 0);
        ExpectLeftClean();
    }
}

// Range leaves out its end, so levels 0 to RACE_TRACK_COUNT - 1 run. The directory becomes part of
// the test's name, so it must be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RaceLevels, EveryRaceLevelTest, ::testing::Range(0, RACE_TRACK_COUNT),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(LevelInfoTable[info.param].Directory); });
} // namespace
