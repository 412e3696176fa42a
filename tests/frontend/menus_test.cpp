// The menu framework: pages that slide out and in, the cursor over selectable rows, the keys
// handed to an item, parent links, frame styles, the box size, the value slots and the message
// text, on small pages of test items.
#include "frontend/menu_globals.h"
#include "frontend/text_table.h"
#include "race/championship.h"
#include "race/race_clock.h"
#include "shell/program_entry.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Slides in from the left, rests in the middle on both axes and slides out at the bottom. Tests
// that are not about sliding mostly leave out the enter and leave flags, so their pages switch in
// fewer updates.
constexpr uint32_t CENTRED = MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X | MENU_CENTRE_Y;

// What the test items' slots and key handler were given.
std::vector<std::string> Calls;

void NoteLeft(MenuState*, MenuPage*, MenuItem*)
{
    Calls.push_back("left");
}

// Notes the call and then really goes back, so a test can check both the log and the page that
// follows.
void NoteBack(MenuState* state, MenuPage* page, MenuItem* item)
{
    Calls.push_back("back");
    GoToParentMenu(state, page, item);
}

// Replaces a row's slots when set as its KeyHandler. The key number is the position of the
// matching slot in Row: 2 is left, 4 is back.
int NoteKey(int key, MenuState*, MenuPage*, MenuItem*)
{
    Calls.push_back("key " + std::to_string(key));
    return 1;
}

// The rows a page's create function adds, with the flags it leaves on them.
std::vector<MenuItem*> PageItems;
// May be shorter than PageItems; rows past its end keep the flags AddMenuItem gave them.
std::vector<uint32_t> PageFlags;

// The flags are written after AddMenuItem because that call leaves a row selectable and enabled;
// written before it, an unselectable row would become selectable again.
void CreateTestPage(MenuState* state, MenuPage* page)
{
    for (size_t i = 0; i < PageItems.size(); ++i)
    {
        AddMenuItem(state, page, PageItems[i]);
        if (i < PageFlags.size())
        {
            PageItems[i]->Flags = PageFlags[i];
        }
    }
}

// The slots stand in the order up, down, left, right, back and accept. Right is left null on
// purpose, to show that a key without a slot does nothing. A text of -1 gives a row with no label.
MenuItem Row(int16_t text, float valueWidth = 0.0f)
{
    return MenuItem{text, valueWidth, nullptr, nullptr, nullptr, 0,
                    {SelectPreviousMenuItem, SelectNextMenuItem, NoteLeft, nullptr, NoteBack,
                     GoToItemMenu}};
}

// Pages made here share CreateTestPage, so the rows a page shows are whatever PageItems holds when
// the page is switched to, not something the page itself carries.
MenuPage Page(uint32_t placement, int32_t style = 0)
{
    return MenuPage{-1, -1, -1, placement, style, CreateTestPage, 100.0f, 150.0f, 0, nullptr};
}

// The framework works on one global state, so each test starts from a fresh one, with empty logs
// and row lists. PageItems holds bare pointers to rows owned by the test, which must outlive their
// use by the page.
class MenuTest : public ::testing::Test
{
protected:
    SavedGlobals saved;

    void SetUp() override
    {
        KeepMenuGlobals(saved);
        saved.Keep(FrameTime);
        saved.Keep(NoSound);
        saved.Keep(ChampionshipCup);
        saved.Keep(PendingUnlockMessage);
        NoSound = 1;
        // A fixed frame time makes the length of a slide countable in updates.
        FrameTime = 1.0f / 60.0f;
        InitMenuState(&GlobalMenuState);
        // Called twice because each call first copies the current keys to the previous ones: the
        // first clears the current keys, the second the previous ones as well.
        SetMenuKeys({});
        SetMenuKeys({});
        Calls.clear();
        PageItems.clear();
        PageFlags.clear();
    }

    static MenuState* State()
    {
        return &GlobalMenuState;
    }

