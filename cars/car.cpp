#include "cars/car.h"

// Not yet built.
void FlipWheelRatiosIfInverted(Car*)
{
}

void StartCarReposition(Player*)
{
}

void StopTargetTracking(Player*)
{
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
