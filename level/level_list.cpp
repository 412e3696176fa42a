/*
 * Maintains the list of levels and answers questions about them by index. Low indices address the
 * built-in table and higher ones an allocated array of user levels, a split that GetLevelInfo
 * hides. FindLevels must run before user levels can be looked up: it scans the levels folder,
 * allocates the array, sets CurrentGame.LevelCount and fills in names, lengths and titles.
 * Availability and unlocks are bits in an entry's Flags, set from the game mode and cup results
 * and tested by the selection queries. The path builders share one static buffer, so a returned
 * path lasts until the next one is built.
 */
#include "level/level_list.h"

#include "frontend/name_codes.h"
#include "level/level_info.h"
#include "platform/files.h"
#include "race/championship.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// clang-format off
LevelInfo LevelInfoTable[BUILTIN_LEVEL_COUNT] = {
    {"Street1", "Quiet Street 1", 0, 0x01, 1, LEVEL_TYPE_RACE, 54000, 54000},
    {"Shop2", "Corner Shop 2", 0, 0x01, 1, LEVEL_TYPE_RACE, 24000, 24000},
    {"Hall2", "Exhibit Hall 2", 0, 0x01, 1, LEVEL_TYPE_RACE, 45000, 45000},
    {"Glass1", "Glasshouse", 0, 0x01, 1, LEVEL_TYPE_RACE, 29000, 29000},
    {"Ledge", "High Ledges", 0, 0x01, 2, LEVEL_TYPE_RACE, 56000, 56000},
    {"PlayLite", "Playroom 1", 0, 0x01, 2, LEVEL_TYPE_RACE, 27000, 34000},
    {"Flats1", "Dust Flats 1", 0, 0x01, 2, LEVEL_TYPE_RACE, 30000, 30000},
    {"Play2", "Playroom 2", 0, 0x01, 2, LEVEL_TYPE_RACE, 37000, 37000},
    {"Street2", "Quiet Street 2", 0, 0x01, 3, LEVEL_TYPE_RACE, 45000, 48000},
    {"Liner1", "Davozoda 1", 0, 0x01, 3, LEVEL_TYPE_RACE, 55000, 55000},
    {"Hall1", "Exhibit Hall 1", 0, 0x01, 3, LEVEL_TYPE_RACE, 61000, 59000},
    {"Shop1", "Corner Shop 1", 0, 0x01, 4, LEVEL_TYPE_RACE, 39000, 39000},
    {"Flats2", "Dust Flats 2", 0, 0x01, 4, LEVEL_TYPE_RACE, 38000, 38000},
    {"Liner2", "Davozoda 2", 0, 0x01, 4, LEVEL_TYPE_RACE, 52000, 52000},
    {"frontend", "FrontEnd", 0, 0x00, -1, LEVEL_TYPE_SPECIAL, 0, 0},
    {"Intro", "Intro Sequence", 0, 0x00, -1, LEVEL_TYPE_SPECIAL, 0, 0},
    {"stunts", "Stunt Arena", 0, 0x03, -1, LEVEL_TYPE_STUNT, 0, 0},
    {"Street_Battle", "Quiet Street Battle", 0, 0x03, -1, LEVEL_TYPE_BATTLE, 0, 0},
    {"Glass_Bat", "Glasshouse Battle", 0, 0x03, -1, LEVEL_TYPE_BATTLE, 0, 0},
    {"ShopAr", "Corner Shop Battle", 0, 0x03, -1, LEVEL_TYPE_BATTLE, 0, 0},
    {"Hall_Bat", "Exhibit Hall Battle", 0, 0x03, -1, LEVEL_TYPE_BATTLE, 0, 0},
};
// clang-format on

LevelInfo* UserLevelInfo = nullptr;

