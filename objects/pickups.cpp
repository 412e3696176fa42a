#include "objects/pickups.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void InitPickupWeights()
{
    NotePlaceholderCall("InitPickupWeights");
}
