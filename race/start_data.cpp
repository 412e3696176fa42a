/*
 * Builds the record a race starts from: the level, the options and a grid of entries, each with a
 * car, a slot and a driver. BuildStartData picks a builder by game type, and the builders here
 * fill the global StartData from the front-end settings and copy the race options into
 * CurrentGame. A network client takes the host's record instead. CreateGridPlayers turns the
 * finished entries into players, so it has to run after the building. EncodeStartData and
 * DecodeStartData carry the record to and from a fixed byte layout, and decoding checks it before
 * handing it over.
 */
#include "race/start_data.h"

#include "cars/car.h"
#include "cars/car_info.h"
#include "frontend/front_end_settings.h"
#include "input/player_controls.h"
#include "level/level_list.h"
#include "net/net_players.h"
#include "net/net_session.h"
#include "objects/objects.h"
#include "objects/sparks.h"
#include "physics/rigid_body.h"
#include "platform/random.h"
#include "race/championship.h"
#include "race/players.h"
#include "race/race_clock.h"
#include "render/render_settings.h"
#include "shell/byte_reader.h"
#include "shell/loading_screen.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>

StartDataRecord StartData;
StartDataRecord ReplayStartData;
StartDataRecord ReceivedStartData;

namespace
{
// Zero bytes between ModifiedCar and Name in each encoded entry. Writer and reader both step over
// them, so a change here moves every later field and the total size.
constexpr int GRID_UNUSED_BYTES = 20;
// The random pick stops at this car type; a rating holds at most this many candidates.
constexpr int32_t RANDOM_CAR_LIMIT = 35;
constexpr int32_t CAR_RATING_COUNT = CAR_RATING_PRO + 1;

// Special cars no computer driver is given.
bool IsNeverAiCar(int32_t car)
{
    return car == REVERSIBLE_CAR_TYPE || (car >= 27 && car <= 34);
}

// Writes the low byte first whatever the machine's own byte order, and moves the caller's pointer
// on by four: 0x01020304 goes out as 04 03 02 01. The unsigned copy makes the shifts well defined
// for negative values.
void Put32(uint8_t*& at, int32_t value)
{
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        *at++ = static_cast<uint8_t>(u >> (8 * i));
    }
}

// When the reader has too few bytes the target keeps what it held; the caller finds out from
// r.Ok() after the last field.
void TakeBytes(ByteReader& r, void* to, size_t count)
{
    if (const uint8_t* p = r.Take(count))
    {
        memcpy(to, p, count);
    }
}

void PutBytes(uint8_t*& at, const void* bytes, size_t count)
{
    memcpy(at, bytes, count);
    at += count;
}

// A negative entry means the fault is in the record as a whole, and the log line then carries no
// entry number. The result is always 0, so the decoder can return this call directly.
int RefuseStartData(const char* why, int entry)
{
    char line[128];
    if (entry >= 0)
    {
        snprintf(line, sizeof(line), "Start data refused: entry %d: %s\n", entry, why);
    }
    else
    {
        snprintf(line, sizeof(line), "Start data refused: %s\n", why);
    }
    AppendToLog(line);
    return 0;
}

bool IsGameType(int32_t t)
{
    switch (t)
    {
    case GAME_TYPE_NONE:
    case GAME_TYPE_TIME_TRIAL:
    case GAME_TYPE_SINGLE_RACE:
    case GAME_TYPE_MULTIPLAYER:
    case GAME_TYPE_REPLAY:
    case GAME_TYPE_BATTLE_TAG:
    case GAME_TYPE_CHAMPIONSHIP:
    case GAME_TYPE_PRACTICE:
    case GAME_TYPE_STUNT_ARENA:
    case GAME_TYPE_FRONTEND:
    case GAME_TYPE_DEMO:
        return true;
    default:
        return false;
    }
}

bool IsFlag(int32_t v)
{
    return v == 0 || v == 1;
}

