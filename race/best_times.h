// The ten best laps of each track variant and the split times of the best one, kept in the
// "times" folder under the variant's sub-folder and named after the track.
#pragma once
#include "race/race_clock.h"

#include <cstddef>
#include <cstdint>

struct Player;

constexpr int BEST_TIME_RECORDS = 10;
constexpr int BEST_TIME_NAME_LENGTH = 16;
constexpr int BEST_TIME_CAR_NAME_LENGTH = 20;
constexpr size_t BEST_TIME_RECORD_SIZE = 4 + BEST_TIME_NAME_LENGTH + BEST_TIME_CAR_NAME_LENGTH;
constexpr size_t BEST_TIMES_FILE_SIZE = 4 * RACE_SPLIT_COUNT + BEST_TIME_RECORDS * BEST_TIME_RECORD_SIZE;
static_assert(BEST_TIMES_FILE_SIZE == 440);
constexpr int32_t BEST_TIME_EMPTY_MS = 1800000;
// An empty name: sixteen dashes filling the field, with no terminator.
constexpr const char* BEST_TIME_EMPTY_NAME = "----------------";

struct BestTimeRecord
{
    int32_t Time; // ms
    char Name[BEST_TIME_NAME_LENGTH];
    char CarName[BEST_TIME_CAR_NAME_LENGTH];
    int32_t NewRecord; // added since the table was loaded; not stored
};

struct BestTimesTableRecord
{
    int32_t Splits[RACE_SPLIT_COUNT]; // of the best lap
    BestTimeRecord Records[BEST_TIME_RECORDS]; // best first
};
// The table of the current track variant.
extern BestTimesTableRecord BestTimesTable;

void ClearBestTimesTable(BestTimesTableRecord* table);
// The file's 440 bytes; 0 for a file of another size or with a name that does not end inside
// its field (the empty name's dashes excepted).
int DecodeBestTimes(const void* data, size_t size, BestTimesTableRecord* out);
void EncodeBestTimes(const BestTimesTableRecord* table, uint8_t out[BEST_TIMES_FILE_SIZE]);

// The table of the variant; empty when its file is missing or damaged.
void LoadBestTimes(int32_t level, int32_t mirrored, int32_t reversed);
// Merges the table's new records into the current variant's file (made when missing).
void SaveBestTimes();
// Offers the player's last lap to the table; in time trial it also beats challenges.
void AddBestTime(Player* player);
