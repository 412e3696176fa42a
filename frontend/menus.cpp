#include "frontend/menus.h"

int32_t MenuState = 0;
int32_t MenuJustClosed = 0;

// Not yet built: a page asked for closes at once, so a paused race goes on in the next frame.
void InitMenuState()
{
    MenuState = 0;
    MenuJustClosed = 0;
}

void SetNextMenuPage(int32_t)
{
    MenuJustClosed = 1;
}

void UpdateMenuSlide()
{
}

void ProcessMenuInput()
{
}

void DrawMenuItems()
{
}