// The reason an entry cannot be used, or none.
const char* BadEntry(const StartGridEntry& e)
{
    if (e.PlayerType < PLAYER_TYPE_NONE || e.PlayerType > PLAYER_TYPE_LAST)
    {
        return "player type out of range";
    }
    if (e.GridSlot < 0 || e.GridSlot >= MAX_START_GRID_ENTRIES)
    {
        return "grid slot out of range";
    }
    // The limit is this machine's own car table, so an entry naming a car beyond its end is
    // refused here rather than used as an index later.
    if (e.CarType < 0 || e.CarType >= CarInfoCount)
    {
        return "car type not in the car table";
    }
    if (e.ControlMethod < CONTROL_METHOD_NONE || e.ControlMethod > CONTROL_METHOD_RANDOM)
    {
        return "control method out of range";
    }
    if (!IsFlag(e.Spectator) || !IsFlag(e.ModifiedCar))
    {
        return "flag neither 0 nor 1";
    }
    // The very last byte has to be zero, even if the name ends earlier. CopyName fills the rest of
    // the array with zeros, so names written through it pass.
    if (e.Name[START_GRID_NAME_LENGTH - 1] != 0)
    {
        return "name not terminated";
    }
    return nullptr;
}

// A null name gives an empty one, and a long name is cut to leave the last byte zero, as BadEntry
// demands.
void CopyName(char* to, const char* from)
{
    memset(to, 0, START_GRID_NAME_LENGTH);
    for (int i = 0; from && i < START_GRID_NAME_LENGTH - 1 && from[i]; ++i)
    {
        to[i] = from[i];
    }
}

// Gives an empty string when the table is absent or the type is outside it, so callers can read
// the result without a test of their own.
const char* CarName(int32_t carType)
{
    return CarInfoTable && carType >= 0 && carType < CarInfoCount ? CarInfoTable[carType].Name : "";
}

// Makes the player of one grid entry. If that fails it asks the program to quit and returns, while
// CreateGridPlayers still goes on to the entries after it.
void CreateGridPlayer(int index)
{
    const StartGridEntry& e = StartData.Grid[index];
    Vector position;
    Matrix orientation;
    GetStartGridPosition(e.GridSlot, &position, &orientation);
    Player* p = CreatePlayer(e.PlayerType, e.ControlMethod, e.CarType, &position, &orientation);
    if (!p)
    {
        char text[64];
        // The precision bounds the read to the name array, and snprintf cuts the message to fit
        // the text.
        snprintf(text, sizeof(text), "Can't create player %.*s", START_GRID_NAME_LENGTH, e.Name);
        ShowDebugMessage(nullptr, text);
        QuitRequested = 1;
        return;
    }
    p->NetworkId = e.NetworkId;
    if (e.Spectator)
    {
        p->Spectator = 1;
        p->Car.DrawMode = CAR_DRAW_TRANSLUCENT;
        p->CarBody->Body.ObjectCollision = 0;
        // The collision pass walks the list from its head up to the first object that does
        // not collide.
        MoveObjectToListTail(p->CarBody);
    }
    p->Ready = 0;
    // Copies a fixed number of bytes, so the grid name array must be at least PLAYER_NAME_LENGTH
    // long; the zero after it ends a name that was cut.
    memcpy(p->Name, e.Name, PLAYER_NAME_LENGTH);
    p->Name[PLAYER_NAME_LENGTH - 1] = 0;
    // Several entries may be of the local type, but only the one at LocalEntry becomes
    // LocalPlayer.
    if (index == StartData.LocalEntry)
    {
        LocalPlayer = p;
    }
}

void SetLevelDirectory(int32_t level)
{
    const LevelInfo* info = GetLevelInfo(level);
    // An unknown level leaves the directory empty instead of keeping the previous one.
    snprintf(StartData.LevelDirectory, sizeof(StartData.LevelDirectory), "%s",
             info ? info->Directory : "");
}

