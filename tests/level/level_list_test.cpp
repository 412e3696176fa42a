/*
 * Builds level lists from temporary data folders and checks which levels are found, how they are
 * ordered, which paths they produce and which of them may be played. A test usually creates a
 * LevelDataFolder, adds folders or files, calls FindLevels and then queries the result through
 * GetLevelInfo or FindLevelIndex. Built-in levels come first at fixed indices and user levels
 * follow from BUILTIN_LEVEL_COUNT on. The availability tests also set ConsumerMode, LevelSecrets
 * or CheatFlags and call UpdateLevelAvailability, which turns them into the Flags of each record.
 * These are shared globals, so the order of setting, updating and checking matters.
 */
#include "level/level_list.h"

#include "frontend/name_codes.h"
#include "level/level_fixture.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int FRONT_END_LEVEL = 14;

// Copies the names in list order, so a comparison checks both which levels were found and how they
// were sorted. The copies stay valid after the list is rebuilt or freed.
std::vector<std::string> UserDirectories()
{
    std::vector<std::string> names;
    for (int level = BUILTIN_LEVEL_COUNT; level < CurrentGame.LevelCount; ++level)
    {
        names.push_back(GetLevelInfo(level)->Directory);
    }
    return names;
}

// Makes the 12-byte head of a race-position file: three 32-bit words, lowest byte first. The byte
// order is produced by shifting, so it does not depend on the machine.
std::string PanHead(uint32_t count, uint32_t second, float length)
{
    std::string bytes(12, '\0');
    uint32_t words[3] = {count, second, 0};
    // Copies the bit pattern, since an assignment would convert the number. 4000.0f is 0x457A0000
    // and ends up as the bytes 00 00 7A 45.
    memcpy(&words[2], &length, 4);
    for (int i = 0; i < 12; ++i)
    {
        // i / 4 picks the word and i % 4 the byte within it: for i = 9 that is the third word
        // shifted right by 8.
        bytes[i] = static_cast<char>(words[i / 4] >> (8 * (i % 4)));
    }
    return bytes;
}

// Adds bits without clearing the earlier ones, so a caller that runs several cases has to zero
// LevelProgress in between.
void SetCupProgress(int cup, uint32_t bits)
{
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        if (LevelInfoTable[level].Cup == cup)
        {
            LevelSecrets.LevelProgress[level] |= bits;
        }
    }
}

std::string Str(const char* path)
{
    return path ? path : "(none)";
}
} // namespace

TEST(LevelList, BuilderDataGivesTheBuiltInLevelsThenTheUserLevel)
{
    LevelDataFolder data(true);
    FindLevels();
    ASSERT_EQ(CurrentGame.LevelCount, BUILTIN_LEVEL_COUNT + 1);
    EXPECT_FALSE(QuitRequested);
    EXPECT_STREQ(GetLevelInfo(0)->Directory, "Street1");
    EXPECT_STREQ(GetLevelInfo(0)->Title, "Quiet Street 1");
    EXPECT_STREQ(GetLevelInfo(20)->Directory, "Hall_Bat");
    EXPECT_EQ(GetLevelInfo(16)->Type, LEVEL_TYPE_STUNT);

    const LevelInfo* user = GetLevelInfo(BUILTIN_LEVEL_COUNT);
    ASSERT_NE(user, nullptr);
    // User directories are stored in capitals, unlike the built-in ones, which keep the spelling
    // of their table.
    EXPECT_STREQ(user->Directory, "WORKBENCH");
    EXPECT_STREQ(user->Title, "Workbench Loop");
    EXPECT_EQ(user->Type, LEVEL_TYPE_USER);
    EXPECT_EQ(user->Cup, -1);
    EXPECT_EQ(user->Flags, LEVEL_AVAILABLE | LEVEL_UNLOCKED | LEVEL_REVERSED_UNLOCKED);
    EXPECT_EQ(user->ChallengeTime, 0);
    // One past the last level yields null, not a leftover or blank record.
    EXPECT_EQ(GetLevelInfo(BUILTIN_LEVEL_COUNT + 1), nullptr);
    EXPECT_EQ(FindLevelIndex("workbench"), BUILTIN_LEVEL_COUNT);
    EXPECT_EQ(LevelHasInfoFile(BUILTIN_LEVEL_COUNT), 1);
    EXPECT_EQ(LevelHasInfoFile(0), 1);

    // Freeing clears the pointer and also brings the count back, so the index of the former user
    // level has no record any more.
    FreeUserLevels();
    EXPECT_EQ(UserLevelInfo, nullptr);
    EXPECT_EQ(CurrentGame.LevelCount, BUILTIN_LEVEL_COUNT);
    EXPECT_EQ(GetLevelInfo(BUILTIN_LEVEL_COUNT), nullptr);
}

