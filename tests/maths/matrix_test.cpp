/*
 * Pins down the conventions of the 3 by 3 matrix functions: which operand comes first, whether a
 * vector acts as a row or a column, and that outputs may share storage with inputs. Small integer
 * matrices allow exact comparison with products worked out by hand. The later tests turn to
 * InvertMatrix, which works in place and answers with a zero matrix when it finds no usable
 * inverse, and probe the border between singular and merely badly scaled.
 */
#include "maths/matrix.h"

#include "maths/rotation.h"
#include "support/maths_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Integer entries keep every product exact.
const Matrix A = {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}};
// The determinants are 1 for A and 7 for B, so both can serve in the inverse test as well. Their
// products differ with the order, which exposes swapped operands.
const Matrix B = {{2, 0, 1}, {1, 3, 0}, {0, 1, 1}};
const Vector V = {1, -2, 3};

TEST(Matrix, VectorProductsUseRowsAsFrameAxes)
{
    // v x A = 1 * right - 2 * up + 3 * look.
    const Vector rowProduct = {16, 18, -5};
    // A x v: each row dotted with v.
    const Vector columnProduct = {6, 10, -7};
    // The first component of the row product is 1 * 1 - 2 * 0 + 3 * 5 = 16; that of the column
    // product is 1 * 1 - 2 * 2 + 3 * 3 = 6. A mix-up of the two conventions cannot pass.
    Vector out;
    RotateVector(&A, &V, &out);
    EXPECT_TRUE(VectorsNear(out, rowProduct, 0.0f));
    MulVectorMatrix(&V, &A, &out);
    EXPECT_TRUE(VectorsNear(out, rowProduct, 0.0f));
    InverseRotateVector(&A, &V, &out);
    EXPECT_TRUE(VectorsNear(out, columnProduct, 0.0f));
    MulMatrixVector(&A, &V, &out);
    EXPECT_TRUE(VectorsNear(out, columnProduct, 0.0f));
    const Vector position = {100, 200, 300};
    TransformPoint(&A, &position, &V, &out);
    // The rotated vector (16, 18, -5) is added to the position.
    EXPECT_TRUE(VectorsNear(out, {116, 218, 295}, 0.0f));
}

TEST(Matrix, ProductsTakeTheirOperandsInTheOrderOfTheirNames)
{
    const Matrix ab = {{4, 9, 4}, {1, 7, 4}, {16, 18, 5}};
    const Matrix ba = {{7, 10, 6}, {1, 5, 15}, {5, 7, 4}};
    Matrix out;
    MulMatrix(&A, &B, &out);
    EXPECT_TRUE(MatricesNear(out, ab, 0.0f));
    MulMatrix(&B, &A, &out);
    EXPECT_TRUE(MatricesNear(out, ba, 0.0f));
    // The child orientation comes first.
    RotateMatrix(&A, &B, &out);
    // RotateMatrix given A and B yields B x A, the reverse of MulMatrix with the same arguments.
    EXPECT_TRUE(MatricesNear(out, ba, 0.0f));

    Matrix at, bt, expected;
    TransposeMatrix(&A, &at);
    TransposeMatrix(&B, &bt);
    EXPECT_TRUE(MatricesNear(at, {{1, 0, 5}, {2, 1, 6}, {3, 4, 0}}, 0.0f));
    // The combined functions are compared with an explicit transpose followed by a plain product:
    // A times B transposed here, A transposed times B below.
    MulMatrix(&A, &bt, &expected);
    MulMatrixTransposed(&A, &B, &out);
    EXPECT_TRUE(MatricesNear(out, expected, 0.0f));
    MulMatrix(&at, &B, &expected);
    MulTransposedMatrix(&A, &B, &out);
    EXPECT_TRUE(MatricesNear(out, expected, 0.0f));
}

TEST(Matrix, SkewProductsCrossWithTheVector)
{
    const Matrix skew = {{0, -V.z, V.y}, {V.z, 0, -V.x}, {-V.y, V.x, 0}};
    Matrix out, expected;
    MulSkewMatrix(&V, &A, &out);
    MulMatrix(&skew, &A, &expected);
    EXPECT_TRUE(MatricesNear(out, expected, 0.0f));
    MulMatrixSkew(&A, &V, &out);
    MulMatrix(&A, &skew, &expected);
    EXPECT_TRUE(MatricesNear(out, expected, 0.0f));
    // Multiplying by the skew matrix on the right crosses each row of A with V, in that order. For
    // the up row, (0, 1, 4) x (1, -2, 3) = (11, 4, -1).
    EXPECT_TRUE(VectorsNear(out.up, CrossProduct(A.up, V), 0.0f));
    // [v]x applied to w is v x w.
    const Vector w = {4, 5, -6};
    Vector applied;
    MulMatrixVector(&skew, &w, &applied);
    EXPECT_TRUE(VectorsNear(applied, CrossProduct(V, w), 0.0f));
}

// Each product is run with its output in place of an input; the result must not change.
struct AliasCase
{
    const char* name;
    void (*product)(const Matrix*, const Matrix*, Matrix*);
};

const AliasCase AliasCases[] = {
    {"MulMatrix", MulMatrix},
    {"RotateMatrix", RotateMatrix},
    {"MulMatrixTransposed", MulMatrixTransposed},
    {"MulTransposedMatrix", MulTransposedMatrix},
};