// The chosen level, mirrored, reversed, laps and pickups into the current game; laps into the
// start data, and pickups when asked.
void TakeLevelSettings(int32_t level, int withPickups)
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    CurrentGame.LevelIndex = level;
    CurrentGame.Mirrored = StartData.Mirrored = f.Mirrored;
    CurrentGame.Reversed = StartData.Reversed = f.Reversed;
    CurrentGame.Laps = StartData.Laps = f.Laps;
    // Set whether or not withPickups is given; a caller that wants no pickups has to clear this
    // after the call.
    CurrentGame.Pickups = f.Pickups;
    if (withPickups)
    {
        StartData.Pickups = f.Pickups;
    }
    SetLevelDirectory(level);
}

void BuildSoloStartData()
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    ClearStartData();
    StartData.GameType = CurrentGame.GameType;
    AddStartGridEntry(PLAYER_TYPE_LOCAL, 0, f.Car, 0, 0, CONTROL_METHOD_LOCAL, 0, f.PlayerName);
    TakeLevelSettings(f.Track, 0);
    // Has to follow TakeLevelSettings, which has just put the front end's pickup choice into
    // CurrentGame. The stunt arena's overrides below come after it for the same reason, and
    // replace the play mode set by BuildStartData.
    StartData.Pickups = CurrentGame.Pickups = 0;
    if (CurrentGame.GameType == GAME_TYPE_STUNT_ARENA)
    {
        CurrentGame.Mirrored = StartData.Mirrored = 0;
        CurrentGame.Reversed = StartData.Reversed = 0;
        CurrentGame.PlayMode = PLAY_MODE_ARCADE;
    }
}

void BuildSingleRaceStartData()
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    ClearStartData();
    StartData.GameType = CurrentGame.GameType;
    // PickRandomCar does not return a negative number, so -1 here means only that random cars are
    // off.
    int32_t randomCar = f.RandomCars ? PickRandomCar() : -1;
    int32_t car = randomCar >= 0 ? randomCar : f.Car;
    int32_t locals = f.LocalPlayers > 0 ? f.LocalPlayers : 1;
    for (int32_t i = 0; i < locals; ++i)
    {
        AddStartGridEntry(PLAYER_TYPE_LOCAL, i, car, 0, 0, CONTROL_METHOD_LOCAL, 0, f.PlayerName);
    }
    // Computer drivers take the slots after the local players: with one local player and eight
    // cars, slots 1 to 7. Once the grid is full, AddStartGridEntry turns further entries down.
    for (int32_t slot = StartData.LocalPlayerCount; slot < f.Cars; ++slot)
    {
        AddStartGridEntry(PLAYER_TYPE_COMPUTER, slot, car, 0, 0, CONTROL_METHOD_COMPUTER, 0,
                          CarName(car));
    }
    // With random cars everybody keeps the one car drawn; otherwise the computer drivers are given
    // cars suited to the player's.
    if (randomCar < 0)
    {
        PickAiCarsByClass();
    }
    // Comes after the last entry is added, because it deals slots out over the whole grid and
    // overwrites those given above.
    ShuffleGrid();
    int32_t level = f.Track;
    if (f.RandomTracks)
    {
        int32_t picked = PickRandomLevel();
        level = picked >= 0 ? picked : level;
    }
    TakeLevelSettings(level, 1);
}

// The car of a network player: its own choice, or with random cars one car for everybody.
int32_t NetPlayerCar(const NetPlayerInfo& p, int32_t randomCar)
{
    // One byte longer than the field it is copied from and zeroed, so a car name that fills its
    // whole field still ends.
    char name[NET_CAR_NAME_LENGTH + 1] = {};
    const char* chosen = randomCar >= 0 ? CarName(randomCar) : p.Data.CarName;
    for (int i = 0; i < NET_CAR_NAME_LENGTH && chosen[i]; ++i)
    {
        name[i] = chosen[i];
    }
    int32_t car = FindCarInfoByName(name);
    // A name that is not in this machine's table falls back to car 0.
    return car >= 0 && car < CarInfoCount ? car : 0;
}