    // Asks for the page unless it is on its way already, then updates until it is current and
    // idle; the count of updates, at most limit.
    static int OpenAndSettle(MenuPage* page, int limit = 200)
    {
        if (State()->NextPage != page)
        {
            SetNextMenuPage(State(), page);
        }
        int frames = 0;
        // Both conditions are needed: a page becomes current while it is still arriving, and the
        // page being left stays current until its slide ends. A page that never settles returns
        // limit instead of looping for ever.
        while ((State()->CurrentPage != page || State()->Phase != MENU_PHASE_IDLE) && frames < limit)
        {
            SetMenuKeys({});
            RunMenuFrame();
            ++frames;
        }
        return frames;
    }

    // One frame with the keys down, then all up again. The release matters: the next SetMenuKeys
    // copies the empty keyboard to the previous one, so pressing the same key again counts as a
    // new press.
    static void Press(std::initializer_list<int> codes)
    {
        SetMenuKeys(codes);
        RunMenuFrame();
        SetMenuKeys({});
    }
};

TEST_F(MenuTest, APageArrivesCentredAndLeavesTheWayItsPlacementSays)
{
    MenuItem a = Row(145), b = Row(28, 40.0f);
    PageItems = {&a, &b};
    MenuPage first = Page(CENTRED);
    MenuPage still = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
    MenuPage second = Page(CENTRED);

    SetNextMenuPage(State(), &first);
    EXPECT_EQ(MenuPageOpen, 1) << "open from the request, before any slide";
    EXPECT_EQ(State()->CurrentPage, nullptr);
    RunMenuFrame();
    ASSERT_EQ(State()->CurrentPage, &first) << "no page to leave: it switches on the next update";
    EXPECT_EQ(State()->Phase, MENU_PHASE_ARRIVING);
    // "Resume" is 6 labels wide, 40 of value and the gap between: 48 + 32 + 40.
    EXPECT_EQ(State()->Width, 120.0f);
    EXPECT_EQ(State()->Height, 32.0f);
    // The start is -184 and the target 260, which gives the 444 units counted below. At 2500 / 60,
    // about 41.7 units an update, ten updates fall short and the eleventh arrives.
    EXPECT_EQ(State()->X, -120.0f - 64.0f) << "enters from the left";
    EXPECT_EQ(State()->TargetX, (640.0f - 120.0f) / 2.0f);
    EXPECT_EQ(State()->Y, (480.0f - 32.0f) / 2.0f);
    int frames = OpenAndSettle(&first);
    // 444 units at 2500 a second take 11 frames of a sixtieth.
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(State()->X, 260.0f);

    // Going on to a page that leaves to the bottom takes the slide down first.
    SetNextMenuPage(State(), &still);
    // The target is 100 units below the bottom edge of the 480-high screen, so the box is out of
    // sight before the next page takes over.
    EXPECT_EQ(State()->TargetY, 580.0f);
    EXPECT_EQ(State()->Phase, MENU_PHASE_LEAVING);
    EXPECT_GT(OpenAndSettle(&still), 5);
    // A page with no leave flag is left on the update after the request.
    SetNextMenuPage(State(), &second);
    RunMenuFrame();
    EXPECT_EQ(State()->CurrentPage, &second);

    // Asking for none closes the menus once the box is away.
    SetNextMenuPage(State(), nullptr);
    EXPECT_EQ(MenuPageOpen, 0);
    EXPECT_EQ(IsMenuPageLeaving(State()), 1);
    // Cleared after the request and before the slide, so the 1 checked below can only come from
    // the updates that finish the closing.
    MenuJustClosed = 0;
    for (int frame = 0; frame < 30 && State()->CurrentPage; ++frame)
    {
        RunMenuFrame();
    }
    EXPECT_EQ(State()->CurrentPage, nullptr);
    EXPECT_EQ(IsMenuOpen(State()), 0);
    EXPECT_EQ(MenuJustClosed, 1);
    EXPECT_EQ(State()->Width, 0.0f);
}

