// Platform-internal: X protocol errors about windows that have vanished are reported instead of
// ending the process; every other error goes to the handler installed before. A lost connection
// to the X server asks the game to quit instead of ending the process on the spot.
#pragma once
#include <SDL.h>

void PlatformInstallXErrorHandler(SDL_Window* window);
// From the first frame shown on, the game outlives its X server long enough to shut down.
void PlatformKeepRunningOnLostDisplay();
// 1 once the connection to the X server has been lost.
int PlatformXDisplayLost();
