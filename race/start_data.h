// Race start data and the start grid: one record describes a race whole; the replay keeps a copy
// and a network host sends it to its clients byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MAX_START_GRID_ENTRIES = 300;
constexpr int START_DATA_LEVEL_NAME_LENGTH = 64;
constexpr int START_GRID_NAME_LENGTH = 16;
constexpr int START_GRID_ENTRY_SIZE = 68;
constexpr int START_DATA_HEADER_SIZE = 100;
constexpr int START_DATA_SIZE =
    START_DATA_HEADER_SIZE + MAX_START_GRID_ENTRIES * START_GRID_ENTRY_SIZE;
static_assert(START_DATA_SIZE == 20500);
// The grid slot of the one car of a time trial.
constexpr int32_t TIME_TRIAL_GRID_SLOT = 299;

struct StartGridEntry
{
    int32_t PlayerType;
    int32_t GridSlot;
    int32_t CarType;
    int32_t Spectator;
    int32_t HostTime; // ms
    int32_t ControlMethod;
    int32_t NetworkId; // 0 off-line
    int32_t ModifiedCar;
    char Name[START_GRID_NAME_LENGTH]; // the last byte is always 0
};

struct StartDataRecord
{
    int32_t LocalEntry; // the entry whose player becomes LocalPlayer
    int32_t EntryCount;
    int32_t LocalPlayerCount;
    int32_t GameType;
    int32_t Laps;
    int32_t Mirrored;
    int32_t Reversed;
    int32_t Seed;
    int32_t Pickups;
    char LevelDirectory[START_DATA_LEVEL_NAME_LENGTH];
    StartGridEntry Grid[MAX_START_GRID_ENTRIES];
};

extern StartDataRecord StartData;
// The start data of the race a replay shows, and the record a network host sent.
extern StartDataRecord ReplayStartData;
extern StartDataRecord ReceivedStartData;

// The record as its START_DATA_SIZE bytes.
void EncodeStartData(const StartDataRecord* data, uint8_t* bytes);
// 1 and the record filled; 0 and the record untouched, with a log line, when the bytes are not a
// whole, sound record (size, counts, slots, car and player types, terminators).
int DecodeStartData(const uint8_t* bytes, size_t size, StartDataRecord* data);

// Empties the grid and the level name; the other fields keep their values.
void ClearStartData();
// 1, or 0 and nothing changed when the grid is full.
int AddStartGridEntry(int32_t playerType, int32_t gridSlot, int32_t carType, int32_t spectator,
                      int32_t hostTime, int32_t controlMethod, int32_t networkId, const char* name);
// The players of every entry in entry order; LocalPlayer is the local entry's.
void CreateGridPlayers();
// A random permutation of the grid slots 0 .. count - 1 over the entries.
void ShuffleGrid();
// The computer cars of a single race, by rating up to the player's car's.
void PickAiCarsByClass();
int32_t PickRandomCar();
// A random selectable, unlocked built-in level; -1 when there is none.
int32_t PickRandomLevel();
// The front end's render detail switches into the stored settings and the renderer's live flags;
// the instance switch only when asked.
void CopyRenderSwitches(int withInstances);
// The current game and the start data of the game type the front end chose.
void BuildStartData();
