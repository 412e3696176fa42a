#include "platform/window.h"

#include "platform/sdl_window.h"
#include "platform/x11_errors.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <strings.h>
#include <mutex>
#include <string>

namespace
{
int SdlStarted = 0;
SDL_Window* Window = nullptr;
std::string WindowTitle;
SDL_Cursor* CrossCursor = nullptr;
std::mutex QueueMutex;
std::deque<WindowMessage> PostedMessages;

std::string WindowError;

// SIGINT and SIGTERM become the quit message, so the game shuts down in order and saves its
// settings. Two quick Ctrl+C are one impatient player, not a wish to lose the run: the second
// is held until the save is done and then ends the process; a third ends it at once.
volatile sig_atomic_t QuitSignal = 0;
int QuitSignalTaken = 0;
int QuitSignalsInstalled = 0;
struct sigaction PreviousInterrupt;
struct sigaction PreviousTerminate;
// Lock-free, so the handler may use them on whichever thread the signal arrives.
std::atomic<int> SignalsTaken{0};
std::atomic<int> HeldSignal{0};
std::atomic<int> HoldReleased{0};

void EndBySignal(int signalNumber)
{
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void OnQuitSignal(int signalNumber)
{
    // Counted, not tested: two signals taken at once on two threads are still first and second.
    int earlier = SignalsTaken.fetch_add(1);
    if (earlier == 0)
    {
        QuitSignal = signalNumber;
        return;
    }
    if (earlier >= 2 || HoldReleased.load())
    {
        EndBySignal(signalNumber);
        return;
    }
    HeldSignal.store(signalNumber);
    // The hold may have been released between the test and the store: then nobody else ends it.
    if (HoldReleased.load())
    {
        EndBySignal(signalNumber);
    }
}

// A lost display ends the game the way a quit signal does: once, in order, saving on the way.
bool TakeQuitSignal(WindowMessage* msg)
{
    if ((!QuitSignal && !PlatformXDisplayLost()) || QuitSignalTaken)
    {
        return false;
    }
    QuitSignalTaken = 1;
    *msg = WindowMessage{WINDOW_MSG_QUIT, 0, 0};
    return true;
}

bool IsInvisibleDriver(const char* driver)
{
    return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0;
}

bool IsDriverAskedFor(const char* driver)
{
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (!asked)
    {
        return false;
    }
    // SDL takes a comma-separated list.
    size_t length = strlen(driver);
    for (const char* p = asked; *p;)
    {
        const char* end = strchr(p, ',');
        size_t partLength = end ? static_cast<size_t>(end - p) : strlen(p);
        if (partLength == length && strncasecmp(p, driver, length) == 0)
        {
            return true;
        }
        p += partLength + (end ? 1 : 0);
    }
    return false;
}

bool TakePosted(WindowMessage* msg)
{
    std::lock_guard<std::mutex> lock(QueueMutex);
    if (PostedMessages.empty())
    {
        return false;
    }
    *msg = PostedMessages.front();
    PostedMessages.pop_front();
    return true;
}

// Turns one SDL event into a window message; false for events the window does not report.
bool TranslateEvent(const SDL_Event& e, WindowMessage* msg)
{
    *msg = WindowMessage{WINDOW_MSG_NONE, 0, 0};
    if (e.type == SDL_QUIT)
    {
        msg->type = WINDOW_MSG_DESTROY;
        return true;
    }
    if (e.type != SDL_WINDOWEVENT)
    {
        return false;
    }
    switch (e.window.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        msg->type = WINDOW_MSG_DESTROY;
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        msg->type = WINDOW_MSG_ACTIVATEAPP;
        msg->wParam = 1;
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        msg->type = WINDOW_MSG_ACTIVATEAPP;
        msg->wParam = 0;
        return true;
    case SDL_WINDOWEVENT_ENTER:
        msg->type = WINDOW_MSG_SETCURSOR;
        return true;
    default:
        return false;
    }
}
} // namespace

int PlatformInit()
{
    if (SdlStarted)
    {
        return 1;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A close of the one window must reach the game as its destroy message, not end SDL's loop.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
    {
        return 0;
    }
    SdlStarted = 1;
    return 1;
}

void PlatformShutdown()
{
    // With the X server gone, SDL's closing of its other connections to it would end the
    // process with an error status: the process is ending, so the window is left as it is.
    if (PlatformXDisplayLost())
    {
        Window = nullptr;
        WindowTitle.clear();
        CrossCursor = nullptr;
        SdlStarted = 0;
        return;
    }
    PlatformDestroyWindow();
    if (CrossCursor)
    {
        SDL_FreeCursor(CrossCursor);
        CrossCursor = nullptr;
    }
    if (SdlStarted)
    {
        SDL_Quit();
        SdlStarted = 0;
    }
}

int PlatformIsInitialised()
{
    return SdlStarted;
}

int PlatformGetDesktopSize(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!SdlStarted || SDL_GetDesktopDisplayMode(0, &mode) != 0)
    {
        return 0;
    }
    *width = mode.w;
    *height = mode.h;
    return 1;
}

int PlatformCreateWindow(const char* title, int fullScreen, int width, int height)
{
    if (!SdlStarted || Window)
    {
        return 0;
    }
    // A busy X server refuses a connection now and then for a moment (SDL then finds no X
    // display): while DISPLAY names one, a failed start is tried again a few times.
    const char* display = getenv("DISPLAY");
    const int attempts = display && *display ? 5 : 1;
    for (int attempt = 1;; ++attempt)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            WindowError = std::string("no display could be opened: ") + SDL_GetError();
            if (attempt < attempts)
            {
                SDL_Delay(50);
                continue;
            }
            return 0;
        }
        // Without a display SDL falls back to drivers that draw nowhere; the game would then run
        // unseen for ever. They are used only when SDL_VIDEODRIVER asks for them.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || !IsInvisibleDriver(driver) || IsDriverAskedFor(driver))
        {
            break;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        WindowError = "no display found (DISPLAY and WAYLAND_DISPLAY are not set); start the "
                      "game from a desktop, or with scripts/run.sh, which starts a virtual X "
                      "server";
        if (attempt >= attempts)
        {
            return 0;
        }
        SDL_Delay(50);
    }
    Uint32 flags = SDL_WINDOW_OPENGL;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    if (fullScreen)
    {
        int dw = width, dh = height;
        PlatformGetDesktopSize(&dw, &dh);
        width = dw;
        height = dh;
        x = 0;
        y = 0;
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    else
    {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    // A 24-bit Z buffer (the stencil pins it to 24 bits where 32 would be preferred), as the
    // draw device's off-screen one has: the frame can then go straight into the window.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!Window)
    {
        SDL_GL_ResetAttributes();
        Window = SDL_CreateWindow(title, x, y, width, height, flags);
    }
    if (!Window)
    {
        WindowError = std::string("the window cannot be created: ") + SDL_GetError();
        return 0;
    }
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && strcmp(driver, "x11") == 0)
    {
        PlatformInstallXErrorHandler(Window);
    }
    WindowTitle = title;
    SDL_ShowWindow(Window);
    return 1;
}

void PlatformDestroyWindow()
{
    if (Window)
    {
        SDL_DestroyWindow(Window);
        Window = nullptr;
        WindowTitle.clear();
    }
}

int PlatformHasWindow()
{
    return Window != nullptr;
}

const char* PlatformWindowError()
{
    return WindowError.c_str();
}

const char* PlatformGetWindowTitle()
{
    return WindowTitle.c_str();
}

SDL_Window* PlatformSdlWindow()
{
    return Window;
}

void PlatformInstallQuitSignals()
{
    if (QuitSignalsInstalled)
    {
        return;
    }
    QuitSignal = 0;
    QuitSignalTaken = 0;
    SignalsTaken.store(0);
    HeldSignal.store(0);
    HoldReleased.store(0);
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &PreviousInterrupt);
    sigaction(SIGTERM, &action, &PreviousTerminate);
    QuitSignalsInstalled = 1;
}

