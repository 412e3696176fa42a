#include "maths/quaternion.h"

#include <bit>
#include <cmath>

void QuaternionToMatrix(const Quaternion* q, Matrix* out)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    SetMatrix(out, //
              1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w),
              2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w),
              2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y));
}

void MatrixToQuaternion(const Matrix* matrix, Quaternion* out)
{
    struct Elements
    {
        float e[3][3];
    };
    const Elements elements = std::bit_cast<Elements>(*matrix);
    const auto& m = elements.e;
    float q[4]; // x, y, z, w
    float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q[3] = s * 0.5f;
        s = 0.5f / s;
        q[0] = (m[1][2] - m[2][1]) * s;
        q[1] = (m[2][0] - m[0][2]) * s;
        q[2] = (m[0][1] - m[1][0]) * s;
    }
    else
    {
        // Starting from the largest diagonal element makes the radicand 2 m[i][i] - trace + 1,
        // at least 1 whenever the trace is not positive, so the root needs no guard.
        int i = 0;
        if (m[0][0] < m[1][1])
        {
            i = 1;
        }
        if (m[i][i] < m[2][2])
        {
            i = 2;
        }
        int j = (i + 1) % 3, k = (j + 1) % 3;
        float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
        q[i] = s * 0.5f;
        if (s != 0.0f)
        {
            s = 0.5f / s;
        }
        q[3] = (m[j][k] - m[k][j]) * s;
        q[j] = (m[i][j] + m[j][i]) * s;
        q[k] = (m[i][k] + m[k][i]) * s;
    }
    // A drifted matrix gives a quaternion off unit length, which would scale every vector
    // it turns.
    double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] +
                              double(q[3]) * q[3]);
    if (!(length > 0.0) || !std::isfinite(length))
    {
        *out = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    *out = {static_cast<float>(q[0] / length), static_cast<float>(q[1] / length),
            static_cast<float>(q[2] / length), static_cast<float>(q[3] / length)};
}

void RotateVectorByQuaternion(const Quaternion* q, const Vector* v, Vector* out)
{
    Vector axis = {q->x, q->y, q->z};
    Vector t = ScaleVector(CrossProduct(axis, *v), 2.0f);
    *out = AddVectors(AddVectors(*v, ScaleVector(t, q->w)), CrossProduct(axis, t));
}

void MakeQuaternionYPositive(Quaternion* q)
{
    if (q->y < 0.0f)
    {
        *q = {-q->x, -q->y, -q->z, -q->w};
    }
}

namespace
{
float DotQuaternions(const Quaternion* a, const Quaternion* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

Quaternion WeighQuaternions(const Quaternion* a, float wa, const Quaternion* b, float wb)
{
    return {wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z,
            wa * a->w + wb * b->w};
}
} // namespace

void AlignQuaternions(const Quaternion* a, Quaternion* b)
{
    if (DotQuaternions(a, b) < 0.0f)
    {
        *b = {-b->x, -b->y, -b->z, -b->w};
    }
}

void LerpQuaternion(const Quaternion* a, const Quaternion* b, float t, Quaternion* out)
{
    *out = WeighQuaternions(a, 1.0f - t, b, t);
}

namespace
{
// Beyond this the two are so nearly opposite that acos and sin w lose what separates them.
constexpr float NEARLY_OPPOSITE_DOT = -0.99f;

void SlerpByWeights(const Quaternion* a, const Quaternion* b, float dot, float t, Quaternion* out)
{
    float omega = std::acos(dot);
    float wa = 1.0f - t, wb = t;
    if (!(std::fabs(omega) < 0.01f))
    {
        float sinOmega = std::sin(omega);
        wa = std::sin((1.0f - t) * omega) / sinOmega;
        wb = std::sin(t * omega) / sinOmega;
    }
    *out = WeighQuaternions(a, wa, b, wb);
}
} // namespace

void SlerpQuaternion(const Quaternion* a, const Quaternion* b, float t, Quaternion* out)
{
    // Rounding can put the dot product of two unit quaternions just outside -1..1, where acos
    // has no value.
    float dot = DotQuaternions(a, b);
    if (dot > 1.0f)
    {
        dot = 1.0f;
    }
    else if (dot < -1.0f)
    {
        dot = -1.0f;
    }
    if (!(dot < NEARLY_OPPOSITE_DOT))
    {
        SlerpByWeights(a, b, dot, t, out);
        return;
    }
    // Nearly opposite, the weights divide by a sin w near 0 and a + b cancels to nothing. Go
    // by the midpoint of the arc instead, in two quarter turns that are well conditioned. When
    // a + b is only rounding there is no arc to follow: any perpendicular of a will do.
    Quaternion mid = WeighQuaternions(a, 1.0f, b, 1.0f);
    float midLength = std::sqrt(DotQuaternions(&mid, &mid));
    if (midLength > 1e-4f)
    {
        float scale = 1.0f / midLength;
        mid = {mid.x * scale, mid.y * scale, mid.z * scale, mid.w * scale};
    }
    else
    {
        mid = {-a->y, a->x, -a->w, a->z};
    }
    if (t <= 0.5f)
    {
        SlerpByWeights(a, &mid, DotQuaternions(a, &mid), 2.0f * t, out);
    }
    else
    {
        SlerpByWeights(&mid, b, DotQuaternions(&mid, b), 2.0f * t - 1.0f, out);
    }
}
