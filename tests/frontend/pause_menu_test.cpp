// The in-race menu: its rows by game type and race state, and its confirmations taken with the
// keys, down to the end-of-race action they ask for.
#include "frontend/front_end_flow.h"
#include "frontend/menu_globals.h"
#include "frontend/render_settings_pages.h"
#include "frontend/text_table.h"
#include "level/level_list.h"
#include "net/net_players.h"
#include "race/championship.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/replay.h"
#include "race/start_data.h"
#include "render/screen_fades.h"
#include "shell/log.h"
#include "shell/placeholder_calls.h"
#include "shell/program_entry.h"
#include "shell/settings.h"
#include "sound/sound.h"
#include "support/builder_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The only entry of the driver table during these tests. SetUp points both PlayerTable and
// LocalPlayer at it, so a test changes the local driver by writing to TestPlayers[0].
Player TestPlayers[1];

// Runs the menu code frame by frame on the program's own globals, with keys fed in through
// SetMenuKeys. SetUp gives each test the same start: a single race on a client, no replay, the
// screen faded in and no key held. Tests then change only the globals they are about.
class PauseMenuTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        // Every Keep comes before the assignments below, so what is handed over is still the value
        // from before the test. A test that changes further globals has to register them with
        // saved itself, again before writing to them.
        KeepMenuGlobals(saved);
        saved.Keep(CurrentGame);
        saved.Keep(Championship);
        saved.Keep(WatchingReplay);
        saved.Keep(ReplayTerminated);
        saved.Keep(ReplayRecorderOn);
        saved.Keep(ReplayStartData);
        saved.Keep(PlayerTable);
        saved.Keep(LocalPlayer);
        saved.Keep(RaceEndAction);
        saved.Keep(CurrentFadeType);
        saved.Keep(FadeLevel);
        saved.Keep(FrontEndState);
        saved.Keep(FrameTime);
        saved.Keep(NoSound);
        NoSound = 1;
        FrameTime = 1.0f / 60.0f;
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.NetRole = NET_ROLE_CLIENT;
        CurrentGame.RandomTracks = 0;
        Championship = ChampionshipStateRecord{};
        WatchingReplay = 0;
        ReplayTerminated = 0;
        ReplayRecorderOn = 0;
        ReplayStartData.GameType = GAME_TYPE_NONE;
        TestPlayers[0] = Player{};
        PlayerTable = TestPlayers;
        LocalPlayer = TestPlayers;
        RaceEndAction = RACE_END_NONE;
        SetFadeType(FADE_IN_DONE);
        SetMenuKeys({});
        SetMenuKeys({});
    }

    // The rows of the pause page as it opens now.
    static std::vector<std::string> Rows()
    {
        // Opening the menu is followed by one frame before Items is read. The menu stays open
        // afterwards, so other tests also call this just to open it and ignore the list.
        OpenPauseMenu(&GlobalMenuState);
        RunMenuFrame();
        std::vector<std::string> rows;
        for (int i = 0; i < GlobalMenuState.ItemCount; ++i)
        {
            rows.push_back(TextOrEmpty(GlobalMenuState.Items[i]->Text));
        }
        return rows;
    }

    static void Press(int code)
    {
        // One frame with the key down and one with it up, so that the same code sent twice in a
        // row counts as two presses. MoveTo depends on this when it sends Down repeatedly.
        SetMenuKeys({code});
        RunMenuFrame();
        SetMenuKeys({});
        RunMenuFrame();
    }

    // Frames until the page is current, at most limit.
    static int FramesUntilPage(const MenuPage* page, int limit = 120)
    {
        // Gives 0 if the page is already current. A result equal to limit is taken as a failure,
        // which is why callers check for less than 120. Passing nullptr waits until no page is
        // current, that is, until the menu has closed.
        int frames = 0;
        for (; GlobalMenuState.CurrentPage != page && frames < limit; ++frames)
        {
            RunMenuFrame();
        }
        return frames;
    }

    // The cursor onto the row with the text, from the top.
    static void MoveTo(const char* text)
    {
        // The loop index stands for the cursor's row, which holds only if the cursor starts on the
        // first row. With Resume, Restart Race, Options and Quit, asking for "Quit" sends Down
        // three times. A text that no row has is not reported here; the cursor has simply been
        // moved once for each row.
        for (int i = 0; i < GlobalMenuState.ItemCount; ++i)
        {
            if (std::string(TextOrEmpty(GlobalMenuState.Items[i]->Text)) == text)
            {
                return;
            }
            Press(MENU_CODE_DOWN);
        }
    }
};

