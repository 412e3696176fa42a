// Small dense linear algebra in fixed 32-entry storage: the conjugate-gradient solver of the
// contact impulses and a Gaussian elimination with pivoting. Nothing here allocates.
#pragma once
#include <cstdint>

constexpr int DENSE_MAX = 32;

// Only the top-left rows x columns block is meaningful.
struct DenseMatrix
{
    float m[DENSE_MAX][DENSE_MAX];
    int32_t rows;
    int32_t columns;
};

struct DenseVector
{
    float v[DENSE_MAX];
    int32_t count;
};

// Counts outside 0..DENSE_MAX are treated as the nearest bound, so no call can overrun.
void ZeroDenseMatrix(DenseMatrix* matrix);
void ZeroDenseVector(DenseVector* vector);
void CopyDenseVector(const DenseVector* source, DenseVector* destination);
// out[i] = sum over j of m[i][j] v[j] for every row; nothing is written unless the matrix's
// column count equals the vector's count.
void MulDenseMatrixVector(const DenseMatrix* matrix, const DenseVector* vector, float* out);
// Over a's count.
float DotDenseVectors(const DenseVector* a, const DenseVector* b);
// out[i] = a[i] + x b[i] over a's count; out may be a or b and keeps its own count.
void AddScaledDenseVector(const DenseVector* a, float x, const DenseVector* b, DenseVector* out);

// Solves A x = b for a symmetric positive definite A, stopping once the residual norm is
// within tolerance, after iterationLimit iterations, or when the search direction has no
// curvature left. residual is the norm minus the tolerance at the last check (0 or less
// means converged) and iterations the number of steps taken.
// Returns 0 when the solve failed: sizes that do not match, a tolerance that is not finite,
// or numbers that are no longer finite. Then x is all 0 and residual is FLT_MAX, so a caller that
// judges by the residual alone discards it too.
int SolveConjugateGradient(const DenseMatrix* a, const DenseVector* b, float tolerance,
                           int iterationLimit, DenseVector* x, float* residual, int* iterations);

// Gaussian elimination of the square system A x = b; A and b are destroyed. The pivot row is
// the one with the largest remaining right-hand side, the pivot column the largest entry of
// that row, with a search of the whole remaining block when that entry is below
// pivotThreshold. Elimination stops at a right-hand side below rhsThreshold or when no pivot
// reaches pivotThreshold. rowPermutation and columnPermutation hold n ints each, work is
// scratch. Returns the rank reached; unknowns beyond it are 0 in solution. A b whose count is
// not A's size gives rank 0 and a solution of zeros.
int SolveLinearSystem(DenseMatrix* a, DenseVector* b, float rhsThreshold, float pivotThreshold,
                      int* rowPermutation, int* columnPermutation, DenseVector* work,
                      DenseVector* solution);
