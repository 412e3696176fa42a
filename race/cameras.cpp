#include "race/cameras.h"

// Not yet built: nothing sets them.
Camera* MainCamera = nullptr;
Matrix ViewMatrix;
Vector ViewPosition;
