// Drawing of the menus and their boxes.
#pragma once

// A translucent framed box from the border pieces of the sprite page; position and size in
// pixels (callers scale their 640x480 layout), style 0 to 2, variant -1 for the default.
void DrawFramedBox(float x, float y, float width, float height, int style, int variant);
