#include "frontend/menus.h"

#include "input/input_devices.h"

int32_t MenuState = 0;
int32_t MenuJustClosed = 0;

namespace
{
constexpr int KEY_CODE_ESCAPE = 1;
constexpr int KEY_CODE_BACKSPACE = 14;

// The back key asked for no page: the menu closes in the next slide update, as a box that has
// slid out does, so the key that closed it cannot also open it again in the same frame.
int32_t ClosePending = 0;

bool KeyNewlyDown(int code)
{
    return KeyboardState[code] && !PreviousKeyboardState[code];
}
} // namespace

void InitMenuState()
{
    MenuState = 0;
    MenuJustClosed = 0;
    ClosePending = 0;
}

// Not yet built beyond the pause page's back key: the page is open, draws nothing, and closes
// on Escape or Backspace, which unpauses the race. Other pages close at once.
void SetNextMenuPage(int32_t page)
{
    if (page == MENU_PAGE_PAUSE)
    {
        MenuState = page;
        ClosePending = 0;
        return;
    }
    MenuState = 0;
    MenuJustClosed = 1;
}

void UpdateMenuSlide()
{
    if (MenuState && ClosePending)
    {
        MenuState = 0;
        ClosePending = 0;
        MenuJustClosed = 1;
    }
}

void ProcessMenuInput()
{
    if (MenuState && (KeyNewlyDown(KEY_CODE_ESCAPE) || KeyNewlyDown(KEY_CODE_BACKSPACE)))
    {
        ClosePending = 1;
    }
}

void DrawMenuItems()
{
}
