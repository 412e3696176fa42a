/*
 * Runs the menus as a state machine over one MenuState: the current page, the page wanted next and
 * the sliding box. UpdateMenus moves the box, reads a key, then draws. A key handler or slot only
 * has to change NextPage; ProcessMenuInput sees the difference and has SetNextMenuPage slide the
 * old box out. SwitchMenuPage then empties the row list, calls the new page's Create function and
 * sends the new box in. The value functions edit whatever an item's Data points at, and the
 * message functions keep one shared text and cut it into lines.
 */
#include "frontend/menus.h"

#include "frontend/front_end_settings.h"
#include "frontend/menu_drawing.h"
#include "frontend/text_table.h"
#include "input/input_devices.h"
#include "platform/random.h"
#include "race/championship.h"
#include "race/championship_dialogs.h"
#include "shell/log.h"
#include "race/race_clock.h"
#include "sound/sample_tables.h"
#include "sound/sound.h"

#include <cstdio>
#include <cstring>

MenuState GlobalMenuState;
int32_t MenuPageOpen = 0;
int32_t MenuBoxVisible = 1;
int32_t LinkMenuParent = 1;
int32_t MenuJustClosed = 0;
MenuMessageRecord MenuMessageText;

namespace
{
constexpr float SLIDE_UNITS_PER_SECOND = 2500.0f;
constexpr float ROW_HEIGHT = 16.0f;
constexpr float LABEL_CHAR_WIDTH = 8.0f;
constexpr float COLUMN_GAP = 32.0f;
constexpr int MENU_SAMPLE_VOLUME = 127;
constexpr int MENU_SAMPLE_PAN = 64;
constexpr int MENU_SAMPLE_RATE = 44100;
constexpr int MENU_SAMPLE_PRIORITY = 0x7FFFFFFF;

// The keyboard's menu keys, in the order tested: a later one replaces an earlier.
struct MenuKeyCode
{
    int code;
    int key;
};
const MenuKeyCode MenuKeyCodes[] = {
    {203, MENU_KEY_LEFT},   {205, MENU_KEY_RIGHT}, {200, MENU_KEY_UP}, {208, MENU_KEY_DOWN},
    {28, MENU_KEY_SELECT},  {14, MENU_KEY_BACK},   {1, MENU_KEY_BACK},
};

void PlayMenuSample(int sample)
{
    PlaySample(sample, MENU_SAMPLE_VOLUME, MENU_SAMPLE_PAN, MENU_SAMPLE_RATE, MENU_SAMPLE_PRIORITY);
}

// Reports a key only in the frame it goes down, so holding one does not repeat. The result is -1
// when there is none.
int ReadMenuKey()
{
    int key = -1;
    for (const MenuKeyCode& k : MenuKeyCodes)
    {
        if (KeyboardState[k.code] && !PreviousKeyboardState[k.code])
        {
            key = k.key;
        }
    }
    return key;
}

// Moves one axis toward its target by at most step; true once there.
bool SlideAxis(float* position, float target, float step)
{
    if (*position == target)
    {
        return true;
    }
    float distance = target - *position;
    // Snapping when less than a step remains keeps the box from swinging back and forth past its
    // target.
    if ((distance < 0.0f ? -distance : distance) < step)
    {
        *position = target;
        return true;
    }
    *position += distance < 0.0f ? -step : step;
    return false;
}

// Rows up or down from the cursor until a selectable one, or round to the start.
void StepToSelectable(MenuState* state, MenuPage* page, int direction)
{
    int count = state->ItemCount;
    if (count <= 0 || !page)
    {
        return;
    }
    int start = page->CurrentItem;
    int row = start;
    do
    {
        // Adding count keeps the sum from going negative: up from row 0 of 5 gives (0 - 1 + 5) % 5
        // = 4. The start must be a real row, because coming back to it is what ends the loop when
        // no other row can be selected.
        row = (row + direction + count) % count;
    } while (row != start && !(state->Items[row]->Flags & MENU_ITEM_SELECTABLE));
    page->CurrentItem = row;
}

// The cast is unchecked, here and in FlagOf, so an item must be given value functions that fit
// what its Data points at.
MenuValueRange* RangeOf(MenuItem* item)
{
    return item ? static_cast<MenuValueRange*>(item->Data) : nullptr;
}

int32_t* FlagOf(MenuItem* item)
{
    return item ? static_cast<int32_t*>(item->Data) : nullptr;
}
} // namespace