TEST(LevelList, UserLevelsAreOrderedByTitleInByteOrder)
{
    LevelDataFolder data(true);
    data.AddLevel("zfolder", "NAME 'Zeta'");
    data.AddLevel("afolder", "NAME 'alpha'");
    data.AddLevel("mfolder", "NAME 'Beta'");
    data.AddLevel("notitle2", "FARCLIP 100");
    data.AddLevel("notitle1", "; nothing");
    data.AddLevel("twice", "NAME 'Aardvark' NAME 'Yak'");
    FindLevels();
    // Capitals sort before small letters in byte order, so "alpha" comes after "Zeta". The two
    // folders without a NAME both become "Untitled" and are then ordered by directory, although
    // notitle2 was added first. "Yak" shows that the last NAME in a file decides the position.
    EXPECT_EQ(UserDirectories(),
              (std::vector<std::string>{"MFOLDER", "NOTITLE1", "NOTITLE2", "WORKBENCH", "TWICE",
                                        "ZFOLDER", "AFOLDER"}));
    EXPECT_STREQ(GetLevelInfo(BUILTIN_LEVEL_COUNT + 1)->Title, "Untitled");
    EXPECT_STREQ(GetLevelInfo(BUILTIN_LEVEL_COUNT + 4)->Title, "Yak");
}

TEST(LevelList, FoldersThatCannotBeALevelAreLeftOut)
{
    LevelDataFolder data(true);
    // 63 characters is the longest directory name that fits its field with the terminator; the
    // 64-character one below is therefore skipped, not shortened.
    const std::string name63(63, 'q');
    const std::string name64(64, 'r');
    data.AddLevel("street1", "NAME 'Imposter'"); // a built-in level in another case
    data.AddLevel("STUNTS", "NAME 'Imposter'");  // the same
    data.AddLevel("Twin", "NAME 'Twin'");        // two folders that differ only in case
    data.AddLevel("twin", "NAME 'Twin'");
    data.MakeFolder("levels/NoInfo");            // no information file
    data.MakeFolder("levels/Hollow/Hollow.inf"); // the information file is a folder
    data.Write("levels/loose", "NAME 'x'");      // not a folder
    data.AddLevel("bad\\name", "NAME 'Slash'");  // cannot be addressed by a game path
    data.AddLevel(name64, "NAME 'Long'");        // does not fit the directory field
    data.AddLevel(name63, "NAME 'Fits'");
    data.AddLevel("mytrack", "NAME 'Mine'");
    FindLevels();

    // The order follows the titles Fits, Mine, Twin and Workbench Loop. The twin folders give a
    // single entry, because their names become the same once case is ignored.
    EXPECT_EQ(UserDirectories(), (std::vector<std::string>{"Q" + std::string(62, 'Q'), "MYTRACK",
                                                           "TWIN", "WORKBENCH"}));
    // The folder that reuses a built-in name must not replace the title of the built-in record
    // either.
    EXPECT_STREQ(GetLevelInfo(0)->Title, "Quiet Street 1");
    EXPECT_EQ(FindLevelIndex("street1"), 0);
    EXPECT_EQ(FindLevelIndex("STREET1"), 0);
    int mine = FindLevelIndex("mytrack");
    EXPECT_GE(mine, BUILTIN_LEVEL_COUNT);
    EXPECT_EQ(FindLevelIndex("MyTrack"), mine);
    EXPECT_EQ(LevelHasInfoFile(mine), 1);
    EXPECT_EQ(FindLevelIndex("NoInfo"), -1);
    EXPECT_EQ(FindLevelIndex(nullptr), -1);
}

