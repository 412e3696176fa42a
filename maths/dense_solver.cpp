/*
 * Provides two solvers for small systems and the vector helpers under the first.
 * SolveConjugateGradient improves x step by step with the helpers, keeps its work vectors local
 * and leaves the matrix intact. SolveLinearSystem eliminates in place in the caller's arrays,
 * tracks its row and column swaps and puts the unknowns back in order at the end. The helpers
 * clamp bad counts, while the solvers refuse a matrix of the wrong size.
 */
#include "maths/dense_solver.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace
{
// -3 becomes 0 and 40 becomes 32.
int Bounded(int32_t count)
{
    return count < 0 ? 0 : (count > DENSE_MAX ? DENSE_MAX : count);
}

// Tests n as well as the matrix, since n comes from a caller's count. A size of 0 passes, so
// SolveLinearSystem rules it out separately.
int IsSquareOf(const DenseMatrix* a, int n)
{
    return n >= 0 && n <= DENSE_MAX && a->rows == n && a->columns == n;
}

// x->count must be set before this call, because it decides how many entries are cleared.
int FailConjugateGradient(DenseVector* x, float* residual, int iterations, int* iterationsOut)
{
    ZeroDenseVector(x);
    *residual = FLT_MAX;
    *iterationsOut = iterations;
    return 0;
}
} // namespace

void ZeroDenseMatrix(DenseMatrix* matrix)
{
    int rows = Bounded(matrix->rows), columns = Bounded(matrix->columns);
    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < columns; ++j)
        {
            matrix->m[i][j] = 0.0f;
        }
    }
}

void ZeroDenseVector(DenseVector* vector)
{
    int count = Bounded(vector->count);
    for (int i = 0; i < count; ++i)
    {
        vector->v[i] = 0.0f;
    }
}

void CopyDenseVector(const DenseVector* source, DenseVector* destination)
{
    int count = Bounded(source->count);
    destination->count = count;
    for (int i = 0; i < count; ++i)
    {
        destination->v[i] = source->v[i];
    }
}

void MulDenseMatrixVector(const DenseMatrix* matrix, const DenseVector* vector, float* out)
{
    if (matrix->columns != vector->count)
    {
        return;
    }
    int rows = Bounded(matrix->rows), columns = Bounded(matrix->columns);
    for (int i = 0; i < rows; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < columns; ++j)
        {
            sum += matrix->m[i][j] * vector->v[j];
        }
        // Written while later rows still read the vector, so out must not be the vector's own
        // storage.
        out[i] = sum;
    }
}

float DotDenseVectors(const DenseVector* a, const DenseVector* b)
{
    // b's count isn't consulted; b must hold at least as many entries as a.
    int count = Bounded(a->count);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        sum += a->v[i] * b->v[i];
    }
    return sum;
}

void AddScaledDenseVector(const DenseVector* a, float x, const DenseVector* b, DenseVector* out)
{
    int count = Bounded(a->count);
    for (int i = 0; i < count; ++i)
    {
        out->v[i] = a->v[i] + x * b->v[i];
    }
}

int SolveConjugateGradient(const DenseMatrix* a, const DenseVector* b, float tolerance,
                           int iterationLimit, DenseVector* x, float* residual, int* iterations)
{
    int n = b->count;
    // Set before the checks so that a refused solve still clears x over the right length.
    x->count = Bounded(n);
    // A tolerance that is not a number would make every residual NaN, never converged and
    // never failed.
    if (!IsSquareOf(a, n) || !std::isfinite(tolerance))
    {
        return FailConjugateGradient(x, residual, 0, iterations);
    }
    // Local work vectors: a solve leaves nothing behind for the next one.
    DenseVector r, p, q;
    q.count = n;
    ZeroDenseVector(x);
    // x starts at 0, so the residual b - A x is b itself, and it also serves as the first search
    // direction.
    CopyDenseVector(b, &p);
    CopyDenseVector(b, &r);
    int done = 0;
    float rr = 0.0f;
    *residual = std::sqrt(DotDenseVectors(&r, &r)) - tolerance;
    for (;;)
    {
        float rrOld = rr;
        rr = DotDenseVectors(&r, &r);
        // Overflow or a bad entry: the residual would be NaN and compare as neither
        // converged nor diverged.
        if (!std::isfinite(rr))
        {
            return FailConjugateGradient(x, residual, done, iterations);
        }
        float norm = std::sqrt(rr);
        // Leaving here keeps the residual of the check before the last step, or with a limit of 0
        // the value set ahead of the loop. The return value is still 1.
        if (done >= iterationLimit)
        {
            break;
        }
        *residual = norm - tolerance;
        if (*residual <= 0.0f)
        {
            break;
        }
        // Mixing in the old direction keeps the new one conjugate to those before it. The first
        // round skips this: p already equals r, and rrOld is still 0.
        if (done >= 1)
        {
            AddScaledDenseVector(&r, rr / rrOld, &p, &p);
        }
        MulDenseMatrixVector(a, &p, q.v);
        float pq = DotDenseVectors(&p, &q);
        // Dividing by so small a curvature would throw x far off. This exit also returns 1, so the
        // caller has to look at the residual to know whether the solve converged.
        if (std::fabs(pq) <= 0.00001f)
        {
            break;
        }
        // The step that minimises the error along p. For the 1 x 1 system 4x = 8, rr is 64 and pq
        // is 8 * 32 = 256, so alpha is 0.25, x becomes 2 and the residual 0.
        float alpha = rr / pq;
        AddScaledDenseVector(x, alpha, &p, x);
        AddScaledDenseVector(&r, -alpha, &q, &r);
        ++done;
    }
    // x can overflow even though the last rr was finite.
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(x->v[i]))
        {
            return FailConjugateGradient(x, residual, done, iterations);
        }
    }
    *iterations = done;
    return 1;
}

