/*
 * Both functions only note that they were called; every level reports 0 stars and no object is
 * created.
 */
#include "objects/level_objects.h"

#include "shell/placeholder_calls.h"

// Not yet built.
int32_t CountLevelStars(int32_t)
{
    NotePlaceholderCall("CountLevelStars");
    return 0;
}

void LoadObjects(const char*)
{
    NotePlaceholderCall("LoadObjects");
}
