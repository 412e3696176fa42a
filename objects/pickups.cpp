#include "objects/pickups.h"

// Not yet built.
void InitPickupWeights()
{
}