// Thresholds are tested as "not at least", so a NaN pivot or right-hand side ends the
// elimination instead of spreading through the solution.
int SolveLinearSystem(DenseMatrix* a, DenseVector* b, float rhsThreshold, float pivotThreshold,
                      int* rowPermutation, int* columnPermutation, DenseVector* work,
                      DenseVector* solution)
{
    int n = a->rows;
    // This return leaves solution untouched, unlike the one for a mismatched b.
    if (n == 0 || !IsSquareOf(a, n))
    {
        return 0;
    }
    if (b->count != n)
    {
        solution->count = n;
        for (int j = 0; j < n; ++j)
        {
            solution->v[j] = 0.0f;
        }
        return 0;
    }
    for (int i = 0; i < n; ++i)
    {
        // Entry i names the original row or column now standing at place i.
        rowPermutation[i] = i;
        columnPermutation[i] = i;
    }
    float(*m)[DENSE_MAX] = a->m;
    float* rhs = b->v;
    int steps = 0;
    for (int i = 0; i < n; ++i)
    {
        int row = i;
        for (int j = i + 1; j < n; ++j)
        {
            if (std::fabs(rhs[j]) > std::fabs(rhs[row]))
            {
                row = j;
            }
        }
        // Every right-hand side still left is too small to matter, so the remaining unknowns stay
        // 0.
        if (!(std::fabs(rhs[row]) >= rhsThreshold))
        {
            break;
        }
        int column = i;
        for (int k = i + 1; k < n; ++k)
        {
            if (std::fabs(m[row][k]) > std::fabs(m[row][column]))
            {
                column = k;
            }
        }
        if (!(std::fabs(m[row][column]) >= pivotThreshold))
        {
            // The search restarts from the corner of the remaining block and now ignores the
            // right-hand sides.
            row = i;
            column = i;
            for (int j = i; j < n; ++j)
            {
                for (int k = i; k < n; ++k)
                {
                    if (std::fabs(m[j][k]) > std::fabs(m[row][column]))
                    {
                        row = j;
                        column = k;
                    }
                }
            }
            if (!(std::fabs(m[row][column]) >= pivotThreshold))
            {
                break;
            }
        }
        for (int k = 0; k < n; ++k)
        {
            std::swap(m[i][k], m[row][k]);
        }
        std::swap(rhs[i], rhs[row]);
        std::swap(rowPermutation[i], rowPermutation[row]);
        for (int j = 0; j < n; ++j)
        {
            // Swapping columns reorders the unknowns, which the final loop undoes through
            // columnPermutation.
            std::swap(m[j][i], m[j][column]);
        }
        std::swap(columnPermutation[i], columnPermutation[column]);

        // The column below the pivot becomes negated multipliers, so the updates below add. For 2x
        // + y = 5 and x + 3y = 5 the multiplier is -0.5, and the second row becomes 2.5y = 2.5.
        float scale = -1.0f / m[i][i];
        for (int j = i + 1; j < n; ++j)
        {
            m[j][i] *= scale;
        }
        for (int j = i + 1; j < n; ++j)
        {
            for (int k = i + 1; k < n; ++k)
            {
                m[k][j] += m[i][j] * m[k][i];
            }
        }
        for (int j = i + 1; j < n; ++j)
        {
            rhs[j] += rhs[i] * m[j][i];
        }
        ++steps;
    }

    int rank = steps;
    if (rank > 0 && !(std::fabs(rhs[rank - 1]) >= rhsThreshold))
    {
        --rank;
    }
    float* w = work->v;
    work->count = n;
    for (int j = 0; j < n; ++j)
    {
        w[j] = 0.0f;
    }
    if (rank > 0)
    {
        // Back substitution by columns: each solved unknown is taken out of all the rows above it.
        // In the example y = 1 turns the first right-hand side into 4, and x is 2.
        for (int j = rank - 1; j >= 1; --j)
        {
            w[j] = rhs[j] / m[j][j];
            for (int k = 0; k < j; ++k)
            {
                rhs[k] -= w[j] * m[k][j];
            }
        }
        w[0] = rhs[0] / m[0][0];
    }
    solution->count = n;
    for (int j = 0; j < n; ++j)
    {
        // If columns 0 and 2 were swapped, w[0] belongs to unknown 2. Since w is read while
        // solution is written, work and solution must be separate vectors.
        solution->v[columnPermutation[j]] = w[j];
    }
    return rank;
}
