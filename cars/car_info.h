// Car parameter files and the car-info table.
#pragma once

// 1, or 0 when no car could be read.
int LoadAllCarInfo();
void AddCentreOfMassOffsets();
void DeriveCarInfoFields();
void FreeCarInfoTable();