// Every network player a distinct random slot of 0 .. n - 1: player i takes the k-th slot still
// free, k drawn from the n - i left.
void BuildHostStartData()
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    int32_t level = f.Track;
    if (f.RandomTracks)
    {
        int32_t picked = PickRandomLevel();
        level = picked >= 0 ? picked : level;
    }
    ClearStartData();
    StartData.GameType = CurrentGame.GameType;
    TakeLevelSettings(level, 1);
    StartData.Seed = Random();
    NetGameStarted = 1;
    // Held to the size of the grid, so that no AddStartGridEntry below is refused and the last
    // entry is the one just added when ModifiedCar is set.
    const int32_t n = NetPlayerCount < 0                       ? 0
                      : NetPlayerCount > MAX_START_GRID_ENTRIES ? MAX_START_GRID_ENTRIES
                                                               : NetPlayerCount;
    const int32_t randomCar = f.RandomCars ? PickRandomCar() : -1;
    bool taken[MAX_START_GRID_ENTRIES] = {};
    for (int32_t i = 0; i < n; ++i)
    {
        // Counts down over the free slots only. With n = 4, slot 2 taken and i = 1, a remainder of
        // 2 makes k = 3; slots 0, 1 and 3 bring it to zero, so slot 3 is taken.
        int32_t k = Random() % (n - i) + 1;
        int32_t slot = 0;
        for (; slot < n; ++slot)
        {
            if (!taken[slot] && --k == 0)
            {
                break;
            }
        }
        taken[slot] = true;
        const NetPlayerInfo& p = NetPlayerList[i];
        const bool local = p.Id == LocalNetPlayerId;
        char name[NET_PLAYER_NAME_LENGTH + 1] = {};
        std::memcpy(name, p.Name, NET_PLAYER_NAME_LENGTH);
        if (local)
        {
            // Read before the entry is added, when the count is still the index the entry will
            // get.
            StartData.LocalEntry = StartData.EntryCount;
        }
        AddStartGridEntry(local ? PLAYER_TYPE_LOCAL : PLAYER_TYPE_REMOTE, slot,
                          NetPlayerCar(p, randomCar), (p.Flags & NET_PLAYER_SPECTATOR) ? 1 : 0,
                          static_cast<int32_t>(RaceTime),
                          local ? CONTROL_METHOD_LOCAL : CONTROL_METHOD_REMOTE, p.Id, name);
        StartData.Grid[StartData.EntryCount - 1].ModifiedCar = p.Data.CarModified ? 1 : 0;
    }
    // Sent only once every entry is in place, since the whole record goes out at once.
    SendStartData();
    WaitReceivingNetMessages();
}

// The host's start data as this machine's: its own entry local, the others remote.
int TakeHostStartData()
{
    StartDataRecord& s = StartData;
    s = ReceivedStartData;
    int32_t local = -1;
    s.LocalPlayerCount = 0;
    for (int32_t i = 0; i < s.EntryCount && i < MAX_START_GRID_ENTRIES; ++i)
    {
        StartGridEntry& e = s.Grid[i];
        // Only the first entry with this machine's id becomes local; a second one with the same id
        // would be made remote.
        const bool mine = local < 0 && e.NetworkId == LocalNetPlayerId;
        e.PlayerType = mine ? PLAYER_TYPE_LOCAL : PLAYER_TYPE_REMOTE;
        e.ControlMethod = mine ? CONTROL_METHOD_LOCAL : CONTROL_METHOD_REMOTE;
        if (mine)
        {
            local = i;
            s.LocalPlayerCount = 1;
        }
    }
    if (local < 0)
    {
        AppendToLog("The host's start data has no entry for this machine's player\n");
        return 0;
    }
    // Replaces the index that came with the record, which pointed at the host's own entry.
    s.LocalEntry = local;
    CurrentGame.GameType = s.GameType;
    CurrentGame.Laps = s.Laps;
    CurrentGame.Mirrored = s.Mirrored;
    CurrentGame.Reversed = s.Reversed;
    CurrentGame.Pickups = s.Pickups;
    // The level is matched by its directory name, not by an index. If this machine has no such
    // level, CurrentGame keeps the index it had.
    int32_t level = FindLevelIndex(s.LevelDirectory);
    if (level >= 0)
    {
        CurrentGame.LevelIndex = level;
    }
    SyncNetClock();
    return 1;
}
} // namespace