TEST_F(PauseMenuTest, TheRowsFollowTheGameTypeAndTheRacesState)
{
    using Rows_ = std::vector<std::string>;
    // One state of the race and the rows it must give. The initialisers are positional and most
    // fields are plain integers, so a new field or a changed order means going through every case.
    struct Case
    {
        const char* what;
        int32_t type;
        int32_t netRole;
        // For a watched replay, type is GAME_TYPE_REPLAY and replayType is the kind of race that
        // was recorded. A recorded single race keeps "Restart Race", a recorded battle tag does
        // not, and a terminated replay loses "Resume".
        int32_t watching, replayType, terminated;
        // raceResult matters in the cases with RESULTS_DONE: qualified and may retry both lead to
        // "Continue Championship", out leads to "End Championship".
        int32_t resultsState, raceResult;
        // "View Replay" in a single race needs both at 1: the first three cases have 0 and 1, 1
        // and 1, then 1 and 0, and only the second shows the row.
        int32_t driverFinished, recorderOn;
        Rows_ rows;
    } cases[] = {
        {"a single race", GAME_TYPE_SINGLE_RACE, NET_ROLE_CLIENT, 0, 0, 0, 0, 0, 0, 1,
         {"Resume", "Restart Race", "Options", "Quit"}},
        {"a single race finished, recorded", GAME_TYPE_SINGLE_RACE, NET_ROLE_CLIENT, 0, 0, 0, 0, 0,
         1, 1, {"Resume", "Restart Race", "View Replay", "Options", "Quit"}},
        {"finished with the recorder off", GAME_TYPE_SINGLE_RACE, NET_ROLE_CLIENT, 0, 0, 0, 0, 0, 1,
         0, {"Resume", "Restart Race", "Options", "Quit"}},
        {"a time trial", GAME_TYPE_TIME_TRIAL, NET_ROLE_CLIENT, 0, 0, 0, 0, 0, 0, 1,
         {"Resume", "Restart Race", "Best Trial Times", "Options", "Quit"}},
        {"practice", GAME_TYPE_PRACTICE, NET_ROLE_CLIENT, 0, 0, 0, 0, 0, 0, 0,
         {"Resume", "Options", "Quit"}},
        {"the stunt arena", GAME_TYPE_STUNT_ARENA, NET_ROLE_CLIENT, 0, 0, 0, 0, 0, 0, 0,
         {"Resume", "Options", "Quit"}},
        {"a championship race", GAME_TYPE_CHAMPIONSHIP, NET_ROLE_CLIENT, 0, 0, 0, RESULTS_RACING, 0,
         0, 1, {"Resume", "Give Up Try", "Options", "Quit"}},
        {"a championship race the driver finished", GAME_TYPE_CHAMPIONSHIP, NET_ROLE_CLIENT, 0, 0,
         0, RESULTS_RACING, 0, 1, 0, {"Resume", "Options", "Quit"}},
        {"championship results, qualified", GAME_TYPE_CHAMPIONSHIP, NET_ROLE_CLIENT, 0, 0, 0,
         RESULTS_DONE, CHAMPIONSHIP_QUALIFIED, 1, 0, {"Continue Championship", "Options", "Quit"}},
        {"championship results, may retry", GAME_TYPE_CHAMPIONSHIP, NET_ROLE_CLIENT, 0, 0, 0,
         RESULTS_DONE, CHAMPIONSHIP_MAY_RETRY, 1, 0, {"Continue Championship", "Options", "Quit"}},
        {"championship results, out", GAME_TYPE_CHAMPIONSHIP, NET_ROLE_CLIENT, 0, 0, 0,
         RESULTS_DONE, CHAMPIONSHIP_OUT, 1, 0, {"End Championship", "Options", "Quit"}},
        {"a network race on the host", GAME_TYPE_MULTIPLAYER, NET_ROLE_HOST, 0, 0, 0, 0, 0, 1, 1,
         {"Resume", "Restart Race", "Next Track", "Options", "Quit"}},
        {"a network race on a client", GAME_TYPE_MULTIPLAYER, NET_ROLE_CLIENT, 0, 0, 0, 0, 0, 1, 1,
         {"Resume", "Options", "Quit"}},
        {"a watched replay", GAME_TYPE_REPLAY, NET_ROLE_CLIENT, 1, GAME_TYPE_SINGLE_RACE, 0, 0, 0,
         1, 0, {"Resume", "Restart Race", "Restart Replay", "Options", "Quit"}},
        {"a replay that has ended", GAME_TYPE_REPLAY, NET_ROLE_CLIENT, 1, GAME_TYPE_SINGLE_RACE, 1,
         0, 0, 1, 0, {"Restart Race", "Restart Replay", "Options", "Quit"}},
        {"the replay of a network race", GAME_TYPE_REPLAY, NET_ROLE_HOST, 1, GAME_TYPE_BATTLE_TAG,
         0, 0, 0, 1, 0, {"Resume", "Restart Replay", "Options", "Quit"}},
        {"the replay of a cup race", GAME_TYPE_REPLAY, NET_ROLE_CLIENT, 1, GAME_TYPE_CHAMPIONSHIP,
         1, RESULTS_DONE, CHAMPIONSHIP_QUALIFIED, 1, 0,
         {"Continue Championship", "Restart Replay", "Options", "Quit"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every input is written for every case, so nothing carries over from the case before and
        // the order of the table does not matter.
        CurrentGame.GameType = c.type;
        CurrentGame.NetRole = c.netRole;
        WatchingReplay = c.watching;
        ReplayStartData.GameType = c.replayType;
        ReplayTerminated = c.terminated;
        Championship.ResultsState = c.resultsState;
        Championship.RaceResult = c.raceResult;
        TestPlayers[0].HasFinished = c.driverFinished;
        ReplayRecorderOn = c.recorderOn;
        // Whole lists are compared, so an extra row or a wrong order fails as well as a missing
        // row.
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(GlobalMenuState.Title, std::string("Zorvic"));
        EXPECT_EQ(PausePage.CurrentItem, 0) << "the menu opens on its first row";
    }
}

TEST_F(PauseMenuTest, QuitAndRestartAskFirstAndYesEndsTheRaceTheirWay)
{
    struct Case
    {
        const char* item;
        const char* question;
        // Pressed in turn once the question is up. The dialog starts on its second answer, "No",
        // so Return alone declines; Left then Return accepts; Left, Right, Return comes back to
        // "No" and declines.
        std::vector<int> answerKeys;
        int32_t action;
    } cases[] = {
        {"Quit", "Really Quit?", {MENU_CODE_RETURN}, RACE_END_NONE},
        {"Quit", "Really Quit?", {MENU_CODE_ESCAPE}, RACE_END_NONE},
        {"Quit", "Really Quit?", {MENU_CODE_LEFT, MENU_CODE_RETURN}, RACE_END_FRONTEND},
        {"Restart Race", "Really Restart?", {MENU_CODE_LEFT, MENU_CODE_RIGHT, MENU_CODE_RETURN},
         RACE_END_NONE},
        {"Restart Race", "Really Restart?", {MENU_CODE_LEFT, MENU_CODE_RETURN}, RACE_END_RESTART},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.answerKeys.size()));
        // An accepted case leaves its action and a fade out behind. Without this reset, the
        // declined restart after the accepted quit would still find RACE_END_FRONTEND.
        RaceEndAction = RACE_END_NONE;
        SetFadeType(FADE_IN_DONE);
        // Set to 1 so that the 0 expected after quitting to the front end can only come from the
        // quit itself.
        FrontEndState.Podium = 1;
        Rows();
        MoveTo(c.item);
        Press(MENU_CODE_RETURN);
        ASSERT_LT(FramesUntilPage(&MessageDialogPage), 120);
        EXPECT_STREQ(MessageDialog.Message, c.question);
        EXPECT_EQ(MessageDialogAnswer, DIALOG_ANSWER_SECOND) << "\"No\" is the default";
        EXPECT_EQ(GlobalMenuState.Title, std::string("Zorvic")) << "the parent's title";
        for (int key : c.answerKeys)
        {
            Press(key);
        }
        int frames = 0;
        // Stops at either outcome, the menu closed or the pause page back, so one loop serves both
        // kinds of answer; the 120 frames bound it if neither comes.
        for (; IsMenuOpen(&GlobalMenuState) && GlobalMenuState.CurrentPage != &PausePage &&
               frames < 120;
             ++frames)
        {
            RunMenuFrame();
        }
        EXPECT_EQ(RaceEndAction, c.action);
        if (c.action == RACE_END_NONE)
        {
            EXPECT_EQ(GlobalMenuState.CurrentPage, &PausePage) << "back to the menu, nothing done";
            EXPECT_EQ(GetFadeType(), FADE_IN_DONE);
            continue;
        }
        EXPECT_EQ(IsMenuOpen(&GlobalMenuState), 0) << "the menus close while the screen fades";
        EXPECT_EQ(GetFadeType(), FADE_OUT);
        if (c.action == RACE_END_FRONTEND)
        {
            EXPECT_EQ(FrontEndState.Podium, 0);
        }
    }
}

