/*
 * Does 3 x 3 matrix arithmetic with right, up and look as the rows. Most products copy their
 * inputs into row and column arrays, compute there and convert the result back. Results are
 * complete before they are stored, so out may be one of the inputs. InvertMatrix works in place
 * and reports a singular matrix by zeroing it.
 */
#include "maths/matrix.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <utility>

namespace
{
// The elements by row and column, for the algorithms that index them.
struct MatrixElements
{
    // Row 0 is right, 1 is up and 2 is look.
    float e[3][3];
};

// The casts below rely on Matrix being nine floats without padding.
static_assert(sizeof(Matrix) == sizeof(MatrixElements));

// A pivot within this many times its row's scale of 0 is taken for 0.
constexpr float SINGULAR_PIVOT = 16.0f * FLT_EPSILON;

float Larger(float a, float b)
{
    return b > a ? b : a;
}

float RowMagnitude(const float (&row)[3])
{
    return Larger(std::fabs(row[0]), Larger(std::fabs(row[1]), std::fabs(row[2])));
}

MatrixElements ElementsOf(const Matrix* m)
{
    return std::bit_cast<MatrixElements>(*m);
}

Matrix MatrixOf(const MatrixElements& elements)
{
    return std::bit_cast<Matrix>(elements);
}

MatrixElements MultiplyElements(const MatrixElements& a, const MatrixElements& b)
{
    MatrixElements out;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            out.e[r][c] = a.e[r][0] * b.e[0][c] + a.e[r][1] * b.e[1][c] + a.e[r][2] * b.e[2][c];
        }
    }
    return out;
}

MatrixElements TransposeElements(const MatrixElements& m)
{
    MatrixElements out;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            out.e[r][c] = m.e[c][r];
        }
    }
    return out;
}

// Multiplying this by a column w gives the cross product v x w: v = (0, 0, 1) turns (1, 0, 0) into
// (0, 1, 0).
MatrixElements SkewElements(const Vector* v)
{
    return {{{0.0f, -v->z, v->y}, {v->z, 0.0f, -v->x}, {-v->y, v->x, 0.0f}}};
}
} // namespace

void SetMatrix(Matrix* out, float m00, float m01, float m02, float m10, float m11, float m12,
               float m20, float m21, float m22)
{
    *out = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
}

void CopyMatrix(const Matrix* source, Matrix* destination)
{
    *destination = *source;
}

void SetIdentityMatrix(Matrix* m)
{
    *m = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

void ZeroMatrix(Matrix* m)
{
    *m = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

void TransposeMatrix(const Matrix* source, Matrix* destination)
{
    *destination = MatrixOf(TransposeElements(ElementsOf(source)));
}

// The product is b times a, the reverse of MulMatrix: each row of b is carried through a.
void RotateMatrix(const Matrix* a, const Matrix* b, Matrix* out)
{
    *out = MatrixOf(MultiplyElements(ElementsOf(b), ElementsOf(a)));
}

void MulMatrix(const Matrix* a, const Matrix* b, Matrix* out)
{
    *out = MatrixOf(MultiplyElements(ElementsOf(a), ElementsOf(b)));
}

// Entry (r, c) is the dot product of row r of a and row c of b.
void MulMatrixTransposed(const Matrix* a, const Matrix* b, Matrix* out)
{
    *out = MatrixOf(MultiplyElements(ElementsOf(a), TransposeElements(ElementsOf(b))));
}

void MulTransposedMatrix(const Matrix* a, const Matrix* b, Matrix* out)
{
    *out = MatrixOf(MultiplyElements(TransposeElements(ElementsOf(a)), ElementsOf(b)));
}

// Each column of the result is v crossed with that column of m.
void MulSkewMatrix(const Vector* v, const Matrix* m, Matrix* out)
{
    *out = MatrixOf(MultiplyElements(SkewElements(v), ElementsOf(m)));
}

// A row times the skew matrix of v equals that row crossed with v, so the skew matrix needn't be
// built.
void MulMatrixSkew(const Matrix* m, const Vector* v, Matrix* out)
{
    *out = {CrossProduct(m->right, *v), CrossProduct(m->up, *v), CrossProduct(m->look, *v)};
}

// Gauss-Jordan elimination with partial pivoting; on ties the earlier row stays the pivot.
void InvertMatrix(Matrix* m)
{
    // Both matrices get the same row operations; once work has become the identity, inverse holds
    // the answer.
    MatrixElements work = ElementsOf(m);
    MatrixElements inverse = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    // The largest magnitude each row of the work has held: the rounding in a pivot is a few
    // float steps of it, so a pivot no larger is a singular matrix's exact 0 rounded.
    float rowScale[3];
    for (int r = 0; r < 3; ++r)
    {
        rowScale[r] = RowMagnitude(work.e[r]);
    }
    for (int i = 0; i < 3; ++i)
    {
        int pivotRow = i;
        // Rows above i have already served as pivots and must stay put.
        for (int r = i + 1; r < 3; ++r)
        {
            if (std::fabs(work.e[r][i]) > std::fabs(work.e[pivotRow][i]))
            {
                pivotRow = r;
            }
        }
        if (pivotRow != i)
        {
            std::swap(work.e[i], work.e[pivotRow]);
            std::swap(inverse.e[i], inverse.e[pivotRow]);
            // The scale must travel with its row, as the pivot test reads it by position.
            std::swap(rowScale[i], rowScale[pivotRow]);
        }
        float pivot = work.e[i][i];
        // The factor is about 0.0000019, so a row that has held 100 needs a pivot above about
        // 0.00019. The negated test also catches a NaN pivot, and a zero row fails as 0 is not
        // above 0.
        if (!(std::fabs(pivot) > rowScale[i] * SINGULAR_PIVOT))
        {
            ZeroMatrix(m);
            return;
        }
        for (int c = 0; c < 3; ++c)
        {
            // Needs the saved pivot, because this loop turns work.e[i][i] into 1.
            work.e[i][c] /= pivot;
            inverse.e[i][c] /= pivot;
        }
        for (int r = 0; r < 3; ++r)
        {
            if (r == i)
            {
                continue;
            }
            // Copied first, since the loop overwrites this element when c reaches i.
            float factor = work.e[r][i];
            for (int c = 0; c < 3; ++c)
            {
                work.e[r][c] -= factor * work.e[i][c];
                inverse.e[r][c] -= factor * inverse.e[i][c];
            }
            // The scale only grows, so a row that cancels from 100 down to rounding noise is still
            // judged against 100.
            rowScale[r] = Larger(rowScale[r], RowMagnitude(work.e[r]));
        }
    }
    // A pivot near the bottom of the float range gives infinities; that is singular too.
    for (const auto& row : inverse.e)
    {
        for (float value : row)
        {
            if (!std::isfinite(value))
            {
                ZeroMatrix(m);
                return;
            }
        }
    }
    *m = MatrixOf(inverse);
}