// Writes each switch to both the registry settings and the live render settings, so the two agree.
// With withInstances at 0 the instance flag is left as it is in both.
void CopyRenderSwitches(int withInstances)
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    RegistrySettings.EnvFlag = RenderSettings.EnvFlag = f.Shininess;
    RegistrySettings.MirrorFlag = RenderSettings.MirrorFlag = f.Reflections;
    RegistrySettings.ShadowFlag = RenderSettings.ShadowFlag = f.Shadows;
    RegistrySettings.LightFlag = RenderSettings.LightFlag = f.Lights;
    RegistrySettings.SkidFlag = RenderSettings.SkidFlag = f.SkidMarks;
    if (withInstances)
    {
        RegistrySettings.InstanceFlag = RenderSettings.InstanceFlag = f.InstanceModels;
    }
}

// The caller's buffer must hold START_DATA_SIZE bytes, as no length is passed. All grid entries
// are written, used or not, which keeps the size constant. The order of fields must stay the same
// as in DecodeStartData.
void EncodeStartData(const StartDataRecord* d, uint8_t* bytes)
{
    uint8_t* at = bytes;
    Put32(at, d->LocalEntry);
    Put32(at, d->EntryCount);
    Put32(at, d->LocalPlayerCount);
    Put32(at, d->GameType);
    Put32(at, d->Laps);
    Put32(at, d->Mirrored);
    Put32(at, d->Reversed);
    Put32(at, d->Seed);
    Put32(at, d->Pickups);
    PutBytes(at, d->LevelDirectory, START_DATA_LEVEL_NAME_LENGTH);
    for (const StartGridEntry& e : d->Grid)
    {
        Put32(at, e.PlayerType);
        Put32(at, e.GridSlot);
        Put32(at, e.CarType);
        Put32(at, e.Spectator);
        Put32(at, e.HostTime);
        Put32(at, e.ControlMethod);
        Put32(at, e.NetworkId);
        Put32(at, e.ModifiedCar);
        memset(at, 0, GRID_UNUSED_BYTES);
        at += GRID_UNUSED_BYTES;
        PutBytes(at, e.Name, START_GRID_NAME_LENGTH);
    }
}