TEST_F(PauseMenuTest, ResumeClosesTheMenuAndTheOptionsPagesNotBuiltComeStraightBack)
{
    Rows();
    Press(MENU_CODE_RETURN);
    EXPECT_EQ(GlobalMenuState.NextPage, nullptr) << "Resume closes the menus";
    // Cleared after the key press, so the 1 checked below must have been set while the menu was
    // closing.
    MenuJustClosed = 0;
    EXPECT_LT(FramesUntilPage(nullptr), 120);
    EXPECT_EQ(MenuJustClosed, 1);

    std::vector<std::string> calls;
    // The hook is a lambda without captures, so it reaches the local list through this static
    // pointer, which has to be set before the hook can run.
    static std::vector<std::string>* seen;
    seen = &calls;
    saved.Keep(PlaceholderCallHook);
    PlaceholderCallHook = [](const char* name) { seen->push_back(name); };
    Rows();
    MoveTo("Options");
    Press(MENU_CODE_RETURN);
    ASSERT_LT(FramesUntilPage(&PauseOptionsPage), 120);
    std::vector<std::string> rows;
    for (int i = 0; i < GlobalMenuState.ItemCount; ++i)
    {
        rows.push_back(TextOrEmpty(GlobalMenuState.Items[i]->Text));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Render Settings", "Audio Settings",
                                              "Controller Settings"}));
    Press(MENU_CODE_RETURN);
    // No key is pressed between these two waits: the page becomes current and then gives way to
    // its parent by itself. The list of calls shows that exactly one placeholder was reached on
    // the way.
    EXPECT_LT(FramesUntilPage(&InRaceRenderPage), 120);
    EXPECT_LT(FramesUntilPage(&PauseOptionsPage), 120);
    EXPECT_EQ(calls, std::vector<std::string>{"CreateInRaceRenderPage"});
    Press(MENU_CODE_BACKSPACE);
    EXPECT_LT(FramesUntilPage(&PausePage), 120) << "back from the options to the menu";
}
TEST_F(PauseMenuTest, NextTrackStepsRoundTheTracksTheHostMayChoose)
{
    ASSERT_FALSE(BuilderDataRoot().empty());
    saved.Keep(LevelInfoTable);
    saved.Keep(StartData);
    saved.Keep(ConsumerMode);
    saved.Keep(LogFileName);
    saved.KeepDataRoot();
    LogFileName = nullptr;
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    ConsumerMode = 0;
    CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;
    for (LevelInfo& info : LevelInfoTable)
    {
        info.Flags |= LEVEL_AVAILABLE | LEVEL_UNLOCKED;
    }
    // Track 1 lacks one flag and track 2 the other, so stepping from 0 to 3 shows that a track
    // needs both to be chosen.
    LevelInfoTable[1].Flags &= ~LEVEL_AVAILABLE;
    LevelInfoTable[2].Flags &= ~LEVEL_UNLOCKED;
    const int last = BUILTIN_LEVEL_COUNT - 1;
    struct Case
    {
        const char* what;
        // An index into LevelInfoTable, or -1 for a folder name that matches no entry. Such a name
        // counts as track 0, so the step passes 1 and 2 and lands on 3, not on 0.
        int from;
        bool next;
        int to;
    } cases[] = {
        {"on to the next", 3, true, 4},
        {"round from the last to the first", last, true, 0},
        {"past one not offered and one locked", 0, true, 3},
        {"back past them", 3, false, 0},
        {"back round from the first", 0, false, last},
        {"from a folder no track has, counting from the first", -1, true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The current track is known by its folder name in StartData, which the step functions
        // read and overwrite; the indices exist only in this table.
        std::snprintf(StartData.LevelDirectory, sizeof StartData.LevelDirectory, "%s",
                      c.from >= 0 ? LevelInfoTable[c.from].Directory : "NoSuchTrack");
        if (c.next)
        {
            NextNetworkTrack(&GlobalMenuState, &PausePage, nullptr);
        }
        else
        {
            PreviousNetworkTrack(&GlobalMenuState, &PausePage, nullptr);
        }
        EXPECT_STREQ(StartData.LevelDirectory, LevelInfoTable[c.to].Directory);
    }
}
} // namespace
