/*
 * Feeds made-up keyboard frames to the hotkey table and checks which entries fire, then tries the
 * built-in debug keys on a race put together from fixture members. Frame writes the previous and
 * current key states and calls ProcessHotkeys, which runs the handlers of matching entries. Test
 * handlers append a letter to Fired, while the built-in ones change globals that the tests read.
 * The table, the key states and those globals are shared by the whole program, so each test starts
 * from an empty table and TearDown puts things back.
 */
#include "input/hotkeys.h"

#include "frontend/name_codes.h"
#include "input/input_devices.h"
#include "objects/objects.h"
#include "race/cameras.h"
#include "race/ghost_car.h"
#include "race/players.h"
#include "race/replay.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Key codes double as indices into KeyboardState.
constexpr int KEY_A = 30;
constexpr int KEY_B = 48;
constexpr int KEY_CTRL = 29;
constexpr int KEY_SHIFT = 42;
constexpr int KEY_F1 = 59;
constexpr int KEY_F3 = 61;
constexpr int KEY_F4 = 62;
constexpr int KEY_F7 = 65;
constexpr int KEY_F8 = 66;

// What the test handlers saw, in call order.
std::string Fired;

void HandlerA()
{
    Fired += 'a';
}

void HandlerB()
{
    Fired += 'b';
}

void HandlerC()
{
    Fired += 'c';
}

// Saves and restores every global the hotkeys read or write.
class HotkeysTest : public ::testing::Test
{
protected:
    HotkeyTableRecord savedTable{};
    CurrentGameRecord savedGame{};
    int32_t savedCheats[CHEAT_FLAG_COUNT]{};

    void SetUp() override
    {
        // Saved before ClearHotkeys empties the table, so that TearDown can bring back the entries
        // that were there.
        savedTable = HotkeyTable;
        savedGame = CurrentGame;
        memcpy(savedCheats, CheatFlags, sizeof(CheatFlags));
        ClearHotkeys();
        ClearKeys();
        Fired.clear();
    }

    void TearDown() override
    {
        HotkeyTable = savedTable;
        CurrentGame = savedGame;
        memcpy(CheatFlags, savedCheats, sizeof(CheatFlags));
        ClearKeys();
        // From here on fixed values are written, not the ones SetUp found. The player pointers
        // must go back to null because the race tests aim them at members of the fixture, which is
        // destroyed after each test.
        ConsumerMode = 1;
        ScreenGrabCounter = 0;
        VisiFromLocalCar = 0;
        WatchingReplay = 0;
        StartLineCameraDone = 1;
        LocalPlayer = nullptr;
        ActivePlayerList = nullptr;
        ResetCameras(); // the windows the keys opened take camera slots
    }

    static void ClearKeys()
    {
        // Both states are cleared. A key left in the previous state would make its next press look
        // like one that is still held.
        memset(KeyboardState, 0, sizeof(KeyboardState));
        memset(PreviousKeyboardState, 0, sizeof(PreviousKeyboardState));
    }

    // One frame with exactly these keys down, as ReadKeyboard leaves the two states.
    static void Frame(const std::vector<int>& down)
    {
        // The old state is copied before it is wiped. A key counts as newly pressed when it is
        // down now and was not down in the previous state, so the other order would make held keys
        // look new in each frame.
        memcpy(PreviousKeyboardState, KeyboardState, sizeof(KeyboardState));
        memset(KeyboardState, 0, sizeof(KeyboardState));
        for (int key : down)
        {
            KeyboardState[key] = INPUT_DOWN;
        }
        ProcessHotkeys();
    }

    static void Press(int key)
    {
        Frame({key});
        // The empty frame lets the key go, so pressing the same key again counts as a new press.
        Frame({});
    }
};
} // namespace

