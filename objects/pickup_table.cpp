/*
 * Both functions only note that they were called; no pickup is touched.
 */
#include "objects/pickups.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void InitPickups()
{
    NotePlaceholderCall("InitPickups");
}

void FreeAllPickups()
{
    NotePlaceholderCall("FreeAllPickups");
}
