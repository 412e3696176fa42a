// Platform-internal: the SDL window behind PlatformCreateWindow, for the other platform areas.
#pragma once
#include <SDL.h>

SDL_Window* PlatformSdlWindow();
