#include "platform/x11_errors.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>

namespace
{
using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
XErrorHandlerFunction PreviousHandler = nullptr;
volatile sig_atomic_t DisplayLost = 0;
Display* GameDisplay = nullptr;
int KeepRunning = 0; // whether the game's connection outlives the X server

// A window another client has just destroyed (a desktop's decoration, a closed box) is harmless
// to us: that error is reported and the game goes on. Every other error goes to the handler
// that was there before, Xlib's own by default, which ends the process.
int ReportXError(Display* display, XErrorEvent* error)
{
    // With the connection gone, the GL driver reports its own requests as failed: expected.
    if (DisplayLost)
    {
        return 0;
    }
    if (error->error_code == BadWindow)
    {
        char text[128];
        XGetErrorText(display, error->error_code, text, sizeof(text));
        fprintf(stderr, "X error ignored: %s (request %d.%d)\n", text, error->request_code,
                error->minor_code);
        return 0;
    }
    return PreviousHandler ? PreviousHandler(display, error) : 0;
}

// Xlib's own handlers print a line and end the process, before the game could save. Once the
// game runs, the exit handler returns instead, Xlib treats the connection as broken and every
// later call on it does nothing, so the shut-down can still run and save the settings. During
// start-up the GL driver's set-up does not survive a broken connection: Xlib ends the process
// then, when nothing has changed that a save would keep.
int ReportLostDisplay(Display*)
{
    if (!DisplayLost)
    {
        fputs(KeepRunning ? "The connection to the display was lost: saving and quitting.\n"
                          : "The connection to the display was lost during start-up.\n",
              stderr);
    }
    DisplayLost = 1;
    return 0;
}

void KeepRunningOnLostDisplay(Display*, void*)
{
}
} // namespace

void PlatformInstallXErrorHandler(SDL_Window* window)
{
    XErrorHandlerFunction previous = XSetErrorHandler(ReportXError);
    // Installed again (a second window): keep the first handler found.
    if (previous != ReportXError)
    {
        PreviousHandler = previous;
    }
    XSetIOErrorHandler(ReportLostDisplay);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    GameDisplay = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11
                      ? info.info.x11.display
                      : nullptr;
    KeepRunning = 0;
}

void PlatformKeepRunningOnLostDisplay()
{
    if (GameDisplay && !KeepRunning)
    {
        XSetIOErrorExitHandler(GameDisplay, KeepRunningOnLostDisplay, nullptr);
        KeepRunning = 1;
    }
}

int PlatformXDisplayLost()
{
    return DisplayLost;
}
