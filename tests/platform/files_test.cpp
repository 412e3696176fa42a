#include "platform/files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace
{
struct ResolveCase
{
    const char* path;
    const char* expected; // relative to the root; nullptr when refused
};

class DataPaths : public ::testing::Test
{
protected:
    TempFolder root;

    void SetUp() override
    {
        root.Write("levels/Street1/Street1.inf", "x");
        root.Write("levels/street1/../garden/GARDEN.w", "y");
        root.Write("gfx/Font.bmp", "z");
        std::filesystem::create_directories(root.path / "times" / "Normal");
        PlatformSetDataRoot(root.path.c_str());
    }

    void TearDown() override
    {
        PlatformSetDataRoot(".");
    }

    std::string Resolve(const char* path)
    {
        char out[1024];
        if (!ResolveDataPath(path, out, sizeof(out)))
        {
            return "<refused>";
        }
        std::string s = out;
        std::string prefix = root.path.string() + "/";
        return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size()) : s;
    }
};
} // namespace

TEST_F(DataPaths, MapsGamePathsToRealFilesAndStaysInsideTheRoot)
{
    const ResolveCase cases[] = {
        {"levels\\STREET1\\street1.INF", "levels/Street1/Street1.inf"},
        {"LEVELS/garden/garden.w", "levels/garden/GARDEN.w"},
        {"gfx\\font.bmp", "gfx/Font.bmp"},
        {"gfx\\.\\font.bmp", "gfx/Font.bmp"},
        {"levels\\street1\\..\\GARDEN\\garden.w", "levels/garden/GARDEN.w"},
        // Missing files keep their own name below the real folders, so they can be created.
        {"TIMES\\normal\\New Track.times", "times/Normal/New Track.times"},
        {"gfx\\missing\\deeper.bmp", "gfx/missing/deeper.bmp"},
        {"..\\outside.txt", nullptr},
        {"levels\\..\\..\\outside.txt", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"", nullptr},
        {"levels\\..", nullptr},
    };
    for (const ResolveCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Resolve(c.path), c.expected ? c.expected : "<refused>");
    }
}

TEST_F(DataPaths, FindsAFileCreatedAfterAMissedLookup)
{
    EXPECT_FALSE(PlatformFileExists("gfx\\later.bmp"));
    root.Write("gfx/Later.BMP", "w");
    EXPECT_TRUE(PlatformFileExists("gfx\\later.bmp"));
    EXPECT_EQ(Resolve("gfx\\later.bmp"), "gfx/Later.BMP");
}

TEST_F(DataPaths, RefusesAnOutputBufferTooSmall)
{
    char small[8];
    EXPECT_EQ(ResolveDataPath("levels\\street1\\street1.inf", small, sizeof(small)), 0);
}

TEST_F(DataPaths, ListsFoldersSortedByName)
{
    root.Write("levels/Alpha/a.inf", "");
    root.Write("levels/beta.txt", "");
    std::vector<PlatformDirEntry> entries;
    ASSERT_TRUE(PlatformListDirectory("LEVELS", &entries));
    std::vector<std::string> names;
    for (const auto& e : entries)
    {
        names.push_back(e.name + (e.isDirectory ? "/" : ""));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Alpha/", "Street1/", "beta.txt", "garden/", "street1/"}));
}

TEST_F(DataPaths, WritesFilesAtomically)
{
    const char data[] = "best times";
    ASSERT_TRUE(PlatformWriteFileAtomic("times\\normal\\track.times", data, sizeof(data) - 1));
    EXPECT_EQ(root.Read("times/Normal/track.times"), "best times");
    EXPECT_FALSE(std::filesystem::exists(root.path / "times/Normal/track.times.tmp"));
    EXPECT_FALSE(PlatformWriteFileAtomic("..\\escape", data, sizeof(data)));
}
