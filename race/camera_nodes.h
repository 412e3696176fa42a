// The level's camera nodes (.cam).
#pragma once
#include <cstdio>

// The number of nodes read from the open file, or -1 after a short read; the caller closes it.
int LoadCameraNodes(FILE* file);
