#include "frontend/render_settings_pages.h"

#include "frontend/menus.h"
#include "shell/placeholder_calls.h"

MenuPage InRaceRenderPage = {59, -1, 1, MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X | MENU_CENTRE_Y, MENU_FRAME_RANDOM, CreateInRaceRenderPage, 100.0f, 150.0f, 0, nullptr};

// Not yet built: the page has no items and goes straight back to the page that opened it.
void CreateInRaceRenderPage(MenuState* state, MenuPage* page)
{
    NotePlaceholderCall("CreateInRaceRenderPage");
    state->NextPage = page->Parent;
}
