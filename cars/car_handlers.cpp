#include "cars/car_handlers.h"

// Not yet built.
void LocalCarUpdate(GameObject*)
{
}

void RemoteCarUpdate(GameObject*)
{
}

void ComputerCarUpdate(GameObject*)
{
}

void GhostCarUpdate(GameObject*)
{
}

void ReplayCarUpdate(GameObject*)
{
}
