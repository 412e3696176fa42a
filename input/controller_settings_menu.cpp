#include "input/controller_settings_menu.h"

#include "frontend/menus.h"
#include "shell/placeholder_calls.h"

MenuPage ControllerSettingsMenu = {22, 7, 11, MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM, MENU_FRAME_RANDOM, InitControllerSettingsMenu, 100.0f, 150.0f, 0, nullptr};

// Not yet built: the page has no items and goes straight back to the page that opened it.
void InitControllerSettingsMenu(MenuState* state, MenuPage* page)
{
    NotePlaceholderCall("InitControllerSettingsMenu");
    state->NextPage = page->Parent;
}
