#include "support/game_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace
{
class GameProcessTest : public ::testing::Test
{
protected:
    TempFolder data;
    std::vector<std::string> env;

    // The names in the settings folder that start with prefix.
    std::vector<std::string> ConfigFiles(const std::string& prefix)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data.path / "config"))
        {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0)
            {
                names.push_back(name);
            }
        }
        return names;
    }

    // Starts a windowed copy and waits for its window.
    unsigned long StartWindowed(GameProcess* game)
    {
        EXPECT_TRUE(StartGame(game, {"-window", "-nosound"}, data.path.string(), env));
        unsigned long window = WaitForGameWindow(game->pid, "Zorvic", 20000);
        EXPECT_NE(window, 0u) << ReadGameStderr(*game);
        return window;
    }

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        std::filesystem::create_directories(data.path / "config");
        StoreSmallScreenMode(data / "config");
        // Without a "levels" folder, or a "cars" folder with a car folder in it, the game
        // reports it and quits at start-up.
        std::filesystem::create_directories(data.path / "levels");
        std::filesystem::create_directories(data.path / "cars" / "buggy");
        env = {"ZORVIC_LOCK_FILE=" + data / "zorvic.lock", "ZORVIC_CONFIG_DIR=" + data / "config"};
    }
};
} // namespace

TEST_F(GameProcessTest, OpensItsWindowRunsAndEndsWhenTheWindowIsClosed)
{
    GameProcess game;
    ASSERT_TRUE(StartGame(&game, {"-window", "-nosound"}, data.path.string(), env));
    unsigned long window = WaitForGameWindow(game.pid, "Zorvic", 20000);
    ASSERT_NE(window, 0u) << ReadGameStderr(game);
    ASSERT_TRUE(CloseGameWindow(window));
    EXPECT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);

    std::string log = data.Read("zorvic.log");
    std::regex expected("Zorvic Error Log File\n"
                        "Compilation date \\d\\d:\\d\\d:\\d\\d, [A-Z][a-z]{2} [ 0-9]\\d \\d{4}\n\n"
                        "(Loading: [^\n]*: (Found|Not Found)\n|"
                        "Levels without a race-position file \\(\\.pan\\), length 0: [^\n]*\n)*");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(GameProcessTest, ASecondFullScreenCopyIsRefusedButAWindowedOneStarts)
{
    GameProcess first;
    ASSERT_TRUE(StartGame(&first, {"-window", "-nosound"}, data.path.string(), env));
    unsigned long firstWindow = WaitForGameWindow(first.pid, "Zorvic", 20000);
    ASSERT_NE(firstWindow, 0u) << ReadGameStderr(first);

    GameProcess refused;
    ASSERT_TRUE(StartGame(&refused, {"-nosound"}, data.path.string(), env));
    EXPECT_EQ(WaitForGameExit(&refused, 60000), 0);
    // Said once: not again as debug output, nor as a second box.
    EXPECT_EQ(ReadGameStderr(refused), "Zorvic is already running!\n");

    GameProcess windowed;
    ASSERT_TRUE(StartGame(&windowed, {"-nosound", "-window"}, data.path.string(), env));
    unsigned long secondWindow = WaitForGameWindow(windowed.pid, "Zorvic", 20000);
    EXPECT_NE(secondWindow, 0u) << ReadGameStderr(windowed);

    if (secondWindow)
    {
        CloseGameWindow(secondWindow);
    }
    CloseGameWindow(firstWindow);
    EXPECT_EQ(WaitForGameExit(&windowed, 60000), 0);
    EXPECT_EQ(WaitForGameExit(&first, 60000), 0);
}

TEST_F(GameProcessTest, AFullScreenStartIsRefusedWhileAnyCopyRuns)
{
    // The first copy ends while the second still runs: the second must still count.
    GameProcess a;
    GameProcess b;
    unsigned long windowA = StartWindowed(&a);
    unsigned long windowB = StartWindowed(&b);
    ASSERT_TRUE(windowA && windowB);
    CloseGameWindow(windowA);
    EXPECT_EQ(WaitForGameExit(&a, 60000), 0) << ReadGameStderr(a);

    GameProcess c;
    ASSERT_TRUE(StartGame(&c, {"-nosound"}, data.path.string(), env));
    EXPECT_EQ(WaitForGameExit(&c, 60000), 0) << ReadGameStderr(c);
    EXPECT_NE(ReadGameStderr(c).find("Zorvic is already running!"), std::string::npos)
        << ReadGameStderr(c);

    CloseGameWindow(windowB);
    EXPECT_EQ(WaitForGameExit(&b, 60000), 0) << ReadGameStderr(b);
}

