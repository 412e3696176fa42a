// The menu framework: static page and item records driven by one menu state, pages that slide
// out and in, six menu keys handed to the item under the cursor, and the menu message text.
#pragma once
#include <cstdint>

struct MenuState;
struct MenuPage;
struct MenuItem;

using MenuCreateFunction = void (*)(MenuState* state, MenuPage* page);
using MenuSlotFunction = void (*)(MenuState* state, MenuPage* page, MenuItem* item);
using MenuDrawValueFunction = void (*)(MenuState* state, MenuPage* page, MenuItem* item, int row);
using MenuKeyHandler = int (*)(int key, MenuState* state, MenuPage* page, MenuItem* item);

enum MenuPlacement : uint32_t
{
    MENU_ENTER_LEFT = 0x1,
    MENU_LEAVE_LEFT = 0x2,
    MENU_ENTER_RIGHT = 0x4,
    MENU_LEAVE_RIGHT = 0x8,
    MENU_ENTER_TOP = 0x10,
    MENU_LEAVE_TOP = 0x20,
    MENU_ENTER_BOTTOM = 0x40,
    MENU_LEAVE_BOTTOM = 0x80,
    MENU_CENTRE_X = 0x100,
    MENU_CENTRE_Y = 0x200,
};

// Frame styles of a page beyond the three piece sets.
constexpr int32_t MENU_FRAME_RANDOM = 3;
constexpr int32_t MENU_FRAME_KEEP = 4;

struct MenuPage
{
    int32_t Title; // text id; -1 none
    int32_t Icon;  // cell of the icon sheet; -1 none
    int16_t CameraPosition; // -1 keeps the menu camera where it is
    uint32_t Placement;     // MenuPlacement flags
    int32_t FrameStyle;     // 0-2, MENU_FRAME_RANDOM or MENU_FRAME_KEEP
    MenuCreateFunction Create;
    float X, Y; // 640x480 units, on the axes the page is not centred on
    int32_t CurrentItem; // kept, so a page reopens on the row it was left on
    MenuPage* Parent;    // where "back" goes; written when the page is entered going forward
};

enum MenuItemFlags : uint32_t
{
    MENU_ITEM_SELECTABLE = 0x1,
    MENU_ITEM_ENABLED = 0x2,
};

enum MenuKey
{
    MENU_KEY_UP = 0,
    MENU_KEY_DOWN = 1,
    MENU_KEY_LEFT = 2,
    MENU_KEY_RIGHT = 3,
    MENU_KEY_BACK = 4,
    MENU_KEY_SELECT = 5,
    MENU_KEY_COUNT = 6,
};

struct MenuItem
{
    int16_t Text;     // text id of the label; -1 none
    float ValueWidth; // 640x480 units
    void* Data;       // an int flag, a MenuValueRange, or the MenuPage select opens
    MenuDrawValueFunction DrawValue;
    MenuKeyHandler KeyHandler; // when set, takes every key and the slots are not used
    uint32_t Flags;            // MenuItemFlags
    MenuSlotFunction Slots[MENU_KEY_COUNT]; // by MenuKey
};

struct MenuValueRange
{
    int32_t* Value;
    int32_t Minimum;
    int32_t Maximum;
    int32_t Step;
    int32_t Slider;
};

enum MenuPhase
{
    MENU_PHASE_IDLE = 0,
    MENU_PHASE_LEAVING = 1,
    MENU_PHASE_ARRIVING = 2,
    MENU_PHASE_SWITCH = 3,
};

constexpr int MENU_ITEM_LIMIT = 16;

struct MenuState
{
    MenuPage* CurrentPage; // none while no menu is shown
    MenuPage* NextPage;    // the current page when nothing is pending
    MenuItem* Items[MENU_ITEM_LIMIT];
    int16_t ItemCount;
    float X, Y; // 640x480 units
    float Width, Height;
    float TargetX, TargetY;
    float ContentWidth, ContentHeight;
    float LabelWidth;
    float ValueWidth;
    int32_t FrameStyle;
    int32_t Phase; // MenuPhase
    const char* Title;
};

extern MenuState GlobalMenuState;
// 1 from a request of a page until a request of none.
extern int32_t MenuPageOpen;
// The box is drawn; pages that draw their own screen clear it.
extern int32_t MenuBoxVisible;
// When clear at a switch, the page entered inherits the parent of the page left.
extern int32_t LinkMenuParent;
// 1 from the switch that closed the menus until the race frame has seen it.
extern int32_t MenuJustClosed;

// A page is shown or about to be.
int IsMenuOpen(const MenuState* state);
// A page is shown and another (or none) has been asked for: it is being left.
int IsMenuPageLeaving(const MenuState* state);

void InitMenuState(MenuState* state);
// Null closes the menus once the box has slid out.
void SetNextMenuPage(MenuState* state, MenuPage* page);
// At most MENU_ITEM_LIMIT; a further item is refused with a log line.
void AddMenuItem(MenuState* state, MenuPage* page, MenuItem* item);
void UpdateMenuSlide(MenuState* state);
void SwitchMenuPage(MenuState* state);
void ComputeMenuBoxSize(MenuState* state, MenuPage* page);
// The keys of this frame's keyboard state; the frame reads the keyboard once, before.
void ProcessMenuInput(MenuState* state);
// The front end's menus for one frame; 0 when no page is current.
int UpdateMenus();

// Slot functions shared by the pages' item tables.
void SelectPreviousMenuItem(MenuState* state, MenuPage* page, MenuItem* item);
void SelectNextMenuItem(MenuState* state, MenuPage* page, MenuItem* item);
void GoToParentMenu(MenuState* state, MenuPage* page, MenuItem* item);
void GoToItemMenu(MenuState* state, MenuPage* page, MenuItem* item);
void SetMenuValueOn(MenuState* state, MenuPage* page, MenuItem* item);
void SetMenuValueOff(MenuState* state, MenuPage* page, MenuItem* item);
void IncreaseMenuValue(MenuState* state, MenuPage* page, MenuItem* item);
void DecreaseMenuValue(MenuState* state, MenuPage* page, MenuItem* item);
void IncreaseMenuValueUnsigned(MenuState* state, MenuPage* page, MenuItem* item);
void DecreaseMenuValueUnsigned(MenuState* state, MenuPage* page, MenuItem* item);
int DefaultMenuKeyHandler(int key, MenuState* state, MenuPage* page, MenuItem* item);

// The message popup's text, split into lines.
constexpr int MENU_MESSAGE_LENGTH = 256;
constexpr int MENU_MESSAGE_LINES = 10;
struct MenuMessageRecord
{
    char Text[MENU_MESSAGE_LENGTH];
    char* Lines[MENU_MESSAGE_LINES];
    int32_t LineCount;
    int32_t LongestLine; // characters
    float DisplayTime;   // s
    float TimeShown;     // s
};
extern MenuMessageRecord MenuMessageText;

// Cut to the buffer.
void SetMenuMessage(const char* text);
// Lines past the table's ten run on in the last one.
void SplitMenuMessage(float seconds);
// The announcement of PendingUnlockMessage; nothing for none or an unknown value.
void BuildUnlockMessage();
