// The piano keyboard a level's road shows where its description has a keyboard stretch: the road
// over the keyboard's fixed rectangle (level/triggers.h) becomes one surface a white key, drawn
// with the key faces the lit keys use, and those faces are painted on the level's page.
#pragma once
#include "render/bitmap_file.h"
#include "tools/databuild/level_design.h"

#include <cstddef>
#include <vector>

// The road under the keys lies this far below the height the lit keys are drawn at, so that
// their light always lies in front of the keys it lights.
constexpr float KEYBOARD_LIGHT_GAP = 1.0f;

// 1 when the description has a keyboard stretch.
int LevelHasKeyboard(const LevelDesign* design);

// Cuts the keyboard's rectangle out of the road surfaces from first on and adds the keys where
// road was: each in the plane of the road under its middle, with that road's section, distance
// and light.
void AddKeyboardSurfaces(const LevelTheme& theme, size_t first, std::vector<LevelSurface>* out);

// Paints the white and black key faces on a picture of the keys' page (any size).
void PaintKeyFaces(BitmapImage* image);