void PlatformRestoreQuitSignals()
{
    if (!QuitSignalsInstalled)
    {
        return;
    }
    sigaction(SIGINT, &PreviousInterrupt, nullptr);
    sigaction(SIGTERM, &PreviousTerminate, nullptr);
    QuitSignalsInstalled = 0;
    QuitSignal = 0;
    QuitSignalTaken = 0;
    SignalsTaken.store(0);
    HeldSignal.store(0);
    HoldReleased.store(0);
}

void PlatformReleaseHeldSignal()
{
    if (!QuitSignalsInstalled)
    {
        return;
    }
    HoldReleased.store(1);
    if (int held = HeldSignal.load())
    {
        EndBySignal(held);
    }
}

int PlatformPeekMessage(WindowMessage* msg, int waitMs)
{
    if (TakeQuitSignal(msg) || TakePosted(msg))
    {
        return 1;
    }
    if (!SdlStarted)
    {
        return 0;
    }
    SDL_Event e;
    // Events the window does not report are consumed without counting as the pass's message.
    if (waitMs > 0)
    {
        if (SDL_WaitEventTimeout(&e, waitMs) && TranslateEvent(e, msg))
        {
            return 1;
        }
        return TakeQuitSignal(msg) || TakePosted(msg) ? 1 : 0;
    }
    while (SDL_PollEvent(&e))
    {
        if (TranslateEvent(e, msg))
        {
            return 1;
        }
    }
    return 0;
}

void PlatformPostMessage(const WindowMessage& msg)
{
    std::lock_guard<std::mutex> lock(QueueMutex);
    PostedMessages.push_back(msg);
}

void PlatformPostQuitMessage(int exitCode)
{
    PlatformPostMessage(WindowMessage{WINDOW_MSG_QUIT, static_cast<uint32_t>(exitCode), 0});
}

void PlatformSetCursor(int cursor)
{
    if (!SdlStarted || !SDL_WasInit(SDL_INIT_VIDEO))
    {
        return;
    }
    if (cursor == PLATFORM_CURSOR_HIDDEN)
    {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (!CrossCursor)
    {
        CrossCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    }
    if (CrossCursor)
    {
        SDL_SetCursor(CrossCursor);
    }
    SDL_ShowCursor(SDL_ENABLE);
}
