// The render and video settings pages; the in-race one is opened from the pause menu's options.
#pragma once

struct MenuState;
struct MenuPage;

extern MenuPage InRaceRenderPage;

void CreateInRaceRenderPage(MenuState* state, MenuPage* page);
