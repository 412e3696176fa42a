#include "shell/colour_table.h"

#include <new>

uint16_t* ColourTable = nullptr;

namespace
{
// The sepia ramp at brightness L in 0..1: a quadratic through three tones, in 8-bit channels,
// packed as a 15-bit colour.
uint16_t SepiaColour(float L)
{
    // Lagrange weights of the nodes 0, 0.37 and 1.
    float w0 = (L - 0.37f) * (L - 1.0f) / 0.37f;
    float w1 = (L - 1.0f) * L / -0.2331f;
    float w2 = (L - 0.37f) * L / 0.63f;
    float blue = w0 * 4.0f + w1 * 36.0f + w2 * 203.0f;
    float green = w0 * 12.0f + w1 * 100.0f + w2 * 244.0f;
    float red = w0 * 22.0f + w1 * 141.0f + w2 * 254.0f;
    int r = static_cast<int>(red) >> 3;
    int g = static_cast<int>(green) >> 3;
    int b = static_cast<int>(blue) >> 3;
    return static_cast<uint16_t>(r << 10 | g << 5 | b);
}
} // namespace

void BuildColourTable()
{
    if (!ColourTable)
    {
        ColourTable = new (std::nothrow) uint16_t[COLOUR_TABLE_SIZE];
        if (!ColourTable)
        {
            return;
        }
    }
    int index = 0;
    for (int r = 0; r < 32; ++r)
    {
        for (int g = 0; g < 32; ++g)
        {
            for (int b = 0; b < 32; ++b)
            {
                float L = (0.299f * r + 0.587f * g + 0.114f * b) / 32.0f;
                ColourTable[index++] = SepiaColour(L);
            }
        }
    }
}

void FreeColourTable()
{
    delete[] ColourTable;
    ColourTable = nullptr;
}
