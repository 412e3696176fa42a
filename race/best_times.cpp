/*
 * Keeps the best laps of one track variant, ordered from fastest to slowest, with the splits of
 * the fastest. LoadBestTimes fills the shared BestTimesTable from a fixed-size file, AddBestTime
 * puts finished laps into it and flags them, and SaveBestTimes reads the file again and merges
 * only the flagged laps into what it holds. Loading takes the variant as arguments while saving
 * takes it from CurrentGame, so both must mean the same track. Laps also set challenge progress
 * and decide whether the ghost is kept, saved or loaded.
 */
#include "race/best_times.h"

#include "cars/car_info.h"
#include "level/level_list.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "race/championship.h"
#include "race/ghost_car.h"
#include "race/ghost_file.h"
#include "race/players.h"
#include "shell/byte_reader.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"
#include "shell/whole_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

BestTimesTableRecord BestTimesTable;

namespace
{
// Cuts the name to fieldSize - 1 characters so that a terminator always fits. The whole field is
// zeroed first because EncodeBestTimes writes every byte of it to the file.
void CopyBoundedName(char* field, size_t fieldSize, const char* name)
{
    memset(field, 0, fieldSize);
    size_t n = strnlen(name, fieldSize - 1);
    memcpy(field, name, n);
}

// A stored name either ends inside its field or is the empty name's dashes.
bool ReadName(ByteReader* r, char* field, size_t fieldSize)
{
    if (r->Remaining() < fieldSize)
    {
        return false;
    }
    memcpy(field, r->data + r->at, fieldSize);
    r->Skip(fieldSize);
    if (memchr(field, 0, fieldSize))
    {
        return true;
    }
    // A field with no terminator passes only as the empty name that ClearBestTimesTable writes, so
    // code that reads Name must stop at the field's length.
    return fieldSize == BEST_TIME_NAME_LENGTH &&
           memcmp(field, BEST_TIME_EMPTY_NAME, BEST_TIME_NAME_LENGTH) == 0;
}

// Opens a place at index in the records, the last one falling off.
void InsertRecord(BestTimeRecord* records, int index, const BestTimeRecord& record)
{
    // Moves from the end upwards so that no record is overwritten before it has been copied. The
    // index must lie inside the table.
    for (int i = BEST_TIME_RECORDS - 1; i > index; --i)
    {
        records[i] = records[i - 1];
    }
    records[index] = record;
}

// The first record slower than time; none (-1) when the lap does not enter the table.
int FindPlace(const BestTimeRecord* records, int32_t time)
{
    for (int i = 0; i < BEST_TIME_RECORDS; ++i)
    {
        // Strictly slower, so an equal time goes below the earlier holder: among 61000, 62000 and
        // 63000, a lap of 62000 gets index 2. The answer is right only while the records are in
        // ascending order.
        if (records[i].Time > time)
        {
            return i;
        }
    }
    return -1;
}

const char* TimesFilePath(const char* extension)
{
    return BuildTimesFilePath(CurrentGame.LevelIndex, CurrentGame.Reversed, CurrentGame.Mirrored,
                              extension);
}

// Asks cupBeaten before and after setting the bit, so the unlock message is raised only by the lap
// that completes the cup, not by beating the same challenge again. The level must already be
// checked, as it indexes both tables.
void SetChallengeBit(int32_t level, uint32_t bit, int (*cupBeaten)(int), int32_t message)
{
    int32_t cup = LevelInfoTable[level].Cup;
    int before = cupBeaten(cup);
    LevelSecrets.LevelProgress[level] |= bit;
    if (!before && cupBeaten(cup))
    {
        PendingUnlockMessage = message;
    }
}

void NoteChallenge(int32_t lap)
{
    int32_t level = CurrentGame.LevelIndex;
    if (CurrentGame.GameType != GAME_TYPE_TIME_TRIAL || level < 0 || level >= PROGRESS_TRACK_COUNT)
    {
        return;
    }
    const LevelInfo& info = LevelInfoTable[level];
    // Each variant has its own bit; the mirrored one is measured against the normal challenge
    // time. A track both reversed and mirrored matches no branch and earns nothing.
    bool reversed = CurrentGame.Reversed != 0;
    bool mirrored = CurrentGame.Mirrored != 0;
    if (!reversed && !mirrored && lap < info.ChallengeTime)
    {
        SetChallengeBit(level, PROGRESS_CHALLENGE_NORMAL, IsCupChallengeBeaten,
                        UNLOCK_REVERSED_TRACKS);
    }
    else if (reversed && !mirrored && lap < info.ReversedChallengeTime)
    {
        SetChallengeBit(level, PROGRESS_CHALLENGE_REVERSED, IsCupReverseChallengeBeaten,
                        UNLOCK_MIRRORED_TRACKS);
    }
    else if (mirrored && !reversed && lap < info.ChallengeTime)
    {
        SetChallengeBit(level, PROGRESS_CHALLENGE_MIRRORED, IsCupMirrorChallengeBeaten,
                        UNLOCK_REVERSED_MIRRORED_TRACKS);
    }
}
} // namespace

