/*
 * Runs a program as a child process and works its window from outside through X. A GameProcess
 * carries the state between calls: a successful start fills in the pid and stderr path, the pid
 * then helps pick out the window, and the wait reaps the child and sets the pid back to -1. Each
 * window call opens and closes an X connection of its own, so only the window id passes from
 * finding to closing. An OwnXServer gives a display name that those calls accept in place of
 * $DISPLAY.
 */
#include "support/game_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

void StoreSmallScreenMode(const std::string& configDir)
{
    // Truncating drops whatever settings were stored before, so call this before adding others.
    std::ofstream settings(configDir + "/settings", std::ios::binary | std::ios::trunc);
    settings << "[software\\Dravine\\Zorvic\\1.0]\n"
                "ScreenWidth DWORD 4 320\n"
                "ScreenHeight DWORD 4 240\n"
                "ScreenBpp DWORD 4 16\n";
}

bool StartGame(GameProcess* game, const std::vector<std::string>& args, const std::string& workDir,
               const std::vector<std::string>& extraEnv)
{
    const char* binary = getenv("ZORVIC_GAME_BINARY");
    // The null test comes first because program is a std::string, which cannot be built from a
    // null pointer.
    return binary && StartProgram(game, binary, args, workDir, extraEnv);
}

bool StartProgram(GameProcess* game, const std::string& program,
                  const std::vector<std::string>& args, const std::string& workDir,
                  const std::vector<std::string>& extraEnv)
{
    const char* binary = program.c_str();
    // Unique per start, without touching any random generator the game code shares.
    static int starts = 0;
    // With test process 4321, the first start writes stderr-4321-1.txt and the second
    // stderr-4321-2.txt; the pid keeps test processes that share a folder apart.
    game->stderrPath = workDir + "/stderr-" + std::to_string(getpid()) + "-" +
                       std::to_string(++starts) + ".txt";

    // "NAME=value" replaces NAME; a bare "NAME" removes it.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        bool replaced = false;
        for (const std::string& extra : extraEnv)
        {
            // Whole names are compared, so an extra "DISPLAY" drops "DISPLAY=:0" but leaves
            // "DISPLAY_X=1" alone.
            replaced = replaced || nameOf(extra) == nameOf(*e);
        }
        if (!replaced)
        {
            env.push_back(*e);
        }
    }
    for (const std::string& extra : extraEnv)
    {
        // A bare name has done its work in the loop above, by keeping the inherited entry out.
        if (extra.find('=') != std::string::npos)
        {
            env.push_back(extra);
        }
    }
    // These pointers reach into env's strings, so env must not change from here until the spawn.
    std::vector<char*> envp;
    for (std::string& e : env)
    {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> argStrings = {binary};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
    {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order added, so the opens below already resolve
    // from workDir. Pass an absolute workDir, or stderrPath would be looked up beneath it a second
    // time.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, game->stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&game->pid, binary, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        // posix_spawn returns the error number itself, so the message comes from rc and not errno.
        fprintf(stderr, "cannot start %s: %s\n", binary, strerror(rc));
    }
    return rc == 0;
}

// Polls without blocking so that the time limit can be kept. Call it once for each successful
// start, while the pid is still the child's.
int WaitForGameExit(GameProcess* game, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        int status = 0;
        pid_t r = waitpid(game->pid, &status, WNOHANG);
        if (r == game->pid)
        {
            game->pid = -1;
            // A death by signal becomes 128 plus its number, as in a shell: SIGSEGV, 11, gives
            // 139. That keeps a crash distinct from the -1 of a timeout.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(game->pid, SIGKILL);
    // Killing alone would leave a zombie; this wait reaps it.
    waitpid(game->pid, nullptr, 0);
    game->pid = -1;
    return -1;
}

std::string ReadGameStderr(const GameProcess& game)
{
    std::ifstream in(game.stderrPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tests only that the variable is set and not empty; no connection is tried.
bool HaveDisplay()
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

namespace
{
// Other tests' windows come and go while the tree is searched: a vanished window is not an
// error here, and Xlib's default handler would end the test process.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The error handler is process-wide and stays set after the connection closes. A null name means
// $DISPLAY.
Display* OpenDisplay(const char* name = nullptr)
{
    XSetErrorHandler(IgnoreXError);
    return XOpenDisplay(name);
}

long WindowPid(Display* dpy, Window w)
{
    // True asks for an existing atom only: if nobody has created it on this server, no window can
    // carry the property.
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (pidAtom == None)
    {
        return -1;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1)
    {
        // Xlib hands back 32-bit property items as longs, even where a long has 64 bits.
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data)
    {
        XFree(data);
    }
    return pid;
}

// Searches depth first, since a window manager may put the game's window inside a frame of its
// own. Title and pid must both match, which tells apart games run by parallel tests.
Window FindWindow(Display* dpy, Window parent, pid_t pid, const char* title)
{
    Window root, parentOut, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, parent, &root, &parentOut, &children, &count))
    {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        char* name = nullptr;
        if (XFetchName(dpy, children[i], &name) && name)
        {
            if (strcmp(name, title) == 0 && WindowPid(dpy, children[i]) == pid)
            {
                found = children[i];
            }
            XFree(name);
        }
        if (!found)
        {
            found = FindWindow(dpy, children[i], pid, title);
        }
    }
    if (children)
    {
        XFree(children);
    }
    return found;
}
} // namespace

unsigned long WaitForGameWindow(pid_t pid, const char* title, int timeoutMs,
                                const char* displayName)
{
    Display* dpy = OpenDisplay(displayName);
    if (!dpy)
    {
        return 0;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Window found = 0;
    while (!found && std::chrono::steady_clock::now() < end)
    {
        found = FindWindow(dpy, DefaultRootWindow(dpy), pid, title);
        if (!found)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The window belongs to the game's connection, so its id stays good after this one closes.
    XCloseDisplay(dpy);
    return found;
}

bool CloseGameWindow(unsigned long window, const char* displayName)
{
    Display* dpy = OpenDisplay(displayName);
    if (!dpy)
    {
        return false;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    Status ok = XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    // True means the request was sent, not that the window has closed; WaitForGameExit shows
    // whether the game ended.
    return ok != 0;
}

// Xvfb picks the display number and writes it with a newline to the pipe once it is ready, so
// returning true also means that clients can connect.
bool OwnXServer::Start(const char* screen)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return false;
    }
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen,
                                     "-nolisten", "tcp", "-retro"};
    std::vector<char*> argv;
    for (std::string& a : args)
    {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading: if Xvfb dies early, the read then
    // meets end of file instead of blocking forever.
    close(fds[1]);
    std::string number;
    char c;
    while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    {
        number += c;
    }
    close(fds[0]);
    if (rc != 0 || number.empty())
    {
        Stop();
        return false;
    }
    // Reading "99" and a newline gives ":99".
    name = ":" + number;
    return true;
}

void OwnXServer::Stop()
{
    // The guard lets the destructor follow an explicit Stop, and keeps kill from getting -1, which
    // would signal every process it may.
    if (pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}
