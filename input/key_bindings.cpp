#include "input/key_bindings.h"

uint32_t KeyBindings[KEY_ACTION_COUNT];

// Not yet built.
void SetDefaultBindings()
{
}

void RestoreBindings()
{
}
