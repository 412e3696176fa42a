// The menu framework's globals and the pages whose records change as they are used, kept for
// a fixture to put back; and one frame of menu keys as the race frame takes them.
#pragma once
#include "frontend/menu_drawing.h"
#include "frontend/menus.h"
#include "frontend/pause_menu.h"
#include "input/input_devices.h"
#include "race/championship_dialogs.h"
#include "support/saved_globals.h"

#include <cstring>

// Scan codes of the menu keys.
constexpr int MENU_CODE_ESCAPE = 1;
constexpr int MENU_CODE_BACKSPACE = 14;
constexpr int MENU_CODE_RETURN = 28;
constexpr int MENU_CODE_UP = 200;
constexpr int MENU_CODE_LEFT = 203;
constexpr int MENU_CODE_RIGHT = 205;
constexpr int MENU_CODE_DOWN = 208;

inline void KeepMenuGlobals(SavedGlobals& saved)
{
    saved.Keep(GlobalMenuState);
    saved.Keep(MenuPageOpen);
    saved.Keep(MenuBoxVisible);
    saved.Keep(LinkMenuParent);
    saved.Keep(MenuJustClosed);
    saved.Keep(MenuMessageText);
    saved.Keep(TitleLogoFade);
    saved.Keep(MessageDialog);
    saved.Keep(MessageDialogAnswer);
    saved.Keep(MessageDialogPage);
    saved.Keep(MessageDialogItem);
    saved.Keep(GiveUpPage);
    saved.Keep(GiveUpAnswer);
    saved.Keep(PausePage);
    saved.Keep(PauseOptionsPage);
    saved.Keep(PauseDialogPurpose);
    saved.Keep(KeyboardState);
    saved.Keep(PreviousKeyboardState);
    saved.KeepRandomStates();
}

// A frame's keyboard: the codes given are down, every other key up.
inline void SetMenuKeys(std::initializer_list<int> codes)
{
    std::memcpy(PreviousKeyboardState, KeyboardState, sizeof KeyboardState);
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    for (int code : codes)
    {
        KeyboardState[code] = 1;
    }
}

// The menu's part of a race frame.
inline void RunMenuFrame()
{
    if (IsMenuOpen(&GlobalMenuState))
    {
        UpdateMenuSlide(&GlobalMenuState);
        ProcessMenuInput(&GlobalMenuState);
    }
}
