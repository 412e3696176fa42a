#include "input/input_devices.h"

// Not yet built.
int InitInput()
{
    return 1;
}

void ReleaseInput()
{
}
