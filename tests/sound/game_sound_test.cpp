// The game binary with sound on, under the dummy audio driver the tests set.
#include "support/game_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace
{
TEST(GameSound, StartsAndStopsSoundCleanly)
{
    if (!HaveDisplay())
    {
        GTEST_SKIP() << "needs a display";
    }
    TempFolder data;
    std::filesystem::create_directories(data.path / "config");
    StoreSmallScreenMode(data / "config");
    // Without a "levels" folder, or a car folder under "cars", start-up fails and the game ends
    // with a failure code.
    std::filesystem::create_directories(data.path / "levels");
    std::filesystem::create_directories(data.path / "cars" / "buggy");
    std::vector<std::string> env = {"ZORVIC_LOCK_FILE=" + data / "zorvic.lock",
                                    "ZORVIC_CONFIG_DIR=" + data / "config"};
    GameProcess game;
    ASSERT_TRUE(StartGame(&game, {"-window"}, data.path.string(), env));
    unsigned long window = WaitForGameWindow(game.pid, "Zorvic", 20000);
    ASSERT_NE(window, 0u) << ReadGameStderr(game);
    ASSERT_TRUE(CloseGameWindow(window));
    EXPECT_EQ(WaitForGameExit(&game, 60000), 0) << ReadGameStderr(game);
    std::string errors = ReadGameStderr(game);
    EXPECT_EQ(errors.find("Failed to init sound system!"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Failed to set sound format!"), std::string::npos) << errors;
}
} // namespace
