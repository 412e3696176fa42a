#include "cars/car_info.h"

// Not yet built.
int LoadAllCarInfo()
{
    return 1;
}

void AddCentreOfMassOffsets()
{
}

void DeriveCarInfoFields()
{
}

void FreeCarInfoTable()
{
}