int IsMenuOpen(const MenuState* state)
{
    return state->CurrentPage || state->NextPage;
}

// True from the moment NextPage differs, before the box has moved, and also while the menus close,
// when NextPage is null.
int IsMenuPageLeaving(const MenuState* state)
{
    return state->CurrentPage && state->NextPage != state->CurrentPage;
}

// LEAVING without a current page counts as arrived in UpdateMenuSlide, so a page put in NextPage
// is switched to at the next update.
void InitMenuState(MenuState* state)
{
    *state = MenuState{};
    state->Phase = MENU_PHASE_LEAVING;
    MenuJustClosed = 0;
}

// With no page on screen there is nothing to slide out, so the next update switches at once.
// Otherwise the target lies off screen on the side named by the current page's placement: a box
// 172 wide that leaves to the left goes to X = -272. An axis without a leave flag stays where it
// is. A null page closes the menus in the same way.
void SetNextMenuPage(MenuState* state, MenuPage* page)
{
    state->NextPage = page;
    MenuPageOpen = page != nullptr;
    if (!state->CurrentPage)
    {
        state->Phase = MENU_PHASE_SWITCH;
        return;
    }
    uint32_t placement = state->CurrentPage->Placement;
    if (placement & MENU_LEAVE_LEFT)
    {
        state->TargetX = -state->Width - 100.0f;
    }
    else if (placement & MENU_LEAVE_RIGHT)
    {
        state->TargetX = 740.0f;
    }
    else
    {
        state->TargetX = state->X;
    }
    if (placement & MENU_LEAVE_TOP)
    {
        state->TargetY = -state->Height - 100.0f;
    }
    else if (placement & MENU_LEAVE_BOTTOM)
    {
        state->TargetY = 580.0f;
    }
    else
    {
        state->TargetY = state->Y;
    }
    state->Phase = MENU_PHASE_LEAVING;
}

// Flags are overwritten here, so a row can be disabled only after it has been added. The column
// widths keep the widest row so far, at 8 units a letter: a ten-letter label needs 80.
void AddMenuItem(MenuState* state, MenuPage*, MenuItem* item)
{
    if (state->ItemCount >= MENU_ITEM_LIMIT)
    {
        AppendToLog("A menu page has more items than its box holds; the rest are left out.\n");
        return;
    }
    state->Items[state->ItemCount++] = item;
    item->Flags = MENU_ITEM_SELECTABLE | MENU_ITEM_ENABLED;
    if (item->Text >= 0)
    {
        float width = LABEL_CHAR_WIDTH * static_cast<float>(std::strlen(TextOrEmpty(item->Text)));
        state->LabelWidth = width > state->LabelWidth ? width : state->LabelWidth;
    }
    state->ValueWidth = item->ValueWidth > state->ValueWidth ? item->ValueWidth : state->ValueWidth;
}

void UpdateMenuSlide(MenuState* state)
{
    if (!state->CurrentPage && !state->NextPage)
    {
        return;
    }
    if (state->Phase == MENU_PHASE_LEAVING || state->Phase == MENU_PHASE_ARRIVING)
    {
        bool arrived = true;
        if (state->CurrentPage)
        {
            float step = FrameTime * SLIDE_UNITS_PER_SECOND;
            arrived = SlideAxis(&state->X, state->TargetX, step);
            // SlideAxis stands before the && so that Y also moves in a frame where X has not
            // arrived.
            arrived = SlideAxis(&state->Y, state->TargetY, step) && arrived;
        }
        if (arrived)
        {
            state->Phase = state->Phase == MENU_PHASE_LEAVING ? MENU_PHASE_SWITCH : MENU_PHASE_IDLE;
        }
    }
    // Tested after the slide, so the frame in which the old box gets out also sets up the new
    // page.
    if (state->Phase == MENU_PHASE_SWITCH)
    {
        SwitchMenuPage(state);
    }
}