int DecodeStartData(const uint8_t* bytes, size_t size, StartDataRecord* data)
{
    if (size != static_cast<size_t>(START_DATA_SIZE))
    {
        return RefuseStartData("wrong size", -1);
    }
    ByteReader r(bytes, size);
    // Everything is read and checked in this local copy, so a refused record leaves the caller's
    // data unchanged.
    StartDataRecord d{};
    r.I32(&d.LocalEntry);
    r.I32(&d.EntryCount);
    r.I32(&d.LocalPlayerCount);
    r.I32(&d.GameType);
    r.I32(&d.Laps);
    r.I32(&d.Mirrored);
    r.I32(&d.Reversed);
    r.I32(&d.Seed);
    r.I32(&d.Pickups);
    TakeBytes(r, d.LevelDirectory, START_DATA_LEVEL_NAME_LENGTH);
    for (StartGridEntry& e : d.Grid)
    {
        r.I32(&e.PlayerType);
        r.I32(&e.GridSlot);
        r.I32(&e.CarType);
        r.I32(&e.Spectator);
        r.I32(&e.HostTime);
        r.I32(&e.ControlMethod);
        r.I32(&e.NetworkId);
        r.I32(&e.ModifiedCar);
        r.Skip(GRID_UNUSED_BYTES);
        TakeBytes(r, e.Name, START_GRID_NAME_LENGTH);
    }
    if (!r.Ok())
    {
        return RefuseStartData("short record", -1);
    }
    // Checked before the entry loop below, which uses the count as its bound on Grid.
    if (d.EntryCount < 0 || d.EntryCount > MAX_START_GRID_ENTRIES)
    {
        return RefuseStartData("entry count out of range", -1);
    }
    // An empty grid has no valid local index, so 0 entries with LocalEntry 0 is let through as a
    // special case. With 3 entries, LocalEntry must be 0 to 2.
    bool noEntry = d.EntryCount == 0 && d.LocalEntry == 0;
    if (!noEntry && (d.LocalEntry < 0 || d.LocalEntry >= d.EntryCount))
    {
        return RefuseStartData("local entry out of range", -1);
    }
    if (!IsGameType(d.GameType))
    {
        return RefuseStartData("unknown game type", -1);
    }
    if (!IsFlag(d.Mirrored) || !IsFlag(d.Reversed) || !IsFlag(d.Pickups))
    {
        return RefuseStartData("flag neither 0 nor 1", -1);
    }
    // A zero anywhere in the field will do, so that string functions stop inside it.
    if (!memchr(d.LevelDirectory, 0, START_DATA_LEVEL_NAME_LENGTH))
    {
        return RefuseStartData("level name not terminated", -1);
    }
    int32_t locals = 0;
    // Entries past EntryCount are not checked, as they are not in use.
    for (int i = 0; i < d.EntryCount; ++i)
    {
        if (const char* why = BadEntry(d.Grid[i]))
        {
            return RefuseStartData(why, i);
        }
        locals += d.Grid[i].PlayerType == PLAYER_TYPE_LOCAL;
    }
    // The count is redundant with the entry types, so the two have to agree.
    if (d.LocalPlayerCount != locals)
    {
        return RefuseStartData("local-player count does not match the entries", -1);
    }
    *data = d;
    return 1;
}

// Resets the level name and the counters only. Old grid entries stay in memory but are unused at a
// count of zero, and the game type, options and seed keep their values until a builder sets them.
void ClearStartData()
{
    StartData.LevelDirectory[0] = 0;
    StartData.EntryCount = 0;
    StartData.LocalEntry = 0;
    StartData.LocalPlayerCount = 0;
}

// Appends an entry and keeps LocalPlayerCount in step with the local entries, as DecodeStartData
// requires. A full grid gives 0 and changes nothing. ModifiedCar starts at 0; the host sets it
// afterwards.
int AddStartGridEntry(int32_t playerType, int32_t gridSlot, int32_t carType, int32_t spectator,
                      int32_t hostTime, int32_t controlMethod, int32_t networkId, const char* name)
{
    if (StartData.EntryCount < 0 || StartData.EntryCount >= MAX_START_GRID_ENTRIES)
    {
        return 0;
    }
    StartGridEntry& e = StartData.Grid[StartData.EntryCount++];
    e.PlayerType = playerType;
    e.GridSlot = gridSlot;
    e.CarType = carType;
    e.Spectator = spectator;
    e.HostTime = hostTime;
    e.ControlMethod = controlMethod;
    e.NetworkId = networkId;
    e.ModifiedCar = 0;
    CopyName(e.Name, name);
    if (playerType == PLAYER_TYPE_LOCAL)
    {
        ++StartData.LocalPlayerCount;
    }
    return 1;
}