TEST_F(GameProcessTest, ADamagedSettingsFileSurvivesAStartAndItsSoundLinesAreRead)
{
    const std::string damaged = "[software\\Dravine\\Zorvic\\1.0]\n"
                                "SfxVol DWORD 4 9O\n"
                                "MusicVol DWORD 4 12\n"
                                "NLaps DWORD 4 7\n"
                                "PlayerName string 16 \"Kept\"";
    data.Write("config/settings", damaged);
    GameProcess game;
    unsigned long window = StartWindowed(&game);
    ASSERT_NE(window, 0u);
    CloseGameWindow(window);
    ASSERT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);

    std::vector<std::string> asides = ConfigFiles("settings.damaged-");
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_EQ(data.Read("config/" + asides[0]), damaged);
    // Saved at shut-down: the sound lines came through, the bad one took its default.
    std::string saved = data.Read("config/settings");
    EXPECT_NE(saved.find("MusicVol DWORD 4 12\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("NLaps DWORD 4 7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("PlayerName string 16 \"Kept\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("SfxVol DWORD 4 90\n"), std::string::npos) << saved;
    std::string log = data.Read("zorvic.log");
    EXPECT_NE(log.find("Settings: the settings file is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find(asides[0]), std::string::npos) << log;
}

TEST_F(GameProcessTest, InterruptAndTerminateShutTheGameDownInOrder)
{
    for (int signalNumber : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signalNumber);
        std::filesystem::remove(data.path / "config/settings");
        GameProcess game;
        unsigned long window = StartWindowed(&game);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(kill(game.pid, signalNumber), 0);
        EXPECT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);
        // Only the save at shut-down writes the number of cars.
        EXPECT_NE(data.Read("config/settings").find("NCars DWORD 4 150\n"), std::string::npos);
    }
}

TEST_F(GameProcessTest, TwoQuickSignalsStillLeaveTheRunSaved)
{
    const int pairs[][2] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGINT, SIGTERM}};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(std::to_string(pair[0]) + " then " + std::to_string(pair[1]));
        std::filesystem::remove(data.path / "config/settings");
        GameProcess game;
        unsigned long window = StartWindowed(&game);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(kill(game.pid, pair[0]), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(kill(game.pid, pair[1]), 0);
        // The second signal ends the game, but only once the save is done. Which of the two the
        // game took second is up to the threads that took them.
        int code = WaitForGameExit(&game, 60000);
        EXPECT_TRUE(code == 0 || code == 128 + pair[0] || code == 128 + pair[1])
            << code << ReadGameStderr(game);
        EXPECT_NE(data.Read("config/settings").find("NCars DWORD 4 150\n"), std::string::npos);
    }
}