TEST(LevelList, NoUserOptionSkipsFoldersThatStartWithUser)
{
    struct Case
    {
        uint8_t noUser;
        const char* folder;
        bool listed;
    };
    // The prefix is compared without regard to case and only at the start of the name. "user"
    // alone already matches, "USE" is too short to match, and "MyUserTrack" has the word in the
    // wrong place.
    const Case cases[] = {
        {0, "UserTrack", true},   {1, "UserTrack", false}, {1, "usertrack", false},
        {1, "MyUserTrack", true}, {1, "user", false},      {1, "USE", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + (c.noUser ? " -nouser" : ""));
        // A new folder for each row keeps earlier tracks out. Without the builder's data there is
        // no Workbench level, so the count rises by exactly one or not at all.
        LevelDataFolder data(false);
        data.AddLevel(c.folder, "NAME 'Track'");
        // Has to be set before FindLevels, which applies the option while it builds the list.
        NoUserLevels = c.noUser;
        FindLevels();
        EXPECT_EQ(FindLevelIndex(c.folder) >= BUILTIN_LEVEL_COUNT, c.listed);
        EXPECT_EQ(CurrentGame.LevelCount, BUILTIN_LEVEL_COUNT + (c.listed ? 1 : 0));
    }
    // The last row leaves the option at 1, which would hide folders from tests that run later.
    NoUserLevels = 0;
}

TEST(LevelList, TrackLengthComesFromTheRacePositionFile)
{
    struct Case
    {
        const char* name;
        std::string pan;
        float metres;
    };
    // The stored length is divided by 200 to give metres, so 4000 becomes 20. A count of zero, a
    // head cut to 8 bytes before the length word, a NaN and a negative length all give 0, the same
    // as having no file. The second word is 77 here and 0 in the file for Street1, and the length
    // is accepted with either.
    const Case cases[] = {
        {"whole", PanHead(5, 77, 4000.0f), 20.0f},
        {"empty", PanHead(0, 77, 4000.0f), 0.0f},
        {"short", PanHead(5, 77, 4000.0f).substr(0, 8), 0.0f},
        {"notnumber", PanHead(5, 77, std::nanf("")), 0.0f},
        {"negative", PanHead(5, 77, -400.0f), 0.0f},
        {"nofile", "", 0.0f},
    };
    LevelDataFolder data(true);
    for (const Case& c : cases)
    {
        data.AddLevel(c.name, "NAME 'x'");
        // An empty string stands for no file at all, which differs from the "empty" row, whose
        // file exists with a count of zero.
        if (!c.pan.empty())
        {
            data.Write(std::string("levels/") + c.name + "/" + c.name + ".pan", c.pan);
        }
    }
    // The builder's own files of the first two tracks give way to a hand-made one and none.
    for (int level = 0; level < 2; ++level)
    {
        std::string dir = LevelInfoTable[level].Directory;
        std::filesystem::remove(data.root / "levels" / dir / (dir + ".pan"));
    }
    // Written in capitals to show that the file is found regardless of case. The builder's own
    // file had to go first, or two names differing only in case could exist side by side.
    data.Write("levels/Street1/STREET1.PAN", PanHead(3, 0, 9000.0f));
    LogFileName = "levels.log";
    FindLevels();
    EXPECT_FLOAT_EQ(GetLevelInfo(0)->Length, 45.0f);
    EXPECT_EQ(GetLevelInfo(1)->Length, 0.0f);
    // The file is optional: the levels without one are named in one line, none as missing.
    std::ifstream in(data.root / "levels.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find(".pan: Not Found"), std::string::npos) << log;
    size_t line = log.find("Levels without a race-position file (.pan), length 0: ");
    ASSERT_NE(line, std::string::npos) << log;
    // Cuts out the one line that lists the levels, so the name checks below cannot match text
    // elsewhere in the log.
    std::string named = log.substr(line, log.find('\n', line) - line);
    // Searches from the end of that line onwards: a second mention would mean that the levels were
    // reported one by one.
    EXPECT_EQ(log.find("race-position", line + named.size()), std::string::npos) << log;
    EXPECT_NE(named.find("NOFILE"), std::string::npos) << named;
    EXPECT_NE(named.find(GetLevelInfo(1)->Directory), std::string::npos) << named;
    EXPECT_EQ(named.find("WHOLE"), std::string::npos) << named;
    EXPECT_EQ(named.find(GetLevelInfo(0)->Directory), std::string::npos) << named;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int level = FindLevelIndex(c.name);
        ASSERT_GE(level, BUILTIN_LEVEL_COUNT);
        EXPECT_FLOAT_EQ(GetLevelInfo(level)->Length, c.metres);
    }
}

