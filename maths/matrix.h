// 3x3 matrices under the row-vector convention: a local vector v goes to its parent frame as
// v x M = v.x * right + v.y * up + v.z * look, so the rows are the frame's axes and the
// inverse of a rotation is its transpose. Element [r][c] is row r, component c.
//
// Every output may be one of the inputs: results are built aside and stored at the end.
#pragma once
#include "maths/vector.h"

struct Matrix
{
    Vector right;
    Vector up;
    Vector look;
};

void SetMatrix(Matrix* out, float m00, float m01, float m02, float m10, float m11, float m12,
               float m20, float m21, float m22);
void CopyMatrix(const Matrix* source, Matrix* destination);
void SetIdentityMatrix(Matrix* m);
void ZeroMatrix(Matrix* m);
void TransposeMatrix(const Matrix* source, Matrix* destination);

// The vector products run for every sphere, wheel and contact of a step: inline, so a caller
// in another file does not pay a call for a few multiplies.

// out = v x M: a direction of the matrix's frame taken to its parent's axes.
inline void MulVectorMatrix(const Vector* v, const Matrix* m, Vector* out)
{
    *out = {v->x * m->right.x + v->y * m->up.x + v->z * m->look.x,
            v->x * m->right.y + v->y * m->up.y + v->z * m->look.y,
            v->x * m->right.z + v->y * m->up.z + v->z * m->look.z};
}
inline void RotateVector(const Matrix* m, const Vector* v, Vector* out)
{
    MulVectorMatrix(v, m, out);
}
// out = M x v (each row dotted with v): a parent direction taken into the matrix's frame.
inline void MulMatrixVector(const Matrix* m, const Vector* v, Vector* out)
{
    *out = {DotProduct(m->right, *v), DotProduct(m->up, *v), DotProduct(m->look, *v)};
}
inline void InverseRotateVector(const Matrix* m, const Vector* v, Vector* out)
{
    MulMatrixVector(m, v, out);
}
// out = v x M + position.
inline void TransformPoint(const Matrix* m, const Vector* position, const Vector* v, Vector* out)
{
    Vector rotated;
    MulVectorMatrix(v, m, &rotated);
    *out = AddVectors(rotated, *position);
}

// out = b x a: orientation b of a child given in the frame a.
void RotateMatrix(const Matrix* a, const Matrix* b, Matrix* out);
// out = a x b.
void MulMatrix(const Matrix* a, const Matrix* b, Matrix* out);
// out = a x transpose(b).
void MulMatrixTransposed(const Matrix* a, const Matrix* b, Matrix* out);
// out = transpose(a) x b.
void MulTransposedMatrix(const Matrix* a, const Matrix* b, Matrix* out);
// out = [v]x x m, [v]x being the cross-product matrix with rows (0, -v.z, v.y),
// (v.z, 0, -v.x), (-v.y, v.x, 0).
void MulSkewMatrix(const Vector* v, const Matrix* m, Matrix* out);
// out = m x [v]x: each row of m crossed with v.
void MulMatrixSkew(const Matrix* m, const Vector* v, Matrix* out);

// Replaces m by its inverse. A singular m (also one singular up to rounding, whose pivot is
// within a few float steps of its row's scale), or one whose inverse does not fit in a float,
// becomes the zero matrix.
void InvertMatrix(Matrix* m);
