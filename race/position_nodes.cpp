#include "race/position_nodes.h"

#include "shell/placeholder_calls.h"

// Not yet built.
void LoadPositionNodes(const char*)
{
    NotePlaceholderCall("LoadPositionNodes");
}

void FreePositionNodes()
{
    NotePlaceholderCall("FreePositionNodes");
}
