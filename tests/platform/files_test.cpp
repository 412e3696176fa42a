/*
 * Tests how game paths, with backslashes and any letter case, are mapped to real files below a
 * data root, and how files there are listed and atomically replaced. The fixture builds a small
 * tree in a temporary folder and makes it the root, which is a process-wide setting and is put
 * back after each test. Most checks go through Resolve, which turns an answer into a path relative
 * to the root or a refusal marker. The later tests add leftover temporaries and symbolic links to
 * that tree.
 */
#include "platform/files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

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
        // The detour through street1 leaves an empty folder of that name beside Street1, so the
        // tree holds two folders that differ only in case. Lookups of the .inf file must still
        // find the one that contains it.
        root.Write("levels/street1/../garden/GARDEN.w", "y");
        root.Write("gfx/Font.bmp", "z");
        std::filesystem::create_directories(root.path / "times" / "Normal");
        PlatformSetDataRoot(root.path.c_str());
    }

    void TearDown() override
    {
        // The root setting outlives the fixture, so it must not keep pointing at this test's
        // folder.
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
        // The trailing slash keeps a sibling folder whose name merely begins like the root from
        // counting as inside. A result outside the root is returned whole, so it shows up in the
        // failed comparison.
        std::string prefix = root.path.string() + "/";
        return s.rfind(prefix, 0) == 0 ? s.substr(prefix.size()) : s;
    }
};
} // namespace

TEST_F(DataPaths, MapsGamePathsToRealFilesAndStaysInsideTheRoot)
{
    // Dot parts are worked out before the root check: levels\..\..\outside.txt climbs from levels
    // to the root and then above it. A path that ends on the root itself, as levels\.. does, is
    // refused like an empty one.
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
    // This miss must not be remembered, or the file written next would stay invisible.
    EXPECT_FALSE(PlatformFileExists("gfx\\later.bmp"));
    root.Write("gfx/Later.BMP", "w");
    EXPECT_TRUE(PlatformFileExists("gfx\\later.bmp"));
    EXPECT_EQ(Resolve("gfx\\later.bmp"), "gfx/Later.BMP");
}

TEST_F(DataPaths, RefusesAnOutputBufferTooSmall)
{
    // The file exists, but levels/Street1/Street1.inf alone takes 26 characters, so 8 bytes cannot
    // hold it even without the root.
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
    // The order is by character code, with capitals before small letters and folders mixed with
    // files: Street1 comes before beta.txt. The last entry is the empty folder that SetUp leaves.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Alpha/", "Street1/", "beta.txt", "garden/", "street1/"}));
}

namespace
{
// Sorted because directory_iterator gives no fixed order. It lists whatever is in the folder, so a
// leftover temporary makes the comparison fail.
std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST_F(DataPaths, WritesFilesAtomically)
{
    const char data[] = "best times";
    ASSERT_TRUE(PlatformWriteFileAtomic("times\\normal\\track.times", data, sizeof(data) - 1));
    EXPECT_EQ(root.Read("times/Normal/track.times"), "best times");
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(FolderNames(root.path / "times/Normal"), std::vector<std::string>{"track.times"});
    // Shorter than the first content, 3 bytes after 10, so any old tail left behind would show.
    ASSERT_TRUE(PlatformWriteFileAtomic("times\\normal\\track.times", "new", 3));
    EXPECT_EQ(root.Read("times/Normal/track.times"), "new");
    EXPECT_EQ(FolderNames(root.path / "times/Normal"), std::vector<std::string>{"track.times"});
    EXPECT_FALSE(PlatformWriteFileAtomic("..\\escape", data, sizeof(data)));
}

TEST_F(DataPaths, AReplaceRemovesTemporariesThatKilledWritersLeft)
{
    std::filesystem::path folder = root.path / "times/Normal";
    // What a writer killed mid-save leaves, beside names that only look alike.
    const char* const left[] = {"track.times.a1B2c3", "track.times.ZZZZZZ"};
    // A temporary is the target's full name, a dot and exactly six letters or digits. These miss
    // by belonging to another file, by having five or seven characters, or by a hyphen.
    const char* const kept[] = {"other.times.a1B2c3", "track.times.a1B2c", "track.times.a1B2c3d",
                                "track.times.damaged", "track.times.a1-2c3"};
    for (const char* name : left)
    {
        root.Write(std::string("times/Normal/") + name, "half");
    }
    for (const char* name : kept)
    {
        root.Write(std::string("times/Normal/") + name, "mine");
    }
    // One being written right now is locked by its writer.
    root.Write("times/Normal/track.times.LiVe00", "busy");
    // A flock lock belongs to the opened file, not to the process, so this descriptor can play
    // another writer within one process. It must stay open until the folder has been checked,
    // since closing it drops the lock.
    int live = open((folder / "track.times.LiVe00").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    ASSERT_TRUE(PlatformWriteFileAtomic("times\\normal\\track.times", "t", 1));
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("track.times");
    expected.push_back("track.times.LiVe00");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(folder), expected);
    close(live);
}

TEST_F(DataPaths, LinksLeadingOutOfTheRootAreNotFollowed)
{
    TempFolder outside;
    outside.Write("passwd", "secret");
    outside.Write("evil/evil.inf", "x");
    std::filesystem::create_directory_symlink(outside.path / "evil", root.path / "levels/evil");
    std::filesystem::create_symlink(outside.path / "passwd", root.path / "gfx/passwd");
    // The target would lie inside the root but does not exist, and such a link is refused all the
    // same.
    std::filesystem::create_symlink(root.path / "gfx/missing-target", root.path / "gfx/dangling");
    // Links that stay inside are fine.
    std::filesystem::create_directory_symlink(root.path / "levels/Street1",
                                              root.path / "levels/alias");
    std::filesystem::create_symlink("Font.bmp", root.path / "gfx/font2.bmp");

    // A link that is followed keeps its own name in the result: alias stays alias and is not
    // replaced by Street1. A new name below an outside folder is refused too, so nothing can be
    // created there.
    const ResolveCase cases[] = {
        {"levels\\evil\\evil.inf", nullptr},
        {"levels\\EVIL\\new.file", nullptr},
        {"levels\\evil", nullptr},
        {"gfx\\passwd", nullptr},
        {"gfx\\dangling", nullptr},
        {"levels\\alias\\street1.inf", "levels/alias/Street1.inf"},
        {"gfx\\font2.bmp", "gfx/font2.bmp"},
        {"gfx\\font.bmp", "gfx/Font.bmp"},
    };
    for (const ResolveCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Resolve(c.path), c.expected ? c.expected : "<refused>");
    }
    EXPECT_EQ(PlatformOpenFile("gfx\\passwd", "rb"), nullptr);
    EXPECT_FALSE(PlatformIsDirectory("levels\\evil"));
    EXPECT_FALSE(PlatformWriteFileAtomic("levels\\evil\\planted", "x", 1));
    // Looks in the outside folder directly, since a false result alone would not prove that
    // nothing was written.
    EXPECT_FALSE(std::filesystem::exists(outside.path / "evil/planted"));

    // The root may itself be reached through a link.
    TempFolder linkHolder;
    std::filesystem::create_directory_symlink(root.path, linkHolder.path / "data");
    PlatformSetDataRoot((linkHolder.path / "data").c_str());
    char out[1024];
    // Only the return codes are checked, because Resolve strips the old root's prefix and not this
    // one.
    EXPECT_EQ(ResolveDataPath("gfx\\font.bmp", out, sizeof(out)), 1);
    EXPECT_EQ(ResolveDataPath("gfx\\passwd", out, sizeof(out)), 0);
}
