// The bounded little-endian reader every binary loader reads through: a read past the end fails
// and leaves the value untouched, and once one read has failed every later one fails too, so a
// loader may read a whole record and test Ok() once.
#pragma once
#include "maths/vector.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct ByteReader
{
    const uint8_t* data;
    size_t size;
    size_t at;
    bool failed;

    ByteReader(const void* bytes, size_t count)
        : data(static_cast<const uint8_t*>(bytes)), size(bytes ? count : 0), at(0), failed(false)
    {
    }

    bool Ok() const
    {
        return !failed;
    }

    size_t Remaining() const
    {
        return failed ? 0 : size - at;
    }

    // Moves to an absolute offset, which may be the end but not past it.
    bool Seek(size_t offset)
    {
        if (failed || offset > size)
        {
            failed = true;
            return false;
        }
        at = offset;
        return true;
    }

    bool Skip(size_t count)
    {
        return Take(count) != nullptr;
    }

    // The next count bytes, or none when fewer remain.
    const uint8_t* Take(size_t count)
    {
        if (failed || count > size - at)
        {
            failed = true;
            return nullptr;
        }
        const uint8_t* p = data + at;
        at += count;
        return p;
    }

    bool U8(uint8_t* out)
    {
        const uint8_t* p = Take(1);
        if (p)
        {
            *out = p[0];
        }
        return p != nullptr;
    }

    bool U16(uint16_t* out)
    {
        const uint8_t* p = Take(2);
        if (p)
        {
            *out = static_cast<uint16_t>(p[0] | (p[1] << 8));
        }
        return p != nullptr;
    }

    bool U32(uint32_t* out)
    {
        const uint8_t* p = Take(4);
        if (p)
        {
            *out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
        return p != nullptr;
    }

    bool I32(int32_t* out)
    {
        uint32_t u;
        if (!U32(&u))
        {
            return false;
        }
        *out = static_cast<int32_t>(u);
        return true;
    }

    // A float's bits as stored, finite or not.
    bool F32(float* out)
    {
        uint32_t bits;
        if (!U32(&bits))
        {
            return false;
        }
        memcpy(out, &bits, sizeof(bits));
        return true;
    }

    // A float that must be finite. A NaN or infinity is refused without failing the reader, so
    // the loader decides whether the record, or the whole file, is lost.
    bool FiniteF32(float* out)
    {
        return F32(out) && std::isfinite(*out);
    }

    bool FiniteVector(Vector* out)
    {
        return FiniteF32(&out->x) && FiniteF32(&out->y) && FiniteF32(&out->z);
    }
};
