// Timings of the maths the physics and renderer call most, so changes can be compared.
#include "maths/dense_solver.h"
#include "maths/matrix.h"
#include "maths/rotation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace
{
// A symmetric, diagonally dominant system like one body's contact couplings.
void BuildContactSystem(int n, DenseMatrix* a, DenseVector* b)
{
    std::memset(a, 0, sizeof *a);
    a->rows = n;
    a->columns = n;
    b->count = n;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            a->m[i][j] = i == j ? 4.0f + 0.1f * i : 1.0f / (1.0f + std::abs(i - j));
        }
        b->v[i] = 1.0f + 0.5f * static_cast<float>(i % 5);
    }
}

// Directions into and out of a frame, the most frequent products of all.
void BM_VectorProduct(benchmark::State& state,
                      void (*product)(const Matrix*, const Vector*, Vector*))
{
    Matrix m;
    BuildRotationEuler(&m, 0.1f, 0.2f, 0.3f);
    Vector v = {1, 2, 3};
    for (auto _ : state)
    {
        product(&m, &v, &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK_CAPTURE(BM_VectorProduct, RotateVector, RotateVector);
BENCHMARK_CAPTURE(BM_VectorProduct, InverseRotateVector, InverseRotateVector);

void BM_TransformPoint(benchmark::State& state)
{
    Matrix m;
    BuildRotationEuler(&m, 0.1f, 0.2f, 0.3f);
    const Vector position = {100, 200, 300};
    Vector v = {1, 2, 3}, out;
    for (auto _ : state)
    {
        TransformPoint(&m, &position, &v, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformPoint);

void BM_MulMatrix(benchmark::State& state)
{
    Matrix a, b;
    BuildRotationEuler(&a, 0.1f, 0.2f, 0.3f);
    BuildRotationEuler(&b, -0.3f, 0.05f, 0.2f);
    for (auto _ : state)
    {
        MulMatrix(&a, &b, &a);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MulMatrix);

void BM_InvertMatrix(benchmark::State& state)
{
    const Matrix m = {{2, 1, 0.5f}, {0.3f, 3, 1}, {1, 0.2f, 4}};
    for (auto _ : state)
    {
        Matrix work = m;
        InvertMatrix(&work);
        benchmark::DoNotOptimize(work);
    }
}
BENCHMARK(BM_InvertMatrix);

void BM_SolveConjugateGradient(benchmark::State& state)
{
    int n = static_cast<int>(state.range(0));
    DenseMatrix a;
    DenseVector b, x;
    BuildContactSystem(n, &a, &b);
    float residual;
    int iterations;
    for (auto _ : state)
    {
        SolveConjugateGradient(&a, &b, 0.001f, 2 * n, &x, &residual, &iterations);
        benchmark::DoNotOptimize(x);
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(BM_SolveConjugateGradient)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

void BM_SolveLinearSystem(benchmark::State& state)
{
    int n = static_cast<int>(state.range(0));
    DenseMatrix system;
    DenseVector rhs;
    BuildContactSystem(n, &system, &rhs);
    int rows[DENSE_MAX], columns[DENSE_MAX];
    DenseVector work, solution;
    for (auto _ : state)
    {
        // The solver destroys its inputs.
        DenseMatrix a = system;
        DenseVector b = rhs;
        benchmark::DoNotOptimize(
            SolveLinearSystem(&a, &b, 0.0f, 0.0001f, rows, columns, &work, &solution));
    }
}
BENCHMARK(BM_SolveLinearSystem)->Arg(3)->Arg(8)->Arg(16)->Arg(32);
} // namespace
