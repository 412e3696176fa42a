#include "support/game_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
class GameProcessTest : public ::testing::Test
{
protected:
    TempFolder data;
    std::vector<std::string> env;

    void SetUp() override
    {
        if (!HaveDisplay())
        {
            GTEST_SKIP() << "needs a display";
        }
        std::filesystem::create_directories(data.path / "config");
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
