/*
 * Builds the table of car types from the Parameters.txt files under "cars" and owns its memory.
 * LoadAllCarInfo lists the folders, sizes the table from them, gives new records their defaults
 * and then reads the files one at a time through CurrentCarList, which names the record to fill.
 * CarInfoRead remembers which records got a file, and IsCarInfoLoaded answers from it.
 * AddCentreOfMassOffsets and DeriveCarInfoFields work on values already in the table, so they
 * belong after the load. FreeCarInfoTable drops everything together, after which a load starts
 * afresh.
 */
#include "cars/car_info.h"

#include "cars/car_parameters.h"
#include "platform/files.h"
#include "shell/checksum.h"
#include "shell/log.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "shell/whole_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// The position in this list is the car type, so reordering it renumbers the cars. Each entry must
// begin with "cars\", because IsBuiltInCarFolder skips that many characters before comparing.
const char* const BuiltInCarDirs[BUILT_IN_CAR_TYPE_COUNT] = {
    "cars\\buggy",  "cars\\flea",   "cars\\bulk",   "cars\\fern",   "cars\\silt",
    "cars\\dasher", "cars\\harlow", "cars\\kt6",    "cars\\saur",   "cars\\sweet",
    "cars\\basic",  "cars\\kt4",    "cars\\vole",   "cars\\pennant", "cars\\kt2",
    "cars\\v5",     "cars\\kt5",    "cars\\major",  "cars\\kt3",    "cars\\orlen",
    "cars\\openw",  "cars\\kt1",    "cars\\whirl",  "cars\\ocelot", "cars\\kanto",
    "cars\\pendra", "cars\\bxr",    "cars\\marlin", "cars\\cart",   "cars\\prize",
    "cars\\prize2", "cars\\prize3", "cars\\prize4", "cars\\saucer", "cars\\cube",
};

CarInfo* CarInfoTable = nullptr;
int32_t CarInfoCount = 0;

namespace
{
// Far above any parameter file; a larger one is not read.
constexpr size_t MAX_PARAMETER_FILE_BYTES = 1 << 20;
// Holds the terminating null as well, so the longest path that fits has 259 characters.
constexpr int CAR_PATH_LENGTH = 260;

// Which records of the table the loader made a file was read into; a table made any other way
// counts every record as read.
std::vector<uint8_t> CarInfoRead;
// The table that CarInfoRead describes. It is kept only for comparing with CarInfoTable, to tell
// the loader's own table from one installed by other code.
const CarInfo* CarInfoReadTable = nullptr;

bool IsBuiltInCarFolder(const char* name)
{
    for (const char* dir : BuiltInCarDirs)
    {
        // Case is ignored, so a folder listed as "Flea" still counts as the built-in "cars\flea"
        // and is not added a second time as an extra car.
        if (strcasecmp(dir + strlen("cars\\"), name) == 0)
        {
            return true;
        }
    }
    return false;
}

int ParameterFileExists(const char* path)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return 0;
    }
    fclose(file);
    return 1;
}

// 1 when the file's trailer is its checksum; -1 when it does not open.
int ParameterFileChecksumPasses(const char* path)
{
    FILE* file = OpenFileLogged(path, "rb");
    if (!file)
    {
        return -1;
    }
    int passes = CheckFileChecksum(file, 0);
    fclose(file);
    return passes;
}

// A texture of the car's own folder begins with the folder and a separator; / and \ are one.
bool TextureIsInFolder(const char* texture, const char* folder)
{
    size_t length = strlen(folder);
    // A texture no longer than the folder has no room for a separator and a file name. Returning
    // here also keeps the reads of texture below inside the string.
    if (strlen(texture) <= length)
    {
        return false;
    }
    for (size_t i = 0; i < length; ++i)
    {
        char a = texture[i] == '/' ? '\\' : texture[i];
        char b = folder[i] == '/' ? '\\' : folder[i];
        // The casts matter for characters above 127: tolower is undefined for a negative char.
        if (tolower(static_cast<unsigned char>(a)) != tolower(static_cast<unsigned char>(b)))
        {
            return false;
        }
    }
    // Without this test a longer folder name would match. For "cars\flea" the length is 9, so
    // "cars/flea/car.bmp" passes on its second slash, while "cars\flea2\car.bmp" has a 2 there and
    // fails.
    return texture[length] == '\\' || texture[length] == '/';
}

