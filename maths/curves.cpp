/*
 * Evaluates a curve through three points as a weighted sum whose weights add up to 1, fixed in
 * InterpolateQuadratic and derived from the given parameters in InterpolateLagrange.
 */
#include "maths/curves.h"

void InterpolateQuadratic(const Vector* a, const Vector* b, const Vector* c, float t, Vector* out)
{
    float t2 = t * t;
    // At t = 0.25 the weights are 0.375, 0.75 and -0.125.
    float wa = 2.0f * t2 - 3.0f * t + 1.0f;
    float wb = 4.0f * t - 4.0f * t2;
    float wc = 2.0f * t2 - t;
    *out = AddVectors(AddVectors(ScaleVector(*a, wa), ScaleVector(*b, wb)), ScaleVector(*c, wc));
}

void InterpolateLagrange(const Vector* p0, float t0, const Vector* p1, float t1, const Vector* p2,
                         float t2, float t, Vector* out)
{
    // Network states can carry equal times; a repeated parameter would divide by zero.
    const Vector* points[3] = {p0, p1, p2};
    float params[3] = {t0, t1, t2};
    int kept[3], count = 0;
    // The last point has no later rival, so at least one is kept.
    for (int i = 0; i < 3; ++i)
    {
        bool repeatedLater = false;
        for (int j = i + 1; j < 3; ++j)
        {
            repeatedLater = repeatedLater || params[j] == params[i];
        }
        if (!repeatedLater)
        {
            kept[count++] = i;
        }
    }
    Vector sum = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < count; ++a)
    {
        int i = kept[a];
        float weight = 1.0f;
        for (int b = 0; b < count; ++b)
        {
            int j = kept[b];
            if (j != i)
            {
                // Makes the weight 0 at every other kept parameter and 1 at its own. A single kept
                // point stays at weight 1 for any t.
                weight *= (t - params[j]) / (params[i] - params[j]);
            }
        }
        sum = AddVectors(sum, ScaleVector(*points[i], weight));
    }
    *out = sum;
}
