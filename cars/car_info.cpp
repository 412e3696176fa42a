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
