// Vectors: three floats, with the few operations every subsystem builds on.
#pragma once
#include <cmath>

struct Vector
{
    float x, y, z;
};

inline Vector AddVectors(const Vector& a, const Vector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vector SubtractVectors(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vector ScaleVector(const Vector& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

inline float DotProduct(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector CrossProduct(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Worked in double so that no finite vector overflows on the way.
inline float VectorLength(const Vector* v)
{
    double x = v->x, y = v->y, z = v->z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

// Scales v to unit length and returns its length before. A vector with no direction (zero,
// or not finite) becomes the zero vector and 0 is returned, so callers can test the result.
inline float NormaliseVector(Vector* v)
{
    double x = v->x, y = v->y, z = v->z;
    double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
    {
        *v = {0.0f, 0.0f, 0.0f};
        return 0.0f;
    }
    *v = {static_cast<float>(x / length), static_cast<float>(y / length),
          static_cast<float>(z / length)};
    return static_cast<float>(length);
}

void SwapVectors(Vector* a, Vector* b);

// The point of the line through a and b nearest to p, at a + t (b - a); returns t, not clamped
// to the segment. When a and b coincide the line has no direction: t is 0 and out is a.
float ClosestPointOnLine(const Vector* a, const Vector* b, const Vector* p, Vector* out);
