#include "race/camera_nodes.h"

#include "shell/placeholder_calls.h"

// Not yet built.
int LoadCameraNodes(FILE*)
{
    NotePlaceholderCall("LoadCameraNodes");
    return 0;
}