TEST_F(GameProcessTest, ALevelFolderLinkedOutsideTheDataIsNotFollowed)
{
    TempFolder outside;
    outside.Write("EVIL/EVIL.inf", "NAME 'Outside'\n");
    outside.Write("EVIL/EVIL.pan", std::string(12, '\x01'));
    std::filesystem::create_directory_symlink(outside.path / "EVIL", data.path / "levels/EVIL");
    data.Write("levels/MINE/MINE.inf", "NAME 'Mine'\n");

    GameProcess game;
    unsigned long window = StartWindowed(&game);
    ASSERT_NE(window, 0u);
    CloseGameWindow(window);
    ASSERT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);

    std::string log = data.Read("zorvic.log");
    // The level inside is listed and read; nothing below the link opens, so it is not listed.
    EXPECT_NE(log.find("Loading: levels\\MINE\\MINE.inf: Found\n"), std::string::npos) << log;
    EXPECT_NE(std::regex_search(log, std::regex("race-position file[^\n]*: [^\n]*MINE")), false)
        << log;
    EXPECT_NE(log.find("Loading: levels\\EVIL\\EVIL.inf: Not Found\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("EVIL.pan"), std::string::npos) << log;
    EXPECT_EQ(std::regex_search(log, std::regex("EVIL[^\n]*: Found")), false) << log;
}

TEST(GameWithoutDisplay, EndsAtOnceWithAMessageAndAFailureCode)
{
    TempFolder data;
    std::filesystem::create_directories(data.path / "config");
    std::filesystem::create_directories(data.path / "levels");
    std::vector<std::string> env = {"ZORVIC_LOCK_FILE=" + data / "zorvic.lock",
                                    "ZORVIC_CONFIG_DIR=" + data / "config", "DISPLAY",
                                    "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    GameProcess game;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(StartGame(&game, {"-window", "-nosound"}, data.path.string(), env));
    int code = WaitForGameExit(&game, 10000);
    EXPECT_NE(code, -1) << "still running after 10 s";
    EXPECT_NE(code, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::string said = ReadGameStderr(game);
    EXPECT_NE(said.find("Can't open the game window: no display found"), std::string::npos) << said;
}

namespace
{
// The strings as an argument or environment list for posix_spawn.
std::vector<char*> NullEnded(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
    {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

// Whether the middle of the window turned black (the game's cleared frame) in time.
bool WaitForBlackWindow(const std::string& displayName, unsigned long window, int timeoutMs)
{
    // The window is not mapped at once: reading it fails until it is.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
    {
        XSetErrorHandler(previous);
        return false;
    }
    bool black = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!black && std::chrono::steady_clock::now() < end)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.width > 8)
        {
            XImage* image = XGetImage(display, window, attributes.width / 2 - 4,
                                      attributes.height / 2 - 4, 8, 8, AllPlanes, ZPixmap);
            if (image)
            {
                black = true;
                for (int y = 0; y < 8; ++y)
                {
                    for (int x = 0; x < 8; ++x)
                    {
                        black = black && (XGetPixel(image, x, y) & 0xFFFFFF) == 0;
                    }
                }
                XDestroyImage(image);
            }
        }
        if (!black)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    return black;
}

// Whether the state dump's first line came, which the main loop writes after its first pass:
// the display is made and tried out by then.
bool WaitForMainLoop(const std::filesystem::path& dump, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        std::ifstream in(dump);
        std::string line;
        if (in && std::getline(in, line) && !line.empty())
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A desktop session that ends, or a virtual X server stopped first, takes the display away
// from a running game: it still shuts down in order and keeps the settings.
TEST(GameWithLostDisplay, SavesItsSettingsAndEndsCleanly)
{
    OwnXServer server;
    if (!server.Start())
    {
        GTEST_SKIP() << "Xvfb cannot be started";
    }
    TempFolder data;
    std::filesystem::create_directories(data.path / "config");
    StoreSmallScreenMode(data / "config");
    std::filesystem::create_directories(data.path / "levels");
    std::filesystem::create_directories(data.path / "cars" / "buggy");
    std::vector<std::string> env = {"ZORVIC_LOCK_FILE=" + data / "zorvic.lock",
                                    "ZORVIC_CONFIG_DIR=" + data / "config",
                                    "DISPLAY=" + server.name, "WAYLAND_DISPLAY", "XAUTHORITY",
                                    "ZORVIC_STATE_DUMP=" + data / "state.txt"};
    GameProcess game;
    ASSERT_TRUE(StartGame(&game, {"-window", "-nosound"}, data.path.string(), env));
    unsigned long window = WaitForGameWindow(game.pid, "Zorvic", 20000, server.name.c_str());
    ASSERT_NE(window, 0u) << ReadGameStderr(game);
    // Until the game has shown a frame the window shows the server's patterned background
    // (-retro). The first frames are the display's own trials, which the GL driver does not
    // survive losing the server in the middle of: the game is past its start-up once its main
    // loop has run.
    ASSERT_TRUE(WaitForBlackWindow(server.name, window, 20000)) << ReadGameStderr(game);
    ASSERT_TRUE(WaitForMainLoop(data.path / "state.txt", 60000)) << ReadGameStderr(game);
    server.Stop();
    EXPECT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);
    // Only the save at shut-down writes the number of cars.
    EXPECT_NE(data.Read("config/settings").find("NCars DWORD 4 150\n"), std::string::npos);
    std::string said = ReadGameStderr(game);
    EXPECT_NE(said.find("The connection to the display was lost"), std::string::npos) << said;
}

namespace
{
// The pid of a child of parent running the game, 0 when there is none.
pid_t FindGameChild(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
        {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the name may hold blanks, the last ')' ends it.
        size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(zorvic)") == std::string::npos)
        {
            continue;
        }
        char state;
        int ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
        {
            return static_cast<pid_t>(std::stoi(name));
        }
    }
    return 0;
}

// Whether the process has its own handler for the signal yet.
bool CatchesSignal(pid_t pid, int signalNumber)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("SigCgt:", 0) == 0)
        {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signalNumber - 1)) & 1;
        }
    }
    return false;
}
} // namespace

