#include "cars/car_info.h"

CarInfo* CarInfoTable = nullptr;
int32_t CarInfoCount = 0;

// Not yet built.
int LoadAllCarInfo()
{
    return 1;
}

void AddCentreOfMassOffsets() {}

void DeriveCarInfoFields() {}

void FreeCarInfoTable() {}

int32_t FindNextSelectableCar(int32_t carType)
{
    return carType;
}

int32_t FindPreviousSelectableCar(int32_t carType)
{
    return carType;
}
