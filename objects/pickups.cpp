/*
 * Only InitPickupWeights notes its call; the other functions are empty and change nothing.
 */
#include "objects/pickups.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void InitPickupWeights()
{
    NotePlaceholderCall("InitPickupWeights");
}

void UpdatePickups()
{
}

void DrawPickups()
{
}

void GeneratePickups()
{
}

void SetupStars()
{
}

void BuildPickupTables()
{
}