// Ctrl+C in the terminal of the play script without a display reaches its whole process group:
// the game must get it once, save and end, and only then lose its virtual X server.
TEST(PlayScriptWithoutDisplay, InterruptToItsProcessGroupSavesAndEndsWithSuccess)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
    {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    // The script runs the game of the build folder beside it in the data folder beside it.
    TempFolder root;
    std::filesystem::create_directories(root.path / "scripts");
    std::filesystem::copy_file(std::string(ZORVIC_SOURCE_DIR) + "/scripts/play.sh",
                               root.path / "scripts/play.sh");
    std::filesystem::create_directories(root.path / "build/release");
    std::filesystem::create_symlink(getenv("ZORVIC_GAME_BINARY"), root.path / "build/release/zorvic");
    std::filesystem::create_directories(root.path / "data/levels");
    std::filesystem::create_directories(root.path / "data/cars/buggy");
    std::filesystem::create_directories(root.path / "config");
    StoreSmallScreenMode(root / "config");

    std::vector<std::string> env = {"ZORVIC_LOCK_FILE=" + root / "zorvic.lock",
                                    "ZORVIC_CONFIG_DIR=" + root / "config"};
    for (char** e = environ; *e; ++e)
    {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("ZORVIC_LOCK_FILE=", 0) != 0 && entry.rfind("ZORVIC_CONFIG_DIR=", 0) != 0)
        {
            env.push_back(entry);
        }
    }
    std::vector<char*> envp = NullEnded(env);
    std::string script = root / "scripts/play.sh";
    std::vector<std::string> args = {"bash", script, "-window", "-nosound"};
    std::vector<char*> argv = NullEnded(args);

    // A group of its own, as a terminal gives a command, with Ctrl+C's signal not ignored.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string said = root / "said.txt";
    posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/bash", &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ASSERT_EQ(rc, 0);

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t game = 0;
    while (std::chrono::steady_clock::now() < end && !(game && CatchesSignal(game, SIGINT)))
    {
        game = FindGameChild(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever fails from here, nothing the script started outlives the test.
    struct Reaper
    {
        pid_t script, game;
        ~Reaper()
        {
            if (game > 0 && kill(game, 0) == 0)
            {
                kill(game, SIGKILL);
            }
            if (waitpid(script, nullptr, WNOHANG) == 0)
            {
                kill(-script, SIGTERM);
                waitpid(script, nullptr, 0);
            }
        }
    } reaper{pid, game};
    ASSERT_TRUE(game && CatchesSignal(game, SIGINT)) << root.Read("said.txt");
    ASSERT_EQ(kill(-pid, SIGINT), 0);

    int status = 0;
    end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() < end)
    {
        ended = waitpid(pid, &status, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ended, pid) << "still running after 60 s\n" << root.Read("said.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << root.Read("said.txt");
    EXPECT_NE(root.Read("config/settings").find("NCars DWORD 4 150\n"), std::string::npos)
        << root.Read("said.txt");
    EXPECT_EQ(root.Read("said.txt").find("X connection"), std::string::npos) << root.Read("said.txt");
}
