// Timings of the maths the physics and renderer call most, so changes can be compared. Each
// case measures throughput: inputs are not fed back from the previous result, and nothing is
// copied on the clock.
#include "maths/dense_solver.h"
#include "maths/matrix.h"
#include "maths/rotation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A symmetric, diagonally dominant system like one body's contact couplings.
void BuildContactSystem(int n, DenseMatrix* a, DenseVector* b)
{
    std::memset(a, 0, sizeof *a);
    std::memset(b, 0, sizeof *b);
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

// The same couplings scaled over six orders of magnitude, as contacts between a heavy and a
// light body give: still positive definite, but conjugate gradients need more steps than the
// contact solver allows, so every solve runs to its limit.
void BuildBadlyScaledSystem(int n, DenseMatrix* a, DenseVector* b)
{
    BuildContactSystem(n, a, b);
    for (int i = 0; i < n; ++i)
    {
        float si = std::pow(10.0f, 3.0f * static_cast<float>(i) / static_cast<float>(n - 1));
        for (int j = 0; j < n; ++j)
        {
            float sj = std::pow(10.0f, 3.0f * static_cast<float>(j) / static_cast<float>(n - 1));
            a->m[i][j] *= si * sj;
        }
    }
}

// Runs op on one copy after another of original. The copies are made in batches while the
// clock is stopped, for operations that work in place.
template <typename T, typename Op>
void RunOnCopies(benchmark::State& state, const T& original, size_t batchSize, Op op)
{
    std::vector<T> batch(batchSize, original);
    size_t next = batch.size();
    for (auto _ : state)
    {
        if (next == batch.size())
        {
            state.PauseTiming();
            std::fill(batch.begin(), batch.end(), original);
            next = 0;
            state.ResumeTiming();
        }
        op(&batch[next++]);
    }
    state.SetItemsProcessed(state.iterations());
}

// Directions into and out of a frame, the most frequent products of all.
void BM_VectorProduct(benchmark::State& state,
                      void (*product)(const Matrix*, const Vector*, Vector*))
{
    Matrix m;
    BuildRotationEuler(&m, 0.1f, 0.2f, 0.3f);
    Vector v = {1, 2, 3}, out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        product(&m, &v, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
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
        benchmark::DoNotOptimize(v);
        TransformPoint(&m, &position, &v, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformPoint);

void BM_MulMatrix(benchmark::State& state)
{
    Matrix a, b, out;
    BuildRotationEuler(&a, 0.1f, 0.2f, 0.3f);
    BuildRotationEuler(&b, -0.3f, 0.05f, 0.2f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        MulMatrix(&a, &b, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MulMatrix);

void BM_InvertMatrix(benchmark::State& state)
{
    const Matrix m = {{2, 1, 0.5f}, {0.3f, 3, 1}, {1, 0.2f, 4}};
    RunOnCopies(state, m, 4096,
                [](Matrix* work)
                {
                    InvertMatrix(work);
                    benchmark::DoNotOptimize(*work);
                });
}
BENCHMARK(BM_InvertMatrix);

// Tolerance and limit as the contact solver uses them.
void SolveConjugateGradientCase(benchmark::State& state,
                                void (*build)(int, DenseMatrix*, DenseVector*))
{
    int n = static_cast<int>(state.range(0));
    DenseMatrix a;
    DenseVector b, x;
    build(n, &a, &b);
    float residual = 0;
    int iterations = 0;
    for (auto _ : state)
    {
        SolveConjugateGradient(&a, &b, 0.001f, 2 * n, &x, &residual, &iterations);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["iterations"] = iterations;
    state.counters["limit"] = 2 * n;
}

void BM_SolveConjugateGradient(benchmark::State& state)
{
    SolveConjugateGradientCase(state, BuildContactSystem);
}
BENCHMARK(BM_SolveConjugateGradient)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

void BM_SolveConjugateGradientToItsLimit(benchmark::State& state)
{
    SolveConjugateGradientCase(state, BuildBadlyScaledSystem);
}
BENCHMARK(BM_SolveConjugateGradientToItsLimit)->Arg(8)->Arg(16)->Arg(32);

// The solver destroys its matrix and right-hand side.
struct LinearSystem
{
    DenseMatrix a;
    DenseVector b;
};

void BM_SolveLinearSystem(benchmark::State& state)
{
    int n = static_cast<int>(state.range(0));
    LinearSystem system;
    BuildContactSystem(n, &system.a, &system.b);
    int rows[DENSE_MAX], columns[DENSE_MAX];
    DenseVector work, solution;
    RunOnCopies(state, system, 256,
                [&](LinearSystem* s)
                {
                    benchmark::DoNotOptimize(SolveLinearSystem(&s->a, &s->b, 0.0f, 0.0001f, rows,
                                                               columns, &work, &solution));
                });
}
BENCHMARK(BM_SolveLinearSystem)->Arg(3)->Arg(8)->Arg(16)->Arg(32);
} // namespace