void ClearBestTimesTable(BestTimesTableRecord* table)
{
    for (int32_t& split : table->Splits)
    {
        split = BEST_TIME_EMPTY_MS;
    }
    for (BestTimeRecord& record : table->Records)
    {
        record.Time = BEST_TIME_EMPTY_MS;
        memcpy(record.Name, BEST_TIME_EMPTY_NAME, BEST_TIME_NAME_LENGTH);
        CopyBoundedName(record.CarName, BEST_TIME_CAR_NAME_LENGTH, BEST_TIME_EMPTY_NAME);
        record.NewRecord = 0;
    }
}

int DecodeBestTimes(const void* data, size_t size, BestTimesTableRecord* out)
{
    if (size != BEST_TIMES_FILE_SIZE)
    {
        return 0;
    }
    // Decoded into a local table, so a failure leaves the caller's untouched; LoadBestTimes relies
    // on this to keep its cleared table when the file is damaged.
    BestTimesTableRecord table;
    ByteReader r(data, size);
    for (int32_t& split : table.Splits)
    {
        r.I32(&split);
    }
    for (BestTimeRecord& record : table.Records)
    {
        r.I32(&record.Time);
        if (!ReadName(&r, record.Name, BEST_TIME_NAME_LENGTH) ||
            !ReadName(&r, record.CarName, BEST_TIME_CAR_NAME_LENGTH))
        {
            return 0;
        }
        // The flag is not stored in the file. A loaded record counts as old, so SaveBestTimes does
        // not merge it a second time.
        record.NewRecord = 0;
    }
    if (!r.Ok())
    {
        return 0;
    }
    *out = table;
    return 1;
}

void EncodeBestTimes(const BestTimesTableRecord* table, uint8_t out[BEST_TIMES_FILE_SIZE])
{
    uint8_t* at = out;
    // Writes the low byte first whatever the machine's byte order; -2 becomes FE FF FF FF. The
    // order of fields here must match DecodeBestTimes.
    auto put32 = [&at](int32_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
        {
            *at++ = static_cast<uint8_t>(u >> (8 * i));
        }
    };
    for (int32_t split : table->Splits)
    {
        put32(split);
    }
    for (const BestTimeRecord& record : table->Records)
    {
        put32(record.Time);
        memcpy(at, record.Name, BEST_TIME_NAME_LENGTH);
        at += BEST_TIME_NAME_LENGTH;
        memcpy(at, record.CarName, BEST_TIME_CAR_NAME_LENGTH);
        at += BEST_TIME_CAR_NAME_LENGTH;
    }
}

void LoadBestTimes(int32_t level, int32_t mirrored, int32_t reversed)
{
    // Cleared first, so a missing or damaged file leaves an empty table and not the previous
    // track's records.
    ClearBestTimesTable(&BestTimesTable);
    const char* path = BuildTimesFilePath(level, reversed, mirrored, "times");
    std::vector<uint8_t> bytes;
    if (!path || ReadWholeDataFile(path, BEST_TIMES_FILE_SIZE, &bytes) != WHOLE_FILE_READ)
    {
        return;
    }
    if (!DecodeBestTimes(bytes.data(), bytes.size(), &BestTimesTable))
    {
        AppendToLog("Damaged best-times file ignored\n");
    }
}