TEST(LevelList, WithoutALevelsFolderOnlyTheBuiltInLevelsRemainAndTheGameQuits)
{
    LevelDataFolder data(false);
    int boxes = PlatformMessageBoxCount();
    // No levels folder exists at this point, because the data folder was made without the
    // builder's data and nothing was added.
    FindLevels();
    EXPECT_EQ(CurrentGame.LevelCount, BUILTIN_LEVEL_COUNT);
    EXPECT_TRUE(QuitRequested);
    EXPECT_EQ(PlatformMessageBoxCount(), boxes + 1);
    // The message says where the game looked and how to start it where the data is.
    std::string text = PlatformLastMessageBoxText();
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(text.rfind("Can't find any level directories\n", 0), 0u) << text;
    EXPECT_NE(text.find(PlatformDataRootFullPath()), std::string::npos) << text;
    EXPECT_NE(text.find("scripts/run.sh"), std::string::npos) << text;
    EXPECT_NE(GetLevelInfo(20), nullptr);
    // The flag is global and another test expects it to be clear after FindLevels.
    QuitRequested = 0;
}

// With 250 folders the list overflows. The titles are equal, so the directory decides the order,
// and starting at 1000 gives each number four digits, which makes byte order match numeric order.
// The last slot, index 255, holds TRACK1234, the 235th folder after the 21 built-in levels; the
// remaining 15 are dropped.
TEST(LevelList, TheListHoldsAtMost256Levels)
{
    LevelDataFolder data(false);
    for (int i = 0; i < 250; ++i)
    {
        data.AddLevel("track" + std::to_string(1000 + i), "NAME 'Many'");
    }
    FindLevels();
    EXPECT_EQ(CurrentGame.LevelCount, MAX_LEVEL_COUNT);
    EXPECT_STREQ(GetLevelInfo(MAX_LEVEL_COUNT - 1)->Directory, "TRACK1234");
    EXPECT_EQ(GetLevelInfo(MAX_LEVEL_COUNT), nullptr);
}

TEST(LevelList, IndicesOutsideTheListHaveNoRecordAndChangeNothing)
{
    LevelDataFolder data(true);
    FindLevels();
    // Covers just below zero, far below, the first index past the current list, the first past the
    // largest possible list, and a huge value.
    for (int level : {-1, -1000, CurrentGame.LevelCount, MAX_LEVEL_COUNT, 1 << 30})
    {
        SCOPED_TRACE(level);
        EXPECT_EQ(GetLevelInfo(level), nullptr);
        // These functions return nothing, so the check here is that they come back normally when
        // there is no record to change.
        SetLevelAvailable(level);
        UnlockLevel(level);
        UnlockLevelMirrored(level);
        UnlockLevelReversed(level);
        UnlockLevelReversedMirrored(level);
        LockLevel(level);
        EXPECT_EQ(IsLevelSelectable(level), 0);
        EXPECT_EQ(IsLevelUnlocked(level), 0);
        EXPECT_EQ(IsLevelVariantUnlocked(level, 0, 0), 0);
        EXPECT_EQ(LevelHasInfoFile(level), 0);
        EXPECT_EQ(BuildLevelFilePath(level, 0, "inf", LEVEL_PATH_EXTENSION), nullptr);
        EXPECT_EQ(BuildTimesFilePath(level, 0, 0, "times"), nullptr);
    }
    // The built-in table answers before the list is built.
    FreeUserLevels();
    // Built-in records do not depend on LevelCount, while an index in the user range needs a list
    // that has been built.
    CurrentGame.LevelCount = 0;
    EXPECT_NE(GetLevelInfo(0), nullptr);
    EXPECT_EQ(GetLevelInfo(BUILTIN_LEVEL_COUNT), nullptr);
}

