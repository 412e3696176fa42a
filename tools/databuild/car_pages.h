// The texture page of a built-in car: its side picture, paint, glass, tyre, rim and wire mesh,
// each in a rectangle of the 256 x 256 page.
#pragma once
#include "render/bitmap_file.h"
#include "tools/databuild/car_design.h"

// A rectangle of the page in texture coordinates, kept a texel inside its painted area.
struct PageRect
{
    float u0, v0, u1, v1;
};

PageRect CarPageSide();
PageRect CarPagePaint();
PageRect CarPageGlass();
PageRect CarPageTyre();
PageRect CarPageRim();
PageRect CarPageMesh();

// The page painted at size x size (256, or 128 for its half-size file).
BitmapImage PaintCarPage(const CarDesign& design, int size);
