#include "shell/wrap_float.h"

#include <cmath>

namespace
{
// The exact remainder, for values so far out that one step in floats cannot land inside, and
// for ranges whose width overflows a float.
float WrapExactly(float value, float lo, float hi)
{
    double range = static_cast<double>(hi) - static_cast<double>(lo);
    double offset = std::fmod(static_cast<double>(value) - static_cast<double>(lo), range);
    if (offset < 0.0)
    {
        offset += range;
    }
    float wrapped = static_cast<float>(static_cast<double>(lo) + offset);
    // Rounding to float may step just past a bound.
    return wrapped < lo ? lo : (wrapped > hi ? hi : wrapped);
}
} // namespace

float WrapFloat(float* p, float lo, float hi)
{
    float value = *p;
    if (!std::isfinite(value) || !std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
    {
        return value;
    }
    if (value >= lo && value <= hi)
    {
        return value;
    }
    float range = hi - lo;
    float wrapped = value;
    if (std::isfinite(range))
    {
        if (lo > value)
        {
            wrapped = value + range * (std::trunc((lo - value) / range) + 1.0f);
        }
        else
        {
            wrapped = value - range * (std::trunc((value - hi) / range) + 1.0f);
        }
    }
    if (!(wrapped >= lo && wrapped <= hi))
    {
        wrapped = WrapExactly(value, lo, hi);
    }
    *p = wrapped;
    return wrapped;
}
