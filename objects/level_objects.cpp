#include "objects/level_objects.h"

// Not yet built.
int32_t CountLevelStars(int32_t)
{
    return 0;
}