TEST_F(HotkeysTest, TheTableKeepsFiftyEntriesInOrderAndRefusesMore)
{
    for (int i = 0; i < HOTKEY_TABLE_SIZE; ++i)
    {
        ASSERT_EQ(AddHotkey(0, 0, i + 1, HandlerA, i & 1), 1) << i;
    }
    // The refused entry differs from the others in key and handler, so the loop below would notice
    // if it had overwritten one of them.
    EXPECT_EQ(AddHotkey(KEY_CTRL, 0, KEY_B, HandlerB, 1), 0);
    ASSERT_EQ(HotkeyTable.Count, HOTKEY_TABLE_SIZE);
    for (int i = 0; i < HOTKEY_TABLE_SIZE; ++i)
    {
        const Hotkey& h = HotkeyTable.Entries[i];
        EXPECT_EQ(h.Key, i + 1);
        // Storing the key as its own modifier means that the check for a held modifier is met
        // whenever the key itself is down.
        EXPECT_EQ(h.Modifier, i + 1) << "no modifier means the key itself";
        EXPECT_EQ(h.Edge, i & 1);
        EXPECT_EQ(h.Handler, HandlerA);
    }
    ClearHotkeys();
    EXPECT_EQ(HotkeyTable.Count, 0);
    EXPECT_EQ(AddHotkey(KEY_CTRL, KEY_SHIFT, KEY_B, HandlerB, 1), 1);
    EXPECT_EQ(HotkeyTable.Entries[0].Modifier, KEY_CTRL);
    EXPECT_EQ(HotkeyTable.Entries[0].Excluded, KEY_SHIFT);
}

// Modifier, excluded key and key are each tried below zero or past the end. The codes index the
// keyboard state, so an entry outside 0 to INPUT_KEY_COUNT - 1 would read beyond it. A refused
// entry must not be counted either.
TEST_F(HotkeysTest, KeyCodesOutsideTheKeyboardAreRefused)
{
    struct Case
    {
        int modifier, excluded, key;
    } cases[] = {
        {0, 0, -1},     {0, 0, INPUT_KEY_COUNT}, {-1, 0, KEY_A}, {INPUT_KEY_COUNT, 0, KEY_A},
        {0, -5, KEY_A}, {0, 1000, KEY_A},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AddHotkey(c.modifier, c.excluded, c.key, HandlerA, 1), 0)
            << c.modifier << " " << c.excluded << " " << c.key;
    }
    EXPECT_EQ(HotkeyTable.Count, 0);
}

TEST_F(HotkeysTest, TheBuiltInKeysComeInTheirOrder)
{
    InstallDebugHotkeys();
    struct Row
    {
        int key;
        HotkeyHandler handler;
    } rows[] = {
        {68, HotkeyMoveCarToCamera},   {201, HotkeyPreviousCar},   {209, HotkeyNextCar},
        {59, HotkeyNextFollowCamera},  {60, HotkeyRearViewWindow}, {61, HotkeyPipWindow},
        {62, HotkeyNextPipTarget},     {63, HotkeyRailCamera},     {64, HotkeyFreeCamera},
        {65, HotkeyToggleVisiFromCar}, {66, HotkeyScreenGrab},
    };
    // Has to hold before the loop compares the eleven rows by position. The order matters because
    // entries that match in the same frame fire in table order.
    ASSERT_EQ(HotkeyTable.Count, 11);
    for (int i = 0; i < 11; ++i)
    {
        const Hotkey& h = HotkeyTable.Entries[i];
        EXPECT_EQ(h.Key, rows[i].key) << i;
        EXPECT_EQ(h.Handler, rows[i].handler) << i;
        // Equal to the key itself, which means the entry was added without a modifier.
        EXPECT_EQ(h.Modifier, rows[i].key) << i;
        EXPECT_EQ(h.Excluded, 0) << i;
        EXPECT_EQ(h.Edge, 1) << i;
    }
}

