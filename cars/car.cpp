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
