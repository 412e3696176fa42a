#include "race/ghost_car.h"
#include "shell/placeholder_calls.h"

int32_t GhostCarShown = 0;

Player* GhostPlayer = nullptr;

// Not yet built.
void RemoveGhostLight()
{
    NotePlaceholderCall("RemoveGhostLight");
}

int32_t GhostOn = 0;
int32_t GhostValid = 0;

int LoadGhost()
{
    return 0;
}

void ClearGhost()
{
}

void PlaceGhostCar()
{
}

void StartGhostRecording(Player*)
{
}

void RecordGhostSample(Car*)
{
}

void StoreGhostSample(Player*)
{
    NotePlaceholderCall("StoreGhostSample");
}

void KeepGhostLap()
{
    NotePlaceholderCall("KeepGhostLap");
}

void SaveGhost()
{
    NotePlaceholderCall("SaveGhost");
}

int32_t GhostLapTime()
{
    return 0;
}

int32_t GhostSplitTime(int)
{
    return 0;
}