TEST(LevelPaths, LevelFilesByDirectionAndFlags)
{
    LevelDataFolder data(true);
    FindLevels();
    struct Case
    {
        int level;
        int reversed;
        const char* name;
        int flags;
        const char* path;
    };
    // With flag 1 the name is an extension added to the directory name, and with 0 it is a
    // complete file name. Flag 3 gives the same path as 1, because here the direction comes from
    // the argument. Reversed files lie one folder deeper but keep the same base name.
    const Case cases[] = {
        {0, 0, "inf", 1, "levels\\Street1\\Street1.inf"},
        {0, 1, "fin", 1, "levels\\Street1\\reversed\\Street1.fin"},
        {0, 0, "Street1a.bmp", 0, "levels\\Street1\\Street1a.bmp"},
        {0, 1, "sky.bmp", 0, "levels\\Street1\\reversed\\sky.bmp"},
        {0, 1, "fin", 3, "levels\\Street1\\reversed\\Street1.fin"},
        {BUILTIN_LEVEL_COUNT, 1, "taz", 1, "levels\\WORKBENCH\\reversed\\WORKBENCH.taz"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Str(BuildLevelFilePath(c.level, c.reversed, c.name, c.flags)), c.path);
    }
    // A path that does not fit is refused with null instead of being cut, since a shortened path
    // could name another file.
    EXPECT_EQ(BuildLevelFilePath(0, 0, std::string(300, 'x').c_str(), 0), nullptr);
    EXPECT_EQ(BuildLevelFilePath(0, 0, nullptr, 1), nullptr);
}

TEST(LevelPaths, CurrentLevelFilesFollowTheTrackDirectionOnlyWhenAsked)
{
    LevelDataFolder data(true);
    FindLevels();
    struct Case
    {
        int reversedGame;
        int flags;
        const char* path;
    };
    // The game's direction counts only when the flags contain 2 as well: with flags 1 a reversed
    // game still gets the normal file, as the second row shows.
    const Case cases[] = {
        {1, 3, "levels\\Hall2\\reversed\\Hall2.fin"},
        {1, 1, "levels\\Hall2\\Hall2.fin"},
        {0, 3, "levels\\Hall2\\Hall2.fin"},
        {0, 1, "levels\\Hall2\\Hall2.fin"},
    };
    CurrentGame.LevelIndex = 2;
    for (const Case& c : cases)
    {
        CurrentGame.Reversed = c.reversedGame;
        EXPECT_EQ(Str(GetLevelFilePath("fin", c.flags)), c.path);
    }
    // Without a current level there is no path, so callers have to be ready for null.
    CurrentGame.LevelIndex = -1;
    EXPECT_EQ(GetLevelFilePath("fin", 1), nullptr);
}

TEST(LevelPaths, BestTimeFilesByVariantUnderTheTitle)
{
    LevelDataFolder data(true);
    FindLevels();
    struct Case
    {
        int level;
        int reversed;
        int mirrored;
        const char* extension;
        const char* path;
    };
    // The two direction arguments choose among four folders, with ReverseMirror for both together.
    // The file carries the level's title and not its directory, so blanks may occur in it.
    const Case cases[] = {
        {0, 1, 1, "times", "times\\ReverseMirror\\Quiet Street 1.times"},
        {0, 0, 0, "times", "times\\Normal\\Quiet Street 1.times"},
        {1, 1, 0, "LapLocal", "times\\Reverse\\Corner Shop 2.LapLocal"},
        {1, 0, 1, "LapDownLoad", "times\\Mirror\\Corner Shop 2.LapDownLoad"},
        {BUILTIN_LEVEL_COUNT, 0, 0, "times", "times\\Normal\\Workbench Loop.times"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Str(BuildTimesFilePath(c.level, c.reversed, c.mirrored, c.extension)), c.path);
    }
    // An empty extension or one holding a separator is refused, because it becomes part of the
    // path.
    for (const char* bad : {"", "..\\x", "a/b"})
    {
        EXPECT_EQ(BuildTimesFilePath(0, 0, 0, bad), nullptr) << bad;
    }
}