// Reads the car block of path into record n, then applies the texture test against folder.
void ReadParameterFile(const char* path, int32_t n, const char* folder)
{
    FILE* file = OpenFileLogged(path, "r");
    std::vector<uint8_t> bytes;
    if (!file || !ReadWholeFile(file, MAX_PARAMETER_FILE_BYTES, &bytes))
    {
        if (file)
        {
            fclose(file);
        }
        char text[CAR_PATH_LENGTH + 64];
        snprintf(text, sizeof(text), "Could not load parameters file:\n\"%s\"\n", path);
        ShowDebugMessage("Warning", text);
        ShowMessageBox("Warning", text, MB_OK_STYLE);
        return;
    }
    fclose(file);
    // A list of one entry directs ReadCarBlock to record n. LoadAllCarInfo must have allocated the
    // list before this, since types is written without a test.
    CurrentCarList.types[0] = n;
    CurrentCarList.count = 1;
    CarTextStream stream = {reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0};
    ReadCarBlock(&stream);
    CarInfoRead[static_cast<size_t>(n)] = 1;
    CarInfo* info = &CarInfoTable[n];
    // Has to come after ReadCarBlock, because the texture name tested is the one now in the
    // record. A foreign texture marks the car as modified even when its checksum passed.
    if (!TextureIsInFolder(info->TPageFile, folder))
    {
        info->ForeignTexture = 1;
        info->Modified = 1;
    }
}

// Fails when the path would be cut short, as snprintf returns the length the whole text needs. The
// fixed parts take 20 characters, so a folder name of up to 239 is accepted.
bool ExtraCarFolderPath(const PlatformDirEntry& entry, char* path)
{
    return entry.isDirectory &&
           snprintf(path, CAR_PATH_LENGTH, "cars\\%s\\Parameters.txt", entry.name.c_str()) <
               CAR_PATH_LENGTH;
}

void FreeCurrentCarList()
{
    // Freeing a null list does nothing, and clearing the fields afterwards lets this be called
    // repeatedly.
    free(CurrentCarList.types);
    CurrentCarList = {nullptr, 0, 0};
}
} // namespace

// Also returns 0 when memory for the table or the list runs out, but then without setting
// QuitRequested.
int LoadAllCarInfo()
{
    std::vector<PlatformDirEntry> entries;
    if (!PlatformListDirectory("cars", &entries) || entries.empty())
    {
        ShowMessageBox("ERROR", "Can't find any car directories", MB_OK_STYLE);
        QuitRequested = 1;
        return 0;
    }
    // Built-in types get their records whether or not their folders exist, so that type numbers
    // stay fixed. With two usable extra folders the count is 35 + 2 = 37.
    int32_t count = BUILT_IN_CAR_TYPE_COUNT;
    char path[CAR_PATH_LENGTH];
    for (const PlatformDirEntry& entry : entries)
    {
        // ExtraCarFolderPath must be called first, as it writes the path that ParameterFileExists
        // opens.
        if (ExtraCarFolderPath(entry, path) && !IsBuiltInCarFolder(entry.name.c_str()) &&
            ParameterFileExists(path))
        {
            ++count;
        }
    }
    if (!CarInfoTable)
    {
        CarInfoTable = AllocCarInfoTable(count);
        if (!CarInfoTable)
        {
            return 0;
        }
        CarInfoCount = count;
        for (int32_t n = 0; n < count; ++n)
        {
            // Defaults go in before any file is read, so a record whose file is missing still
            // holds usable values.
            SetCarInfoDefaults(&CarInfoTable[n]);
        }
        CarInfoRead.assign(static_cast<size_t>(count), 0);
        CarInfoReadTable = CarInfoTable;
    }
    // A table that exists already is never resized.
    count = CarInfoCount;
    FreeCurrentCarList();
    CurrentCarList.types = static_cast<int32_t*>(calloc(static_cast<size_t>(count), sizeof(int32_t)));
    if (!CurrentCarList.types)
    {
        return 0;
    }
    CurrentCarList.capacity = count;

    for (int32_t n = 0; n < BUILT_IN_CAR_TYPE_COUNT && n < count; ++n)
    {
        snprintf(path, sizeof(path), "%s\\Parameters.txt", BuiltInCarDirs[n]);
        int passes = ParameterFileChecksumPasses(path);
        if (passes < 0)
        {
            // The record keeps its place with what it already held; closing the gap would shift
            // every later car type.
            continue;
        }
        // Set before ReadParameterFile, which may raise it to 1 for a foreign texture; the other
        // order would wipe that out.
        CarInfoTable[n].Modified = passes ? 0 : 1;
        ReadParameterFile(path, n, BuiltInCarDirs[n]);
    }

    int32_t j = BUILT_IN_CAR_TYPE_COUNT;
    // Extra cars are packed from record 35 on, and j moves only when a file opened. The test
    // against count guards the table's end if more folders qualify now than when it was sized.
    for (size_t e = 0; e < entries.size() && j < count; ++e)
    {
        const PlatformDirEntry& entry = entries[e];
        if (!ExtraCarFolderPath(entry, path) || IsBuiltInCarFolder(entry.name.c_str()))
        {
            continue;
        }
        int passes = ParameterFileChecksumPasses(path);
        if (passes < 0)
        {
            continue;
        }
        CarInfoTable[j].Modified = passes ? 0 : 1;
        char folder[CAR_PATH_LENGTH];
        snprintf(folder, sizeof(folder), "cars\\%s", entry.name.c_str());
        ReadParameterFile(path, j, folder);
        ++j;
    }
    // Leaves the list empty but still allocated, with room for one entry per car type.
    CurrentCarList.count = 0;
    return 1;
}