TEST_F(MenuTest, TheCursorStopsOnlyOnSelectableRowsAndWraps)
{
    constexpr uint32_t ON = MENU_ITEM_SELECTABLE | MENU_ITEM_ENABLED;
    constexpr uint32_t OFF = MENU_ITEM_ENABLED;
    // Start is the row the page opens on, codes are pressed one after another, and row is where
    // the cursor must end.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> flags;
        int start;
        std::vector<int> codes;
        int row;
    } cases[] = {
        {"up from the first wraps to the last", {ON, ON, ON}, 0, {MENU_CODE_UP}, 2},
        {"down from the last wraps to the first", {ON, ON, ON}, 2, {MENU_CODE_DOWN}, 0},
        {"unselectable rows are passed", {ON, OFF, OFF, ON}, 0, {MENU_CODE_DOWN}, 3},
        {"up wraps to the last selectable row", {ON, ON, OFF}, 0, {MENU_CODE_UP}, 1},
        {"one selectable row keeps the cursor", {OFF, ON, OFF}, 1, {MENU_CODE_UP, MENU_CODE_DOWN}, 1},
        {"only unselectable rows below the first", {ON, OFF, OFF}, 0, {MENU_CODE_DOWN}, 0},
        {"a cursor left on an unselectable row moves up", {ON, ON, OFF}, 2, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows and page are locals of each round, so the state is started over before a new page
        // is asked for.
        InitMenuState(State());
        // The vector gets its full size at once, so the pointers collected below stay valid.
        std::vector<MenuItem> rows(c.flags.size(), Row(145));
        PageItems.clear();
        for (MenuItem& r : rows)
        {
            PageItems.push_back(&r);
        }
        PageFlags = c.flags;
        MenuPage page = Page(CENTRED);
        page.CurrentItem = c.start;
        SetNextMenuPage(State(), &page);
        RunMenuFrame();
        ASSERT_EQ(State()->CurrentPage, &page);
        // These presses come while the page is still sliding in: the cursor already answers then.
        for (int code : c.codes)
        {
            Press({code});
        }
        // One more update without keys. The last case presses nothing, so its cursor has to leave
        // the unselectable row through plain updates alone.
        SetMenuKeys({});
        RunMenuFrame();
        EXPECT_EQ(page.CurrentItem, c.row);
    }
}

TEST_F(MenuTest, KeysGoToTheHandlerOrTheSlotsAndLaterKeysWin)
{
    MenuItem slots = Row(145);
    MenuItem handled = Row(28);
    // This row has both slots and a handler, which shows that the handler is asked instead of the
    // slots.
    handled.KeyHandler = NoteKey;
    PageItems = {&slots, &handled};
    MenuPage page = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
    OpenAndSettle(&page);

    Press({MENU_CODE_LEFT});
    Press({MENU_CODE_RIGHT}); // no slot: ignored
    EXPECT_EQ(Calls, std::vector<std::string>{"left"});
    // Held keys count once.
    SetMenuKeys({MENU_CODE_LEFT});
    RunMenuFrame();
    SetMenuKeys({MENU_CODE_LEFT});
    RunMenuFrame();
    // One call is from the first press and one from the two held frames together: in the second
    // frame Left is down in the previous keyboard too, so it is no new press.
    EXPECT_EQ(Calls.size(), 2u);

    Calls.clear();
    // Down is taken by the first row's own slot, which moves the cursor to the row with the
    // handler and leaves nothing in the log.
    Press({MENU_CODE_DOWN});
    ASSERT_EQ(page.CurrentItem, 1);
    Press({MENU_CODE_LEFT});
    Press({MENU_CODE_RETURN, MENU_CODE_ESCAPE});
    Press({MENU_CODE_BACKSPACE});
    // Return and Escape in one frame give a single key, the back key, not two. Backspace gives the
    // same number as Escape.
    EXPECT_EQ(Calls, (std::vector<std::string>{"key 2", "key 4", "key 4"}))
        << "the handler takes every key; Return with Escape is back";
    EXPECT_EQ(State()->CurrentPage, &page) << "the handler's keys leave the page alone";
}

