// Car parameter files and the car-info table.
#pragma once
#include <cstdint>

constexpr int CAR_NAME_LENGTH = 20;
// The built-in car folders come first in the table, in a fixed order.
constexpr int BUILT_IN_CAR_TYPE_COUNT = 35;

// Only the fields read so far.
struct CarInfo
{
    char Name[CAR_NAME_LENGTH]; // shown to the player
};

// None, with a count of 0, until the table is loaded.
extern CarInfo* CarInfoTable;
extern int32_t CarInfoCount;

// 1, or 0 when no car could be read.
int LoadAllCarInfo();
void AddCentreOfMassOffsets();
void DeriveCarInfoFields();
void FreeCarInfoTable();

// The next (previous) selectable car type after (before) carType, round the table; carType
// itself when there is none.
int32_t FindNextSelectableCar(int32_t carType);
int32_t FindPreviousSelectableCar(int32_t carType);