void CreateGridPlayers()
{
    // Cleared first, so it stays null if the local entry's player cannot be made.
    LocalPlayer = nullptr;
    int count = StartData.EntryCount;
    count = count < 0 ? 0 : count > MAX_START_GRID_ENTRIES ? MAX_START_GRID_ENTRIES : count;
    for (int i = 0; i < count; ++i)
    {
        CreateGridPlayer(i);
        StepLoadingScreen();
    }
}

// Deals the slots 0 to count - 1 out at random, each once, by drawing from a list of those left.
// The other fields of the entries stay as they are.
void ShuffleGrid()
{
    int count = StartData.EntryCount;
    if (count <= 0 || count > MAX_START_GRID_ENTRIES)
    {
        return;
    }
    int32_t left[MAX_START_GRID_ENTRIES];
    for (int i = 0; i < count; ++i)
    {
        left[i] = i;
    }
    for (int i = 0, remaining = count; i < count; ++i, --remaining)
    {
        int r = Random() % remaining;
        StartData.Grid[i].GridSlot = left[r];
        // Closes the gap so no slot is dealt twice. With {0, 1, 2} left and r = 1, one element
        // moves down and {0, 2} remains; drawing the last one moves nothing.
        memmove(&left[r], &left[r + 1], (remaining - r - 1) * sizeof(left[0]));
    }
}

// Gives entries 1 and up cars of the rating of entry 0's car or below, never above it. Entry 0 has
// to be filled in first, and its own car is kept out of the draw.
void PickAiCarsByClass()
{
    int32_t needed = StartData.EntryCount - 1;
    if (needed < 1 || !CarInfoTable || CarInfoCount <= 0)
    {
        return;
    }
    int32_t playerCar = StartData.Grid[0].CarType;
    int32_t candidates[CAR_RATING_COUNT][RANDOM_CAR_LIMIT];
    int32_t candidateCount[CAR_RATING_COUNT] = {};
    for (int32_t car = 0; car < CarInfoCount; ++car)
    {
        int32_t rating = CarInfoTable[car].Rating;
        bool allowed = car != playerCar && !IsNeverAiCar(car) && IsCarInfoLoaded(car) &&
                       rating >= 0 &&
                       rating < CAR_RATING_COUNT && candidateCount[rating] < RANDOM_CAR_LIMIT;
        if (allowed)
        {
            candidates[rating][candidateCount[rating]++] = car;
        }
    }

    int32_t take[CAR_RATING_COUNT] = {};
    int32_t top = playerCar >= 0 && playerCar < CarInfoCount ? CarInfoTable[playerCar].Rating : 0;
    top = top < 0 ? 0 : top >= CAR_RATING_COUNT ? CAR_RATING_COUNT - 1 : top;
    // Works down from the player's rating until enough cars are found. With ratings 0 to 2 holding
    // 5, 3 and 4 cars, a player at 2 and 7 needed, it takes 4, then 3, then none.
    for (int32_t rating = top, left = needed; rating >= 0 && left > 0; --rating)
    {
        take[rating] = candidateCount[rating] < left ? candidateCount[rating] : left;
        left -= take[rating];
    }

    // Each draw is of a car not yet chosen: the list of the rest shrinks, so the draws end.
    int32_t chosen[MAX_START_GRID_ENTRIES];
    int32_t chosenCount = 0;
    for (int32_t rating = 0; rating < CAR_RATING_COUNT; ++rating)
    {
        int32_t* list = candidates[rating];
        int32_t left = candidateCount[rating];
        for (int32_t n = 0; n < take[rating] && left > 0; ++n)
        {
            int32_t r = Random() % left;
            chosen[chosenCount++] = list[r];
            // The last car of the list fills the hole, so the first left places hold just the cars
            // not yet drawn.
            list[r] = list[--left];
        }
    }
    // With no candidates at all the entries keep the cars they were given, and the modulo below
    // does not divide by zero.
    if (chosenCount == 0)
    {
        return;
    }
    for (int32_t i = 1; i <= needed; ++i)
    {
        // Goes round again when there are too few cars: three chosen for seven drivers gives 0, 1,
        // 2, 0, 1, 2, 0.
        int32_t car = chosen[(i - 1) % chosenCount];
        StartData.Grid[i].CarType = car;
        CopyName(StartData.Grid[i].Name, CarName(car));
    }
}

