#include "cars/car_info.h"

#include "shell/placeholder_calls.h"

#include <cstdlib>
#include <cstring>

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

// Not yet built.
int LoadAllCarInfo()
{
    NotePlaceholderCall("LoadAllCarInfo");
    return 1;
}

CarInfo* AllocCarInfoTable(int32_t count)
{
    if (count <= 0)
    {
        return nullptr;
    }
    return static_cast<CarInfo*>(calloc(static_cast<size_t>(count), sizeof(CarInfo)));
}

void SetCarInfoDefaults(CarInfo* info)
{
    info->Obtain = -1;
    info->Rating = CAR_RATING_PRO;
    info->Class = CAR_CLASS_OTHER;
    info->TopEnd = 0.0f;
    info->Acc = 0.0f;
    info->Handling = 0.0f;
    info->Weight = 0.0f;
    info->Trans = TRANSMISSION_FOUR_WHEEL;
    info->Modified = 0;
    info->ForeignTexture = 0;
    info->Name[0] = 0;
    info->Selectable = 0;
}

void ShiftCarInfoOffsets(CarInfo* info, Vector shift)
{
    info->Body.Offset = AddVectors(info->Body.Offset, shift);
    for (int i = 0; i < CAR_CORNER_COUNT; ++i)
    {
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
        ShiftCarInfoOffsets(&CarInfoTable[n], CarInfoTable[n].CoM);
    }
}

void DeriveCarInfoFields()
{
    for (int32_t n = 0; CarInfoTable && n < CarInfoCount; ++n)
    {
        CarInfo* info = &CarInfoTable[n];
        info->Weight = info->Body.Mass;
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
}

// Not yet built.
int32_t FindNextSelectableCar(int32_t carType)
{
    return carType;
}

int32_t FindPreviousSelectableCar(int32_t carType)
{
    return carType;
}
