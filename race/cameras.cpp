#include "race/cameras.h"

// Not yet built: nothing sets it.
Camera* MainCamera = nullptr;
