// Which countdown model shows when, how it turns and how near it comes; its models load from
// the builder's files.
#include "platform/files.h"
#include "shell/log.h"
#include "race/countdown.h"
#include "shell/program_entry.h"
#include "support/builder_data.h"
#include "support/saved_globals.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
TEST(CountdownTest, TheDigitsSwingInTurnAwayAndTheGoFliesAtTheEye)
{
    struct Case
    {
        uint32_t countdown, clock;
        int32_t started;
        int shown;
        int model;
        float turn, z;
    };
    const Case cases[] = {
        {4000, 0, 1, 0, 0, 0, 0},       // before the "3"
        {3000, 0, 1, 0, 0, 0, 0},
        {2950, 0, 1, 1, 0, 0, 106},     // the "3" face-on, near the eye
        {1950, 0, 1, 1, 1, 0.125f, 256},
        {1050, 0, 1, 1, 1, -0.125f, 256}, // the "2" turning away at the end of its second
        {500, 0, 1, 1, 2, 0, 256},
        {0, 900, 1, 1, 3, 0, 156},      // "GO" flying at the eye
        {0, 1000, 1, 1, 3, 0, 56},
        {0, 1001, 1, 0, 0, 0, 0},
        {2000, 0, 0, 0, 0, 0, 0},       // race timing not running
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.countdown << " " << c.clock);
        CountdownPose pose = GetCountdownPose(c.countdown, c.clock, c.started);
        EXPECT_EQ(pose.Shown, c.shown);
        if (c.shown)
        {
            EXPECT_EQ(pose.Model, c.model);
            EXPECT_FLOAT_EQ(pose.Turn, c.turn);
            EXPECT_FLOAT_EQ(pose.Z, c.z);
        }
    }
}

TEST(CountdownTest, AMissingModelStopsTheProgram)
{
    SavedGlobals saved;
    saved.KeepDataRoot();
    saved.Keep(QuitRequested);
    // The builder's folder is shared: no log goes into it.
    saved.Keep(LogFileName);
    LogFileName = nullptr;
    saved.Then([] { FreeCountdownModels(); });
    QuitRequested = 0;
    PlatformSetDataRoot(BuilderDataRoot().c_str());
    PlatformClearPathCache();
    LoadCountdownModels();
    EXPECT_EQ(QuitRequested, 0);
    FreeCountdownModels();

    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zorvic_countdown_none";
    std::filesystem::create_directories(dir);
    PlatformSetDataRoot(dir.c_str());
    PlatformClearPathCache();
    LoadCountdownModels();
    EXPECT_EQ(QuitRequested, 1);
}
} // namespace