TEST_F(MenuTest, ForwardMovesLinkTheParentAndBackLeavesItAlone)
{
    MenuItem toSecond = Row(145), toThird = Row(145), back = Row(28);
    MenuPage first = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
    MenuPage second = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
    MenuPage third = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
    MenuPage elsewhere = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
    // Data is the page that GoToItemMenu opens from the row.
    toSecond.Data = &second;
    toThird.Data = &third;
    // This page is never opened; it only marks a link that the switches must not overwrite.
    first.Parent = &elsewhere;
    // The pages share these rows, so on any of them row 0 leads to the second page and row 1 to
    // the third.
    PageItems = {&toSecond, &toThird, &back};
    OpenAndSettle(&first);
    EXPECT_EQ(first.Parent, &elsewhere) << "the first page keeps its own link";

    Press({MENU_CODE_RETURN});
    OpenAndSettle(&second);
    EXPECT_EQ(second.Parent, &first);
    Press({MENU_CODE_ESCAPE});
    OpenAndSettle(&first);
    EXPECT_EQ(first.Parent, &elsewhere) << "going back does not rewrite the parent's link";

    // With the link cleared the page entered takes the parent of the page left.
    Press({MENU_CODE_RETURN});
    OpenAndSettle(&second);
    // Cleared just before the move. The second page's parent is the first, so the third must get
    // the first as its parent, not the second.
    LinkMenuParent = 0;
    // Sets the cursor directly on the row that leads to the third page.
    second.CurrentItem = 1;
    Press({MENU_CODE_RETURN});
    OpenAndSettle(&third);
    EXPECT_EQ(third.Parent, &first);
    EXPECT_EQ(LinkMenuParent, 1) << "set again at every switch";
}

