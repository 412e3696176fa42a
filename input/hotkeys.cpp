#include "input/hotkeys.h"

// Not yet built.
void ClearHotkeys()
{
}

void InstallDebugHotkeys()
{
}