// Each case adds one entry for key A and plays the frames; the handler's calls are counted.
TEST_F(HotkeysTest, AnEntryFiresWhenItsKeysAreAsItAsks)
{
    struct Case
    {
        const char* name;
        int modifier, excluded, edge;
        // One inner list per frame with the keys down in it; an empty list is a frame with all
        // keys up. For {A}, {}, {Ctrl, A} with Ctrl as modifier, the first frame lacks Ctrl, the
        // second lets A go, and in the third A is new while Ctrl is down, so the handler runs
        // once.
        std::vector<std::vector<int>> frames;
        std::string expected; // one letter per call
    } cases[] = {
        {"an edge entry fires once while its key is held",
         0,
         0,
         1,
         {{KEY_A}, {KEY_A}, {KEY_A}, {KEY_A}},
         "a"},
        {"and again after the key went up", 0, 0, 1, {{KEY_A}, {KEY_A}, {}, {KEY_A}}, "aa"},
        {"an entry without edge fires every frame it is held",
         0,
         0,
         0,
         {{KEY_A}, {KEY_A}, {KEY_A}, {}},
         "aaa"},
        {"the modifier must be down", KEY_CTRL, 0, 1, {{KEY_A}, {}, {KEY_CTRL, KEY_A}}, "a"},
        {"a modifier pressed while the key is held is too late for an edge entry",
         KEY_CTRL,
         0,
         1,
         {{KEY_A}, {KEY_CTRL, KEY_A}},
         ""},
        {"but not for an entry without edge", KEY_CTRL, 0, 0, {{KEY_A}, {KEY_CTRL, KEY_A}}, "a"},
        {"the key going down while the modifier is held fires",
         KEY_CTRL,
         0,
         1,
         {{KEY_CTRL}, {KEY_CTRL}, {KEY_CTRL, KEY_A}},
         "a"},
        {"an excluded key held blocks it", 0, KEY_SHIFT, 1, {{KEY_SHIFT, KEY_A}}, ""},
        {"letting the excluded key go does not make a held key new",
         0,
         KEY_SHIFT,
         1,
         {{KEY_SHIFT, KEY_A}, {KEY_A}},
         ""},
        {"letting it go lets an entry without edge fire",
         0,
         KEY_SHIFT,
         0,
         {{KEY_SHIFT, KEY_A}, {KEY_A}},
         "a"},
        {"another key alone does nothing", 0, 0, 0, {{KEY_B}, {KEY_CTRL}}, ""},
    };
    for (const Case& c : cases)
    {
        // Without these resets the entries of earlier cases would fire too, and a key still down
        // from the last case would not count as newly pressed.
        ClearHotkeys();
        ClearKeys();
        Fired.clear();
        ASSERT_EQ(AddHotkey(c.modifier, c.excluded, KEY_A, HandlerA, c.edge), 1);
        for (const std::vector<int>& keys : c.frames)
        {
            Frame(keys);
        }
        EXPECT_EQ(Fired, c.expected) << c.name;
    }
}

TEST_F(HotkeysTest, EntriesOfOneFrameFireInTableOrder)
{
    AddHotkey(0, 0, KEY_B, HandlerB, 1);
    AddHotkey(0, 0, KEY_A, nullptr, 1); // no handler: never calls anything
    AddHotkey(0, 0, KEY_A, HandlerA, 1);
    AddHotkey(KEY_CTRL, 0, KEY_A, HandlerC, 1);
    AddHotkey(0, KEY_CTRL, KEY_B, HandlerC, 1);
    Frame({KEY_A, KEY_B});
    // The first B entry gives b, the entry without a handler gives nothing, A gives a, the Ctrl
    // entry stays quiet, and the last one gives c because Ctrl is up.
    EXPECT_EQ(Fired, "bac");
    Fired.clear();
    // Lets both keys go, so that they count as new in the next frame.
    Frame({});
    Frame({KEY_CTRL, KEY_A, KEY_B});
    // The same letters, but c now comes from the Ctrl entry, while the last entry is blocked by
    // Ctrl. The plain entries for B and A still fire: an extra key held down does not stop them
    // unless it is the excluded one.
    EXPECT_EQ(Fired, "bac");
}