TEST_F(MenuTest, FrameStylesKeepOrDrawAndTheDialogAnswerLastsOnePage)
{
    MenuItem row = Row(145);
    PageItems = {&row};
    MenuPage styled = Page(MENU_CENTRE_X | MENU_CENTRE_Y, 2);
    MenuPage keeps = Page(MENU_CENTRE_X | MENU_CENTRE_Y, MENU_FRAME_KEEP);
    MenuPage random = Page(MENU_CENTRE_X | MENU_CENTRE_Y, MENU_FRAME_RANDOM);
    OpenAndSettle(&styled);
    OpenAndSettle(&keeps);
    EXPECT_EQ(State()->FrameStyle, 2);
    // A fixed seed makes the styles drawn in the loop the same on every run.
    SeedVisualRandom(7);
    uint32_t gameRandom = GetRandomState();
    bool seen[3] = {};
    for (int entry = 0; entry < 30; ++entry)
    {
        // Odd entries open the random page and even ones the keeping page, so the random page is
        // entered anew 15 times, and the style must also stay in range after a page that keeps it.
        OpenAndSettle(entry % 2 ? &random : &keeps);
        // The two range checks stop the test before the style is used as an index into seen.
        ASSERT_GE(State()->FrameStyle, 0);
        ASSERT_LE(State()->FrameStyle, 2);
        seen[State()->FrameStyle] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << "a new style on each entry";
    EXPECT_EQ(GetRandomState(), gameRandom) << "the race's generator is not drawn from";

    // An answer survives only the switch away from the dialog itself.
    MessageDialogAnswer = DIALOG_ANSWER_FIRST;
    OpenAndSettle(&styled);
    EXPECT_EQ(MessageDialogAnswer, DIALOG_ANSWER_NONE);
}

TEST_F(MenuTest, TheBoxFitsItsLabelsAndValuesAndHoldsSixteenRows)
{
    // Labels count 8 units a character, and the width is the widest label plus the widest value.
    // The gap of 32 is added only when both exist: 48 + 32 + 144 = 224. The widest two may come
    // from different rows.
    struct Case
    {
        const char* what;
        std::vector<MenuItem> rows;
        float width, labelWidth;
    } cases[] = {
        {"labels only", {Row(28), Row(149)}, 8.0f * 12, 8.0f * 12},
        {"values only", {Row(-1, 144.0f), Row(-1, 20.0f)}, 144.0f, 0.0f},
        {"both, with the gap", {Row(-1, 144.0f), Row(145)}, 48.0f + 32.0f + 144.0f, 48.0f},
        {"nothing to size", {Row(-1)}, 0.0f, 0.0f},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InitMenuState(State());
        PageItems.clear();
        for (MenuItem& r : c.rows)
        {
            PageItems.push_back(&r);
        }
        MenuPage page = Page(MENU_CENTRE_X | MENU_CENTRE_Y);
        SetNextMenuPage(State(), &page);
        RunMenuFrame();
        EXPECT_EQ(State()->LabelWidth, c.labelWidth);
        EXPECT_EQ(State()->Width, c.width);
        // Each row adds 16 units, but a page with nothing to size has no height either, although
        // it has a row.
        EXPECT_EQ(State()->Height, c.width > 0.0f ? 16.0f * c.rows.size() : 0.0f);
        EXPECT_EQ(c.rows[0].Flags, MENU_ITEM_SELECTABLE | MENU_ITEM_ENABLED);
    }
    std::vector<MenuItem> many(20, Row(145));
    InitMenuState(State());
    for (MenuItem& r : many)
    {
        AddMenuItem(State(), nullptr, &r);
    }
    EXPECT_EQ(State()->ItemCount, MENU_ITEM_LIMIT);
    // The flags stay 0 because a refused row is not touched at all; an accepted one would have
    // both flags set.
    EXPECT_EQ(many[16].Flags, 0u) << "the seventeenth is refused, not written past the list";
}

TEST_F(MenuTest, ValueSlotsStepWithinTheirRanges)
{
    int32_t value = 0;
    MenuValueRange range = {&value, 0, 0, 0, 0};
    MenuItem item = Row(145);
    item.Data = &range;
    using Slot = void (*)(MenuState*, MenuPage*, MenuItem*);
    // Minimum and maximum are stored signed, also for the unsigned slots. There a maximum of -1 is
    // 4294967295, so 5 + 10 = 15 is allowed, where a signed comparison would hold the value at -1.
    // Going down, 5 - 10 would wrap to a huge number, so the slot has to stop at 0 instead.
    struct Case
    {
        const char* what;
        Slot slot;
        int32_t start, minimum, maximum, step, result;
    } cases[] = {
        {"up by the step", IncreaseMenuValue, 40, 0, 100, 10, 50},
        {"held at the maximum", IncreaseMenuValue, 95, 0, 100, 10, 100},
        {"held at the minimum", DecreaseMenuValue, 5, 0, 100, 10, 0},
        {"a signed range below zero", DecreaseMenuValue, 0, -1, 3, 1, -1},
        {"unsigned: the top bit counts as large", IncreaseMenuValueUnsigned, 5, 0, -1, 10, 15},
        {"unsigned: below zero stops at zero", DecreaseMenuValueUnsigned, 5, 0, 300, 10, 0},
        {"unsigned: held at the minimum", DecreaseMenuValueUnsigned, 25, 20, 300, 10, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        value = c.start;
        // The item keeps pointing at the same range, so refilling it is enough for each case.
        range = {&value, c.minimum, c.maximum, c.step, 0};
        c.slot(State(), nullptr, &item);
        EXPECT_EQ(value, c.result);
    }
    int32_t flag = 0;
    // The on and off slots take Data as the value itself, not as a range around it.
    item.Data = &flag;
    // Row leaves the flags at 0 and this item was never added to a page, so it must be enabled by
    // hand for the slots to act.
    item.Flags = MENU_ITEM_ENABLED;
    SetMenuValueOn(State(), nullptr, &item);
    EXPECT_EQ(flag, 1);
    SetMenuValueOff(State(), nullptr, &item);
    EXPECT_EQ(flag, 0);
    item.Flags = 0;
    SetMenuValueOn(State(), nullptr, &item);
    EXPECT_EQ(flag, 0) << "an item with no flags keeps its value";
}

TEST_F(MenuTest, TheMessageSplitsIntoLinesAndTheUnlockNamesTheCup)
{
    SetMenuMessage("ONE\nTHREE\nTWO\n");
    SplitMenuMessage(4.0f);
    EXPECT_EQ(MenuMessageText.LineCount, 3);
    EXPECT_STREQ(MenuMessageText.Lines[1], "THREE");
    EXPECT_EQ(MenuMessageText.LongestLine, 6) << "the newline counts";
    EXPECT_EQ(MenuMessageText.DisplayTime, 4.0f);

    // More breaks than the line table holds run on in its last line.
    SetMenuMessage("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");
    SplitMenuMessage(1.0f);
    EXPECT_EQ(MenuMessageText.LineCount, MENU_MESSAGE_LINES - 1);
    EXPECT_STREQ(MenuMessageText.Lines[MENU_MESSAGE_LINES - 1], "10\n11\n12\n");
    std::string longText(400, 'x');
    SetMenuMessage(longText.c_str());
    // The text is cut to leave room for its terminator.
    EXPECT_EQ(std::strlen(MenuMessageText.Text), MENU_MESSAGE_LENGTH - 1u);

    struct Case
    {
        int32_t unlock, cup;
        const char* start;
    } cases[] = {
        {UNLOCK_NEW_CARS, 1, "NEW DELIVERY OF CARS!\n"},
        {UNLOCK_REVERSED_TRACKS, 2, "CONGRATULATIONS!\nSILVER CUP TRACKS ARE NOW\nAVAILABLE IN REVERSE"},
        {UNLOCK_MIRRORED_TRACKS, 4, "CONGRATULATIONS!\nSPECIAL CUP TRACKS ARE NOW\nAVAILABLE IN MIRROR"},
        {UNLOCK_REVERSED_MIRRORED_TRACKS, 1, "CONGRATULATIONS!\nBRONZE CUP TRACKS ARE NOW AVAILABLE\n"},
        {UNLOCK_NEW_GAME_MODE, 1, "NEW GAME MODE!\n\"WIND-UP MAYHEM\"\n"},
    };
    for (const Case& c : cases)
    {
        // Replaces the text of the case before, so a build that wrote nothing cannot pass on an
        // old message.
        SetMenuMessage("untouched");
        PendingUnlockMessage = c.unlock;
        ChampionshipCup = c.cup;
        BuildUnlockMessage();
        // Searching backwards from position 0 finds the text only at the very start, so this
        // checks a prefix and leaves the rest of the message open.
        EXPECT_EQ(std::string(MenuMessageText.Text).rfind(c.start, 0), 0u) << MenuMessageText.Text;
    }
    SetMenuMessage("untouched");
    PendingUnlockMessage = UNLOCK_NONE;
    BuildUnlockMessage();
    EXPECT_STREQ(MenuMessageText.Text, "untouched");
}

TEST(TextTable, HoldsEveryEnglishTextByItsId)
{
    // Several ids may hold the same text, such as 13 and 43 or 28 and 151, so a text does not
    // identify its id.
    struct Case
    {
        int id;
        const char* text;
    } cases[] = {
        {0, "Zorvic"},         {13, "Select Car"},    {43, "Select Car"},
        {28, "Quit"},          {151, "Quit"},         {145, "Resume"},
        {161, "Player     "},  {323, "Really Quit?"}, {324, "Really Restart?"},
        {341, "\x01Press Start BUTTON to continue"},   {342, "Pause"},
        {479, "DOWNLOAD"},     {480, "English"},      {489, "D:\\Strings\\Spanish.txt"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(TextOrEmpty(c.id), c.text) << c.id;
    }
    // Every id below the table's size must have a text, even those no case above names.
    for (int id = 0; id < TEXT_TABLE_SIZE; ++id)
    {
        EXPECT_NE(TextTable[id], nullptr) << id;
    }
    EXPECT_STREQ(TextOrEmpty(-1), "") << "no title does not index the table";
    EXPECT_STREQ(TextOrEmpty(TEXT_TABLE_SIZE), "");
    // The call reports success although the language does not change, so nothing has to be put
    // back here.
    EXPECT_EQ(LoadLanguage(2), 1);
    EXPECT_EQ(GetCurrentLanguage(), 0) << "the English table stays";
}
} // namespace
