#include "frontend/menu_drawing.h"

// Not yet built.
void DrawFramedBox(float, float, float, float, int, int) {}