// Keys that only work outside consumer mode; the name-code flags do not open them.
TEST_F(HotkeysTest, VisibilityAndScreenGrabKeysNeedDeveloperMode)
{
    InstallDebugHotkeys();
    // All name-code flags are switched on first, so the zeros checked below show that consumer
    // mode alone keeps these keys shut.
    for (int32_t& flag : CheatFlags)
    {
        flag = 1;
    }
    ConsumerMode = 1;
    Press(KEY_F7);
    Press(KEY_F8);
    EXPECT_EQ(VisiFromLocalCar, 0);
    EXPECT_EQ(ScreenGrabCounter, 0);

    ConsumerMode = 0;
    Press(KEY_F7);
    EXPECT_EQ(VisiFromLocalCar, 1);
    // The press before left the value at 1. Firing once over these two frames gives 0, whereas
    // firing in both would bring it back to 1.
    Frame({KEY_F7});
    Frame({KEY_F7}); // held: once
    EXPECT_EQ(VisiFromLocalCar, 0);
    for (int i = 1; i <= 3; ++i)
    {
        Press(KEY_F8);
        EXPECT_EQ(ScreenGrabCounter, i);
    }
    // Held F8 takes one grab.
    Frame({KEY_F8});
    Frame({KEY_F8});
    Frame({KEY_F8});
    // Three separate presses and one held over three frames make four.
    EXPECT_EQ(ScreenGrabCounter, 4);
}

// A race with a local car, a main camera on follow 0 and the players the case needs.
class RaceHotkeysTest : public HotkeysTest
{
protected:
    Camera mainCamera{};
    Camera inset{};
    GameObject bodies[4]{};
    Player players[4]{};

    void SetUp() override
    {
        // The base SetUp empties the hotkey table, so the debug keys have to be installed after
        // it.
        HotkeysTest::SetUp();
        InstallDebugHotkeys();
        for (int i = 0; i < 4; ++i)
        {
            players[i].CarBody = &bodies[i];
            players[i].Type = PLAYER_TYPE_NONE;
            bodies[i].Owner = &players[i];
        }
        players[0].Type = PLAYER_TYPE_LOCAL;
        // Only the local player is in the active list at first. The other three have cars but no
        // type, and a test that needs them sets the type and links them in.
        Link({0});
        LocalPlayer = &players[0];
        mainCamera.Mode = CAMERA_MODE_FOLLOW;
        mainCamera.SubMode = 0;
        mainCamera.Target = &bodies[0];
        MainCamera = &mainCamera;
        CurrentGame.GameType = GAME_TYPE_SINGLE_RACE;
        CurrentGame.PipOn = 0;
        CurrentGame.RearViewOn = 0;
    }

    void Link(const std::vector<int>& order)
    {
        ActivePlayerList = nullptr;
        // Each player is put at the head of the list, so going backwards leaves the list in the
        // given order. For {0, 1, 2} the heads are 2, 1 and then 0, and player 2 ends the list
        // with a null Next.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
        {
            players[*it].Next = ActivePlayerList;
            ActivePlayerList = &players[*it];
        }
    }
};

