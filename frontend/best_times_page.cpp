#include "frontend/best_times_page.h"

#include "frontend/menus.h"
#include "shell/placeholder_calls.h"

MenuPage BestTimesPage = {25, 0, 15, MENU_ENTER_LEFT | MENU_LEAVE_BOTTOM | MENU_CENTRE_X, MENU_FRAME_RANDOM, CreateBestTimesPage, 100.0f, 150.0f, 0, nullptr};

// Not yet built: the page has no items and goes straight back to the page that opened it.
void CreateBestTimesPage(MenuState* state, MenuPage* page)
{
    NotePlaceholderCall("CreateBestTimesPage");
    state->NextPage = page->Parent;
}
