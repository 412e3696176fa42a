#include "cars/car.h"

CarCallRecord CarCalls;

// Not yet built.
void FlipWheelRatiosIfInverted(Car*)
{
}

void StartCarReposition(Player* player)
{
    ++CarCalls.RepositionCount;
    CarCalls.RepositionPlayer = player;
}

void StopTargetTracking(Player* player)
{
    ++CarCalls.StopTrackingCount;
    CarCalls.StopTrackingPlayer = player;
}

void InitCar(Car*)
{
}

void FreeCar(Player*)
{
}

void GetStartGridPosition(int32_t, Vector* position, Matrix* orientation)
{
    *position = {};
    SetIdentityMatrix(orientation);
}

void SetupCar(Player*, int32_t)
{
}

void PlaceCar(Car*, const Vector*, const Matrix*)
{
}

void ResetAerial(Car*)
{
}
