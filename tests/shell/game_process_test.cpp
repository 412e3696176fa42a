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
#include <regex>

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
        // Without a "levels" folder the game reports it and quits at start-up.
        std::filesystem::create_directories(data.path / "levels");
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
                        "(Loading: [^\n]*: (Found|Not Found)\n)*");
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
    EXPECT_NE(ReadGameStderr(refused).find("Zorvic is already running!"), std::string::npos)
        << ReadGameStderr(refused);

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
    EXPECT_NE(log.find("levels\\MINE\\MINE.pan"), std::string::npos) << log;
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
// A virtual X server of the test's own, which the test may kill under a game.
struct OwnXServer
{
    pid_t pid = -1;
    std::string name;

    // Starts Xvfb on a free display number; false when it cannot be started.
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            return false;
        }
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "640x480x24",
                                         "-nolisten", "tcp"};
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
        name = ":" + number;
        return true;
    }

    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    ~OwnXServer()
    {
        Stop();
    }
};
} // namespace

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
    std::vector<std::string> env = {"ZORVIC_LOCK_FILE=" + data / "zorvic.lock",
                                    "ZORVIC_CONFIG_DIR=" + data / "config",
                                    "DISPLAY=" + server.name, "WAYLAND_DISPLAY", "XAUTHORITY"};
    GameProcess game;
    ASSERT_TRUE(StartGame(&game, {"-window", "-nosound"}, data.path.string(), env));
    ASSERT_NE(WaitForGameWindow(game.pid, "Zorvic", 20000, server.name.c_str()), 0u)
        << ReadGameStderr(game);
    server.Stop();
    EXPECT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);
    // Only the save at shut-down writes the number of cars.
    EXPECT_NE(data.Read("config/settings").find("NCars DWORD 4 150\n"), std::string::npos);
    std::string said = ReadGameStderr(game);
    EXPECT_NE(said.find("The connection to the display was lost"), std::string::npos) << said;
}
