// The menu framework: the open menu page, its input and its drawing.
#pragma once
#include <cstdint>

// Non-zero while a menu is open.
extern int32_t MenuState;
// 1 in the frame in which the open menu closed.
extern int32_t MenuJustClosed;
constexpr int32_t MENU_PAGE_PAUSE = 1;

void InitMenuState();
void SetNextMenuPage(int32_t page);
void UpdateMenuSlide();
void ProcessMenuInput();
void DrawMenuItems();
