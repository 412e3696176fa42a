#include "frontend/audio_menu.h"

#include "frontend/menus.h"
#include "shell/placeholder_calls.h"

MenuPage AudioMenu = {60, 7, 11, MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X, MENU_FRAME_RANDOM, CreateAudioMenu, 100.0f, 150.0f, 0, nullptr};

// Not yet built: the page has no items and goes straight back to the page that opened it.
void CreateAudioMenu(MenuState* state, MenuPage* page)
{
    NotePlaceholderCall("CreateAudioMenu");
    state->NextPage = page->Parent;
}
