#include "cars/car_force_feedback.h"

// Not yet built.
void UpdateForceFeedback(Player*)
{
}

void StopForceFeedback()
{
}