TEST(LevelPaths, AUserTitleCannotLeaveTheTimesFolder)
{
    LevelDataFolder data(true);
    data.MakeFolder("times/Normal");
    // These titles hold parent steps, a leading slash, bare dots and a line break, each of which
    // could alter a path if it were copied into the file name unchanged.
    data.AddLevel("escape", "NAME '..\\..\\levels\\Street1\\Street1'");
    data.AddLevel("rooted", "NAME '/etc/passwd'");
    data.AddLevel("dots", "NAME '..'");
    data.AddLevel("control", "NAME 'line\nbreak'");
    FindLevels();
    const std::filesystem::path times = data.root / "times" / "Normal";
    for (const char* folder : {"escape", "rooted", "dots", "control"})
    {
        SCOPED_TRACE(folder);
        const char* path = BuildTimesFilePath(FindLevelIndex(folder), 0, 0, "times");
        ASSERT_NE(path, nullptr);
        std::string game = path;
        // The fixed folder part contains separators itself, so it is taken off before the rest is
        // searched for them.
        std::string file = game.substr(strlen("times\\Normal\\"));
        EXPECT_EQ(game.rfind("times\\Normal\\", 0), 0u);
        EXPECT_EQ(file.find_first_of("\\/\n"), std::string::npos) << file;
        char real[4096];
        ASSERT_TRUE(ResolveDataPath(path, real, sizeof(real)));
        // Compares the resolved location on disk as well, since a game path that looks right could
        // still resolve to another folder.
        EXPECT_EQ(std::filesystem::path(real).parent_path(), times);
    }
    // The title shown to the player is kept as written.
    EXPECT_STREQ(GetLevelInfo(FindLevelIndex("rooted"))->Title, "/etc/passwd");
}

TEST(LevelAvailability, WithoutProgressOnlyTheFirstCupIsOpen)
{
    LevelDataFolder data(true);
    FindLevels();
    // Progress counts only in consumer mode; with 0 the update would open every level and hide
    // what is tested here.
    ConsumerMode = 1;
    UpdateLevelAvailability();
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        SCOPED_TRACE(level);
        const LevelInfo* info = GetLevelInfo(level);
        uint32_t expected = info->Cup == 1 ? LEVEL_AVAILABLE | LEVEL_UNLOCKED : LEVEL_AVAILABLE;
        EXPECT_EQ(info->Flags, expected);
        EXPECT_EQ(IsLevelUnlocked(level), info->Cup == 1);
        EXPECT_EQ(IsLevelVariantUnlocked(level, 1, 0), 0);
        EXPECT_EQ(IsLevelVariantUnlocked(level, 0, 1), 0);
        EXPECT_EQ(IsLevelVariantUnlocked(level, 1, 1), 0);
    }
    // The special levels, the arenas and the user levels keep their own bits.
    for (int level = RACE_TRACK_COUNT; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        // 0x03 is available plus unlocked. The levels between the race tracks and the stunt arena
        // have no bits, and the update must not give them any.
        EXPECT_EQ(GetLevelInfo(level)->Flags, level < STUNT_ARENA_LEVEL ? 0x00u : 0x03u) << level;
    }
    EXPECT_EQ(GetLevelInfo(BUILTIN_LEVEL_COUNT)->Flags, 0x07u);
}

TEST(LevelAvailability, CupProgressUnlocksTracksAndVariants)
{
    struct Case
    {
        const char* what;
        int progressCup;
        uint32_t progress;
        bool oneTrackShort; // the first track of the cup lacks the bits
        // Indexed directly by a track's cup number, which starts at 1, so entry 0 is just a
        // filler.
        uint32_t cupFlags[CUP_COUNT + 1];
    };
    const uint32_t A = LEVEL_AVAILABLE, U = LEVEL_UNLOCKED, R = LEVEL_REVERSED_UNLOCKED,
                   M = LEVEL_MIRRORED_UNLOCKED, RM = LEVEL_REVERSED_MIRRORED_UNLOCKED;
    // Winning a cup opens the next one even if earlier cups are closed: cup 3 opens cup 4 while
    // cup 2 stays locked. Challenges open variants of the same cup, with normal giving mirrored,
    // reversed giving reversed and mirrored giving reversed mirrored. Cup 2 gets its mirrored bit
    // although its tracks are still locked. One track short of the full set earns nothing.
    const Case cases[] = {
        {"cup 1 won", 1, PROGRESS_CUP_WON, false, {0, A | U, A | U, A, A}},
        {"cup 1 won but for one track", 1, PROGRESS_CUP_WON, true, {0, A | U, A, A, A}},
        {"cup 3 won", 3, PROGRESS_CUP_WON, false, {0, A | U, A, A, A | U}},
        {"cup 2 challenges", 2, PROGRESS_CHALLENGE_NORMAL, false, {0, A | U, A | M, A, A}},
        {"cup 1 reverse challenges",
         1,
         PROGRESS_CHALLENGE_REVERSED,
         false,
         {0, A | U | R, A, A, A}},
        {"cup 1 mirror challenges",
         1,
         PROGRESS_CHALLENGE_MIRRORED,
         false,
         {0, A | U | RM, A, A, A}},
        {"cup 4 challenges, one short", 4, PROGRESS_CHALLENGE_NORMAL, true, {0, A | U, A, A, A}},
        {"races won and stars open nothing",
         1,
         PROGRESS_RACE_WON | PROGRESS_STAR_FOUND,
         false,
         {0, A | U, A, A, A}},
    };
    LevelDataFolder data(true);
    FindLevels();
    ConsumerMode = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rows share one list and one progress array. Clearing the progress removes what the
        // previous row added, and the exact flag comparison then shows that the update also takes
        // away bits that are no longer earned.
        memset(LevelSecrets.LevelProgress, 0, sizeof(LevelSecrets.LevelProgress));
        SetCupProgress(c.progressCup, c.progress);
        if (c.oneTrackShort)
        {
            for (int level = 0; level < RACE_TRACK_COUNT; ++level)
            {
                if (LevelInfoTable[level].Cup == c.progressCup)
                {
                    // Clears the first track of the cup and stops, which leaves the others
                    // complete, so the cup misses by a single track.
                    LevelSecrets.LevelProgress[level] = 0;
                    break;
                }
            }
        }
        UpdateLevelAvailability();
        for (int level = 0; level < RACE_TRACK_COUNT; ++level)
        {
            EXPECT_EQ(GetLevelInfo(level)->Flags, c.cupFlags[GetLevelInfo(level)->Cup])
                << "level " << level;
        }
    }
}