void SaveBestTimes()
{
    // Read with one extension and written with the other: the resolver's case-blind match keeps
    // them one file.
    const char* readPath = TimesFilePath("times");
    if (!readPath)
    {
        return;
    }
    std::vector<uint8_t> bytes;
    WholeFileResult read = ReadWholeDataFile(readPath, BEST_TIMES_FILE_SIZE + 1, &bytes);
    BestTimesTableRecord stored;
    bool fresh = read == WHOLE_FILE_MISSING;
    bool changed = fresh;
    if (fresh)
    {
        // With no file there is nothing to merge with, so the table is saved whole. The flags
        // copied along do no harm, as EncodeBestTimes leaves them out.
        stored = BestTimesTable;
        for (BestTimeRecord& record : BestTimesTable.Records)
        {
            record.NewRecord = 0;
        }
    }
    else if (read != WHOLE_FILE_READ || !DecodeBestTimes(bytes.data(), bytes.size(), &stored))
    {
        // A damaged file is replaced by a clean one holding this session's records.
        ClearBestTimesTable(&stored);
        changed = true;
    }

    bool newBest = false;
    if (!fresh)
    {
        for (BestTimeRecord& record : BestTimesTable.Records)
        {
            if (!record.NewRecord)
            {
                continue;
            }
            // Cleared whether or not the lap finds a place, so a later save does not insert it
            // twice.
            record.NewRecord = 0;
            // The place is searched anew in the stored records, which may differ from those in
            // memory: 60500 goes to index 1 between 60000 and 61000 there, wherever it stood here.
            int j = FindPlace(stored.Records, record.Time);
            if (j < 0)
            {
                continue;
            }
            InsertRecord(stored.Records, j, record);
            stored.Records[j].NewRecord = 0;
            changed = true;
            if (j == 0)
            {
                memcpy(stored.Splits, BestTimesTable.Splits, sizeof(stored.Splits));
                newBest = true;
            }
        }
    }

    if (changed)
    {
        char folder[64];
        // Cuts the second part out of the path: from "times\abc\file" it takes "abc", which makes
        // the folder "times\abc". The outer folder is then made before the inner one.
        const char* variant = strchr(readPath, '\\') ? strchr(readPath, '\\') + 1 : readPath;
        snprintf(folder, sizeof(folder), "times\\%.*s", static_cast<int>(strcspn(variant, "\\")),
                 variant);
        PlatformMakeDirectory("times");
        PlatformMakeDirectory(folder);
        uint8_t out[BEST_TIMES_FILE_SIZE];
        EncodeBestTimes(&stored, out);
        const char* writePath = TimesFilePath("Times");
        if (!writePath || !PlatformWriteFileAtomic(writePath, out, sizeof(out)))
        {
            PlatformDebugOutput("Failed to create record file\n");
            ShowMessageBox(nullptr, "Failed to create record file", MB_OK_STYLE);
            return;
        }
    }
    // The ghost is written only when the file is new or a lap took first place in it; otherwise
    // the ghost is loaded instead.
    if (fresh || newBest)
    {
        SaveGhost();
    }
    else
    {
        LoadGhost();
    }
}

void AddBestTime(Player* player)
{
    int32_t lap = player->Timing.LastLapTime;
    bool betterThanGhost = lap < GhostLapTime();
    int i = FindPlace(BestTimesTable.Records, lap);
    if (i >= 0)
    {
        BestTimeRecord record = {};
        record.Time = lap;
        CopyBoundedName(record.Name, BEST_TIME_NAME_LENGTH, PlayerTable[0].Name);
        int32_t type = player->Car.Type;
        // A car type outside the table, or a table not loaded, gives an empty car name.
        const char* car = CarInfoTable && type >= 0 && type < CarInfoCount ? CarInfoTable[type].Name : "";
        CopyBoundedName(record.CarName, BEST_TIME_CAR_NAME_LENGTH, car);
        record.NewRecord = 1;
        InsertRecord(BestTimesTable.Records, i, record);
        if (i == 0)
        {
            memcpy(BestTimesTable.Splits, player->Timing.Splits, sizeof(BestTimesTable.Splits));
            betterThanGhost = true;
        }
    }
    // A lap slower than the ghost is still kept when the ghost is on but none is valid yet.
    // KeepGhostLap runs only if one of these conditions holds, and the splits are copied only when
    // it succeeds.
    if ((betterThanGhost || (GhostOn && !GhostValid)) && KeepGhostLap())
    {
        memcpy(GhostLapRecord.Header.SplitTimes, BestTimesTable.Splits,
               sizeof(GhostLapRecord.Header.SplitTimes));
    }
    // Runs for each lap, even one that missed the table, because the challenge time is independent
    // of the records.
    NoteChallenge(lap);
}
