#include "race/ghost_car.h"

#include "cars/car.h"
#include "cars/car_info.h"
#include "level/level_list.h"
#include "platform/files.h"
#include "race/ghost_file.h"
#include "race/players.h"
#include "race/start_data.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/placeholder_calls.h"
#include "shell/settings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int32_t GhostCarShown = 0;

Player* GhostPlayer = nullptr;

// No lap yet: one that nothing is slower than.
GhostLap GhostLapRecord = {{0, {}, {}, 600000, 1}, {{}, {600000, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
GhostLap GhostRecording = {};
int32_t GhostPlaybackIndex = 0;

// Not yet built.
void RemoveGhostLight()
{
    NotePlaceholderCall("RemoveGhostLight");
}

int32_t GhostOn = 0;
int32_t GhostValid = 0;

namespace
{
const char* GhostFilePath(int downloaded)
{
    return BuildTimesFilePath(CurrentGame.LevelIndex, StartData.Reversed, StartData.Mirrored,
                              downloaded ? "LapDownLoad" : "LapLocal");
}

void LogGhost(const char* path, const char* why)
{
    char line[512];
    std::snprintf(line, sizeof line, "Ghost file %s: %s\n", path, why);
    AppendToLog(line);
}

// At most one byte past the documented size, so a longer file shows as the wrong size.
bool ReadGhostFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = OpenFileLogged(path, "rb");
    if (!f)
        return false;
    bytes->resize(GHOST_FILE_SIZE + 1);
    bytes->resize(std::fread(bytes->data(), 1, bytes->size(), f));
    std::fclose(f);
    return true;
}
} // namespace

int LoadGhost()
{
    if (!GhostOn)
        return 0;
    const char* path = GhostFilePath(CurrentGame.LocalGhost == 0);
    std::vector<uint8_t> bytes;
    if (!path || !ReadGhostFile(path, &bytes))
        return 0;
    std::string name = path;
    static GhostLap lap;
    char carName[CAR_NAME_LENGTH + 1];
    int result = DecodeGhostFile(bytes.data(), bytes.size(), StartData.LevelDirectory, &lap,
                                 carName, sizeof carName);
    if (result == GHOST_FILE_BAD_CHECKSUM)
    {
        LogGhost(name.c_str(), "checksum differs");
        ShowDebugMessage("Dodgy Ghost File", "Stop Cheating or else...");
        return 0;
    }
    if (result == GHOST_FILE_OTHER_LEVEL)
    {
        LogGhost(name.c_str(), "written for another level");
        return 0;
    }
    if (result != GHOST_FILE_OK)
    {
        LogGhost(name.c_str(), "refused: wrong size, sample count or car name");
        return 0;
    }
    int32_t carType = FindCarInfoByName(carName);
    if (carType < 0 || carType >= CarInfoCount)
    {
        LogGhost(name.c_str(), "refused: no such car");
        return 0;
    }
    lap.Header.CarType = carType;
    GhostLapRecord = lap;
    return 1;
}

int SaveGhost()
{
    if (!GhostValid)
        return 0;
    const char* path = GhostFilePath(0);
    const LevelInfo* info = GetLevelInfo(CurrentGame.LevelIndex);
    if (!path || !info)
        return 0;
    std::string file = path;
    // The times folder and the variant's are made on the first save.
    std::string folder = file.substr(0, file.find_last_of('\\'));
    PlatformMakeDirectory(folder.substr(0, folder.find_first_of('\\')).c_str());
    PlatformMakeDirectory(folder.c_str());

    const StartGridEntry& driver = StartData.Grid[0];
    int32_t carType = GhostLapRecord.Header.CarType;
    const CarInfo* car = (carType >= 0 && carType < CarInfoCount && CarInfoTable)
                             ? &CarInfoTable[carType]
                             : nullptr;
    char carName[CAR_NAME_LENGTH + 1] = {};
    if (car)
        std::memcpy(carName, car->Name, CAR_NAME_LENGTH);
    char driverName[START_GRID_NAME_LENGTH + 1] = {};
    std::memcpy(driverName, driver.Name, START_GRID_NAME_LENGTH);
    char title[LEVEL_NAME_LENGTH + 1] = {};
    std::memcpy(title, info->Title, LEVEL_NAME_LENGTH);
    char level[START_DATA_LEVEL_NAME_LENGTH + 1] = {};
    std::memcpy(level, StartData.LevelDirectory, START_DATA_LEVEL_NAME_LENGTH);
    GhostFileText text = {title,      StartData.Mirrored, StartData.Reversed,
                          driver.ModifiedCar || (car && (car->Modified || car->ForeignTexture)),
                          carName,    driverName,         level};
    std::vector<uint8_t> bytes(GHOST_FILE_SIZE);
    EncodeGhostFile(GhostLapRecord, text, bytes.data());
    return PlatformWriteFileAtomic(file.c_str(), bytes.data(), bytes.size()) ? 1 : 0;
}

void ClearGhost()
{
    GhostPlaybackIndex = 0;
    GhostHeader& h = GhostLapRecord.Header;
    h = {};
    h.LapTime = 600000;
    h.SampleCount = 1;
    GhostLapRecord.Samples[0] = {};
    GhostLapRecord.Samples[0].Qw = 100;
    GhostLapRecord.Samples[1] = {};
    GhostLapRecord.Samples[1].Time = 600000;
    if (GhostPlayer)
    {
        RemovePlayer(GhostPlayer);
        GhostPlayer = nullptr;
    }
    GhostValid = 0;
}

void PlaceGhostCar()
{
}

void StartGhostRecording(Player*)
{
}

void RecordGhostSample(Car*)
{
}

// Not yet built.
void StoreGhostSample(Player*)
{
    NotePlaceholderCall("StoreGhostSample");
}

void KeepGhostLap()
{
    NotePlaceholderCall("KeepGhostLap");
}

int32_t GhostLapTime()
{
    return GhostLapRecord.Header.LapTime;
}

int32_t GhostSplitTime(int split)
{
    if (split < 0 || split >= GHOST_SPLIT_COUNT)
        return 0;
    return GhostLapRecord.Header.SplitTimes[split];
}