TEST(LevelAvailability, VariantsNeedTheTrackUnlockedAsWell)
{
    struct Case
    {
        uint32_t flags;
        int reversed;
        int mirrored;
        int unlocked;
    };
    // A variant needs its own bit as well as the unlocked bit 0x02, so 0x05 has reversed set but
    // stays closed. Reversed mirrored has a separate bit, 0x10: 0x0F holds both single variants
    // and is refused, while 0x13 holds neither and is accepted.
    const Case cases[] = {
        {0x03, 0, 0, 1}, {0x01, 0, 0, 0}, {0x07, 1, 0, 1}, {0x05, 1, 0, 0}, {0x0B, 0, 1, 1},
        {0x07, 0, 1, 0}, {0x13, 1, 1, 1}, {0x0F, 1, 1, 0}, {0x11, 1, 1, 0}, {0x1F, 1, 1, 1},
    };
    LevelDataFolder data(true);
    FindLevels();
    for (const Case& c : cases)
    {
        // Written straight into the record. Calling UpdateLevelAvailability after this would
        // replace the value with one worked out from progress.
        GetLevelInfo(3)->Flags = c.flags;
        EXPECT_EQ(IsLevelVariantUnlocked(3, c.reversed, c.mirrored), c.unlocked)
            << std::hex << c.flags << " reversed " << c.reversed << " mirrored " << c.mirrored;
    }
}

TEST(LevelAvailability, EachUnlockSetsOneBitAndLockKeepsAvailability)
{
    struct Case
    {
        void (*set)(int);
        uint32_t bit;
    };
    const Case cases[] = {
        {SetLevelAvailable, LEVEL_AVAILABLE},
        {UnlockLevel, LEVEL_UNLOCKED},
        {UnlockLevelMirrored, LEVEL_MIRRORED_UNLOCKED},
        {UnlockLevelReversed, LEVEL_REVERSED_UNLOCKED},
        {UnlockLevelReversedMirrored, LEVEL_REVERSED_MIRRORED_UNLOCKED},
    };
    LevelDataFolder data(true);
    FindLevels();
    LevelInfo* info = GetLevelInfo(9);
    for (const Case& c : cases)
    {
        // Starting from zero and comparing the whole value shows that the function sets its own
        // bit and nothing else.
        info->Flags = 0;
        c.set(9);
        EXPECT_EQ(info->Flags, c.bit);
    }
    // Locking removes the unlocked bit and the variant bits together, so unlocking the track again
    // does not bring its variants back.
    info->Flags = LEVEL_ALL_FLAGS;
    LockLevel(9);
    EXPECT_EQ(info->Flags, static_cast<uint32_t>(LEVEL_AVAILABLE));
    // Without the available bit at the start the result is zero: locking preserves availability
    // but does not grant it.
    info->Flags = LEVEL_UNLOCKED | LEVEL_MIRRORED_UNLOCKED;
    LockLevel(9);
    EXPECT_EQ(info->Flags, 0u);
}