int IsCarInfoLoaded(int32_t carType)
{
    if (!CarInfoTable || carType < 0 || carType >= CarInfoCount)
    {
        return 0;
    }
    // The read marks say nothing about a table from elsewhere, so only the range check above
    // applies to it.
    if (CarInfoTable != CarInfoReadTable)
    {
        return 1;
    }
    return static_cast<size_t>(carType) < CarInfoRead.size() &&
           CarInfoRead[static_cast<size_t>(carType)];
}

CarInfo* AllocCarInfoTable(int32_t count)
{
    if (count <= 0)
    {
        return nullptr;
    }
    return static_cast<CarInfo*>(calloc(static_cast<size_t>(count), sizeof(CarInfo)));
}

// Writes only the fields listed; the others keep the zeros that AllocCarInfoTable's calloc gave
// them.
void SetCarInfoDefaults(CarInfo* info)
{
    info->Obtain = -1;
    info->Rating = CAR_RATING_PRO;
    info->Class = CAR_CLASS_OTHER;
    info->Acc = 0.0f;
    info->Handling = 0.0f;
    info->Weight = 0.0f;
    info->Trans = TRANSMISSION_FOUR_WHEEL;
    info->Modified = 0;
    info->ForeignTexture = 0;
    info->Name[0] = 0;
    info->Selectable = 0;
    // Values later code divides by start as harmless ones, which a refused 0 or non-finite
    // value from a file leaves in place.
    info->TopSpeed = CAR_DEFAULT_TOP_SPEED_MPH * CAR_UNITS_PER_MPH;
    // 20 mph times 89.445435 is about 1789 units a second; TopEnd below stays in mph.
    info->MaxRevs = CAR_DEFAULT_TOP_SPEED_MPH * CAR_UNITS_PER_MPH;
    info->TopEnd = CAR_DEFAULT_TOP_SPEED_MPH;
    info->Body.Mass = 1.0f;
    SetMatrix(&info->Body.Inertia, 1000.0f, 0, 0, 0, 1000.0f, 0, 0, 0, 1000.0f);
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        info->Wheel[i].Mass = 0.1f;
        info->Wheel[i].Radius = 10.0f;
        info->Spring[i].Length = 1.0f;
        info->Axle[i].Length = 1.0f;
        info->Pin[i].Length = 1.0f;
    }
    info->Wheel[0].SteerRatio = 0.5f;
    info->Aerial.Length = 1.0f;
    info->Ai.UnderRange = 1.0f;
    info->Ai.OverRange = 1.0f;
    info->Ai.OverAccRange = 1.0f;
}

void ShiftCarInfoOffsets(CarInfo* info, Vector shift)
{
    info->Body.Offset = AddVectors(info->Body.Offset, shift);
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
        // Offset2 is left alone because it is measured from Offset1 and so moves along with it.
        info->Wheel[i].Offset1 = AddVectors(info->Wheel[i].Offset1, shift);
        info->Spring[i].Offset = AddVectors(info->Spring[i].Offset, shift);
        info->Pin[i].Offset = AddVectors(info->Pin[i].Offset, shift);
        info->Axle[i].Offset = AddVectors(info->Axle[i].Offset, shift);
    }
    info->Aerial.Offset = AddVectors(info->Aerial.Offset, shift);
    info->Spinner.Offset = AddVectors(info->Spinner.Offset, shift);
}

void AddCentreOfMassOffsets()
{
    for (int32_t n = 0; CarInfoTable && n < CarInfoCount; ++n)
    {
        // CoM is not cleared, so a second call would shift the parts again: an offset of 10 with a
        // CoM of 5 becomes 15, then 20.
        ShiftCarInfoOffsets(&CarInfoTable[n], CarInfoTable[n].CoM);
    }
}

void DeriveCarInfoFields()
{
    for (int32_t n = 0; CarInfoTable && n < CarInfoCount; ++n)
    {
        CarInfo* info = &CarInfoTable[n];
        info->Weight = info->Body.Mass;
        // Wheels 0 and 2 stand for the front and rear pairs. An unpowered wheel 0 gives rear drive
        // without a look at wheel 2.
        if (info->Wheel[0].IsPowered && info->Wheel[2].IsPowered)
        {
            info->Trans = TRANSMISSION_FOUR_WHEEL;
        }
        else if (!info->Wheel[0].IsPowered)
        {
            info->Trans = TRANSMISSION_REAR;
        }
        else
        {
            info->Trans = TRANSMISSION_FRONT;
        }
    }
}

void FreeCarInfoTable()
{
    if (!CarInfoTable || !CarInfoCount)
    {
        return;
    }
    free(CarInfoTable);
    CarInfoTable = nullptr;
    CarInfoCount = 0;
    CarInfoRead.clear();
    CarInfoReadTable = nullptr;
    FreeCurrentCarList();
}
