// Comparisons of maths records with a tolerance, naming the component that differs.
#pragma once
#include "maths/matrix.h"
#include "maths/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Declared ahead of the comparisons, whose failure messages stream their records through these
// operators.
inline std::ostream& operator<<(std::ostream& os, const Vector& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline std::ostream& operator<<(std::ostream& os, const Matrix& m)
{
    return os << "[" << m.right << " " << m.up << " " << m.look << "]";
}

inline std::ostream& operator<<(std::ostream& os, const Quaternion& q)
{
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

// The tolerance applies to each component by itself and is inclusive: with 0.5, a difference of
// exactly 0.5 passes. A NaN fails whatever the tolerance, and so do two equal infinities, since
// their difference is NaN.
inline ::testing::AssertionResult VectorsNear(const Vector& actual, const Vector& expected,
                                              float tolerance)
{
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

inline ::testing::AssertionResult MatricesNear(const Matrix& actual, const Matrix& expected,
                                               float tolerance)
{
    // Only the truth of each row's result is used here; its message is dropped, and the failure
    // below prints both whole matrices instead.
    if (VectorsNear(actual.right, expected.right, tolerance) &&
        VectorsNear(actual.up, expected.up, tolerance) &&
        VectorsNear(actual.look, expected.look, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

// Compares components, not rotations: q and -q turn a body the same way but count as different
// here, so the signs must agree.
inline ::testing::AssertionResult QuaternionsNear(const Quaternion& actual,
                                                  const Quaternion& expected, float tolerance)
{
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance &&
        std::fabs(actual.w - expected.w) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

inline bool IsFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const Matrix& m)
{
    return IsFinite(m.right) && IsFinite(m.up) && IsFinite(m.look);
}

// The scalar triple product of the rows: 1 for a pure rotation, -1 for a mirrored one, which
// IsOrthonormal alone cannot tell apart.
inline float Determinant(const Matrix& m)
{
    return DotProduct(m.right, CrossProduct(m.up, m.look));
}

// Rows of unit length, at right angles to each other.
inline ::testing::AssertionResult IsOrthonormal(const Matrix& m, float tolerance)
{
    Matrix product;
    // The diagonal of the product holds squared lengths, so the tolerance bounds the error of the
    // square: a length of 1.01 gives 1.0201, which is 0.0201 off.
    MulMatrixTransposed(&m, &m, &product);
    Matrix identity;
    SetIdentityMatrix(&identity);
    if (MatricesNear(product, identity, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << m << " is not orthonormal";
}
