#include "maths/vector.h"

#include <cmath>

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
