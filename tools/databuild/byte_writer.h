// The little-endian writers the builder's encoders share: every file the loaders read stores
// integers low byte first and floats as their IEEE-754 bits.
#pragma once
#include "maths/vector.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline void PutU16(std::vector<uint8_t>* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline void PutFloat(std::vector<uint8_t>* out, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    PutU32(out, bits);
}

inline void PutVector(std::vector<uint8_t>* out, const Vector& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}
