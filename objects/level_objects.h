// Level object files and stars.
#pragma once
#include <cstdint>

// The number of star objects in a level's object file; 0 when the file is missing.
int32_t CountLevelStars(int32_t levelIndex);
// Creates the level's objects from its .fob file; a missing file creates none.
void LoadObjects(const char* path);
