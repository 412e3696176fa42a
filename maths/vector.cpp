#include "maths/vector.h"

#include <cmath>

float VectorLength(const Vector* v)
{
    double x = v->x, y = v->y, z = v->z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

float NormaliseVector(Vector* v)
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

void SwapVectors(Vector* a, Vector* b)
{
    Vector kept = *a;
    *a = *b;
    *b = kept;
}

float ClosestPointOnLine(const Vector* a, const Vector* b, const Vector* p, Vector* out)
{
    Vector direction = SubtractVectors(*b, *a);
    float lengthSquared = DotProduct(direction, direction);
    float t = 0.0f;
    if (lengthSquared > 0.0f)
    {
        t = -DotProduct(direction, SubtractVectors(*a, *p)) / lengthSquared;
        // A direction so short that its square is denormal can still overflow t.
        if (!std::isfinite(t))
        {
            t = 0.0f;
        }
    }
    *out = AddVectors(*a, ScaleVector(direction, t));
    return t;
}
