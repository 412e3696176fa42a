// The Audio Settings page: volumes, music, the sample test and the sound channels.
#pragma once

struct MenuState;
struct MenuPage;

extern MenuPage AudioMenu;

void CreateAudioMenu(MenuState* state, MenuPage* page);
