// Starts the game binary as a child process and finds and closes its window under X.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

struct GameProcess
{
    pid_t pid = -1;
    std::string stderrPath;
};

// Starts $ZORVIC_GAME_BINARY with args in workDir; extraEnv entries are "NAME=value" (set or
// replace) or "NAME" (remove).
bool StartGame(GameProcess* game, const std::vector<std::string>& args, const std::string& workDir,
               const std::vector<std::string>& extraEnv);
// The exit code, or -1 when the process did not end in time (it is then killed).
int WaitForGameExit(GameProcess* game, int timeoutMs);
// The same for another program, such as a script that starts the game.
bool StartProgram(GameProcess* game, const std::string& program,
                  const std::vector<std::string>& args, const std::string& workDir,
                  const std::vector<std::string>& extraEnv);
std::string ReadGameStderr(const GameProcess& game);

bool HaveDisplay();
// Stores the smallest screen mode in the settings folder (which must exist): the game then
// creates, times and clears a small display, which a sanitizer build's software driver makes
// slow at full size.
void StoreSmallScreenMode(const std::string& configDir);
// Waits for a top-level window of the process with the title; 0 when none appeared. The display
// is $DISPLAY unless one is named.
unsigned long WaitForGameWindow(pid_t pid, const char* title, int timeoutMs,
                                const char* displayName = nullptr);
// Asks the window to close, as a window manager's close button does.
bool CloseGameWindow(unsigned long window, const char* displayName = nullptr);

// A virtual X server of the test's own: a test may kill it under a game, or keep a game from the
// focus changes of other tests' windows.
struct OwnXServer
{
    pid_t pid = -1;
    std::string name;

    // Starts Xvfb on a free display number; false when it cannot be started.
    bool Start(const char* screen = "640x480x24");
    void Stop();
    ~OwnXServer()
    {
        Stop();
    }
};
