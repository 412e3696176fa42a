// The Best Trial Times page: the ten best time-trial laps of a track variant.
#pragma once

struct MenuState;
struct MenuPage;

extern MenuPage BestTimesPage;

void CreateBestTimesPage(MenuState* state, MenuPage* page);