void SwitchMenuPage(MenuState* state)
{
    MenuPage* left = state->CurrentPage;
    MenuPage* next = state->NextPage;
    // The dialog's answer outlives the switch away from the dialog, so the page that follows can
    // read it.
    if (left != &MessageDialogPage)
    {
        MessageDialogAnswer = DIALOG_ANSWER_NONE;
    }
    // Going back to the parent leaves the links alone; otherwise two pages would become each
    // other's parent and Back would swing between them. With LinkMenuParent at 0 the page being
    // left is skipped, and its own parent is handed on.
    if (next && left && left->Parent != next)
    {
        next->Parent = LinkMenuParent ? left : left->Parent;
    }
    state->ItemCount = 0;
    state->CurrentPage = next;
    state->Title = nullptr;
    state->LabelWidth = 0.0f;
    state->ValueWidth = 0.0f;
    if (!next)
    {
        state->Width = 0.0f;
        state->Height = 0.0f;
        state->Phase = MENU_PHASE_IDLE;
        MenuJustClosed = left != nullptr;
        return;
    }
    // These resets come before Create so that a create function can change them for its page.
    // LinkMenuParent is next read at the switch away from that page.
    FrontEndSettings.IdleDemo = 0;
    state->Phase = MENU_PHASE_ARRIVING;
    LinkMenuParent = 1;
    MenuBoxVisible = 1;
    if (next->Create)
    {
        next->Create(state, next);
    }
    // A create function may close the menus or ask for another page at once.
    if (state->CurrentPage != next)
    {
        return;
    }
    ComputeMenuBoxSize(state, next);
    state->Width = state->ContentWidth;
    state->Height = state->ContentHeight;
    // The entry positions lie wholly off screen even with the box's margins and border: at 704 the
    // left border is at 704 - 24 = 680, past 640.
    uint32_t placement = next->Placement;
    if (placement & MENU_ENTER_LEFT)
    {
        state->X = -state->Width - 64.0f;
    }
    else if (placement & MENU_ENTER_RIGHT)
    {
        state->X = 704.0f;
    }
    else if (placement & MENU_CENTRE_X)
    {
        state->X = (640.0f - state->Width) / 2.0f;
    }
    else
    {
        state->X = next->X;
    }
    if (placement & MENU_ENTER_TOP)
    {
        state->Y = -state->Height - 64.0f;
    }
    else if (placement & MENU_ENTER_BOTTOM)
    {
        state->Y = 544.0f;
    }
    else if (placement & MENU_CENTRE_Y)
    {
        state->Y = (480.0f - state->Height) / 2.0f;
    }
    else
    {
        state->Y = next->Y;
    }
    // A box 172 wide centres at (640 - 172) / 2 = 234. Coming from 704 it has 470 units to go,
    // about 0.19 seconds at 2500 units a second.
    state->TargetX = placement & MENU_CENTRE_X ? (640.0f - state->Width) / 2.0f : next->X;
    state->TargetY = placement & MENU_CENTRE_Y ? (480.0f - state->Height) / 2.0f : next->Y;
    state->Title = next->Title == -1 ? nullptr : TextOrEmpty(next->Title);
    if (next->FrameStyle == MENU_FRAME_RANDOM)
    {
        // Only the picture changes: the race's own generator is left alone.
        state->FrameStyle = VisualRandom() % 3;
    }
    else if (next->FrameStyle != MENU_FRAME_KEEP)
    {
        state->FrameStyle = next->FrameStyle;
    }
}

// Labels 80 wide and values 60 wide give 80 + 32 + 60 = 172, and five rows give a height of 80.
// The gap counts only when both columns exist.
void ComputeMenuBoxSize(MenuState* state, MenuPage*)
{
    if (state->LabelWidth != 0.0f || state->ValueWidth != 0.0f)
    {
        state->ContentWidth = state->LabelWidth + state->ValueWidth;
        if (state->LabelWidth > 0.0f && state->ValueWidth > 0.0f)
        {
            state->ContentWidth += COLUMN_GAP;
        }
        state->ContentHeight = ROW_HEIGHT * static_cast<float>(state->ItemCount);
    }
    else
    {
        state->ContentWidth = 0.0f;
        state->ContentHeight = 0.0f;
    }
}

