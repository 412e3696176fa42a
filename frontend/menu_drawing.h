// Drawing of the menus and their boxes.
#pragma once

// A framed box from the border pieces of the sprite page; position and size in pixels (callers
// scale their 640x480 layout), style 0 to 2. Variant 0 fills it with translucent dark grey,
// variant 1 with the sprite page's fill cell, and the default, -1, leaves it unfilled.
void DrawFramedBox(float x, float y, float width, float height, int style, int variant);