TEST(LevelAvailability, DeveloperModeAndTheAllTracksCodeOpenEveryLevel)
{
    struct Case
    {
        int32_t consumerMode;
        int32_t allTracks;
    };
    LevelDataFolder data(true);
    // Developer mode alone, the cheat alone and both together: either one is enough to open
    // everything.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{0, 1}})
    {
        FindLevels();
        ConsumerMode = c.consumerMode;
        CheatFlags[CHEAT_ALL_TRACKS] = c.allTracks;
        UpdateLevelAvailability();
        // Runs to LevelCount, so the special levels, the arenas and the user level are included
        // and not just the race tracks.
        for (int level = 0; level < CurrentGame.LevelCount; ++level)
        {
            EXPECT_EQ(GetLevelInfo(level)->Flags, LEVEL_ALL_FLAGS) << level;
            EXPECT_EQ(IsLevelVariantUnlocked(level, 1, 1), 1);
        }
    }
    // Leaving the cheat relocks what progress has not earned.
    ConsumerMode = 1;
    CheatFlags[CHEAT_ALL_TRACKS] = 0;
    // The flags change only when they are worked out again, so clearing the cheat has no effect
    // before this call.
    UpdateLevelAvailability();
    EXPECT_EQ(GetLevelInfo(4)->Flags, static_cast<uint32_t>(LEVEL_AVAILABLE));
}

TEST(LevelAvailability, GameTypesAcceptTheirKindsOfLevel)
{
    struct Case
    {
        int gameType;
        bool race, user, battle, stunt;
    };
    // User levels are accepted for single races and clockwork races but not for time trials,
    // multiplayer or practice. The battle arena belongs to battle tag alone, and the stunt arena
    // is offered by none of these types.
    const Case cases[] = {
        {GAME_TYPE_NONE, false, false, false, false},
        {GAME_TYPE_TIME_TRIAL, true, false, false, false},
        {GAME_TYPE_SINGLE_RACE, true, true, false, false},
        {GAME_TYPE_CLOCKWORK, true, true, false, false},
        {GAME_TYPE_MULTIPLAYER, true, false, false, false},
        {GAME_TYPE_REPLAY, false, false, false, false},
        {GAME_TYPE_BATTLE_TAG, false, false, true, false},
        {GAME_TYPE_CHAMPIONSHIP, false, false, false, false},
        {GAME_TYPE_PRACTICE, true, false, false, false},
        {GAME_TYPE_STUNT_ARENA, false, false, false, false},
        {GAME_TYPE_FRONTEND, false, false, false, false},
        {GAME_TYPE_DEMO, false, false, false, false},
        {GAME_TYPE_CALIBRATION, false, false, false, false},
    };
    LevelDataFolder data(true);
    // The flags stay as FindLevels leaves them. Calling UpdateLevelAvailability in developer mode
    // would make the front end level available too, and the last check in the loop would fail.
    FindLevels();
    const int race = 0, battle = 17, stunt = STUNT_ARENA_LEVEL, user = BUILTIN_LEVEL_COUNT;
    // Consumer mode 0 skips the game type rules but not the availability check, which is why the
    // front end level is refused in both passes.
    for (int32_t consumer : {1, 0})
    {
        ConsumerMode = consumer;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << "game type " << c.gameType << " consumer " << consumer);
            CurrentGame.GameType = c.gameType;
            EXPECT_EQ(IsLevelSelectable(race), consumer ? c.race : true);
            EXPECT_EQ(IsLevelSelectable(user), consumer ? c.user : true);
            EXPECT_EQ(IsLevelSelectable(battle), consumer ? c.battle : true);
            EXPECT_EQ(IsLevelSelectable(stunt), consumer ? c.stunt : true);
            // A level that is not available is never selectable.
            EXPECT_EQ(IsLevelSelectable(FRONT_END_LEVEL), 0);
        }
    }
    // The loop ends with developer mode on, which would open every level in a later test that
    // updates availability.
    ConsumerMode = 1;
}