// Keys work while a box is still arriving but not while it leaves, so no key can change the
// request during the slide out.
void ProcessMenuInput(MenuState* state)
{
    MenuPage* page = state->CurrentPage;
    if (!page || state->Phase == MENU_PHASE_LEAVING)
    {
        return;
    }
    // CurrentItem is kept in the page and outlasts a switch, so a page rebuilt with fewer rows may
    // have its cursor past the end.
    if (page->CurrentItem < 0 || page->CurrentItem >= state->ItemCount)
    {
        page->CurrentItem = 0;
    }
    MenuItem* item = state->ItemCount > 0 ? state->Items[page->CurrentItem] : nullptr;
    while (page->CurrentItem > 0 && !(state->Items[page->CurrentItem]->Flags & MENU_ITEM_SELECTABLE))
    {
        --page->CurrentItem;
    }
    int key = ReadMenuKey();
    if (key >= 0 && item)
    {
        // A KeyHandler takes over the item's keys completely: its slots are not looked at, and the
        // left and right sound is not played here.
        if (item->KeyHandler)
        {
            item->KeyHandler(key, state, page, item);
        }
        else if (item->Slots[key])
        {
            item->Slots[key](state, page, item);
            if (key == MENU_KEY_LEFT || key == MENU_KEY_RIGHT)
            {
                PlayMenuSample(SAMPLE_MENU_LEFT_RIGHT);
            }
        }
    }
    if (key == MENU_KEY_UP || key == MENU_KEY_DOWN)
    {
        PlayMenuSample(SAMPLE_MENU_UP_DOWN);
    }
    // The slot may have closed the menus outright (a reset of the state).
    if (state->CurrentPage && state->NextPage != state->CurrentPage)
    {
        PlayMenuSample(state->NextPage == state->CurrentPage->Parent ? SAMPLE_MENU_NEXT
                                                                     : SAMPLE_MENU_PREV);
        // Turns the changed NextPage into a slide. This happens once for a request, because the
        // phase is then LEAVING and the next call returns early.
        SetNextMenuPage(state, state->NextPage);
    }
}

// The slide goes first, so a page switched to in this frame is built before keys are read and rows
// drawn. Returns 0, with nothing drawn, when no page is current.
int UpdateMenus()
{
    MenuState* state = &GlobalMenuState;
    UpdateMenuSlide(state);
    ProcessMenuInput(state);
    if (!state->CurrentPage)
    {
        return 0;
    }
    DrawMenuTitle(state);
    DrawMenuItems(state);
    UpdateTitleLogoFade(state);
    return 1;
}

void SelectPreviousMenuItem(MenuState* state, MenuPage* page, MenuItem*)
{
    StepToSelectable(state, page, -1);
}

void SelectNextMenuItem(MenuState* state, MenuPage* page, MenuItem*)
{
    StepToSelectable(state, page, 1);
}

// A page without a parent gives null, which closes the menus.
void GoToParentMenu(MenuState* state, MenuPage* page, MenuItem*)
{
    state->NextPage = page ? page->Parent : nullptr;
}

// For items whose Data is the page to open; null Data closes the menus.
void GoToItemMenu(MenuState* state, MenuPage*, MenuItem* item)
{
    state->NextPage = item ? static_cast<MenuPage*>(item->Data) : nullptr;
}

// An item whose Flags are all cleared keeps its value.
void SetMenuValueOn(MenuState*, MenuPage*, MenuItem* item)
{
    if (FlagOf(item) && item->Flags)
    {
        *FlagOf(item) = 1;
    }
}

void SetMenuValueOff(MenuState*, MenuPage*, MenuItem* item)
{
    if (FlagOf(item) && item->Flags)
    {
        *FlagOf(item) = 0;
    }
}

// The sum is made in 64 bits, since a value near the int32_t limit could overflow before the
// comparison. 95 with a step of 10 and a maximum of 100 gives 100. The lower end is not checked.
void IncreaseMenuValue(MenuState*, MenuPage*, MenuItem* item)
{
    MenuValueRange* r = RangeOf(item);
    if (!r || !r->Value)
    {
        return;
    }
    int64_t value = static_cast<int64_t>(*r->Value) + r->Step;
    *r->Value = value > r->Maximum ? r->Maximum : static_cast<int32_t>(value);
}

void DecreaseMenuValue(MenuState*, MenuPage*, MenuItem* item)
{
    MenuValueRange* r = RangeOf(item);
    if (!r || !r->Value)
    {
        return;
    }
    int64_t value = static_cast<int64_t>(*r->Value) - r->Step;
    *r->Value = value < r->Minimum ? r->Minimum : static_cast<int32_t>(value);
}

void IncreaseMenuValueUnsigned(MenuState*, MenuPage*, MenuItem* item)
{
    MenuValueRange* r = RangeOf(item);
    if (!r || !r->Value)
    {
        return;
    }
    uint32_t value = static_cast<uint32_t>(*r->Value) + static_cast<uint32_t>(r->Step);
    uint32_t maximum = static_cast<uint32_t>(r->Maximum);
    *r->Value = static_cast<int32_t>(value > maximum ? maximum : value);
}