namespace
{
char LevelPathBuffer[FILE_NAME_LENGTH];

// Indexed by reversed + 2 * mirrored, so the order is fixed by BuildTimesFilePath.
const char* const TimesVariantFolders[4] = {"Normal", "Reverse", "Mirror", "ReverseMirror"};

// Takes the result of the snprintf that filled LevelPathBuffer. A path that was cut short becomes
// null, so a caller cannot open some other file by a truncated name.
const char* FormatPath(int length)
{
    if (length < 0 || length >= static_cast<int>(sizeof(LevelPathBuffer)))
    {
        LevelPathBuffer[0] = 0;
        return nullptr;
    }
    return LevelPathBuffer;
}

// out must hold LEVEL_NAME_LENGTH bytes; a longer name is cut to fit.
void CopyName(char* out, const char* name)
{
    snprintf(out, LEVEL_NAME_LENGTH, "%s", name);
}

// The track length in metres from the head of the race-position file: a node count, a word we
// do not need, and the length in world units. The file is optional: without it the length is 0
// and missing is set, with no log line of its own.
float ReadTrackLength(const char* directory, bool* missing)
{
    char path[FILE_NAME_LENGTH];
    snprintf(path, sizeof(path), "levels\\%s\\%s.pan", directory, directory);
    *missing = !PlatformFileExists(path);
    if (*missing)
    {
        return 0.0f;
    }
    FILE* file = OpenFileLogged(path, "rb");
    // The file exists but did not open: missing stays false, so FindLevels does not list this
    // level among those without positions.
    if (!file)
    {
        return 0.0f;
    }
    unsigned char head[12];
    size_t got = fread(head, 1, sizeof(head), file);
    fclose(file);
    uint32_t words[3] = {0, 0, 0};
    // Takes whole words only, so a short file leaves the rest at 0. Building them from bytes reads
    // the little-endian data the same way on any host.
    for (size_t i = 0; i < got / 4; ++i)
    {
        words[i] = static_cast<uint32_t>(head[4 * i]) |
                   static_cast<uint32_t>(head[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(head[4 * i + 2]) << 16 |
                   static_cast<uint32_t>(head[4 * i + 3]) << 24;
    }
    // A short head or a node count of 0 makes the length meaningless, so it is reported as 0.
    if (got < sizeof(head) || words[0] == 0)
    {
        return 0.0f;
    }
    float units;
    // Copies the bits, since the third word holds a float and not an integer to convert.
    memcpy(&units, &words[2], sizeof(units));
    if (!std::isfinite(units) || units < 0.0f)
    {
        return 0.0f;
    }
    // 200 world units make a metre: 90000 units give 450.
    return units / 200.0f;
}

// A user folder is listed under its upper-case name; that name must also be the one every later
// lookup resolves, so a folder the list cannot address is left out.
bool IsListableFolder(const std::string& name)
{
    // CopyName would cut a longer name, and a backslash would act as a separator in the paths
    // built from it.
    if (name.size() >= LEVEL_NAME_LENGTH || name.find('\\') != std::string::npos)
    {
        return false;
    }
    // Built-in folders are already in the list.
    if (!IsUserLevelName(name.c_str()))
    {
        return false;
    }
    // With NoUserLevels set, folders whose name begins with "user" in either case are left out;
    // other added folders still pass.
    return !(NoUserLevels && strncasecmp(name.c_str(), "user", 4) == 0);
}

std::string UpperCase(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
    {
        // toupper is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the cast.
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

void SetFlag(int level, uint32_t bit)
{
    // An index without an entry is ignored, so the unlock functions built on this need no check of
    // their own.
    if (LevelInfo* info = GetLevelInfo(level))
    {
        info->Flags |= bit;
    }
}
} // namespace

// User entries follow the built-in ones: index BUILTIN_LEVEL_COUNT is UserLevelInfo[0]. Null means
// there is no such level. A pointer to a user entry dies when FreeUserLevels runs, which
// FindLevels does as well.
LevelInfo* GetLevelInfo(int level)
{
    if (level >= 0 && level < BUILTIN_LEVEL_COUNT)
    {
        return &LevelInfoTable[level];
    }
    if (level >= BUILTIN_LEVEL_COUNT && level < CurrentGame.LevelCount && UserLevelInfo)
    {
        return &UserLevelInfo[level - BUILTIN_LEVEL_COUNT];
    }
    return nullptr;
}

int FindLevelIndex(const char* name)
{
    if (!name)
    {
        return -1;
    }
    // Ignores case, and the lowest index wins.
    for (int level = 0; level < CurrentGame.LevelCount; ++level)
    {
        LevelInfo* info = GetLevelInfo(level);
        if (info && strcasecmp(info->Directory, name) == 0)
        {
            return level;
        }
    }
    return -1;
}

int IsUserLevelName(const char* name)
{
    for (const LevelInfo& info : LevelInfoTable)
    {
        // A null name matches nothing and so counts as a user level name.
        if (name && strcasecmp(info.Directory, name) == 0)
        {
            return 0;
        }
    }
    return 1;
}

void FindLevels()
{
    std::vector<std::string> names;
    // Built-in names go in first and in table order, so that names[level] belongs to index level
    // in the fill loop below.
    for (const LevelInfo& info : LevelInfoTable)
    {
        names.push_back(info.Directory);
    }
    CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;

    std::vector<PlatformDirEntry> entries;
    if (!PlatformListDirectory("levels", &entries))
    {
        FreeUserLevels();
        // Started from the wrong folder, most often: say where it looked and what works.
        std::string text = std::string("Can't find any level directories\n\nThere is no \"levels\" "
                                       "folder in ") +
                           PlatformDataRootFullPath() +
                           ". Start the game with scripts/run.sh, which builds the game data and "
                           "runs the game in its folder.";
        ShowMessageBox("ERROR", text.c_str(), MB_OK_STYLE);
        QuitRequested = 1;
        return;
    }
    for (const PlatformDirEntry& entry : entries)
    {
        // The limit covers built-in and user levels together; folders listed after it is reached
        // are dropped.
        if (names.size() >= MAX_LEVEL_COUNT)
        {
            break;
        }
        if (!entry.isDirectory || !IsListableFolder(entry.name))
        {
            continue;
        }
        std::string upper = UpperCase(entry.name);
        // Folders that differ only in case are one level.
        if (std::find(names.begin(), names.end(), upper) != names.end())
        {
            continue;
        }
        // A folder counts as a level only if its information file opens under the upper-case name,
        // the one stored and used from here on.
        if (LevelInfoFileExists(upper.c_str()))
        {
            names.push_back(upper);
        }
    }

    // Releases the array of an earlier scan before the pointer is replaced.
    FreeUserLevels();
    int count = static_cast<int>(names.size());
    if (count > BUILTIN_LEVEL_COUNT)
    {
        // calloc zeroes the entries, so Flags starts empty for the |= below.
        UserLevelInfo =
            static_cast<LevelInfo*>(calloc(count - BUILTIN_LEVEL_COUNT, sizeof(LevelInfo)));
        if (!UserLevelInfo)
        {
            ShowDebugMessage("ERROR", "Can't alloc memory for user level info");
            // Without the array the game carries on with the built-in levels alone.
            count = BUILTIN_LEVEL_COUNT;
        }
    }
    // Must be set before the loop: GetLevelInfo checks user indices against LevelCount and would
    // return null for them, and the loop uses its result unchecked.
    CurrentGame.LevelCount = count;

    std::string withoutPositions;
    for (int level = 0; level < count; ++level)
    {
        LevelInfo* info = GetLevelInfo(level);
        CopyName(info->Directory, names[level].c_str());
        bool missing = false;
        info->Length = ReadTrackLength(info->Directory, &missing);
        if (missing)
        {
            withoutPositions += (withoutPositions.empty() ? "" : ", ") + names[level];
        }
        if (IsUserLevelName(info->Directory))
        {
            // Goes in before ReadLevelInfoTitle, which leaves the title alone when the file has no
            // NAME.
            CopyName(info->Title, "Untitled");
            info->Type = LEVEL_TYPE_USER;
            // Matches no cup, since UpdateLevelAvailability counts cups from 1.
            info->Cup = -1;
            // User levels are open forwards and reversed from the start; the mirrored bits are not
            // set here.
            info->Flags |= LEVEL_AVAILABLE | LEVEL_UNLOCKED | LEVEL_REVERSED_UNLOCKED;
            ReadLevelInfoTitle(info->Directory, info->Title);
        }
    }

    // A level may come without race positions: one line says which, none of them an error.
    if (!withoutPositions.empty())
    {
        AppendToLog(("Levels without a race-position file (.pan), length 0: " + withoutPositions +
                     "\n")
                        .c_str());
    }

    if (UserLevelInfo)
    {
        // Sorts the user part alone, so built-in indices stay fixed while a user level's index
        // depends on its title. It must come after the fill loop, which pairs entries with names
        // by position. strcmp puts capitals before small letters, and equal titles such as
        // "Untitled" keep their scan order.
        std::stable_sort(UserLevelInfo, UserLevelInfo + (count - BUILTIN_LEVEL_COUNT),
                         [](const LevelInfo& a, const LevelInfo& b)
                         { return strcmp(a.Title, b.Title) < 0; });
    }
}

void FreeUserLevels()
{
    // free accepts null, and the pointer is cleared afterwards, so repeated calls do no harm.
    // LevelCount drops as well, so that loops over it stay within the built-in table.
    free(UserLevelInfo);
    UserLevelInfo = nullptr;
    if (CurrentGame.LevelCount > BUILTIN_LEVEL_COUNT)
    {
        CurrentGame.LevelCount = BUILTIN_LEVEL_COUNT;
    }
}

int LevelHasInfoFile(int level)
{
    LevelInfo* info = GetLevelInfo(level);
    return info ? LevelInfoFileExists(info->Directory) : 0;
}

void UpdateLevelAvailability()
{
    // Outside ConsumerMode, or with the cheat on, every listed level gets the full set of flags
    // and cup results are not consulted.
    if (!ConsumerMode || CheatFlags[CHEAT_ALL_TRACKS])
    {
        for (int level = 0; level < CurrentGame.LevelCount; ++level)
        {
            SetFlag(level, LEVEL_ALL_FLAGS);
        }
        return;
    }
    for (int level = 0; level < RACE_TRACK_COUNT; ++level)
    {
        if (LevelInfo* info = GetLevelInfo(level))
        {
            // A plain assignment wipes earlier unlocks, so the race tracks are rebuilt from cup
            // results alone. SetFlag can only add bits. Levels from RACE_TRACK_COUNT on keep their
            // flags.
            info->Flags = LEVEL_AVAILABLE;
        }
    }
    for (int cup = 1; cup <= CUP_COUNT; ++cup)
    {
        // This query is passed cup - 1, the three below cup itself.
        int won = IsCupWon(cup - 1);
        int challenge = IsCupChallengeBeaten(cup);
        int reverse = IsCupReverseChallengeBeaten(cup);
        int mirror = IsCupMirrorChallengeBeaten(cup);
        for (int level = 0; level < RACE_TRACK_COUNT; ++level)
        {
            LevelInfo* info = GetLevelInfo(level);
            if (!info || info->Cup != cup)
            {
                continue;
            }
            // The four results are applied independently. A beaten challenge adds its variant bit
            // even if the cup is not won, but IsLevelVariantUnlocked also asks for LEVEL_UNLOCKED.
            if (won)
            {
                UnlockLevel(level);
            }
            if (challenge)
            {
                UnlockLevelMirrored(level);
            }
            if (reverse)
            {
                UnlockLevelReversed(level);
            }
            if (mirror)
            {
                UnlockLevelReversedMirrored(level);
            }
        }
    }
}

int IsLevelSelectable(int level)
{
    LevelInfo* info = GetLevelInfo(level);
    // Tests availability only; whether the level is unlocked is a separate question for
    // IsLevelUnlocked.
    if (!info || !(info->Flags & LEVEL_AVAILABLE))
    {
        return 0;
    }
    // Outside ConsumerMode the game type does not narrow the choice.
    if (!ConsumerMode)
    {
        return 1;
    }
    switch (CurrentGame.GameType)
    {
    case GAME_TYPE_TIME_TRIAL:
    case GAME_TYPE_MULTIPLAYER:
    case GAME_TYPE_PRACTICE:
        return info->Type == LEVEL_TYPE_RACE;
    case GAME_TYPE_SINGLE_RACE:
    case GAME_TYPE_CLOCKWORK:
        return info->Type == LEVEL_TYPE_RACE || info->Type == LEVEL_TYPE_USER;
    case GAME_TYPE_BATTLE_TAG:
        return info->Type == LEVEL_TYPE_BATTLE;
    // Game types not named above offer no level for selection.
    default:
        return 0;
    }
}

int IsLevelUnlocked(int level)
{
    LevelInfo* info = GetLevelInfo(level);
    return info && (info->Flags & LEVEL_UNLOCKED) ? 1 : 0;
}

int IsLevelVariantUnlocked(int level, int reversed, int mirrored)
{
    LevelInfo* info = GetLevelInfo(level);
    if (!info)
    {
        return 0;
    }
    // The plain unlock is required for each variant. Reversed and mirrored together need their own
    // combined bit; holding the two single bits is not enough.
    uint32_t mask = LEVEL_UNLOCKED;
    if (reversed && mirrored)
    {
        mask |= LEVEL_REVERSED_MIRRORED_UNLOCKED;
    }
    else if (reversed)
    {
        mask |= LEVEL_REVERSED_UNLOCKED;
    }
    else if (mirrored)
    {
        mask |= LEVEL_MIRRORED_UNLOCKED;
    }
    // Comparing with the whole mask demands both bits; a plain non-zero test would pass with one.
    return (info->Flags & mask) == mask ? 1 : 0;
}

void SetLevelAvailable(int level)
{
    SetFlag(level, LEVEL_AVAILABLE);
}

void UnlockLevel(int level)
{
    SetFlag(level, LEVEL_UNLOCKED);
}

void UnlockLevelMirrored(int level)
{
    SetFlag(level, LEVEL_MIRRORED_UNLOCKED);
}

void UnlockLevelReversed(int level)
{
    SetFlag(level, LEVEL_REVERSED_UNLOCKED);
}

void UnlockLevelReversedMirrored(int level)
{
    SetFlag(level, LEVEL_REVERSED_MIRRORED_UNLOCKED);
}

void LockLevel(int level)
{
    if (LevelInfo* info = GetLevelInfo(level))
    {
        // Clears the unlock bits and keeps LEVEL_AVAILABLE as it was, so a level that was not
        // available does not become so.
        info->Flags &= LEVEL_AVAILABLE;
    }
}

const char* BuildLevelFilePath(int level, int reversed, const char* name, int flags)
{
    LevelInfo* info = GetLevelInfo(level);
    if (!info || !name)
    {
        return nullptr;
    }
    const char* folder = reversed ? "reversed\\" : "";
    const char* dir = info->Directory;
    // With LEVEL_PATH_EXTENSION name is an extension: "pan" for Hall1 reversed gives
    // levels\Hall1\reversed\Hall1.pan. Without it name is the whole file name, as in
    // levels\Hall1\reversed\pan.
    int length = (flags & LEVEL_PATH_EXTENSION)
                     ? snprintf(LevelPathBuffer, sizeof(LevelPathBuffer), "levels\\%s\\%s%s.%s",
                                dir, folder, dir, name)
                     : snprintf(LevelPathBuffer, sizeof(LevelPathBuffer), "levels\\%s\\%s%s", dir,
                                folder, name);
    return FormatPath(length);
}

const char* GetLevelFilePath(const char* name, int flags)
{
    // The reversed folder is used only if the caller asks for it by flag and the current race is
    // reversed.
    int reversed = (flags & LEVEL_PATH_BY_DIRECTION) && CurrentGame.Reversed;
    return BuildLevelFilePath(CurrentGame.LevelIndex, reversed, name, flags);
}

const char* BuildTimesFilePath(int level, int reversed, int mirrored, const char* extension)
{
    LevelInfo* info = GetLevelInfo(level);
    // An extension holding a separator could lead out of the times folder, so it is refused, as is
    // an empty one.
    if (!info || !extension || !*extension || strpbrk(extension, "\\/"))
    {
        return nullptr;
    }
    // A user level's title comes from its own file: as a file name it must stay one component
    // inside the times folder.
    char fileName[LEVEL_NAME_LENGTH];
    // Works on a copy, because the replacements below must not change the title in the level list.
    CopyName(fileName, info->Title);
    for (char* c = fileName; *c; ++c)
    {
        if (*c == '\\' || *c == '/' || static_cast<unsigned char>(*c) < 0x20)
        {
            *c = '_';
        }
    }
    // Mirrored alone gives 2, "Mirror"; both give 3. A title "A/B" run both ways with extension
    // "txt" ends up as times\ReverseMirror\A_B.txt.
    const char* variant = TimesVariantFolders[(reversed ? 1 : 0) + (mirrored ? 2 : 0)];
    return FormatPath(snprintf(LevelPathBuffer, sizeof(LevelPathBuffer), "times\\%s\\%s.%s",
                               variant, fileName, extension));
}