TEST(Matrix, ProductsMayWriteOverAnInput)
{
    for (const AliasCase& c : AliasCases)
    {
        SCOPED_TRACE(c.name);
        Matrix expected;
        c.product(&A, &B, &expected);
        // Output over the left operand comes first, then over the right one. A product that stored
        // an entry before it had finished reading its inputs would fail at least one of them.
        Matrix first = A;
        c.product(&first, &B, &first);
        EXPECT_TRUE(MatricesNear(first, expected, 0.0f));
        Matrix second = B;
        c.product(&A, &second, &second);
        EXPECT_TRUE(MatricesNear(second, expected, 0.0f));
    }
    Matrix m = A;
    // In place, each pair of entries has to be swapped; writing the 0 over the 2 first would lose
    // the 2.
    TransposeMatrix(&m, &m);
    EXPECT_TRUE(MatricesNear(m, {{1, 0, 5}, {2, 1, 6}, {3, 4, 0}}, 0.0f));
    Vector v = V;
    RotateVector(&A, &v, &v);
    EXPECT_TRUE(VectorsNear(v, {16, 18, -5}, 0.0f));
    v = V;
    InverseRotateVector(&A, &v, &v);
    EXPECT_TRUE(VectorsNear(v, {6, 10, -7}, 0.0f));
}

TEST(Matrix, InverseTimesMatrixIsIdentity)
{
    const Matrix cases[] = {
        A,
        B,
        // Zero on the diagonal: only row exchanges reach a pivot.
        {{0, 2, 1}, {3, 0, 0}, {0, 1, 4}},
        {{0.001f, 5, 0}, {2, 0.5f, 1}, {0, 3, 7}},
    };
    Matrix identity;
    SetIdentityMatrix(&identity);
    for (const Matrix& m : cases)
    {
        SCOPED_TRACE(::testing::Message() << m);
        Matrix inverse = m, product;
        InvertMatrix(&inverse);
        MulMatrix(&m, &inverse, &product);
        EXPECT_TRUE(MatricesNear(product, identity, 1e-5f));
        // Both orders are checked, since rounding can leave a good inverse on one side and a
        // poorer one on the other.
        MulMatrix(&inverse, &m, &product);
        EXPECT_TRUE(MatricesNear(product, identity, 1e-5f));
    }
}

TEST(Matrix, PermutationInvertsToItsTranspose)
{
    // The first and last are their own inverses, and the middle two are inverses of each other.
    // With entries of just 0 and 1 nothing is rounded, so the match must be exact.
    const Matrix permutations[] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Matrix& p : permutations)
    {
        SCOPED_TRACE(::testing::Message() << p);
        Matrix inverse = p, transpose;
        InvertMatrix(&inverse);
        TransposeMatrix(&p, &transpose);
        EXPECT_TRUE(MatricesNear(inverse, transpose, 0.0f));
    }
}

TEST(Matrix, SingularOrUnrepresentableInverseIsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the third case the last row is twice the first plus three times the second. In the
    // fourth, 1 / 1e-39 exceeds the largest float, about 3.4e38.
    const Matrix cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {2, 3, 0}},
        // A pivot so small that its reciprocal overflows.
        {{1e-39f, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    Matrix zero;
    ZeroMatrix(&zero);
    for (const Matrix& m : cases)
    {
        SCOPED_TRACE(::testing::Message() << m);
        Matrix inverse = m;
        InvertMatrix(&inverse);
        EXPECT_TRUE(MatricesNear(inverse, zero, 0.0f));
    }
}
TEST(Matrix, SingularUpToRoundingInvertsToZero)
{
    // Exactly singular, but elimination in floats leaves a last pivot of rounding only.
    const Matrix cases[] = {
        {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
        {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}},
        // The third row the sum of the first two.
        {{1.7f, -0.3f, 2.9f}, {0.45f, 3.1f, -1.2f}, {1.7f + 0.45f, -0.3f + 3.1f, 2.9f - 1.2f}},
        {{1e6f, 2e6f, 3e6f}, {4e6f, 5e6f, 6e6f}, {7e6f, 8e6f, 9e6f}},
    };
    Matrix zero;
    ZeroMatrix(&zero);
    for (const Matrix& m : cases)
    {
        SCOPED_TRACE(::testing::Message() << m);
        Matrix inverse = m;
        InvertMatrix(&inverse);
        EXPECT_TRUE(MatricesNear(inverse, zero, 0.0f));
    }
}

TEST(Matrix, WidelyScaledMatricesStillInvert)
{
    // The threshold follows each row's scale, so a small row is not taken for a singular one.
    Matrix rotation;
    BuildAxisRotation(0.6f, 0, 0.8f, 0.9f, &rotation);
    Matrix scaledRows = rotation;
    scaledRows.right = ScaleVector(scaledRows.right, 1e-5f);
    scaledRows.look = ScaleVector(scaledRows.look, 1e5f);
    // The determinant of the second case is 3e-60, which is zero as a float, so a test on the
    // determinant would wrongly refuse it. That of the last case is -0.003.
    const Matrix cases[] = {
        {{1e7f, 0, 0}, {0, 1, 0}, {0, 0, 1e-7f}},
        {{1e-20f, 2e-20f, 0}, {0, 1e-20f, 0}, {0, 0, 3e-20f}},
        scaledRows,
        // Nearly singular, but not within rounding of it.
        {{1, 2, 3}, {4, 5, 6}, {7, 8, 9.001f}},
    };
    Matrix identity;
    SetIdentityMatrix(&identity);
    for (const Matrix& m : cases)
    {
        SCOPED_TRACE(::testing::Message() << m);
        Matrix inverse = m, product;
        InvertMatrix(&inverse);
        // This way round the row scales cancel term by term.
        MulMatrix(&inverse, &m, &product);
        // The tolerance is wider than in the plain inverse test because a nearly singular matrix
        // magnifies rounding.
        EXPECT_TRUE(MatricesNear(product, identity, 2e-3f));
    }
}
} // namespace