int32_t PickRandomCar()
{
    int count = 0;
    // The walk ends when the next car is 0 or reaches the limit; the bound on count stops it even
    // if neither happens.
    for (int32_t car = FindNextSelectableCar(0); car != 0 && car < RANDOM_CAR_LIMIT &&
                                                 count < RANDOM_CAR_LIMIT;
         car = FindNextSelectableCar(car))
    {
        ++count;
    }
    if (count == 0)
    {
        return 0;
    }
    int r = Random() % count;
    int32_t car = 0;
    for (int i = 0; i < r; ++i)
    {
        car = FindNextSelectableCar(car);
    }
    return car;
}

// Counts the levels that are both selectable and unlocked, then walks them again to the one drawn.
// Returns -1 if there are none, and the builders then keep the chosen track.
int32_t PickRandomLevel()
{
    int count = 0;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        count += IsLevelSelectable(level) && IsLevelUnlocked(level);
    }
    if (count == 0)
    {
        return -1;
    }
    int r = Random() % count + 1;
    for (int level = 0; level < BUILTIN_LEVEL_COUNT; ++level)
    {
        // The countdown moves only for eligible levels, thanks to the order of the tests. If 0, 2
        // and 5 qualify and r is 2, level 0 brings it to 1 and level 2 is returned.
        if (IsLevelSelectable(level) && IsLevelUnlocked(level) && --r == 0)
        {
            return level;
        }
    }
    return -1;
}

void BuildStartData()
{
    const FrontEndSettingsRecord& f = FrontEndSettings;
    CopyRenderSwitches(1);
    ParticleDensity = static_cast<float>(f.ParticleLevel) * 0.5f;
    // Set before the switch because the stunt arena and the network games replace it with arcade
    // mode.
    CurrentGame.PlayMode = f.PlayMode;
    CurrentGame.RearViewOn = f.RearView;
    CurrentGame.PipOn = 0;
    // Cleared for every game type; only the championship case below sets it again.
    ClearChampionshipCatchUp();

    switch (CurrentGame.GameType)
    {
    case GAME_TYPE_TIME_TRIAL:
        ClearStartData();
        StartData.GameType = CurrentGame.GameType;
        AddStartGridEntry(PLAYER_TYPE_LOCAL, TIME_TRIAL_GRID_SLOT, f.Car, 0, 0,
                          CONTROL_METHOD_LOCAL, 0, f.PlayerName);
        TakeLevelSettings(f.Track, 1);
        CurrentGame.LocalGhost = f.LocalGhost;
        break;
    case GAME_TYPE_SINGLE_RACE:
        BuildSingleRaceStartData();
        break;
    case GAME_TYPE_CHAMPIONSHIP:
        SetChampionshipCatchUp(f.Cup);
        NewChampionship();
        StartChampionshipRace();
        break;
    case GAME_TYPE_PRACTICE:
    case GAME_TYPE_STUNT_ARENA:
        BuildSoloStartData();
        break;
    case GAME_TYPE_MULTIPLAYER:
    case GAME_TYPE_BATTLE_TAG:
        CurrentGame.PlayMode = PLAY_MODE_ARCADE;
        // The host makes the record itself. A client needs one already received, tested first so
        // that TakeHostStartData does not copy a record that never came; failure is only logged
        // here.
        if (CurrentGame.NetRole == NET_ROLE_HOST)
        {
            BuildHostStartData();
        }
        else if (!StartDataReceived || !TakeHostStartData())
        {
            AppendToLog("No start data from the host to race on\n");
        }
        break;
    default:
        // The demo and the front-end scene build their own grids.
        break;
    }
}
