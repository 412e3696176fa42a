#include "cars/car_info.h"

#include "shell/placeholder_calls.h"

CarInfo* CarInfoTable = nullptr;
int32_t CarInfoCount = 0;

// Not yet built.
int LoadAllCarInfo()
{
    NotePlaceholderCall("LoadAllCarInfo");
    return 1;
}

void AddCentreOfMassOffsets()
{
    NotePlaceholderCall("AddCentreOfMassOffsets");
}

void DeriveCarInfoFields()
{
    NotePlaceholderCall("DeriveCarInfoFields");
}

void FreeCarInfoTable()
{
    NotePlaceholderCall("FreeCarInfoTable");
}

int32_t FindNextSelectableCar(int32_t carType)
{
    return carType;
}

int32_t FindPreviousSelectableCar(int32_t carType)
{
    return carType;
}
