#include "level/level_list.h"

// Not yet built.
void FindLevels()
{
}

void FreeUserLevels()
{
}