TEST_F(RaceHotkeysTest, NextFollowCameraWaitsForTheStartLineViewAndStopsAtTheFinish)
{
    struct Case
    {
        const char* name;
        int startLineDone;
        uint32_t finishTime;
        int expectedSubMode; // the key stores the next follow sub-mode in the camera
    } cases[] = {
        {"during the start-line view", 0, 0, 0},
        {"after the local player finished", 1, 61234, 0},
        {"racing", 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        // A case that changes the camera would otherwise pass its sub-mode on to the next one.
        mainCamera.Mode = CAMERA_MODE_FOLLOW;
        mainCamera.SubMode = 0;
        StartLineCameraDone = c.startLineDone;
        // Zero means that the player has not finished; a time other than zero blocks the key.
        players[0].FinishTime = c.finishTime;
        Press(KEY_F1);
        EXPECT_EQ(mainCamera.SubMode, c.expectedSubMode) << c.name;
    }
}

// F4 looks for another car to show and passes over local players and a ghost that is hidden. A
// local player in between does not end the search, as the remote car behind one shows. If no car
// is left, the window closes.
TEST_F(RaceHotkeysTest, PipTargetSkipsLocalPlayersAndHiddenGhosts)
{
    struct Case
    {
        const char* name;
        std::vector<int> types; // of players 1 to 3, linked after the local player
        int ghostShown;
        bool windowKept;
    } cases[] = {
        {"a computer car", {PLAYER_TYPE_COMPUTER}, 0, true},
        {"only another local player", {PLAYER_TYPE_LOCAL}, 0, false},
        {"only a ghost that is not shown", {PLAYER_TYPE_GHOST}, 0, false},
        {"a ghost that is shown", {PLAYER_TYPE_GHOST}, 1, true},
        {"a remote car behind a local one", {PLAYER_TYPE_LOCAL, PLAYER_TYPE_REMOTE}, 0, true},
        {"nobody else", {}, 0, false},
    };
    for (const Case& c : cases)
    {
        std::vector<int> order = {0};
        for (size_t i = 0; i < c.types.size(); ++i)
        {
            players[i + 1].Type = c.types[i];
            order.push_back(static_cast<int>(i + 1));
        }
        Link(order);
        GhostCarShown = c.ghostShown;
        CurrentGame.PipOn = 1;
        // The window starts on the local player's car, and it is set again in each case because an
        // earlier one may have closed it.
        inset.Target = &bodies[0];
        PipCamera = &inset;
        Press(KEY_F4);
        EXPECT_EQ(PipCamera != nullptr, c.windowKept) << c.name;
        EXPECT_EQ(CurrentGame.PipOn, 1) << c.name << ": the flag stays set";
        // TearDown does not restore this one, so it is put back here.
        GhostCarShown = 0;
    }
    // With the window shut F4 does nothing.
    PipCamera = nullptr;
    Press(KEY_F4);
    EXPECT_EQ(PipCamera, nullptr);
}

// F3 shuts an open window. The exception is battle tag while the finish time is still 0; once it
// is set, the key works there too.
TEST_F(RaceHotkeysTest, PipWindowClosesExceptInBattleTagBeforeTheFinish)
{
    struct Case
    {
        const char* name;
        int gameType;
        uint32_t finishTime;
        int expectedPipOn;
    } cases[] = {
        {"single race", GAME_TYPE_SINGLE_RACE, 0, 0},
        {"battle tag still playing", GAME_TYPE_BATTLE_TAG, 0, 1},
        {"battle tag finished", GAME_TYPE_BATTLE_TAG, 5000, 0},
    };
    for (const Case& c : cases)
    {
        CurrentGame.GameType = c.gameType;
        players[0].FinishTime = c.finishTime;
        CurrentGame.PipOn = 1;
        PipCamera = &inset;
        Press(KEY_F3);
        EXPECT_EQ(CurrentGame.PipOn, c.expectedPipOn) << c.name;
        // Window and flag go together here, unlike with F4, which can close the window and leave
        // the flag set.
        EXPECT_EQ(PipCamera == nullptr, c.expectedPipOn == 0) << c.name;
    }
}

// Without a race (no local player, no cameras) no key touches anything.
TEST_F(HotkeysTest, NoKeyActsOutsideARace)
{
    InstallDebugHotkeys();
    // Developer mode and the name-code flags are both on, so neither can be what stops the keys;
    // only the lack of a race is left.
    ConsumerMode = 0;
    for (int32_t& flag : CheatFlags)
    {
        flag = 1;
    }
    CurrentGame.GameType = GAME_TYPE_MULTIPLAYER;
    CurrentGame.CarType = 7;
    CurrentGame.RearViewOn = 0;
    CurrentGame.PipOn = 0;
    // Copied after the fields above are set, then compared as a whole, so a change to any field of
    // the record shows.
    CurrentGameRecord before = CurrentGame;
    // F7 and F8, codes 65 and 66, are left out because in developer mode they act without a race
    // too.
    const int keys[] = {68, 201, 209, 59, 60, 61, 62, 63, 64};
    for (int key : keys)
    {
        Press(key);
    }
    EXPECT_EQ(memcmp(&before, &CurrentGame, sizeof(before)), 0);
    EXPECT_EQ(RearViewCamera, nullptr);
    EXPECT_EQ(PipCamera, nullptr);
}
