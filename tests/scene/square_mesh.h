// The square the model and world tests load and draw: vertices 0-3 a 100-unit square at y = 0,
// vertex 4 a point 20 above its middle, and polygons over them whose corners each carry their
// own colour and texture place, so a test can tell which corner went where. The model file's
// and the world file's records are laid out alike; each fixture names its own.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

template <typename Vertex> std::vector<Vertex> SquareMeshVertices()
{
    return {{{0, 0, 0}, {0, -1, 0}},
            {{0, 0, 100}, {0, -1, 0}},
            {{100, 0, 100}, {0, -1, 0}},
            {{100, 0, 0}, {0, -1, 0}},
            {{50, -20, 50}, {0, -1, 0}}};
}

// A polygon of the given corners over vertex numbers, corner k coloured colour + k.
template <typename Poly>
Poly SquareMeshPoly(int16_t flags, int16_t page, std::initializer_list<int16_t> index,
                    uint32_t colour)
{
    Poly p{};
    p.flags = flags;
    p.page = page;
    int k = 0;
    for (int16_t i : index)
    {
        p.index[k] = i;
        p.colour[k] = colour + static_cast<uint32_t>(k);
        p.u[k] = 0.1f * (k + 1);
        p.v[k] = 0.2f * (k + 1);
        ++k;
    }
    return p;
}
