// The main window and its message queue. SDL events arrive as window messages; messages that
// the game posts itself (the quit message) wait in the same queue.
#pragma once
#include <cstdint>

enum WindowMessageType
{
    WINDOW_MSG_NONE = 0,
    WINDOW_MSG_QUIT,        // wParam: exit code
    WINDOW_MSG_DESTROY,     // the window was closed
    WINDOW_MSG_ACTIVATEAPP, // wParam: 1 active, 0 inactive
    WINDOW_MSG_SETCURSOR,
};

struct WindowMessage
{
    int type;
    uint32_t wParam;
    int64_t lParam;
};

enum PlatformCursor
{
    PLATFORM_CURSOR_HIDDEN = 0,
    PLATFORM_CURSOR_CROSS,
};

// Starts the window and event system. 1 on success.
int PlatformInit();
void PlatformShutdown();
int PlatformIsInitialised();

// Creates the one window: full screen over the desktop, or windowed with the given client size,
// centred. 1 on success.
// Refuses SDL's off-screen and dummy drivers unless SDL_VIDEODRIVER names them.
int PlatformCreateWindow(const char* title, int fullScreen, int width, int height);
// Why the last PlatformCreateWindow failed, in words for the player.
const char* PlatformWindowError();
void PlatformDestroyWindow();
int PlatformHasWindow();
// The window's title; empty when there is none.
const char* PlatformGetWindowTitle();
int PlatformGetDesktopSize(int* width, int* height);

// Takes at most one message. waitMs 0 returns at once; otherwise waits up to waitMs for one.
int PlatformPeekMessage(WindowMessage* msg, int waitMs);
void PlatformPostMessage(const WindowMessage& msg);
// From install to restore, SIGINT and SIGTERM arrive as one quit message with exit code 0. A
// second one is held until PlatformReleaseHeldSignal and then ends the process by that signal;
// one after it, or after the release, ends the process at once.
void PlatformInstallQuitSignals();
void PlatformRestoreQuitSignals();
// What must not be lost to a second signal is done (the settings are saved).
void PlatformReleaseHeldSignal();
void PlatformPostQuitMessage(int exitCode);

void PlatformSetCursor(int cursor);
