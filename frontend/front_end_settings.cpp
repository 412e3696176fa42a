#include "frontend/front_end_settings.h"

// Not yet built.
void SetDefaultFrontEndSettings()
{
}
