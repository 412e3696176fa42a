// The Controller Settings page: the controller, its configuration and the steering settings.
#pragma once

struct MenuState;
struct MenuPage;

extern MenuPage ControllerSettingsMenu;

void InitControllerSettingsMenu(MenuState* state, MenuPage* page);