void DecreaseMenuValueUnsigned(MenuState*, MenuPage*, MenuItem* item)
{
    MenuValueRange* r = RangeOf(item);
    if (!r || !r->Value)
    {
        return;
    }
    // With a minimum of 0, 2 less a step of 5 is 0xFFFFFFFD, which passes the minimum test and is
    // caught by its top bit. Real values must therefore stay below 0x80000000.
    uint32_t value = static_cast<uint32_t>(*r->Value) - static_cast<uint32_t>(r->Step);
    uint32_t minimum = static_cast<uint32_t>(r->Minimum);
    value = value < minimum ? minimum : value;
    // A step past zero wraps to a huge value: it stops at zero instead.
    *r->Value = value & 0x80000000u ? 0 : static_cast<int32_t>(value);
}

// Returns 0 for left, right and unknown keys, so an item's own handler can call it and deal with
// the rest. Select treats Data as a page, so it does not suit an item whose Data is a flag or a
// range.
int DefaultMenuKeyHandler(int key, MenuState* state, MenuPage* page, MenuItem* item)
{
    switch (key)
    {
    case MENU_KEY_UP:
        SelectPreviousMenuItem(state, page, item);
        return 1;
    case MENU_KEY_DOWN:
        SelectNextMenuItem(state, page, item);
        return 1;
    case MENU_KEY_BACK:
        GoToParentMenu(state, page, item);
        return 1;
    case MENU_KEY_SELECT:
        GoToItemMenu(state, page, item);
        return 1;
    default:
        return 0;
    }
}

// Text that does not fit is cut, and null counts as empty. Line pointers from an earlier
// SplitMenuMessage still point into this buffer, so the split has to be run again after a new
// message.
void SetMenuMessage(const char* text)
{
    std::snprintf(MenuMessageText.Text, sizeof MenuMessageText.Text, "%s", text ? text : "");
}

// Works in place: breaks become terminators and Lines points into Text, so a second run would see
// only the first line. Two lines give a LineCount of 1, which is the index of the last line.
void SplitMenuMessage(float seconds)
{
    MenuMessageRecord& m = MenuMessageText;
    m.TimeShown = 0.0f;
    m.DisplayTime = seconds;
    m.LongestLine = 0;
    m.LineCount = 0;
    m.Lines[0] = m.Text;
    int counted = 0;
    for (int i = 0; i < MENU_MESSAGE_LENGTH && m.Text[i]; ++i)
    {
        ++counted;
        // The table holds ten line starts: later breaks stay in the last line.
        if (m.Text[i] != '\n' || m.LineCount >= MENU_MESSAGE_LINES - 1)
        {
            continue;
        }
        ++m.LineCount;
        m.Text[i] = '\0';
        m.Lines[m.LineCount] = &m.Text[i + 1];
        m.LongestLine = counted > m.LongestLine ? counted : m.LongestLine;
        counted = 0;
    }
}

void BuildUnlockMessage()
{
    // Cups 1 to 4 give texts 179 to 182; any other cup gets an empty name.
    int cupText = 178 + ChampionshipCup;
    const char* cup = cupText >= 179 && cupText <= 182 ? TextOrEmpty(cupText) : "";
    switch (PendingUnlockMessage)
    {
    case UNLOCK_NEW_CARS:
        SetMenuMessage(TextOrEmpty(334));
        break;
    case UNLOCK_REVERSED_TRACKS:
    case UNLOCK_MIRRORED_TRACKS:
    case UNLOCK_REVERSED_MIRRORED_TRACKS:
    {
        char text[MENU_MESSAGE_LENGTH];
        // The text number is 334 plus the UNLOCK_ value, so renumbering those constants changes
        // the text shown. The text serves as the format for the cup name: it may hold one %s, and
        // any other percent sign must be doubled.
        std::snprintf(text, sizeof text, TextOrEmpty(334 + PendingUnlockMessage), cup);
        SetMenuMessage(text);
        break;
    }
    case UNLOCK_NEW_GAME_MODE:
        SetMenuMessage(TextOrEmpty(338));
        break;
    // Any other value leaves the previous message as it is.
    default:
        break;
    }
}
