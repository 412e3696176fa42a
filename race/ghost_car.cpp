#include "race/ghost_car.h"
#include "shell/placeholder_calls.h"

int32_t GhostCarShown = 0;

Player* GhostPlayer = nullptr;

// Not yet built.
void RemoveGhostLight()
{
    NotePlaceholderCall("RemoveGhostLight");
}
